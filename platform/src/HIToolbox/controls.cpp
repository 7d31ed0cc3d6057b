// Controls: creation by kind, IDs, values, visibility, enabling, bounds, embedding, titles, commands,
// keyboard focus and disposal.
#include <algorithm>

#include "HIToolbox/toolkit_internal.h"
#include "internal/cf_util.h"
#include "objects/live_registry.h"

using platform::cf::createCFString;
using platform::cf::toUTF8;

namespace platform::toolbox {
namespace {

constinit objects::LiveRegistry<Control, ControlRef> gControls("Control");

bool contains(const Control* ancestor, const Control* control) {
  for (const Control* each = control; each; each = each->embedder) {
    if (each == ancestor) return true;
  }
  return false;
}

void setWindowOfTree(Control* control, Window* window) {
  for (Control* each : controlTree(control)) each->window = window;
}

// Forgets what the window keeps about controls of a tree that leaves it.
void detachFromWindow(Control* control) {
  Window* window = control->window;
  if (!window) return;
  if (window->focus && contains(control, window->focus)) window->focus = nullptr;
  if (window->defaultButton && contains(control, window->defaultButton)) window->defaultButton = nullptr;
  if (window->cancelButton && contains(control, window->cancelButton)) window->cancelButton = nullptr;
}

void unlinkFromEmbedder(Control* control) {
  if (!control->embedder) return;
  auto& siblings = control->embedder->embedded;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), control), siblings.end());
  control->embedder = nullptr;
}

SInt16 to16(SInt32 value) { return static_cast<SInt16>(std::clamp<SInt32>(value, INT16_MIN, INT16_MAX)); }

}  // namespace

Control* controlFrom(ControlRef control) { return gControls.find(control); }

Control* newControl(Window* window, OSType kind, const Rect& bounds) {
  Control* control = new Control;
  control->kind = kind;
  control->bounds = bounds;
  control->window = window;
  if (kind == kControlKindCheckBox || kind == kControlKindRadioButton) control->maximum = 1;
  control->target = newTarget(EventTarget::Owner::Control);
  control->target->control = control;
  gControls.add(control);
  if (window && window->root) {
    control->embedder = window->root;
    window->root->embedded.push_back(control);
  }
  return control;
}

std::vector<Control*> controlTree(Control* control) {
  std::vector<Control*> tree;
  if (!control) return tree;
  tree.push_back(control);
  for (Control* child : control->embedded) {
    std::vector<Control*> below = controlTree(child);
    tree.insert(tree.end(), below.begin(), below.end());
  }
  return tree;
}

std::vector<Control*> windowControls(Window* window) {
  std::vector<Control*> all;
  if (!window || !window->root) return all;
  all = controlTree(window->root);
  all.erase(all.begin());
  return all;
}

void disposeControlTree(Control* control) {
  if (!control) return;
  detachFromWindow(control);
  unlinkFromEmbedder(control);
  // Innermost first, so that no control outlives the one it is embedded in.
  std::vector<Control*> tree = controlTree(control);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    Control* each = *it;
    retireTarget(*each->target);
    each->target->control = nullptr;
    gControls.remove(refOf(each));
    delete each;
  }
}

bool controlVisible(const Control* control) {
  for (const Control* each = control; each; each = each->embedder) {
    if (!each->visible) return false;
  }
  return control != nullptr;
}

bool controlEnabled(const Control* control) {
  for (const Control* each = control; each; each = each->embedder) {
    if (!each->enabled) return false;
  }
  return control != nullptr;
}

bool controlReachable(const Control* control) { return controlVisible(control) && controlEnabled(control); }

void clampValue(Control* control) {
  // A range whose maximum lies below its minimum holds the minimum only.
  control->value = std::max(control->minimum, std::min(control->value, control->maximum));
}

}  // namespace platform::toolbox

using namespace platform::toolbox;

