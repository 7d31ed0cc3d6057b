#include "pointer.h"

#include <algorithm>
#include <utility>

#include "HIToolbox/toolkit_internal.h"
#include "toolkit.h"

namespace platform::driver {

using toolbox::Control;
using toolbox::controlFrom;
using toolbox::windowFrom;

namespace {

bool holds(const Rect& bounds, Point where) {
  return where.h >= bounds.left && where.h < bounds.right && where.v >= bounds.top && where.v < bounds.bottom;
}

// Depth first in drawing order, so that the last match is the control on top.
void findUnder(Control* control, Point where, Control** found) {
  for (Control* child : control->embedded) {
    if (!child->visible) continue;
    if (child->kind != kControlKindUserPane && holds(child->bounds, where)) *found = child;
    findUnder(child, where, found);
  }
}

}  // namespace

ControlRef controlAt(WindowRef ref, Point where) {
  toolbox::Window* window = windowFrom(ref);
  if (!window || !window->root) return nullptr;
  Control* found = nullptr;
  findUnder(window->root, where, &found);
  return found ? toolbox::refOf(found) : nullptr;
}

ControlRef PressTracker::press(WindowRef window, Point where) {
  window_ = window;
  control_ = controlAt(window, where);
  return control_;
}

ControlRef PressTracker::release(Point where) {
  ControlRef pressed = std::exchange(control_, nullptr);
  WindowRef window = std::exchange(window_, nullptr);
  if (!pressed || !controlFrom(pressed) || controlAt(window, where) != pressed) return nullptr;
  return toolbox::controlReachable(controlFrom(pressed)) ? pressed : nullptr;
}

SInt16 caretAt(ControlRef field, Point where) { return toolbox::editTextOffsetAt(controlFrom(field), where.h); }

OSStatus dragSelection(ControlRef ref, Point from, Point to) {
  Control* field = controlFrom(ref);
  if (!field || !field->window) return errUnknownControl;
  if (field->kind != kControlKindEditText) return errDataNotSupported;
  if (!toolbox::controlReachable(field)) return controlNotReachable;
  SInt16 start = caretAt(ref, from);
  SInt16 end = caretAt(ref, to);
  field->window->focus = field;
  field->selectionStart = std::min(start, end);
  field->selectionEnd = std::max(start, end);
  return noErr;
}

void focusPreviousField(WindowRef ref) {
  toolbox::Window* window = windowFrom(ref);
  if (!window) return;
  std::vector<Control*> fields;
  for (Control* control : toolbox::windowControls(window)) {
    if (control->kind == kControlKindEditText && toolbox::controlReachable(control)) fields.push_back(control);
  }
  if (fields.empty()) return;
  auto at = std::find(fields.begin(), fields.end(), window->focus);
  window->focus = at == fields.end() || at == fields.begin() ? fields.back() : *(at - 1);
}

}  // namespace platform::driver
