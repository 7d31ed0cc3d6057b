#include "control_widgets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "dialog/text_encoding.h"
#include "driver/cf_ref.h"
#include "driver/port_changes.h"

using platform::driver::CFRef;
using platform::driver::ControlState;

namespace host::window {
namespace {

// The platform's character codes for the keys that move and erase in a field, sent as keys so that the
// field's key filter judges them as it judges characters.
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
    {GDK_KEY_KP_End, kEndCharCode},
};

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

// The field's offsets are bytes of the system encoding, the toolkit's are characters.
SInt16 bytesBefore(const std::string& utf8, int characters) {
  const char* at = utf8.c_str();
  size_t bytes = 0;
  for (int i = 0; i < characters && *at; ++i) {
    const char* next = g_utf8_next_char(at);
    std::optional<std::string> system = toSystemEncoding(std::string(at, next - at));
    bytes += system ? system->size() : 1;
    at = next;
  }
  return static_cast<SInt16>(std::min<size_t>(bytes, SHRT_MAX));
}

int charactersBefore(const std::string& utf8, SInt16 bytes) {
  const char* at = utf8.c_str();
  int characters = 0;
  size_t counted = 0;
  while (*at && counted < static_cast<size_t>(std::max<SInt16>(bytes, 0))) {
    const char* next = g_utf8_next_char(at);
    std::optional<std::string> system = toSystemEncoding(std::string(at, next - at));
    counted += system ? system->size() : 1;
    at = next;
    ++characters;
  }
  return characters;
}

bool sameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A picture's file named in words, for assistive technologies: "Accounting-On.gif" is "Accounting on".
std::string pictureWords(const std::string& file) {
  std::string words = file.substr(0, file.find_last_of('.'));
  bool first = true;
  for (char& character : words) {
    if (character == '-' || character == '_') {
      character = ' ';
      first = false;
    } else if (!first) {
      character = static_cast<char>(g_ascii_tolower(character));
    }
  }
  return words;
}

bool isField(OSType kind) { return kind == kControlKindEditText || kind == kControlKindPopupButton; }

// The platform's controls are laid out in its own units, closer together than the theme's widgets stand
// by default: the widgets drop the theme's extra height, keeping its font, colours and borders.
constexpr const char* kCompactStyle =
    ".platform-controls button, .platform-controls entry, .platform-controls dropdown > button {"
    " min-height: 0; padding-top: 0; padding-bottom: 0; }"
    ".platform-controls checkbutton { min-height: 0; padding-top: 0; padding-bottom: 0; }"
    ".platform-controls button.circular { min-width: 0; }";

// The layer the widgets stand on: each at its control's bounds (kept on the widget), as wide as them and as
// tall as its text needs; the layer as large as the part of the window it shows, whatever its widgets'
// natural sizes (a wrapping text's natural size is its text on one line).
constexpr const char* kBoundsKey = "platform-bounds";
constexpr const char* kSizeKey = "platform-size";

// The platform's rows of one line of text (a label, a field, a button) are at most this tall; a taller
// static text holds lines that start at its top.
constexpr int kOneLineRow = 24;

// A widget as the layer measures it: its control's bounds, and the size the theme's text gives it.
struct Measured {
  GtkWidget* child;
  GdkRectangle bounds;
  int width;
  int height;
  bool centred;  // on its bounds, as its row's others are; the lines of a taller text start at its top
};

std::vector<Measured> measureChildren(GtkWidget* layer) {
  std::vector<Measured> measured;
  for (GtkWidget* child = gtk_widget_get_first_child(layer); child; child = gtk_widget_get_next_sibling(child)) {
    auto* bounds = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(child), kBoundsKey));
    if (!bounds || !gtk_widget_should_layout(child)) continue;
    int least = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
    int width = std::max(bounds->width, least);
    int height = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &height, nullptr, nullptr, nullptr);
    // The help button stays round, however tall its text makes it.
    if (gtk_widget_has_css_class(child, "circular")) width = height = std::max(width, height);
    measured.push_back({child, *bounds, width, height, !GTK_IS_LABEL(child) || bounds->height <= kOneLineRow});
  }
  return measured;
}

// How much further apart the platform's rows stand so that no widget that the desktop's text makes taller
// than its row reaches the next one: 1 when each fits, else the least stretch of every vertical position
// (order and proportions kept) that parts each widget from the one below it.
double rowStretch(const std::vector<Measured>& measured) {
  double stretch = 1;
  for (const Measured& a : measured) {
    for (const Measured& b : measured) {
      if (b.bounds.y < a.bounds.y + a.bounds.height || a.bounds.x >= b.bounds.x + b.width ||
          b.bounds.x >= a.bounds.x + a.width) {
        continue;
      }
      // A centred widget reaches half its height either side of its bounds' middle, a text down from its top.
      const double fromA = a.centred ? a.bounds.y + a.bounds.height / 2.0 : a.bounds.y;
      const double reachA = a.centred ? a.height / 2.0 : a.height;
      const double ownA = a.centred ? a.bounds.height / 2.0 : a.bounds.height;
      const double distance = b.bounds.y + b.bounds.height / 2.0 - fromA;
      if (distance - b.bounds.height / 2.0 <= 0 || distance - ownA <= 0) continue;  // bounds of no height
      // Either may be taller than its stretched bounds or not: each case's least stretch, the largest
      // of them enough for all.
      stretch = std::max(stretch, (reachA + b.height / 2.0) / distance);
      stretch = std::max(stretch, reachA / (distance - b.bounds.height / 2.0));
      stretch = std::max(stretch, (b.height / 2.0) / (distance - ownA));
    }
  }
  return stretch;
}

