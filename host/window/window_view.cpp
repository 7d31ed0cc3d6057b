#include "window_view.h"

#include <algorithm>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "driver/port_changes.h"
#include "driver/toolkit.h"

namespace host::window {
namespace {

Action onControl(Action::Kind kind, const ControlTarget& target) {
  Action action;
  action.kind = kind;
  action.control = target;
  return action;
}

// The room a window's frame takes from the screen's free area, in logical pixels.
constexpr int kFrameMargin = 48;

}  // namespace

WindowView::WindowView(WindowRef window, GtkWindow* parent, Hooks hooks) : ref_(window), hooks_(std::move(hooks)) {
  // A dialog to assistive technologies, as the platform's windows are.
  window_ = GTK_WINDOW(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
  g_object_ref_sink(window_);
  if (parent) {
    gtk_window_set_transient_for(window_, parent);
    gtk_window_set_modal(window_, true);
    gtk_window_set_destroy_with_parent(window_, true);
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(window_), GTK_ACCESSIBLE_PROPERTY_MODAL, parent != nullptr, -1);
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(window_, box_);
  body_ = ControlWidgets::newLayer();
  overlay_ = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), body_);
  scroller_ = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), overlay_);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller_), true);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller_), true);
  gtk_widget_set_vexpand(scroller_, true);
  gtk_box_append(GTK_BOX(box_), scroller_);
  footer_ = ControlWidgets::newLayer();
  gtk_box_append(GTK_BOX(box_), footer_);

  ControlWidgets::Hooks widgetHooks;
  widgetHooks.acceptsInput = [this] { return hooks_.acceptsInput(); };
  widgetHooks.perform = [this](Action action) { hooks_.perform(std::move(action)); };
  widgetHooks.beep = [this] { beep(); };
  widgetHooks.text = [this](const std::string& english) { return hooks_.text ? hooks_.text(english) : english; };
  widgets_ = std::make_unique<ControlWidgets>(body_, footer_, std::move(widgetHooks));

  // Return and Escape are the window's before any widget sees them, as its standard handling is.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), this);
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);

  g_signal_connect(window_, "close-request", G_CALLBACK(closeRequest), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(scaleChanged), this);
  setTitle(platform::driver::windowName(window));
  rebind(window);
}

void WindowView::rebind(WindowRef window) {
  ref_ = window;
  widgets_->bind(window);
  stale_ = true;
}

WindowView::~WindowView() {
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_))) {
    g_signal_handlers_disconnect_by_data(clock, this);
  }
  g_signal_handlers_disconnect_by_data(window_, this);
  widgets_.reset();
  gtk_window_destroy(window_);
  g_object_unref(window_);
}

void WindowView::addAbove(GtkWidget* widget) { gtk_box_insert_child_after(GTK_BOX(box_), widget, nullptr); }

void WindowView::addOver(GtkWidget* widget) { gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget); }

void WindowView::setTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

void WindowView::redraw() { portChanged_ = true; }

void WindowView::refresh() { sync(std::exchange(portChanged_, false)); }

void WindowView::sync(bool portChanged) {
  // The images are the port's pixels, drawn at the screen's scale so that they are sharp on it.
  int scale = std::clamp(gtk_widget_get_scale_factor(GTK_WIDGET(window_)), 1, 4);
  if (portChanged || stale_) platform::driver::setWindowScale(ref_, scale);
  widgets_->sync(portChanged || stale_);
  stale_ = false;
  if (!presented_) {
    presented_ = true;
    fitScreen();
    gtk_window_present(window_);
    if (firstFrame_) {
      if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_))) {
        g_signal_connect(clock, "after-paint", G_CALLBACK(painted), this);
      }
    }
  }
}

void WindowView::painted(GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  g_signal_handlers_disconnect_by_data(clock, self);
  if (self->firstFrame_) std::exchange(self->firstFrame_, nullptr)();
}

void WindowView::fitScreen() {
  // The window opens no taller than the screen: what does not fit scrolls, the buttons' row stays.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GListModel* monitors = gdk_display_get_monitors(display);
  int height = 0, width = 0;
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
#ifdef GDK_WINDOWING_X11
    // What the desktop's panels leave of the screen.
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &area);
#endif
    height = std::max(height, area.height);
    width = std::max(width, area.width);
    g_object_unref(monitor);
  }
  if (height <= 0 || width <= 0) return;
  int footer = 0;
  gtk_widget_measure(footer_, GTK_ORIENTATION_VERTICAL, -1, &footer, nullptr, nullptr, nullptr);
  int above = 0;
  for (GtkWidget* child = gtk_widget_get_first_child(box_); child && child != scroller_;
       child = gtk_widget_get_next_sibling(child)) {
    int natural = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
    above += natural;
  }
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller_),
                                             std::max(height - kFrameMargin - footer - above, 100));
  gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scroller_), std::max(width - kFrameMargin, 100));
}

void WindowView::beep() const { gtk_widget_error_bell(GTK_WIDGET(window_)); }

gboolean WindowView::keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (!self->hooks_.acceptsInput()) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(self->window_));
  // An open popup's list takes its own keys.
  if (focus && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER)) return false;
  if (keyval == GDK_KEY_Escape) {
    self->hooks_.perform(onControl(Action::Kind::Click, ControlTarget{ControlTarget::Kind::Cancel, 0}));
    return true;
  }
  const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
  if (!enter || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK))) return false;
  // Return presses the focused button, as the toolkit's buttons do; anywhere else, the default button.
  if (focus && GTK_IS_BUTTON(focus) && !gtk_widget_get_ancestor(focus, GTK_TYPE_DROP_DOWN)) return false;
  self->hooks_.perform(onControl(Action::Kind::Click, ControlTarget{ControlTarget::Kind::Print, 0}));
  return true;
}

gboolean WindowView::closeRequest(GtkWindow*, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (self->hooks_.closeRequested) self->hooks_.closeRequested();
  return true;  // the window goes when the platform's window does
}

void WindowView::scaleChanged(GObject*, GParamSpec*, gpointer data) { static_cast<WindowView*>(data)->stale_ = true; }

}  // namespace host::window
