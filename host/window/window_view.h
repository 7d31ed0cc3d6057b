// One platform window on the desktop: a GTK window whose drawing area shows the window's port at the
// screen's scale, and whose pointer and keys become the actions a script would write.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "driver/pointer.h"
#include "scenario/actions.h"

namespace host::window {

class WindowView {
 public:
  struct Hooks {
    std::function<bool()> acceptsInput;    // false while another window is modal over this one
    std::function<void(Action)> perform;   // an action on this window
    std::function<void()> closeRequested;  // the window manager's close button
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
  // Above the drawing area: the dialog's printer and pane popups.
  void addAbove(GtkWidget* widget);
  // Over the drawing area, in the port's coordinates: the Summary pane.
  void addOver(GtkWidget* widget);
  void setTitle(const std::string& title);
  // Draws the port again at the widget's scale and shows it on the next frame.
  void redraw();
  // Whether the screen's scale changed since the last redraw.
  bool stale() const { return stale_; }
  // Called once after the first frame with the port's pixels has been painted.
  void onFirstFrame(std::function<void()> told) { firstFrame_ = std::move(told); }
  // As the window manager's close button does.
  void requestClose() {
    if (hooks_.closeRequested) hooks_.closeRequested();
  }

 private:
  static void draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
  static void dragBegin(GtkGestureDrag* gesture, double x, double y, gpointer self);
  static void dragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer self);
  static void dragEnd(GtkGestureDrag* gesture, double dx, double dy, gpointer self);
  static gboolean keyPressed(GtkEventControllerKey* keys, guint keyval, guint keycode, GdkModifierType state,
                             gpointer self);
  static void committed(GtkIMContext* im, const char* text, gpointer self);
  static gboolean closeRequest(GtkWindow* window, gpointer self);
  static void scaleChanged(GObject* widget, GParamSpec* property, gpointer self);
  static void activeChanged(GObject* widget, GParamSpec* property, gpointer self);
  static void chosen(GSimpleAction* action, GVariant* item, gpointer self);

  void openMenu(ControlRef popup);
  // The edit field with the focus, when an action can name it.
  std::optional<ControlTarget> focusedField() const;
  void clipboardKey(guint keyval, const ControlTarget& field);
  void beep() const;

  WindowRef ref_;
  Hooks hooks_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkIMContext* im_ = nullptr;
  GSimpleActionGroup* actions_ = nullptr;
  GtkWidget* menu_ = nullptr;
  ControlRef menuPopup_ = nullptr;
  cairo_surface_t* frame_ = nullptr;  // a copy of the port, so that painting never calls the extension
  platform::driver::PressTracker tracker_;
  ControlRef dragField_ = nullptr;
  Point dragFrom_{};
  std::function<void()> firstFrame_;
  bool painted_ = false;
  bool stale_ = false;
};

}  // namespace host::window