void measureLayer(GtkWidget* layer, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*) {
  auto* size = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(layer), kSizeKey));
  int extent = !size ? 0 : orientation == GTK_ORIENTATION_HORIZONTAL ? size->width : size->height;
  if (size && orientation == GTK_ORIENTATION_VERTICAL) {
    extent = static_cast<int>(std::ceil(extent * rowStretch(measureChildren(layer))));
  }
  *minimum = *natural = extent;
}

struct Placed {
  GtkWidget* child;
  GdkRectangle bounds;
  GtkAllocation at;
};

bool sameRow(const GdkRectangle& a, const GdkRectangle& b) {
  return std::abs((a.y + a.height / 2) - (b.y + b.height / 2)) <= 4;
}

void allocateLayer(GtkWidget* layer, int, int, int) {
  const std::vector<Measured> measured = measureChildren(layer);
  const double stretch = rowStretch(measured);
  std::vector<Placed> placed;
  for (const Measured& each : measured) {
    const int top = static_cast<int>(std::lround(each.bounds.y * stretch));
    const int height = static_cast<int>(std::lround((each.bounds.y + each.bounds.height) * stretch)) - top;
    // A widget that the desktop's text makes taller than its bounds stands centred on them, as its row's
    // others do, and a round one wider than them too.
    int at = top;
    if (each.centred && each.height > height) at -= (each.height - height) / 2;
    int left = each.bounds.x;
    if (gtk_widget_has_css_class(each.child, "circular") && each.width > each.bounds.width) {
      left = std::max(0, left - (each.width - each.bounds.width) / 2);
    }
    placed.push_back({each.child, each.bounds, {left, std::max(at, 0), each.width, std::max(each.height, height)}});
  }
  // A widget that the text makes wider than its bounds keeps its gap to the one beside it on its right
  // (Cancel beside Print), standing further left rather than over it.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.bounds.x > b.bounds.x; });
  for (size_t i = 0; i < placed.size(); ++i) {
    Placed& widget = placed[i];
    for (size_t j = 0; j < i; ++j) {
      const Placed& right = placed[j];
      const int gap = right.bounds.x - (widget.bounds.x + widget.bounds.width);
      if (gap < 0 || !sameRow(widget.bounds, right.bounds)) continue;
      if (widget.at.x + widget.at.width + gap > right.at.x) {
        widget.at.x = std::max(0, right.at.x - gap - widget.at.width);
      }
    }
  }
  for (Placed& widget : placed) gtk_widget_size_allocate(widget.child, &widget.at, -1);
}

// The layer's Tab order is its children's order, which is the platform's reading order: the toolkit's
// own sorts by each widget's vertical centre, so a taller button a pixel lower on a row (Help beside
// Cancel) would come after the ones to its right.
struct PlatformLayer {
  GtkBox parent;
};
struct PlatformLayerClass {
  GtkBoxClass parent;
};
G_DEFINE_TYPE(PlatformLayer, platform_layer, GTK_TYPE_BOX)

gboolean focusLayer(GtkWidget* layer, GtkDirectionType direction) {
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) {
    return GTK_WIDGET_CLASS(platform_layer_parent_class)->focus(layer, direction);
  }
  std::vector<GtkWidget*> order;
  for (GtkWidget* child = gtk_widget_get_first_child(layer); child; child = gtk_widget_get_next_sibling(child)) {
    order.push_back(child);
  }
  if (direction == GTK_DIR_TAB_BACKWARD) std::reverse(order.begin(), order.end());
  // From the child that holds the focus (it moves within itself first), else from the first.
  GtkWidget* holder = gtk_widget_get_focus_child(layer);
  auto from = holder ? std::find(order.begin(), order.end(), holder) : order.begin();
  if (from == order.end()) from = order.begin();
  for (auto at = from; at != order.end(); ++at) {
    if ((*at == holder || gtk_widget_is_drawable(*at)) && gtk_widget_child_focus(*at, direction)) return true;
  }
  return false;
}

void platform_layer_class_init(PlatformLayerClass* layerClass) { GTK_WIDGET_CLASS(layerClass)->focus = focusLayer; }

void platform_layer_init(PlatformLayer*) {}

}  // namespace

