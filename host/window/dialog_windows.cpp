#include "dialog_windows.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/toolkit.h"
#include "help_browser.h"
#include "message_window.h"
#include "output.h"
#include "program.h"
#include "window_placement.h"

namespace host::window {
namespace {

// The application and the printer, as a desktop's Print dialog is titled.
std::string dialogTitle(const HostTexts& texts, const std::string& name) {
  return texts.text("Print to %@", name) + " \u2014 print-dialog";
}

// For a held job of another application: the job and the printer.
std::string heldJobTitle(const HostTexts& texts, const std::string& job, const std::string& name) {
  return texts.text("Print \u201C%1$@\u201D on %2$@", job, name) + " \u2014 print-dialog";
}

// When the connection to an X display breaks, Xlib calls this and then ends the process; the
// toolkit's own handler would end it silently with status 1. Said here in the user's terms, with the
// window's own status.
#ifdef GDK_WINDOWING_X11
int displayLost(Display*) {
  const char message[] = "print-dialog: the display went away; the dialog closed without printing\n";
  ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
  _exit(kExitNoWindow);
}
#endif

// Why the toolkit found no display, naming the displays the environment gives (quoted: they are the
// environment's texts), so that a display named but not there is not taken for none being set.
std::string displayNotOpened() {
  std::vector<std::string> named;
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  const char* x11 = g_getenv("DISPLAY");
  if (wayland && *wayland) named.push_back("the Wayland display " + quoted(wayland) + " (WAYLAND_DISPLAY)");
  if (x11 && *x11) named.push_back("the X display " + quoted(x11) + " (DISPLAY)");
  if (named.empty()) return "no display is set (DISPLAY or WAYLAND_DISPLAY)";
  if (named.size() == 1) return named[0] + " cannot be opened";
  return "neither " + named[0] + " nor " + named[1] + " can be opened";
}

}  // namespace

std::unique_ptr<WindowActions> DialogWindows::open(const std::vector<Printer>& printers, std::ostream& errors,
                                                   std::string* error) {
  if (!gtk_init_check()) {
    *error = displayNotOpened();
    return nullptr;
  }
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(displayLost);
#endif
  return std::unique_ptr<WindowActions>(new DialogWindows(printers, errors));
}

DialogWindows::DialogWindows(std::vector<Printer> printers, std::ostream& errors)
    : printers_(std::move(printers)), errors_(errors) {
  g_signal_connect_swapped(gdk_display_get_default(), "closed",
                           G_CALLBACK(+[](DialogWindows* self) { self->displayGone_ = true; }), this);
}

DialogWindows::~DialogWindows() {
  endFetches();
  if (GdkDisplay* display = gdk_display_get_default()) g_signal_handlers_disconnect_by_data(display, this);
  views_.clear();
  dialogView_.reset();
  // What the windows' going leaves for the main loop (their surfaces' teardown) is done now.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, false); ++i) {
  }
}

void DialogWindows::show(PrintDialog& dialog) {
  dialog_ = &dialog;
  opened_ = false;
  queued_.clear();
  views_.clear();
  if (!dialogView_) {
    dialogView_ = std::make_unique<WindowView>(dialog.window(), nullptr, hooksFor(nullptr));
    buildBar(dialog.texts());
    nameBar(dialog.texts());
    // For the benchmarks (scripts/bench): the moment the dialog is first on screen, then Cancel.
    if (g_getenv("PRINT_DIALOG_BENCH_FIRST_FRAME")) {
      dialogView_->onFirstFrame([this] {
        errors_ << "print-dialog: first frame" << std::endl;
        dialogView_->requestClose();
      });
    }
  } else {
    dialogView_->rebind(dialog.window());
  }
  const std::string& printer = printers_[shownPrinter_].name;
  dialogView_->setTitle(jobName_ ? heldJobTitle(dialog.texts(), *jobName_, printer)
                                 : dialogTitle(dialog.texts(), printer));
  if (shownPane_ != 0) {
    // A new printer's dialog opens on its panel.
    shownPane_ = 0;
    gtk_drop_down_set_selected(GTK_DROP_DOWN(panePopup_), 0);
    gtk_widget_set_visible(summary_, false);
  }
}

