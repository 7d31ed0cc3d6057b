#include "window_view.h"

#include <algorithm>
#include <cmath>

#include "dialog/text_encoding.h"
#include "driver/cf_ref.h"
#include "driver/port_changes.h"
#include "driver/toolkit.h"

using platform::driver::CFRef;

namespace host::window {
namespace {

// The platform's character codes for the editing keys (as the `key` action sends them), and the home
// and end keys, which the platform's fields know by their own codes.
struct EditingKey {
  guint keyval;
  SInt16 charCode;
};
constexpr EditingKey kEditingKeys[] = {
    {GDK_KEY_BackSpace, kBackspaceCharCode}, {GDK_KEY_Delete, kDeleteCharCode},
    {GDK_KEY_KP_Delete, kDeleteCharCode},    {GDK_KEY_Left, kLeftArrowCharCode},
    {GDK_KEY_KP_Left, kLeftArrowCharCode},   {GDK_KEY_Right, kRightArrowCharCode},
    {GDK_KEY_KP_Right, kRightArrowCharCode}, {GDK_KEY_Up, kUpArrowCharCode},
    {GDK_KEY_KP_Up, kUpArrowCharCode},       {GDK_KEY_Down, kDownArrowCharCode},
    {GDK_KEY_KP_Down, kDownArrowCharCode},   {GDK_KEY_Home, kHomeCharCode},
    {GDK_KEY_KP_Home, kHomeCharCode},        {GDK_KEY_End, kEndCharCode},
    {GDK_KEY_KP_End, kEndCharCode},          {GDK_KEY_Tab, kTabCharCode},
};

Point pointAt(double x, double y) {
  return Point{static_cast<SInt16>(std::clamp(std::floor(y), -32768.0, 32767.0)),
               static_cast<SInt16>(std::clamp(std::floor(x), -32768.0, 32767.0))};
}

Action onControl(Action::Kind kind, const ControlTarget& target) {
  Action action;
  action.kind = kind;
  action.control = target;
  return action;
}

Action selection(const ControlTarget& field, SInt16 start, SInt16 end) {
  Action action = onControl(Action::Kind::Selection, field);
  action.start = std::min(start, end);
  action.end = std::max(start, end);
  return action;
}

}  // namespace

WindowView::WindowView(WindowRef window, GtkWindow* parent, Hooks hooks) : ref_(window), hooks_(std::move(hooks)) {
  window_ = GTK_WINDOW(gtk_window_new());
  g_object_ref_sink(window_);
  gtk_window_set_resizable(window_, false);
  if (parent) {
    gtk_window_set_transient_for(window_, parent);
    gtk_window_set_modal(window_, true);
    gtk_window_set_destroy_with_parent(window_, true);
  }
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(window_, box_);
  area_ = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_), draw, this, nullptr);
  gtk_widget_set_focusable(area_, true);
  overlay_ = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), area_);
  gtk_box_append(GTK_BOX(box_), overlay_);

  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  g_signal_connect(drag, "drag-begin", G_CALLBACK(dragBegin), this);
  g_signal_connect(drag, "drag-update", G_CALLBACK(dragUpdate), this);
  g_signal_connect(drag, "drag-end", G_CALLBACK(dragEnd), this);
  gtk_widget_add_controller(area_, GTK_EVENT_CONTROLLER(drag));

  // Characters come through an input method, so that dead keys and composed text arrive as the
  // characters they make.
  im_ = gtk_im_multicontext_new();
  gtk_im_context_set_client_widget(im_, area_);
  g_signal_connect(im_, "commit", G_CALLBACK(committed), this);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), im_);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), this);
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);

  actions_ = g_simple_action_group_new();
  GSimpleAction* choose = g_simple_action_new("choose", G_VARIANT_TYPE_INT32);
  g_signal_connect(choose, "activate", G_CALLBACK(chosen), this);
  g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(choose));
  g_object_unref(choose);
  gtk_widget_insert_action_group(area_, "popup", G_ACTION_GROUP(actions_));

  g_signal_connect(window_, "close-request", G_CALLBACK(closeRequest), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(scaleChanged), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(activeChanged), this);
  setTitle(platform::driver::windowName(window));
  rebind(window);
  gtk_window_present(window_);
}