namespace {

// Creates a control of a kind in a window, handing it out through outControl.
OSStatus createControl(WindowRef inWindow, const Rect* bounds, OSType kind, ControlRef* outControl, Control** made) {
  Window* window = windowFrom(inWindow);
  if (!outControl || !bounds) return paramErr;
  if (!window) return errInvalidWindowRef;
  *made = newControl(window, kind, *bounds);
  *outControl = refOf(*made);
  return noErr;
}

// The value, minimum or maximum of a control; 0 for NULL or an unknown control.
SInt32 rangeField(ControlRef theControl, SInt32 Control::*field) {
  Control* control = controlFrom(theControl);
  return control ? control->*field : 0;
}

// Sets the value, minimum or maximum, and keeps the value within the other two.
void setRangeField(ControlRef theControl, SInt32 Control::*field, SInt32 newValue) {
  Control* control = controlFrom(theControl);
  if (!control) return;
  control->*field = newValue;
  clampValue(control);
}

}  // namespace

OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outControlKind) return paramErr;
  outControlKind->signature = 'appl';
  outControlKind->kind = control->kind;
  return noErr;
}

// The first control embedded in container, at any depth, with the ID, in windowControls' order. Looked up
// often (every sync and redraw), so walked in place rather than listed first.
static Control* controlWithID(const Control* container, const ControlID& id) {
  for (Control* control : container->embedded) {
    if (control->id.signature == id.signature && control->id.id == id.id) return control;
    if (Control* below = controlWithID(control, id)) return below;
  }
  return nullptr;
}

// Finds the control with the ID (signature and number) in the window, depth first; sets outControl to
// NULL when there is none.
OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl) {
  Window* window = windowFrom(inWindow);
  if (!outControl || !inID) return paramErr;
  *outControl = nullptr;
  if (!window) return errInvalidWindowRef;
  Control* found = window->root ? controlWithID(window->root, *inID) : nullptr;
  *outControl = refOf(found);
  return found ? noErr : errUnknownControl;
}

OSStatus GetControlID(ControlRef inControl, ControlID* outID) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outID) return paramErr;
  *outID = control->id;
  return noErr;
}

OSStatus SetControlID(ControlRef inControl, const ControlID* inID) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!inID) return paramErr;
  control->id = *inID;
  return noErr;
}

// 0 for NULL or an unknown control.
SInt16 GetControlValue(ControlRef theControl) { return to16(rangeField(theControl, &Control::value)); }

void SetControlValue(ControlRef theControl, SInt16 newValue) { SetControl32BitValue(theControl, newValue); }

SInt32 GetControl32BitValue(ControlRef theControl) { return rangeField(theControl, &Control::value); }

// Sets the value, clamped to the control's minimum and maximum.
void SetControl32BitValue(ControlRef theControl, SInt32 newValue) {
  setRangeField(theControl, &Control::value, newValue);
}

SInt32 GetControl32BitMinimum(ControlRef theControl) { return rangeField(theControl, &Control::minimum); }

void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum) {
  setRangeField(theControl, &Control::minimum, newMinimum);
}

SInt32 GetControl32BitMaximum(ControlRef theControl) { return rangeField(theControl, &Control::maximum); }

void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum) {
  setRangeField(theControl, &Control::maximum, newMaximum);
}

void HideControl(ControlRef inControl) { SetControlVisibility(inControl, false, true); }
void ShowControl(ControlRef inControl) { SetControlVisibility(inControl, true, true); }

// Sets the control's own visibility; drawing is the window's business when it is drawn next.
OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  control->visible = inIsVisible != 0;
  return noErr;
}

OSErr EnableControl(ControlRef inControl) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  control->enabled = true;
  return noErr;
}

OSErr DisableControl(ControlRef inControl) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  control->enabled = false;
  return noErr;
}

// Enabled when the control and every embedder up to the root are enabled; false for NULL.
Boolean IsControlEnabled(ControlRef inControl) { return controlEnabled(controlFrom(inControl)); }