bool DialogWindows::dialogTakesInput() const {
  return !busy_ && !fetch_ && dialog_ && platform::driver::frontWindow() == dialog_->window();
}

WindowView::Hooks DialogWindows::hooksFor(WindowRef window) {
  WindowView::Hooks hooks;
  auto target = [this, window] { return window ? window : dialogWindow(); };
  hooks.acceptsInput = [this, target] { return !busy_ && !fetch_ && platform::driver::frontWindow() == target(); };
  hooks.perform = [this, target](Action action) { queue(target(), std::move(action)); };
  hooks.text = [this](const std::string& english) { return text(english); };
  // Closing a prompt from the window manager is its Cancel; closing the dialog's window ends its actions,
  // as a user walking away does: a dialog of its own cancels then, a held job's stays held.
  hooks.closeRequested = [this, window, target] {
    if (busy_ || platform::driver::frontWindow() != target()) return;
    if (!window) {
      closed_ = true;
      return;
    }
    Action cancel;
    cancel.kind = Action::Kind::Click;
    cancel.control.kind = ControlTarget::Kind::Cancel;
    queue(target(), cancel);
  };
  return hooks;
}

// The running number serves as the line number of the action's location and is not reset by show.
// If the opening action is number 1, the next input is number 2; an action that is later dropped
// leaves a gap.
void DialogWindows::queue(WindowRef window, Action action) {
  queued_.push_back({window, ScriptLine{Location{"window", ++actions_}, std::move(action)}});
}

std::optional<ScriptLine> DialogWindows::next(const std::string&) {
  if (!opened_) {
    opened_ = true;
    return ScriptLine{Location{"window", ++actions_}, Action{}};  // Action{} is `open`
  }
  if (failedJob_) {
    // Over the dialog as it is again, its panel drawn: the user prints again from there, or cancels.
    sync();
    std::string reason = *std::exchange(failedJob_, std::nullopt);
    // The host's message begins in lower case, to follow "print-dialog: "; here it begins the text.
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    tell(text("Not Printed"), text("The job was not printed."),
         reason + "\n\n" + text("Put the queue or the settings right and print again, or cancel."));
  }
  while (true) {
    sync();
    // A stopped fetch's thread may still use the spooler's client and its passwords: what the user did
    // meanwhile waits for it (a second at most).
    while (!queued_.empty() && stoppedFetches_.empty()) {
      Queued item = std::move(queued_.front());
      queued_.pop_front();
      // Input made for a window that is no longer in front (a prompt that has gone) is dropped.
      if (item.window == platform::driver::frontWindow()) return item.line;
    }
    if (switching_) chosenPrinter_ = std::exchange(switching_, std::nullopt);
    if (displayGone_ || chosenPrinter_ || closed_) return std::nullopt;
    g_main_context_iteration(nullptr, true);
  }
}

void DialogWindows::sync() {
  WindowRef front = platform::driver::frontWindow();
  for (WindowRef changed : changes_.take()) {
    if (changed == dialogWindow()) {
      dialogView_->redraw();
      continue;
    }
    auto known = views_.find(changed);
    if (known == views_.end()) {
      // Only the front window gets a window of its own: the prompt over the dialog.
      if (changed != front) continue;
      known =
          views_.emplace(changed, std::make_unique<WindowView>(changed, dialogView_->gtkWindow(), hooksFor(changed)))
              .first;
      placePrompt(*known->second);
    }
    known->second->redraw();
  }
  for (auto it = views_.begin(); it != views_.end();) {
    if (!IsWindowVisible(it->first)) {
      it = views_.erase(it);
      continue;
    }
    if (it->second->stale()) it->second->redraw();
    ++it;
  }
  if (dialogView_->stale()) dialogView_->redraw();
  // The widgets show the platform's state once it has taken the user's input so far (also input that
  // changed nothing drawn), never a state between, which would undo what the user did since.
  if (queued_.empty()) {
    dialogView_->refresh();
    for (auto& [window, view] : views_) view->refresh();
  }
}