void WindowView::rebind(WindowRef window) {
  ref_ = window;
  tracker_ = platform::driver::PressTracker();
  dragField_ = nullptr;
  menuPopup_ = nullptr;
  if (menu_) gtk_popover_popdown(GTK_POPOVER(menu_));
  Rect bounds{};
  GetWindowPortBounds(window, &bounds);
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area_), bounds.right - bounds.left);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area_), bounds.bottom - bounds.top);
  stale_ = true;
}

WindowView::~WindowView() {
  if (menu_) gtk_widget_unparent(menu_);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(im_, this);
  gtk_im_context_set_client_widget(im_, nullptr);
  g_object_unref(im_);
  gtk_window_destroy(window_);
  g_object_unref(window_);
  g_object_unref(actions_);
  if (frame_) cairo_surface_destroy(frame_);
}

void WindowView::addAbove(GtkWidget* widget) { gtk_box_insert_child_after(GTK_BOX(box_), widget, nullptr); }

void WindowView::addOver(GtkWidget* widget) { gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget); }

void WindowView::setTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

void WindowView::redraw() {
  int scale = std::clamp(gtk_widget_get_scale_factor(area_), 1, 4);
  platform::driver::setWindowScale(ref_, scale);
  cairo_surface_t* port = platform::driver::drawnWindowSurface(ref_);
  if (!port) return;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(port),
                                                     cairo_image_surface_get_height(port));
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(port, &sx, &sy);
  cairo_surface_set_device_scale(copy, sx, sy);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, port, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (frame_) cairo_surface_destroy(frame_);
  frame_ = copy;
  stale_ = false;
  gtk_widget_queue_draw(area_);
}

void WindowView::draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (!self->frame_) return;
  cairo_set_source_surface(cr, self->frame_, 0, 0);
  cairo_paint(cr);
  if (!self->painted_) {
    self->painted_ = true;
    if (self->firstFrame_) {
      // Told once the frame clock has put this paint on screen.
      GdkFrameClock* clock = gtk_widget_get_frame_clock(self->area_);
      if (clock) {
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](gpointer view) {
                                   auto* v = static_cast<WindowView*>(view);
                                   GdkFrameClock* c = gtk_widget_get_frame_clock(v->area_);
                                   g_signal_handlers_disconnect_by_data(c, v);
                                   if (v->firstFrame_) std::exchange(v->firstFrame_, nullptr)();
                                 }),
                                 self);
      }
    }
  }
}

void WindowView::beep() const { gtk_widget_error_bell(area_); }

std::optional<ControlTarget> WindowView::focusedField() const {
  for (ControlRef control : platform::driver::allControls(ref_)) {
    platform::driver::ControlState state = platform::driver::readControl(control);
    if (state.focused && state.isEditText) return targetOf(ref_, control);
  }
  return std::nullopt;
}

void WindowView::dragBegin(GtkGestureDrag*, double x, double y, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  gtk_widget_grab_focus(self->area_);
  if (!self->hooks_.acceptsInput()) {
    self->beep();
    return;
  }
  Point where = pointAt(x, y);
  ControlRef control = platform::driver::controlAt(self->ref_, where);
  platform::driver::ControlState state = platform::driver::readControl(control);
  std::optional<ControlTarget> target = self->ref_ ? targetOf(self->ref_, control) : std::nullopt;
  if (control && state.kind == kControlKindPopupButton && state.enabled && target) {
    self->openMenu(control);
    return;
  }
  if (control && state.isEditText && state.enabled && target) {
    // A click in a field focuses it (its hit, as a click does) and puts the caret under the pointer.
    self->hooks_.perform(onControl(Action::Kind::Click, *target));
    SInt16 caret = platform::driver::caretAt(control, where);
    self->hooks_.perform(selection(*target, caret, caret));
    self->dragField_ = control;
    self->dragFrom_ = where;
    return;
  }
  self->tracker_.press(self->ref_, where);
}

