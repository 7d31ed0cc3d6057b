// The Print dialog on the desktop: the dialog's window and, while it runs, the modal prompt over it,
// their input given to the scenario runner as actions, fed from GTK's main loop.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "dialog/print_dialog.h"
#include "dialog/printers.h"
#include "driver/port_changes.h"
#include "password_window.h"
#include "printer_fetch.h"
#include "scenario/window_actions.h"
#include "window_view.h"

namespace host::window {

class DialogWindows : public WindowActions {
 public:
  // Opens the display; nullptr with *error when there is none. The dialog's window opens with the
  // first dialog shown.
  static std::unique_ptr<WindowActions> open(const std::vector<Printer>& printers, std::ostream& errors,
                                             std::string* error);
  ~DialogWindows() override;

  // Waits in GTK's main loop (blocked, not polling) for the user's next action in the front window.
  // The first action brings the Accounting panel to the front, as the printing system does when the
  // dialog opens. Nothing when the display has gone.
  std::optional<ScriptLine> next(const std::string& windowName) override;
  void present(const platform::driver::UserFeedback& feedback) override;
  void summarized(const std::vector<std::pair<std::string, std::string>>& pairs) override;
  void panelTitled(const std::string& title) override;
  bool endIsCancel() const override { return !chosenPrinter_; }
  void show(PrintDialog& dialog) override;
  std::optional<size_t> takeChosenPrinter() override { return std::exchange(chosenPrinter_, std::nullopt); }
  QueuePPD takeFetchedPPD() override { return std::exchange(fetchedPPD_, QueuePPD()); }
  PasswordSource* passwords() override;
  void nameJob(const std::string& shownName) override { jobName_ = shownName; }
  void jobFailed(const std::string& reason) override { failedJob_ = reason; }

 private:
  DialogWindows(std::vector<Printer> printers, std::ostream& errors);
  struct Queued {
    WindowRef window;
    ScriptLine line;
  };
  // Shows each platform window that is on screen, redraws those whose look changed, and closes the
  // views of windows that went.
  void sync();
  // The hooks of a window's view; nullptr: the dialog's, whichever dialog is shown.
  WindowView::Hooks hooksFor(WindowRef window);
  WindowRef dialogWindow() const { return dialog_ ? dialog_->window() : nullptr; }
  void queue(WindowRef window, Action action);
  GtkWindow* frontGtkWindow() const;
  // One of the dialog's own texts, in the language the shown dialog speaks; "%@" in it is argument.
  std::string text(const std::string& english, const std::string& argument = "") const;
  // The bar above the dialog's port: the printer and the pane popups; and the Summary pane over the
  // extension's user pane.
  void buildBar(const HostTexts& texts);
  void nameBar(const HostTexts& texts);
  static void paneChosen(GObject* popup, GParamSpec* property, gpointer self);
  static void printerChosen(GObject* popup, GParamSpec* property, gpointer self);
  // The printer popup shows a long name chosen cut short, its menu each name whole.
  static void nameChoicesShort(GtkWidget* popup);
  // The row under the bar that tells of a printer's PPD being fetched, with its Cancel, and Escape for it.
  GtkWidget* buildFetchRow(const HostTexts& texts);
  // The printer chosen becomes the shown one: its dialog follows once the actions before are done.
  void switchTo(size_t chosen, QueuePPD ppd);
  // The chosen printer's PPD is fetched before its dialog opens, while this one stays and draws.
  void startFetch(size_t chosen);
  void fetchEnded(PrinterFetch* fetch, QueuePPD ppd);
  // The user stopped waiting: the printer shown stays, and the row says so.
  void stopFetch();
  void showFetchRow(const std::string& message, bool waiting);
  // Before the window goes: every fetch stopped, its thread ended, no password asked any more.
  void endFetches();
  // Whether the user may work in the dialog now: no prompt or message over it.
  bool dialogTakesInput() const;
  // A message window over the front window, waited for; the windows beneath take no input meanwhile.
  void tell(const std::string& title, const std::string& header, const std::string& message);
  // The help page of feedback in the user's browser; a window says why when it cannot be shown.
  void showHelp(const std::string& page);
  // A prompt's window as it opens: titled as its nib titles it, over the dialog.
  void placePrompt(WindowView& prompt);

  std::vector<Printer> printers_;
  PrintDialog* dialog_ = nullptr;  // the dialog shown now
  std::unique_ptr<WindowView> dialogView_;
  std::ostream& errors_;
  std::map<WindowRef, std::unique_ptr<WindowView>> views_;  // the prompts over the dialog
  std::deque<Queued> queued_;
  platform::driver::PortChanges changes_;
  GtkWidget* printerPopup_ = nullptr;
  guint shownPrinter_ = 0;
  std::optional<size_t> switching_;  // chosen, once the actions before the switch are done
  std::optional<size_t> chosenPrinter_;
  std::vector<std::string> printerLabels_;  // as the printer popup shows them
  std::unique_ptr<WindowPasswordSource> passwords_;
  std::mutex fetchTurn_;                                       // one fetch at a time talks to the spoolers
  std::unique_ptr<PrinterFetch> fetch_;                        // the chosen printer's, waited for
  size_t fetching_ = 0;                                        // the printer it is for
  std::vector<std::unique_ptr<PrinterFetch>> stoppedFetches_;  // their threads ending
  QueuePPD fetchedPPD_;                                        // for the chosen printer's dialog
  GtkWidget* fetchRow_ = nullptr;
  GtkWidget* fetchSpinner_ = nullptr;
  GtkWidget* fetchText_ = nullptr;
  GtkWidget* fetchButton_ = nullptr;
  GtkWidget* panePopup_ = nullptr;
  GtkWidget* summary_ = nullptr;  // the Summary pane, shown instead of the extension's panel
  GtkWidget* summaryText_ = nullptr;
  guint shownPane_ = 0;                   // 0 the extension's panel, 1 the Summary
  std::optional<std::string> failedJob_;  // why the last dialog's job failed, told over the next dialog
  bool opened_ = false;
  bool busy_ = false;  // a message window waits: the windows beneath take no input
  bool displayGone_ = false;
  bool closed_ = false;                 // the dialog's window was closed: its actions have ended
  std::optional<std::string> jobName_;  // the held job the dialog is for, as nameJob gave it
  int actions_ = 0;
};

}  // namespace host::window