void DialogWindows::buildBar(const HostTexts& texts) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_top(bar, 8);
  gtk_widget_set_margin_bottom(bar, 8);
  gtk_widget_set_margin_start(bar, 20);
  gtk_widget_set_margin_end(bar, 20);
  gtk_box_append(GTK_BOX(bar), gtk_label_new(texts.text("Printer:").c_str()));
  for (const Printer& printer : printers_) printerLabels_.push_back(printerLabel(printer, texts));
  std::vector<const char*> names;
  for (const std::string& label : printerLabels_) names.push_back(label.c_str());
  names.push_back(nullptr);
  printerPopup_ = gtk_drop_down_new_from_strings(names.data());
  nameChoicesShort(printerPopup_);
  gtk_widget_set_hexpand(printerPopup_, true);
  g_signal_connect(printerPopup_, "notify::selected", G_CALLBACK(printerChosen), this);
  gtk_box_append(GTK_BOX(bar), printerPopup_);
  // The panel's item is named by the extension's title once its Prologue has given it.
  const std::string panel = texts.text("Extension");
  const std::string summary = texts.text("Summary");
  const char* panes[] = {panel.c_str(), summary.c_str(), nullptr};
  panePopup_ = gtk_drop_down_new_from_strings(panes);
  g_signal_connect(panePopup_, "notify::selected", G_CALLBACK(paneChosen), this);
  gtk_box_append(GTK_BOX(bar), panePopup_);
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(rows), bar);
  gtk_box_append(GTK_BOX(rows), buildFetchRow(texts));
  dialogView_->addAbove(rows);

  Rect pane = PrintDialog::kUserPaneBounds;
  summaryText_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(summaryText_), 0);
  gtk_label_set_yalign(GTK_LABEL(summaryText_), 0);
  gtk_label_set_wrap(GTK_LABEL(summaryText_), true);
  summary_ = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(summary_), summaryText_);
  gtk_widget_add_css_class(summary_, "view");
  gtk_widget_set_halign(summary_, GTK_ALIGN_START);
  gtk_widget_set_valign(summary_, GTK_ALIGN_START);
  gtk_widget_set_margin_start(summary_, pane.left);
  gtk_widget_set_margin_top(summary_, pane.top);
  gtk_widget_set_size_request(summary_, pane.right - pane.left, pane.bottom - pane.top);
  gtk_widget_set_visible(summary_, false);
  dialogView_->addOver(summary_);
}

void DialogWindows::nameBar(const HostTexts& texts) {
  // For assistive technologies: the printer popup is named by the label before it, the pane popup by
  // what it chooses.
  GtkWidget* label = gtk_widget_get_prev_sibling(printerPopup_);
  nameDropDown(printerPopup_, label && GTK_IS_LABEL(label) ? label : nullptr, texts.text("Printer:"));
  nameDropDown(panePopup_, nullptr, texts.text("Pane"));
}

void DialogWindows::paneChosen(GObject* popup, GParamSpec*, gpointer data) {
  auto* self = static_cast<DialogWindows*>(data);
  guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(popup));
  if (chosen == self->shownPane_) return;
  if (!self->dialogTakesInput()) {
    gtk_drop_down_set_selected(GTK_DROP_DOWN(popup), self->shownPane_);  // the prompt is in the way
    return;
  }
  self->shownPane_ = chosen;
  // Leaving the panel is its Close, coming back its Open, as the printing system switches panes.
  Action action;
  if (chosen == 1) {
    action.kind = Action::Kind::Close;
    self->queue(self->dialogWindow(), action);
    action.kind = Action::Kind::Summary;
    self->queue(self->dialogWindow(), action);
  } else {
    action.kind = Action::Kind::Open;
    self->queue(self->dialogWindow(), action);
  }
  gtk_widget_set_visible(self->summary_, chosen == 1);
  self->dialogView_->setControlsShown(chosen != 1);
}

