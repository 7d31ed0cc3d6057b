// What the platform does with the user's clicks and keys: the value change of the kind, the control-hit
// and command events, key filters, text editing, focus moves and raw key events.
#include <algorithm>

#include "HIToolbox/toolkit_internal.h"
#include "driver/toolkit.h"

namespace platform::toolbox {
namespace {

// The part of a control a click lands on, as the control-hit event reports it.
constexpr ControlPartCode kClickedPart = 10;

OSStatus sendHit(Control* control) {
  Event* event = newEvent(kEventClassControl, kEventControlHit);
  ControlRef ref = refOf(control);
  ControlPartCode part = kClickedPart;
  UInt32 modifiers = 0;
  setParameter(event, kEventParamDirectObject, typeControlRef, &ref, sizeof ref);
  setParameter(event, kEventParamControlPart, typeControlPartCode, &part, sizeof part);
  setParameter(event, kEventParamKeyModifiers, typeUInt32, &modifiers, sizeof modifiers);
  OSStatus result = sendEvent(event, control->target.get());
  releaseEvent(event);
  return result;
}

OSStatus sendCommandTo(Window* window, UInt32 commandID) {
  Event* event = newEvent(kEventClassCommand, kEventCommandProcess);
  HICommand command = {};
  command.commandID = commandID;
  setParameter(event, kEventParamDirectObject, typeHICommand, &command, sizeof command);
  OSStatus result = sendEvent(event, window->target.get());
  releaseEvent(event);
  return result;
}

// The hit, then the control's command when nobody took the hit. Values have been set already.
OSStatus hitFlow(ControlRef ref) {
  Control* control = controlFrom(ref);
  OSStatus result = sendHit(control);
  control = controlFrom(ref);  // a hit handler may have disposed of the control or its window
  if (result == eventNotHandledErr && control && control->command != 0 && control->window) {
    result = sendCommandTo(control->window, control->command);
  }
  return result;
}

OSStatus sendRawKey(Control* field, UInt32 kind, SInt16 charCode) {
  Event* event = newEvent(kEventClassKeyboard, kind);
  char character = static_cast<char>(charCode & 0xFF);
  UInt32 keyCode = 0;
  UInt32 modifiers = 0;
  setParameter(event, kEventParamKeyMacCharCodes, typeChar, &character, 1);
  setParameter(event, kEventParamKeyCode, typeUInt32, &keyCode, sizeof keyCode);
  setParameter(event, kEventParamKeyModifiers, typeUInt32, &modifiers, sizeof modifiers);
  OSStatus result = sendEvent(event, field->target.get());
  releaseEvent(event);
  return result;
}

// The next edit field after the focused one that the user could type into, wrapping around.
Control* nextField(Window* window, Control* from) {
  std::vector<Control*> fields;
  for (Control* control : windowControls(window)) {
    if (control->kind == kControlKindEditText && controlReachable(control)) fields.push_back(control);
  }
  if (fields.empty()) return from;
  auto at = std::find(fields.begin(), fields.end(), from);
  if (at == fields.end()) return fields.front();
  ++at;
  return at == fields.end() ? fields.front() : *at;
}

void edit(Control* field, SInt16 charCode) {
  std::string& text = field->text;
  size_t start = static_cast<size_t>(field->selectionStart);
  size_t end = static_cast<size_t>(field->selectionEnd);
  size_t caret = start;
  unsigned char code = static_cast<unsigned char>(charCode & 0xFF);
  switch (charCode) {
    case kBackspaceCharCode:
      if (start == end && start > 0) --start;
      text.erase(start, end - start);
      caret = start;
      break;
    case kDeleteCharCode:
      if (start == end && end < text.size()) ++end;
      text.erase(start, end - start);
      caret = start;
      break;
    case kLeftArrowCharCode:
      caret = start == end && start > 0 ? start - 1 : start;
      break;
    case kRightArrowCharCode:
      caret = start == end && end < text.size() ? end + 1 : end;
      break;
    case kUpArrowCharCode:
      caret = 0;
      break;
    case kDownArrowCharCode:
      caret = text.size();
      break;
    default:
      // Control characters other than the editing keys above type nothing.
      if (code < 0x20 || charCode > 0xFF || charCode < 0) return;
      if (text.size() - (end - start) >= 32767) return;
      text.replace(start, end - start, 1, static_cast<char>(code));
      caret = start + 1;
      break;
  }
  field->selectionStart = field->selectionEnd = static_cast<SInt16>(caret);
}

// Return and enter press the default button, escape the cancel button, as in any dialog.
OSStatus pressButtonForKey(Window* window, SInt16 charCode) {
  Control* button = nullptr;
  if (charCode == kReturnCharCode || charCode == kEnterCharCode) button = window->defaultButton;
  if (charCode == kEscapeCharCode) button = window->cancelButton;
  if (!button || !controlReachable(button)) return noErr;
  return clickControl(button);
}

}  // namespace

OSStatus clickControl(Control* control) {
  if (!control || !control->window) return errUnknownControl;
  if (!controlReachable(control)) return driver::controlNotReachable;
  PortScope scope(control->window->port);
  if (control->autoToggle) {
    if (control->kind == kControlKindCheckBox) control->value = control->value == 0 ? 1 : 0;
    if (control->kind == kControlKindRadioButton) control->value = 1;
    clampValue(control);
  }
  if (control->kind == kControlKindEditText) control->window->focus = control;
  return hitFlow(refOf(control));
}

OSStatus chooseItem(Control* popup, SInt32 item) {
  if (!popup || !popup->window) return errUnknownControl;
  if (popup->kind != kControlKindPopupButton || item < 1 || item > static_cast<SInt32>(popup->items.size())) {
    return paramErr;
  }
  if (!controlReachable(popup)) return driver::controlNotReachable;
  PortScope scope(popup->window->port);
  popup->value = item;
  clampValue(popup);
  return hitFlow(refOf(popup));
}

OSStatus pressKey(Control* field, SInt16 charCode) {
  if (!field || !field->window) return errUnknownControl;
  if (field->kind != kControlKindEditText) return errDataNotSupported;
  if (!controlReachable(field)) return driver::controlNotReachable;
  Window* window = field->window;
  ControlRef fieldRef = refOf(field);
  WindowRef windowRef = refOf(window);
  PortScope scope(window->port);
  window->focus = field;

  // A handler that takes the key down keeps the key from the field; the key up still follows.
  OSStatus down = sendRawKey(field, kEventRawKeyDown, charCode);
  field = controlFrom(fieldRef);
  bool takesKey = field && down == eventNotHandledErr;
  if (takesKey && field->keyFilter) {
    SInt16 keyCode = 0;
    SInt16 character = charCode;
    EventModifiers modifiers = 0;
    takesKey = field->keyFilter(fieldRef, &keyCode, &character, &modifiers) != kControlKeyFilterBlockKey;
    field = controlFrom(fieldRef);  // a filter may have disposed of the field
    takesKey = takesKey && field;
    charCode = character;
  }
  if (takesKey) {
    if (charCode == kTabCharCode) {
      window->focus = nextField(window, field);
    } else if (charCode == kReturnCharCode || charCode == kEnterCharCode || charCode == kEscapeCharCode) {
      pressButtonForKey(window, charCode);
    } else {
      edit(field, charCode);
    }
  }
  // The key up goes to whatever has the focus now (after a tab, the next field).
  if (!windowFrom(windowRef)) return noErr;
  field = controlFrom(fieldRef);
  Control* focus = window->focus ? window->focus : field;
  if (focus) sendRawKey(focus, kEventRawKeyUp, charCode);
  return noErr;
}

OSStatus pasteText(Control* field, const std::string& systemText) {
  if (!field || !field->window) return errUnknownControl;
  if (field->kind != kControlKindEditText) return errDataNotSupported;
  if (!controlReachable(field)) return driver::controlNotReachable;
  field->window->focus = field;
  std::string& text = field->text;
  size_t start = static_cast<size_t>(field->selectionStart);
  size_t end = static_cast<size_t>(field->selectionEnd);
  std::string pasted = systemText.substr(0, 32767 - (text.size() - (end - start)));
  text.replace(start, end - start, pasted);
  field->selectionStart = field->selectionEnd = static_cast<SInt16>(start + pasted.size());
  return noErr;
}

}  // namespace platform::toolbox
