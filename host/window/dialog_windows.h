// The Print dialog on the desktop: the dialog's window and, while it runs, the modal prompt over it,
// their input given to the scenario runner as actions, fed from GTK's main loop.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "action_source.h"
#include "dialog.h"
#include "driver/port_changes.h"
#include "window_view.h"

namespace host::window {

class DialogWindows : public ActionSource {
 public:
  // Opens the display and the dialog's window; nullptr with *error when there is no display.
  static std::unique_ptr<ActionSource> open(PrintDialog& dialog, std::ostream& errors, std::string* error);
  ~DialogWindows() override;

  // Waits in GTK's main loop (blocked, not polling) for the user's next action in the front window.
  // The first action brings the Accounting panel to the front, as the printing system does when the
  // dialog opens. Nothing when the display has gone.
  std::optional<ScriptLine> next(const std::string& windowName) override;
  void present(const platform::driver::UserFeedback& feedback) override;
  void summarized(const std::vector<std::pair<std::string, std::string>>& pairs) override;

 private:
  DialogWindows(PrintDialog& dialog, std::ostream& errors);
  struct Queued {
    WindowRef window;
    ScriptLine line;
  };
  // Shows each platform window that is on screen, redraws those whose look changed, and closes the
  // views of windows that went.
  void sync();
  WindowView::Hooks hooksFor(WindowRef window);
  void queue(WindowRef window, Action action);
  GtkWindow* frontGtkWindow() const;
  // The bar above the dialog's port: the printer and the pane popups; and the Summary pane over the
  // extension's user pane.
  void buildBar(WindowView& view);
  static void paneChosen(GObject* popup, GParamSpec* spec, gpointer self);

  PrintDialog& dialog_;
  std::ostream& errors_;
  std::map<WindowRef, std::unique_ptr<WindowView>> views_;
  std::deque<Queued> queued_;
  platform::driver::PortChanges changes_;
  GtkWidget* panePopup_ = nullptr;
  GtkWidget* summary_ = nullptr;       // the Summary pane, shown instead of the extension's panel
  GtkWidget* summaryText_ = nullptr;
  guint shownPane_ = 0;                // 0 the extension's panel, 1 the Summary
  GCancellable* launches_ = nullptr;  // help pages being opened, cancelled when the dialog goes
  bool opened_ = false;
  bool busy_ = false;  // a message window waits: the windows beneath take no input
  bool displayGone_ = false;
  int actions_ = 0;
};

}  // namespace host::window
