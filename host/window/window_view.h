// One platform window on the desktop: a GTK window that shows the window's controls as the toolkit's
// own widgets (control_widgets.h), the part above the row of buttons scrolling when the screen is
// smaller than the window, and whose keys for the window as a whole (Return, Escape) become the actions
// a script would write.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "control_widgets.h"
#include "scenario/actions.h"

namespace host::window {

class WindowView {
 public:
  struct Hooks {
    std::function<bool()> acceptsInput;    // false while another window is modal over this one
    std::function<void(Action)> perform;   // an action on this window
    std::function<void()> closeRequested;  // the window manager's close button
    // One of the dialog's own texts, in the language it speaks.
    std::function<std::string(const std::string&)> text;
  };
  // parent: the window this one is modal to, or nullptr for the dialog itself.
  WindowView(WindowRef window, GtkWindow* parent, Hooks hooks);
  ~WindowView();
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  WindowRef ref() const { return ref_; }
  // Shows another platform window of the same kind in this one (the dialog for another printer).
  void rebind(WindowRef window);
  GtkWindow* gtkWindow() const { return window_; }
  // Above the window's controls: the dialog's printer and pane popups.
  void addAbove(GtkWidget* widget);
  // Over the window's controls, in the port's coordinates: the Summary pane.
  void addOver(GtkWidget* widget);
  // Whether the controls under what addOver put there are shown (not while the Summary is).
  void setControlsShown(bool shown) { widgets_->setBodyShown(shown); }
  void setTitle(const std::string& title);
  // The window's port looks different: at the next refresh the images are taken anew.
  void redraw();
  // Every widget shows its control's state (after an action, which may have changed nothing the port
  // shows, such as a refused click). The window comes on screen with its first.
  void refresh();
  // Whether the screen's scale changed since the last redraw.
  bool stale() const { return stale_; }
  // Called once after the first frame with the window's controls has been painted.
  void onFirstFrame(std::function<void()> told) { firstFrame_ = std::move(told); }
  // As the window manager's close button does.
  void requestClose() {
    if (hooks_.closeRequested) hooks_.closeRequested();
  }

 private:
  static gboolean keyPressed(GtkEventControllerKey* keys, guint keyval, guint keycode, GdkModifierType state,
                             gpointer self);
  static gboolean closeRequest(GtkWindow* window, gpointer self);
  static void scaleChanged(GObject* widget, GParamSpec* property, gpointer self);
  static void painted(GdkFrameClock* clock, gpointer self);
  void sync(bool portChanged);
  void fitScreen();
  void beep() const;

  WindowRef ref_;
  Hooks hooks_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* body_ = nullptr;
  GtkWidget* footer_ = nullptr;
  std::unique_ptr<ControlWidgets> widgets_;
  std::function<void()> firstFrame_;
  bool presented_ = false;
  bool portChanged_ = true;
  bool stale_ = false;
};

}  // namespace host::window