void nameDropDown(GtkWidget* dropDown, GtkWidget* label, const std::string& text) {
  GtkWidget* button = gtk_widget_get_first_child(dropDown);
  for (GtkWidget* named : {dropDown, button}) {
    if (!named) continue;
    if (label) {
      gtk_accessible_update_relation(GTK_ACCESSIBLE(named), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
    } else {
      gtk_accessible_reset_relation(GTK_ACCESSIBLE(named), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
      gtk_accessible_update_property(GTK_ACCESSIBLE(named), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    }
  }
}

GtkWidget* ControlWidgets::newLayer() {
  GtkWidget* layer =
      GTK_WIDGET(g_object_new(platform_layer_get_type(), "orientation", GTK_ORIENTATION_VERTICAL, nullptr));
  gtk_widget_set_layout_manager(layer, gtk_custom_layout_new(nullptr, measureLayer, allocateLayer));
  g_object_set_data_full(G_OBJECT(layer), kSizeKey, g_new0(GdkRectangle, 1), g_free);
  return layer;
}

ControlWidgets::ControlWidgets(GtkWidget* body, GtkWidget* footer, Hooks hooks)
    : body_(body), footer_(footer), hooks_(std::move(hooks)) {
  reads_ = g_cancellable_new();
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kCompactStyle, -1);
  // For the display, as a style's rules reach a widget's descendants only so; the rules name the
  // layers' class, so no other widget is touched.
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(body_), GTK_STYLE_PROVIDER(style),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  for (GtkWidget* part : {body_, footer_}) gtk_widget_add_css_class(part, "platform-controls");
  style_ = style;
}

ControlWidgets::~ControlWidgets() {
  // A clipboard read still on its way finds its window gone and pastes nowhere.
  g_cancellable_cancel(reads_);
  g_object_unref(reads_);
  while (!shown_.empty()) remove(shown_.begin()->first);
  gtk_style_context_remove_provider_for_display(gtk_widget_get_display(body_), GTK_STYLE_PROVIDER(style_));
  g_object_unref(style_);
}

void ControlWidgets::bind(WindowRef window) {
  while (!shown_.empty()) remove(shown_.begin()->first);
  window_ = window;
  focused_ = nullptr;
}

void ControlWidgets::remove(ControlRef control) {
  auto found = shown_.find(control);
  if (found == shown_.end()) return;
  Shown& shown = *found->second;
  g_signal_handlers_disconnect_by_data(shown.widget, &shown);
  // Nothing that outlives the widget's removal (the accessibility bus may hold it a while) reaches back.
  for (gpointer object :
       {static_cast<gpointer>(shown.text), static_cast<gpointer>(shown.focus), static_cast<gpointer>(shown.keys)}) {
    if (object) g_signal_handlers_disconnect_by_data(object, &shown);
  }
  gtk_widget_unparent(shown.widget);
  shown_.erase(found);
}

std::optional<ControlTarget> ControlWidgets::targetFor(const Shown& shown) const {
  return window_ ? targetOf(window_, shown.control) : std::nullopt;
}

bool ControlWidgets::takesInput(const Shown& shown) const {
  return !syncing_ && hooks_.acceptsInput() && targetFor(shown).has_value();
}

ControlWidgets::Shown& ControlWidgets::widgetFor(ControlRef control, const ControlState& state) {
  auto found = shown_.find(control);
  if (found != shown_.end() && found->second->kind == state.kind && found->second->state.password == state.password) {
    return *found->second;
  }
  remove(control);
  auto made = std::make_unique<Shown>();
  Shown& shown = *made;
  shown.kind = state.kind;
  shown.control = control;
  shown.owner = this;
  ControlRef button = nullptr;
  Rect row{};
  // The row of the window's default and cancel buttons stays in sight below the part that scrolls.
  if (GetWindowDefaultButton(window_, &button) == noErr && button) {
    GetControlBounds(button, &row);
    shown.inFooter = (state.bounds.top + state.bounds.bottom) / 2 >= row.top;
  }
  if (GetWindowCancelButton(window_, &button) == noErr && button) {
    GetControlBounds(button, &row);
    shown.inFooter = shown.inFooter || (state.bounds.top + state.bounds.bottom) / 2 >= row.top;
  }
  switch (state.kind) {
    case kControlKindPopupButton: {
      shown.widget = gtk_drop_down_new(nullptr, nullptr);
      g_signal_connect(shown.widget, "notify::selected", G_CALLBACK(selected), &shown);
      break;
    }
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      // A radio button says so to assistive technologies, as a check button in a group does not by itself.
      shown.widget = GTK_WIDGET(g_object_new(
          GTK_TYPE_CHECK_BUTTON, "accessible-role",
          state.kind == kControlKindRadioButton ? GTK_ACCESSIBLE_ROLE_RADIO : GTK_ACCESSIBLE_ROLE_CHECKBOX, nullptr));
      g_signal_connect(shown.widget, "toggled", G_CALLBACK(toggled), &shown);
      break;
    case kControlKindPushButton:
      shown.widget = gtk_button_new();
      g_signal_connect(shown.widget, "clicked", G_CALLBACK(clicked), &shown);
      break;
    case kControlKindHelpButton:
      shown.widget = gtk_button_new_with_label("?");
      gtk_widget_add_css_class(shown.widget, "circular");
      gtk_accessible_update_property(GTK_ACCESSIBLE(shown.widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     hooks_.text("Help").c_str(), -1);
      g_signal_connect(shown.widget, "clicked", G_CALLBACK(clicked), &shown);
      break;
    case kControlKindEditText: {
      shown.widget = state.password ? gtk_password_entry_new() : gtk_entry_new();
      shown.text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(shown.widget)));
      g_signal_connect(shown.text, "insert-text", G_CALLBACK(insertText), &shown);
      g_signal_connect(shown.text, "delete-text", G_CALLBACK(deleteText), &shown);
      g_signal_connect(shown.text, "notify::cursor-position", G_CALLBACK(selectionMoved), &shown);
      g_signal_connect(shown.text, "notify::selection-bound", G_CALLBACK(selectionMoved), &shown);
      shown.focus = gtk_event_controller_focus_new();
      g_signal_connect(shown.focus, "enter", G_CALLBACK(focusEntered), &shown);
      gtk_widget_add_controller(shown.text, shown.focus);
      shown.keys = gtk_event_controller_key_new();
      gtk_event_controller_set_propagation_phase(shown.keys, GTK_PHASE_CAPTURE);
      g_signal_connect(shown.keys, "key-pressed", G_CALLBACK(fieldKey), &shown);
      gtk_widget_add_controller(shown.text, shown.keys);
      break;
    }
    case kControlKindImageWell:
      shown.widget = gtk_picture_new();
      gtk_picture_set_can_shrink(GTK_PICTURE(shown.widget), true);
      gtk_picture_set_content_fit(GTK_PICTURE(shown.widget), GTK_CONTENT_FIT_SCALE_DOWN);
      break;
    case kControlKindStaticText:
    default:
      shown.widget = gtk_label_new("");
      // A label of one line stays one, wider when the text is larger; a taller one wraps in its bounds.
      gtk_label_set_wrap(GTK_LABEL(shown.widget), state.bounds.bottom - state.bounds.top > kOneLineRow);
      gtk_label_set_wrap_mode(GTK_LABEL(shown.widget), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_xalign(GTK_LABEL(shown.widget), 0);
      gtk_label_set_yalign(GTK_LABEL(shown.widget), 0);
      break;
  }
  g_object_set_data_full(G_OBJECT(shown.widget), kBoundsKey, g_new0(GdkRectangle, 1), g_free);
  gtk_widget_set_parent(shown.widget, shown.inFooter ? footer_ : body_);
  if (state.kind == kControlKindRadioButton) {
    // Radio buttons in one container are one group, as the platform keeps them.
    ControlRef embedder = nullptr;
    GetSuperControl(control, &embedder);
    for (const auto& [other, each] : shown_) {
      ControlRef otherEmbedder = nullptr;
      GetSuperControl(other, &otherEmbedder);
      if (each->kind == kControlKindRadioButton && otherEmbedder == embedder) {
        gtk_check_button_set_group(GTK_CHECK_BUTTON(shown.widget), GTK_CHECK_BUTTON(each->widget));
        break;
      }
    }
  }
  return *shown_.emplace(control, std::move(made)).first->second;
}

void ControlWidgets::sync(bool portChanged) {
  if (!window_) return;
  syncing_ = true;
  Rect port{};
  GetWindowPortBounds(window_, &port);
  std::set<ControlRef> present;
  for (ControlRef control : platform::driver::allControls(window_)) {
    ControlState state = platform::driver::readControl(control);
    if (state.kind == kControlKindUserPane) continue;
    present.insert(control);
    Shown& shown = widgetFor(control, state);
    show(shown, state, state.visible, portChanged);
  }
  std::vector<ControlRef> gone;
  for (const auto& [control, shown] : shown_) {
    if (!present.count(control)) gone.push_back(control);
  }
  for (ControlRef control : gone) remove(control);

  // The body ends where the row of buttons begins; both are as wide as the window.
  int split = port.bottom;
  for (const auto& [control, shown] : shown_) {
    if (shown->inFooter) split = std::min<int>(split, shown->state.bounds.top - 4);
  }
  footerTop_ = split;
  *static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(body_), kSizeKey)) = {0, 0, port.right - port.left,
                                                                               split - port.top};
  *static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(footer_), kSizeKey)) = {0, 0, port.right - port.left,
                                                                                 port.bottom - split};
  gtk_widget_queue_resize(body_);
  gtk_widget_queue_resize(footer_);
  for (auto& [control, shown] : shown_) place(*shown, shown->state.bounds);
  relateLabels();
  assignMnemonics();
  orderByReading();

  // A field the platform focuses has the toolkit's focus too, so that the keys go where the platform sends them.
  ControlRef focus = nullptr;
  GetKeyboardFocus(window_, &focus);
  if (focus != focused_) {
    focused_ = focus;
    auto found = shown_.find(focus);
    if (found != shown_.end() && found->second->text && !gtk_widget_has_focus(found->second->text)) {
      gtk_widget_grab_focus(found->second->widget);
      show(*found->second, found->second->state, found->second->state.visible, false);
    }
  }
  syncing_ = false;
}