Boolean IsControlVisible(ControlRef inControl) { return controlVisible(controlFrom(inControl)); }

// Copies the bounds into *bounds; for an unknown control *bounds is left as it was.
Rect* GetControlBounds(ControlRef theControl, Rect* bounds) {
  Control* control = controlFrom(theControl);
  if (control && bounds) *bounds = control->bounds;
  return bounds;
}

// Sets the control's own bounds; what is embedded in it stays where it is.
void SetControlBounds(ControlRef theControl, const Rect* bounds) {
  Control* control = controlFrom(theControl);
  if (control && bounds) control->bounds = *bounds;
}

void MoveControl(ControlRef theControl, SInt16 h, SInt16 v) {
  Control* control = controlFrom(theControl);
  if (!control) return;
  SInt16 dh = static_cast<SInt16>(h - control->bounds.left);
  SInt16 dv = static_cast<SInt16>(v - control->bounds.top);
  for (Control* each : controlTree(control)) OffsetRect(&each->bounds, dh, dv);
}

void SizeControl(ControlRef theControl, SInt16 w, SInt16 h) {
  Control* control = controlFrom(theControl);
  if (!control) return;
  control->bounds.right = static_cast<SInt16>(control->bounds.left + w);
  control->bounds.bottom = static_cast<SInt16>(control->bounds.top + h);
}

// Moves the control and what it holds into the container, in the container's window; bounds keep their
// numbers and count in that window from now on.
OSErr EmbedControl(ControlRef inControl, ControlRef inContainer) {
  Control* control = controlFrom(inControl);
  Control* container = controlFrom(inContainer);
  if (!control || !container) return errUnknownControl;
  if (control->isRoot || container->kind != kControlKindUserPane || contains(control, container)) {
    return errControlIsNotEmbedder;
  }
  if (control->embedder == container) return noErr;
  if (control->window != container->window) detachFromWindow(control);
  unlinkFromEmbedder(control);
  control->embedder = container;
  container->embedded.push_back(control);
  setWindowOfTree(control, container->window);
  return noErr;
}

OSErr GetSuperControl(ControlRef inControl, ControlRef* outParent) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outParent) return paramErr;
  if (!control->embedder) return errInvalidPartCode;
  *outParent = refOf(control->embedder);
  return noErr;
}

OSErr CountSubControls(ControlRef inControl, UInt16* outNumChildren) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outNumChildren) return paramErr;
  *outNumChildren = static_cast<UInt16>(control->embedded.size());
  return noErr;
}

// inIndex counts from 1.
OSErr GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outSubControl || inIndex < 1 || inIndex > control->embedded.size()) return paramErr;
  *outSubControl = refOf(control->embedded[inIndex - 1]);
  return noErr;
}

WindowRef GetControlOwner(ControlRef inControl) {
  Control* control = controlFrom(inControl);
  return control ? refOf(control->window) : nullptr;
}

OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!inString || CFGetTypeID(inString) != CFStringGetTypeID()) return paramErr;
  control->title = toUTF8(inString);
  return noErr;
}

// The title as a new string that the caller releases.
OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef* outString) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outString) return paramErr;
  CFStringRef title = createCFString(control->title);
  if (!title) return memFullErr;
  *outString = title;
  return noErr;
}

OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  control->command = inCommandID;
  return noErr;
}

OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  if (!outCommandID) return paramErr;
  *outCommandID = control->command;
  return noErr;
}

// Sends the control a draw event with the port on its window; when no handler takes it, the platform
// draws the control. Then the same for what it holds. Hidden controls are not drawn.
void Draw1Control(ControlRef theControl) {
  Control* control = controlFrom(theControl);
  if (!control || !controlVisible(control) || !control->window) return;
  PortScope scope(control->window->port);
  GrafPtr port = control->window->port;
  std::vector<ControlRef> embedded;
  OSStatus result = sendControlEvent(control, kEventClassControl, kEventControlDraw);
  control = controlFrom(theControl);  // a draw handler may have disposed of it
  if (!control) return;
  if (result == eventNotHandledErr) drawControlFace(control, port);
  for (Control* child : control->embedded) embedded.push_back(refOf(child));
  for (ControlRef child : embedded) Draw1Control(child);
}