void WindowView::dragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (!self->dragField_ || !self->hooks_.acceptsInput()) return;
  double x = 0, y = 0;
  gtk_gesture_drag_get_start_point(gesture, &x, &y);
  std::optional<ControlTarget> target = targetOf(self->ref_, self->dragField_);
  if (!target) return;
  SInt16 from = platform::driver::caretAt(self->dragField_, self->dragFrom_);
  SInt16 to = platform::driver::caretAt(self->dragField_, pointAt(x + dx, y + dy));
  self->hooks_.perform(selection(*target, from, to));
}

void WindowView::dragEnd(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (self->dragField_) {
    if (dx != 0 || dy != 0) dragUpdate(gesture, dx, dy, data);
    self->dragField_ = nullptr;
    return;
  }
  double x = 0, y = 0;
  gtk_gesture_drag_get_start_point(gesture, &x, &y);
  ControlRef hit = self->tracker_.release(pointAt(x + dx, y + dy));
  if (!hit || !self->hooks_.acceptsInput()) return;
  if (std::optional<ControlTarget> target = targetOf(self->ref_, hit)) {
    self->hooks_.perform(onControl(Action::Kind::Click, *target));
  }
}

void WindowView::openMenu(ControlRef popup) {
  if (menu_) gtk_widget_unparent(menu_);
  platform::driver::ControlState state = platform::driver::readControl(popup);
  GMenu* model = g_menu_new();
  for (size_t i = 0; i < state.items.size(); ++i) {
    GMenuItem* item = g_menu_item_new(state.items[i].c_str(), nullptr);
    g_menu_item_set_action_and_target_value(item, "popup.choose", g_variant_new_int32(static_cast<gint32>(i + 1)));
    g_menu_append_item(model, item);
    g_object_unref(item);
  }
  menu_ = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  menuPopup_ = popup;
  gtk_widget_set_parent(menu_, area_);
  GdkRectangle at = {state.bounds.left, state.bounds.top, state.bounds.right - state.bounds.left,
                     state.bounds.bottom - state.bounds.top};
  gtk_popover_set_pointing_to(GTK_POPOVER(menu_), &at);
  gtk_popover_set_position(GTK_POPOVER(menu_), GTK_POS_BOTTOM);
  gtk_popover_set_has_arrow(GTK_POPOVER(menu_), false);
  gtk_popover_popup(GTK_POPOVER(menu_));
}

void WindowView::chosen(GSimpleAction*, GVariant* item, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (!self->menuPopup_ || !self->hooks_.acceptsInput()) return;
  std::optional<ControlTarget> target = targetOf(self->ref_, self->menuPopup_);
  if (!target) return;
  Action action = onControl(Action::Kind::Select, *target);
  action.number = g_variant_get_int32(item);
  self->hooks_.perform(action);
}

gboolean WindowView::keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (!self->hooks_.acceptsInput()) return false;
  const bool control = (state & GDK_CONTROL_MASK) != 0;
  std::optional<ControlTarget> field = self->focusedField();
  // Return and Enter press the default button, Escape the cancel button, as the window's standard
  // handling does before a field sees the key.
  if (!control && (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter)) {
    self->hooks_.perform(onControl(Action::Kind::Click, ControlTarget{ControlTarget::Kind::Print, 0}));
    return true;
  }
  if (keyval == GDK_KEY_Escape) {
    self->hooks_.perform(onControl(Action::Kind::Click, ControlTarget{ControlTarget::Kind::Cancel, 0}));
    return true;
  }
  if (keyval == GDK_KEY_ISO_Left_Tab || (keyval == GDK_KEY_Tab && (state & GDK_SHIFT_MASK))) {
    platform::driver::focusPreviousField(self->ref_);
    return true;
  }
  if (control) {
    if (field && (keyval == GDK_KEY_v || keyval == GDK_KEY_c || keyval == GDK_KEY_x || keyval == GDK_KEY_a)) {
      self->clipboardKey(keyval, *field);
      return true;
    }
    return false;
  }
  if (keyval == GDK_KEY_Tab && !field) {
    // No field has the focus yet: Tab gives it to the first one.
    for (ControlRef candidate : platform::driver::allControls(self->ref_)) {
      platform::driver::ControlState candidateState = platform::driver::readControl(candidate);
      if (candidateState.isEditText && candidateState.visible && candidateState.enabled) {
        SetKeyboardFocus(self->ref_, candidate, kControlFocusNextPart);
        break;
      }
    }
    return true;
  }
  for (const EditingKey& key : kEditingKeys) {
    if (key.keyval != keyval) continue;
    if (!field) return true;
    Action action = onControl(Action::Kind::Key, *field);
    action.charCode = key.charCode;
    self->hooks_.perform(action);
    return true;
  }
  return false;
}