void ControlWidgets::show(Shown& shown, const ControlState& state, bool visible, bool portChanged) {
  GtkWidget* widget = shown.widget;
  const bool first = !shown.shownOnce;
  shown.shownOnce = true;
  if (first || shown.state.visible != visible) gtk_widget_set_visible(widget, visible);
  if (first || shown.state.enabled != state.enabled) gtk_widget_set_sensitive(widget, state.enabled);
  switch (state.kind) {
    case kControlKindPopupButton: {
      if (first || shown.state.items != state.items) {
        std::vector<const char*> items;
        for (const std::string& item : state.items) items.push_back(item.c_str());
        items.push_back(nullptr);
        GtkStringList* list = gtk_string_list_new(items.data());
        gtk_drop_down_set_model(GTK_DROP_DOWN(widget), G_LIST_MODEL(list));
        g_object_unref(list);
      }
      guint item = state.value >= 1 && static_cast<size_t>(state.value) <= state.items.size()
                       ? static_cast<guint>(state.value - 1)
                       : GTK_INVALID_LIST_POSITION;
      if (gtk_drop_down_get_selected(GTK_DROP_DOWN(widget)) != item) {
        gtk_drop_down_set_selected(GTK_DROP_DOWN(widget), item);
      }
      break;
    }
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      if (gtk_check_button_get_active(GTK_CHECK_BUTTON(widget)) != (state.value != 0)) {
        gtk_check_button_set_active(GTK_CHECK_BUTTON(widget), state.value != 0);
      }
      break;
    case kControlKindPushButton: {
      ControlRef button = nullptr;
      if (first && GetWindowDefaultButton(window_, &button) == noErr && button == shown.control) {
        gtk_widget_add_css_class(widget, "suggested-action");
      }
      break;
    }
    case kControlKindEditText: {
      // A password field holds one mark a character, never the clear text.
      if (first || std::string(gtk_editable_get_text(GTK_EDITABLE(widget))) != state.text) {
        gtk_editable_set_text(GTK_EDITABLE(widget), state.text.c_str());
      }
      int start = charactersBefore(state.text, state.selectionStart);
      int end = charactersBefore(state.text, state.selectionEnd);
      int shownStart = 0, shownEnd = 0;
      bool any = gtk_editable_get_selection_bounds(GTK_EDITABLE(shown.text), &shownStart, &shownEnd);
      if (!any) shownStart = shownEnd = gtk_editable_get_position(GTK_EDITABLE(shown.text));
      if (shownStart != start || shownEnd != end) {
        gtk_editable_select_region(GTK_EDITABLE(shown.text), start, end);
      }
      break;
    }
    case kControlKindImageWell:
      if (first || portChanged || !sameRect(shown.state.bounds, state.bounds)) showImage(shown, state.bounds);
      break;
    case kControlKindHelpButton:
      break;
    case kControlKindStaticText:
    default:
      break;  // its text comes with its mnemonic
  }
  shown.state = state;
  shown.state.visible = visible;
}