// Disposes of the control and everything embedded in it, with their handlers. The root control goes
// only with its window.
void DisposeControl(ControlRef theControl) {
  Control* control = controlFrom(theControl);
  if (!control || control->isRoot) return;
  disposeControlTree(control);
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, UInt32, ControlRef* outControl) {
  Control* made = nullptr;
  return createControl(window, boundsRect, kControlKindUserPane, outControl, &made);
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, ControlRef* outControl) {
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindPushButton, outControl, &made);
  if (status == noErr) made->title = toUTF8(title);
  return status;
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl) {
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindCheckBox, outControl, &made);
  if (status != noErr) return status;
  made->title = toUTF8(title);
  made->value = initialValue;
  clampValue(made);
  made->autoToggle = autoToggle != 0;
  return noErr;
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* outControl) {
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindRadioButton, outControl, &made);
  if (status != noErr) return status;
  made->title = toUTF8(title);
  made->value = initialValue;
  clampValue(made);
  made->autoToggle = autoToggle != 0;
  return noErr;
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl) {
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindStaticText, outControl, &made);
  if (status != noErr) return status;
  made->title = toUTF8(text);
  if (style) made->font = *style;
  return noErr;
}

// An edit field, plain or password, with the caret after its starting text.
OSStatus CreateEditTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword, Boolean,
                               const ControlFontStyleRec* style, ControlRef* outControl) {
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindEditText, outControl, &made);
  if (status != noErr) return status;
  made->password = isPassword != 0;
  if (style) made->font = *style;
  replaceText(made, utf8ToSystem(toUTF8(text)));
  return noErr;
}

OSStatus CreatePopupButtonControlWithItems(WindowRef window, const Rect* boundsRect, CFStringRef title,
                                           CFArrayRef itemTitles, SInt32 initialValue, ControlRef* outControl) {
  if (itemTitles && CFGetTypeID(itemTitles) != CFArrayGetTypeID()) return paramErr;
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindPopupButton, outControl, &made);
  if (status != noErr) return status;
  made->title = toUTF8(title);
  CFIndex count = itemTitles ? CFArrayGetCount(itemTitles) : 0;
  for (CFIndex i = 0; i < count; ++i) {
    made->items.push_back(toUTF8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(itemTitles, i))));
  }
  made->minimum = count > 0 ? 1 : 0;
  made->maximum = static_cast<SInt32>(count);
  made->value = initialValue;
  clampValue(made);
  return noErr;
}

OSStatus CreateImageWellControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  Control* made = nullptr;
  return createControl(window, boundsRect, kControlKindImageWell, outControl, &made);
}

// A round help button that sends commandID when clicked.
OSStatus CreateRoundButtonControl(WindowRef window, const Rect* boundsRect, UInt32 commandID, ControlRef* outControl) {
  Control* made = nullptr;
  OSStatus status = createControl(window, boundsRect, kControlKindHelpButton, outControl, &made);
  if (status == noErr) made->command = commandID;
  return status;
}

// Gives the focus to an edit field of the window; kControlFocusNoPart takes the focus away from whatever has it.
OSStatus SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (inPart == kControlFocusNoPart) {
    window->focus = nullptr;
    return noErr;
  }
  Control* control = controlFrom(inControl);
  if (!control || control->window != window) return errUnknownControl;
  if (control->kind != kControlKindEditText) return errDataNotSupported;
  window->focus = control;
  return noErr;
}

OSStatus GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  *outControl = refOf(window->focus);
  return noErr;
}

OSStatus ClearKeyboardFocus(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  window->focus = nullptr;
  return noErr;
}