void DialogWindows::printerChosen(GObject* popup, GParamSpec*, gpointer data) {
  auto* self = static_cast<DialogWindows*>(data);
  guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(popup));
  if (chosen == self->shownPrinter_ || chosen >= self->printers_.size()) return;
  if (!self->dialogTakesInput()) {
    gtk_drop_down_set_selected(GTK_DROP_DOWN(popup), self->shownPrinter_);
    return;
  }
  const Printer& printer = self->printers_[chosen];
  if (!printer.ppdPath && printer.destination) {
    self->startFetch(chosen);
    return;
  }
  self->switchTo(chosen, QueuePPD());
}

void DialogWindows::summarized(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& [title, value] : pairs) text += title + ": " + value + "\n";
  // The member function needs this-> because the local string has the same name. A pair such as
  // Copies and 2 becomes the line "Copies: 2".
  if (pairs.empty()) text = this->text("No summary.");
  gtk_label_set_text(GTK_LABEL(summaryText_), text.c_str());
}

void DialogWindows::panelTitled(const std::string& title) {
  // Without a title the item keeps the name it has, as the printing system keeps the title it offered.
  if (title.empty() || !panePopup_) return;
  GtkStringList* items = GTK_STRING_LIST(gtk_drop_down_get_model(GTK_DROP_DOWN(panePopup_)));
  const char* replacement[] = {title.c_str(), nullptr};
  // Removes one item at position 0 and adds one there, so the Summary stays at position 1, as
  // paneChosen expects.
  gtk_string_list_splice(items, 0, 1, replacement);
}

std::string DialogWindows::text(const std::string& english, const std::string& argument) const {
  return dialog_ ? dialog_->texts().text(english, argument) : HostTexts().text(english, argument);
}

GtkWindow* DialogWindows::frontGtkWindow() const {
  auto front = views_.find(platform::driver::frontWindow());
  return front != views_.end() ? front->second->gtkWindow() : dialogView_->gtkWindow();
}

void DialogWindows::present(const platform::driver::UserFeedback& feedback) {
  using Kind = platform::driver::UserFeedback::Kind;
  switch (feedback.kind) {
    case Kind::Beep:
      gdk_display_beep(gdk_display_get_default());
      break;
    case Kind::Alert:
    case Kind::Notice:
      // A prompt that has gone (cancelled, then alerted of) is not left on the screen under the message.
      sync();
      tell(text(feedback.kind == Kind::Alert ? "Alert" : "Notice"), feedback.header, feedback.message);
      break;
    case Kind::Help:
      showHelp(feedback.message);
      break;
  }
}

void DialogWindows::tell(const std::string& title, const std::string& header, const std::string& message) {
  busy_ = true;
  showMessage(frontGtkWindow(), title, header, message, text("OK"));
  busy_ = false;
}

void DialogWindows::showHelp(const std::string& feedbackPage) {
  if (!dialog_ || dialog_->helpBookFolder().empty()) return;
  std::string page = feedbackPage;
  std::string anchor;
  if (size_t hash = page.find('#'); hash != std::string::npos) {
    anchor = page.substr(hash);
    page.resize(hash);
  }
  std::string path = (std::filesystem::path(dialog_->helpBookFolder()) / page).string();
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  std::string link = uri + anchor;
  g_free(uri);
  BrowserLaunch launch = openInBrowser(gdk_display_get_default(), link);
  if (launch.opened) return;
  tellError(errors_, "the help page cannot be shown in a browser: " + launch.error);
  std::string why = launch.noBrowser ? text("No web browser is set up to show it.") : launch.error;
  tell(text("Help"), text("The help page cannot be shown."), why + "\n\n" + escaped(path));
}

void DialogWindows::placePrompt(WindowView& prompt) {
  // The nib's title in the user's language, as the window's title bar shows it; its name is internal.
  std::string title = platform::driver::windowTitle(prompt.ref());
  if (!title.empty()) prompt.setTitle(title);
  centreOver(prompt.gtkWindow(), dialogView_->gtkWindow());
}

}  // namespace host::window