void ControlWidgets::place(Shown& shown, const Rect& bounds) {
  GdkRectangle at = {bounds.left, bounds.top - (shown.inFooter ? footerTop_ : 0),
                     std::max(bounds.right - bounds.left, 1), std::max(bounds.bottom - bounds.top, 1)};
  auto* placed = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(shown.widget), kBoundsKey));
  if (placed->x == at.x && placed->y == at.y && placed->width == at.width && placed->height == at.height) return;
  *placed = at;
  gtk_widget_queue_resize(shown.widget);
}

void ControlWidgets::showImage(Shown& shown, const Rect& bounds) {
  // The image is the picture the platform drew there, from its file, so that what is transparent in it
  // shows the desktop's background; else the platform's drawing of the control, its pixels in the port
  // at the port's scale.
  cairo_surface_t* port = platform::driver::drawnWindowSurface(window_);
  if (!port) return;
  const std::string picture = platform::driver::readControl(shown.control).picture;
  GdkTexture* texture = picture.empty() ? nullptr : pictureTexture(picture);
  if (!texture) texture = portPixels(port, bounds);
  if (!texture) return;
  gtk_picture_set_paintable(GTK_PICTURE(shown.widget), GDK_PAINTABLE(texture));
  g_object_unref(texture);
  // Named by what it shows (the status image: on or off), in the dialog's language.
  std::string file = picture.substr(picture.find_last_of('/') + 1);
  std::string name = file.empty() ? std::string() : hooks_.text(pictureWords(file));
  gtk_accessible_update_property(GTK_ACCESSIBLE(shown.widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

GdkTexture* ControlWidgets::pictureTexture(const std::string& path) {
  std::optional<platform::driver::Picture> picture = platform::driver::readPicture(path);
  if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
  GBytes* bytes = g_bytes_new(picture->pixels.data(), picture->pixels.size() * sizeof(uint32_t));
  GdkTexture* texture = gdk_memory_texture_new(picture->width, picture->height, GDK_MEMORY_DEFAULT, bytes,
                                               static_cast<gsize>(picture->width) * sizeof(uint32_t));
  g_bytes_unref(bytes);
  return texture;
}

GdkTexture* ControlWidgets::portPixels(cairo_surface_t* port, const Rect& bounds) const {
  double scale = 1;
  cairo_surface_get_device_scale(port, &scale, nullptr);
  Rect portBounds{};
  GetWindowPortBounds(window_, &portBounds);
  const int x = static_cast<int>((bounds.left - portBounds.left) * scale);
  const int y = static_cast<int>((bounds.top - portBounds.top) * scale);
  const int width =
      std::min(static_cast<int>((bounds.right - bounds.left) * scale), cairo_image_surface_get_width(port) - x);
  const int height =
      std::min(static_cast<int>((bounds.bottom - bounds.top) * scale), cairo_image_surface_get_height(port) - y);
  if (x < 0 || y < 0 || width <= 0 || height <= 0) return nullptr;
  cairo_surface_flush(port);
  const int stride = cairo_image_surface_get_stride(port);
  const unsigned char* data = cairo_image_surface_get_data(port) + y * stride + x * 4;
  GBytes* bytes = g_bytes_new(data, static_cast<gsize>(stride) * (height - 1) + width * 4);
  GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
  g_bytes_unref(bytes);
  return texture;
}

void ControlWidgets::relateLabels() {
  // A static text names the field or popup that stands beside it on its right, on the same row, or
  // else the one just below it (the extended layout puts the account ID's label over its field): its
  // accessible name, and the widget its mnemonic reaches. A field named from beside is named so only:
  // the text over its row (an instruction) names it not. The labels are taken in reading order, so
  // that which label names a field never rests on the order of the controls in memory.
  constexpr int kBelowGap = 12;
  std::vector<Shown*> labels;
  for (auto& [control, shown] : shown_) {
    if (shown->kind == kControlKindStaticText) labels.push_back(shown.get());
  }
  std::sort(labels.begin(), labels.end(), [](const Shown* a, const Shown* b) { return readsBefore(*a, *b); });
  auto besideOf = [this](const Shown& label) -> Shown* {
    if (!label.state.visible) return nullptr;
    const Rect& text = label.state.bounds;
    const int middle = (text.top + text.bottom) / 2;
    Shown* beside = nullptr;
    for (auto& [other, field] : shown_) {
      if (!isField(field->kind) || !field->state.visible) continue;
      const Rect& at = field->state.bounds;
      if (middle >= at.top && middle <= at.bottom && at.left >= text.right - 4) {
        if (!beside || at.left < beside->state.bounds.left) beside = field.get();
      }
    }
    return beside;
  };
  std::set<const Shown*> namedBeside;
  for (Shown* label : labels) {
    if (Shown* beside = besideOf(*label)) namedBeside.insert(beside);
  }
  std::vector<std::pair<Shown*, GtkWidget*>> changed;
  for (Shown* label : labels) {
    const Rect& text = label->state.bounds;
    Shown* beside = besideOf(*label);
    Shown* below = nullptr;
    if (label->state.visible && !beside) {
      for (auto& [other, field] : shown_) {
        if (!isField(field->kind) || !field->state.visible || namedBeside.count(field.get())) continue;
        const Rect& at = field->state.bounds;
        if (at.top >= text.bottom && at.top - text.bottom <= kBelowGap && at.left >= text.left - 8 &&
            at.left <= text.right + 16 && (!below || readsBefore(*field, *below))) {
          below = field.get();
        }
      }
    }
    Shown* named = beside ? beside : below;
    GtkWidget* target = named ? named->widget : nullptr;
    if (target != label->label) changed.emplace_back(label, target);
  }
  // Every field let go of first, so that none loses the name another label has just given it.
  for (auto& [label, target] : changed) {
    if (!label->label) continue;
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(label->label), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    if (GTK_IS_DROP_DOWN(label->label)) nameDropDown(label->label, nullptr, "");
  }
  for (auto& [label, target] : changed) {
    label->label = target;
    gtk_label_set_mnemonic_widget(GTK_LABEL(label->widget), target);
    if (target && GTK_IS_DROP_DOWN(target)) {
      nameDropDown(target, label->widget, "");
    } else if (target) {
      gtk_accessible_update_relation(GTK_ACCESSIBLE(target), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label->widget,
                                     nullptr, -1);
    }
  }
}

void ControlWidgets::orderByReading() {
  // The widgets stand in reading order among their siblings, as assistive technologies read them out.
  std::vector<Shown*> order;
  for (auto& [control, shown] : shown_) order.push_back(shown.get());
  std::sort(order.begin(), order.end(), [](const Shown* a, const Shown* b) { return readsBefore(*a, *b); });
  GtkWidget* previous[2] = {nullptr, nullptr};  // in the body, in the footer
  for (Shown* shown : order) {
    GtkWidget*& before = previous[shown->inFooter ? 1 : 0];
    if (gtk_widget_get_prev_sibling(shown->widget) != before) {
      gtk_widget_insert_after(shown->widget, shown->inFooter ? footer_ : body_, before);
    }
    before = shown->widget;
  }
}

bool ControlWidgets::readsBefore(const Shown& a, const Shown& b) {
  // By rows, a row's controls centred on one line (a label is shorter than its field), then from the left.
  const int middleA = (a.state.bounds.top + a.state.bounds.bottom) / 2;
  const int middleB = (b.state.bounds.top + b.state.bounds.bottom) / 2;
  if (std::abs(middleA - middleB) > 4) return middleA < middleB;
  return a.state.bounds.left < b.state.bounds.left;
}

bool ControlWidgets::hasText(const Shown& shown) {
  return shown.kind == kControlKindStaticText || shown.kind == kControlKindCheckBox ||
         shown.kind == kControlKindRadioButton || shown.kind == kControlKindPushButton;
}

void ControlWidgets::assignMnemonics() {
  // The platform's texts mark no mnemonics, so each control that the user reaches by its text (a field by
  // the label naming it, a check box, a radio button, a push button) gets the first letter or digit of
  // its text that no control before it in reading order has taken; a text that names nothing gets none.
  std::vector<Shown*> order;
  for (auto& [control, shown] : shown_) {
    if (hasText(*shown)) order.push_back(shown.get());
  }
  std::sort(order.begin(), order.end(), [](const Shown* a, const Shown* b) {
    if (a->inFooter != b->inFooter) return b->inFooter;
    return readsBefore(*a, *b);
  });
  std::set<gunichar> taken;
  for (Shown* shown : order) {
    const bool reachable = shown->state.visible && (shown->kind != kControlKindStaticText || shown->label);
    std::string marked;
    bool placed = !reachable;
    const std::string& title = shown->state.title;
    for (const char* at = title.c_str(); *at; at = g_utf8_next_char(at)) {
      gunichar character = g_utf8_get_char(at);
      if (!placed && g_unichar_isalnum(character) && taken.insert(g_unichar_tolower(character)).second) {
        marked += '_';
        placed = true;
      }
      if (character == '_') marked += '_';  // a text's own underscore stays one
      marked.append(at, g_utf8_next_char(at) - at);
    }
    if (marked == shown->mnemonic) continue;
    shown->mnemonic = marked;
    switch (shown->kind) {
      case kControlKindStaticText:
        gtk_label_set_text_with_mnemonic(GTK_LABEL(shown->widget), marked.c_str());
        break;
      case kControlKindCheckBox:
      case kControlKindRadioButton:
        gtk_check_button_set_use_underline(GTK_CHECK_BUTTON(shown->widget), true);
        gtk_check_button_set_label(GTK_CHECK_BUTTON(shown->widget), marked.c_str());
        break;
      default:
        gtk_button_set_use_underline(GTK_BUTTON(shown->widget), true);
        gtk_button_set_label(GTK_BUTTON(shown->widget), marked.c_str());
        // Named by its text as it reads, not by its label's markup as well.
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(shown->widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        break;
    }
    if (shown->kind != kControlKindStaticText) {
      gtk_accessible_update_property(GTK_ACCESSIBLE(shown->widget), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    }
  }
}

void ControlWidgets::setBodyShown(bool shown) {
  for (auto& [control, each] : shown_) {
    if (!each->inFooter) gtk_widget_set_child_visible(each->widget, shown);
  }
}

void ControlWidgets::clicked(GtkButton*, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (!self.takesInput(shown)) return;
  self.perform(onControl(Action::Kind::Click, *self.targetFor(shown)));
}

void ControlWidgets::toggled(GtkCheckButton* button, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (!self.takesInput(shown)) return;
  // The radio button the toolkit turns off in turning another on is the platform's to turn off.
  if (shown.kind == kControlKindRadioButton && !gtk_check_button_get_active(button)) return;
  // The click is the platform's: the widget shows its value once the platform has changed it.
  self.perform(onControl(Action::Kind::Click, *self.targetFor(shown)));
}

void ControlWidgets::selected(GObject* popup, GParamSpec*, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  guint item = gtk_drop_down_get_selected(GTK_DROP_DOWN(popup));
  if (!self.takesInput(shown) || item == GTK_INVALID_LIST_POSITION) return;
  if (static_cast<SInt32>(item + 1) == shown.state.value) return;
  Action action = onControl(Action::Kind::Select, *self.targetFor(shown));
  action.number = static_cast<SInt32>(item + 1);
  self.perform(action);
}

void ControlWidgets::insertText(GtkEditable* editable, const char* text, int length, int*, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (self.syncing_) return;
  // The field's text is the platform's: what the toolkit would insert is typed into it instead.
  g_signal_stop_emission_by_name(editable, "insert-text");
  if (!self.takesInput(shown)) return;
  ControlTarget field = *self.targetFor(shown);
  std::string inserted = length < 0 ? std::string(text) : std::string(text, length);
  // Each character is its own key, so that the key filter judges every one.
  for (const char* at = inserted.c_str(); *at; at = g_utf8_next_char(at)) {
    std::optional<std::string> system = toSystemEncoding(std::string(at, g_utf8_next_char(at) - at));
    if (!system || system->empty()) {
      self.hooks_.beep();  // no key of the platform's makes this character
      continue;
    }
    Action action = onControl(Action::Kind::Type, field);
    action.text = *system;
    self.perform(action);
  }
}

void ControlWidgets::deleteText(GtkEditable* editable, int start, int end, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (self.syncing_) return;
  g_signal_stop_emission_by_name(editable, "delete-text");
  if (!self.takesInput(shown)) return;
  // What the toolkit would erase is selected and erased with the delete key.
  ControlTarget field = *self.targetFor(shown);
  const std::string& text = shown.state.text;
  if (end < 0) end = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
  self.perform(selection(field, bytesBefore(text, start), bytesBefore(text, end)));
  Action erase = onControl(Action::Kind::Key, field);
  erase.charCode = kDeleteCharCode;
  self.perform(erase);
}

void ControlWidgets::selectionMoved(GObject* editable, GParamSpec*, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (!self.takesInput(shown)) return;
  int start = 0, end = 0;
  if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(editable), &start, &end)) {
    start = end = gtk_editable_get_position(GTK_EDITABLE(editable));
  }
  const std::string& text = shown.state.text;
  SInt16 from = bytesBefore(text, start), to = bytesBefore(text, end);
  if (from == shown.state.selectionStart && to == shown.state.selectionEnd) return;
  shown.state.selectionStart = from;
  shown.state.selectionEnd = to;
  self.perform(selection(*self.targetFor(shown), from, to));
}

void ControlWidgets::focusEntered(GtkEventControllerFocus*, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (!self.takesInput(shown)) return;
  ControlRef focus = nullptr;
  GetKeyboardFocus(self.window_, &focus);
  if (focus == shown.control) return;
  // The field the user moved to is focused as a click in it focuses it.
  self.focused_ = shown.control;
  self.perform(onControl(Action::Kind::Click, *self.targetFor(shown)));
}

gboolean ControlWidgets::fieldKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  ControlWidgets& self = *shown.owner;
  if (!self.takesInput(shown)) return false;
  if (state & GDK_CONTROL_MASK) {
    if (keyval == GDK_KEY_v || keyval == GDK_KEY_c || keyval == GDK_KEY_x || keyval == GDK_KEY_a) {
      self.clipboardKey(keyval, shown);
      return true;
    }
    return false;
  }
  if (state & (GDK_SHIFT_MASK | GDK_ALT_MASK)) return false;
  for (const EditingKey& key : kEditingKeys) {
    if (key.keyval != keyval) continue;
    Action action = onControl(Action::Kind::Key, *self.targetFor(shown));
    action.charCode = key.charCode;
    self.perform(action);
    return true;
  }
  return false;
}

void ControlWidgets::clipboardKey(guint keyval, Shown& shown) {
  ControlTarget field = *targetFor(shown);
  ControlState state = platform::driver::readControl(shown.control);
  GdkClipboard* clipboard = gtk_widget_get_clipboard(shown.widget);
  if (keyval == GDK_KEY_a) {
    std::optional<std::string> system = toSystemEncoding(state.text);
    perform(selection(field, 0, static_cast<SInt16>(system ? system->size() : state.text.size())));
    return;
  }
  if (keyval == GDK_KEY_v) {
    // The clipboard answers later; its text is pasted as the paste action does, unless the window has
    // gone by then (the read is cancelled with it).
    struct Paste {
      ControlWidgets* widgets;
      ControlTarget field;
    };
    gdk_clipboard_read_text_async(
        clipboard, reads_,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Paste> paste(static_cast<Paste*>(data));
          GError* error = nullptr;
          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (error) g_error_free(error);
          if (!cancelled && text) paste->widgets->paste(paste->field, text);
          g_free(text);
        },
        new Paste{this, field});
    return;
  }
  // Copy and cut take the selection, never out of a password field.
  if (state.password || state.selectionStart >= state.selectionEnd) {
    hooks_.beep();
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
    perform(action);
  }
}

void ControlWidgets::paste(const ControlTarget& field, const char* text) {
  if (!hooks_.acceptsInput()) return;
  std::optional<std::string> system = toSystemEncoding(text);
  if (!system) {
    hooks_.beep();
    return;
  }
  Action action = onControl(Action::Kind::Paste, field);
  action.text = *system;
  perform(action);
}

}  // namespace host::window