void WindowView::committed(GtkIMContext*, const char* text, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (!self->hooks_.acceptsInput()) return;
  std::optional<ControlTarget> field = self->focusedField();
  if (!field) return;
  // Each character is its own key, so that the key filter judges every one.
  for (const char* at = text; *at; at = g_utf8_next_char(at)) {
    std::string character(at, g_utf8_next_char(at) - at);
    std::optional<std::string> system = toSystemEncoding(character);
    if (!system || system->empty()) {
      self->beep();  // no key of the platform's makes this character
      continue;
    }
    Action action = onControl(Action::Kind::Type, *field);
    action.text = *system;
    self->hooks_.perform(action);
  }
}

void WindowView::clipboardKey(guint keyval, const ControlTarget& field) {
  ControlRef control = controlOf(ref_, field);
  if (!control) return;
  platform::driver::ControlState state = platform::driver::readControl(control);
  GdkClipboard* clipboard = gtk_widget_get_clipboard(area_);
  if (keyval == GDK_KEY_a) {
    std::optional<std::string> system = toSystemEncoding(state.text);
    hooks_.perform(selection(field, 0, static_cast<SInt16>(system ? system->size() : state.text.size())));
    return;
  }
  if (keyval == GDK_KEY_v) {
    // The clipboard answers later; its text is pasted as the paste action does.
    struct Paste {
      WindowView* view;
      ControlTarget field;
    };
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          Paste* paste = static_cast<Paste*>(data);
          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
          if (text && paste->view->hooks_.acceptsInput()) {
            std::optional<std::string> system = toSystemEncoding(text);
            if (system) {
              Action action = onControl(Action::Kind::Paste, paste->field);
              action.text = *system;
              paste->view->hooks_.perform(action);
            } else {
              paste->view->beep();
            }
          }
          g_free(text);
          delete paste;
        },
        new Paste{this, field});
    return;
  }
  // Copy and cut take the selection, never out of a password field.
  if (state.password || state.selectionStart >= state.selectionEnd) {
    beep();
    return;
  }
  std::optional<std::string> system = toSystemEncoding(state.text);
  if (!system) return;
  std::string selected = system->substr(state.selectionStart, state.selectionEnd - state.selectionStart);
  CFRef<CFStringRef> string(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(selected.data()),
                                                    static_cast<CFIndex>(selected.size()), CFStringGetSystemEncoding(),
                                                    false));
  gdk_clipboard_set_text(clipboard, utf8FromCFString(string.get()).c_str());
  if (keyval == GDK_KEY_x) {
    Action action = onControl(Action::Kind::Key, field);
    action.charCode = kDeleteCharCode;
    hooks_.perform(action);
  }
}

gboolean WindowView::closeRequest(GtkWindow*, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (self->hooks_.closeRequested) self->hooks_.closeRequested();
  return true;  // the window goes when the platform's window does
}

void WindowView::scaleChanged(GObject*, GParamSpec*, gpointer data) { static_cast<WindowView*>(data)->stale_ = true; }

void WindowView::activeChanged(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WindowView*>(data);
  if (gtk_window_is_active(self->window_)) {
    gtk_im_context_focus_in(self->im_);
  } else {
    gtk_im_context_focus_out(self->im_);
  }
}

}  // namespace host::window
