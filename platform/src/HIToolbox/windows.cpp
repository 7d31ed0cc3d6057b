// Windows: their root control, default and cancel buttons, visibility, port and event target.
#include <algorithm>

#include "HIToolbox/toolkit_internal.h"
#include "QuickDraw/port_internal.h"
#include "internal/cf_util.h"
#include "objects/live_registry.h"

using platform::cf::createCFString;
using platform::cf::toUTF8;
using platform::drawing::createOffscreenPort;
using platform::drawing::disposeOffscreenPort;
using platform::drawing::portIsLive;

namespace platform::toolbox {
namespace {

constinit objects::LiveRegistry<Window, WindowRef> gWindows("Window");

std::vector<Window*>& showOrder() {
  static std::vector<Window*> order;
  return order;
}

void forgetShown(Window* window) {
  auto& order = showOrder();
  order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

}  // namespace

Window* windowFrom(WindowRef window) { return gWindows.find(window); }

const std::vector<Window*>& shownWindows() { return showOrder(); }

Window* newWindow(const std::string& title, const Rect& bounds) {
  Window* window = new Window;
  window->title = title;
  window->bounds = bounds;
  window->target = newTarget(EventTarget::Owner::Window);
  window->target->window = window;
  // Sizes of bounds spanning more than QuickDraw's coordinates are cut to what they can address.
  int width = std::clamp(bounds.right - bounds.left, 0, 32767);
  int height = std::clamp(bounds.bottom - bounds.top, 0, 32767);
  window->port = createOffscreenPort(width, height);
  gWindows.add(window);
  window->root =
      newControl(window, kControlKindUserPane, Rect{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)});
  window->root->isRoot = true;
  return window;
}

PortScope::PortScope(GrafPtr port) {
  GetPort(&saved_);
  SetPort(port);
}

PortScope::~PortScope() {
  // The port that was current may have gone with a window disposed of meanwhile.
  SetPort(portIsLive(saved_) ? saved_ : nullptr);
}

}  // namespace platform::toolbox

using namespace platform::toolbox;

// Disposes of the window, its handlers, and every control still embedded in it with theirs.
void DisposeWindow(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  if (!window) return;
  forgetShown(window);
  disposeControlTree(window->root);
  window->root = nullptr;
  retireTarget(*window->target);
  window->target->window = nullptr;
  disposeOffscreenPort(window->port);
  gWindows.remove(inWindow);
  delete window;
}

// Shows the window and brings it in front of the others.
void ShowWindow(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  if (!window) return;
  window->visible = true;
  forgetShown(window);
  showOrder().push_back(window);
}

void HideWindow(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  if (!window) return;
  window->visible = false;
  forgetShown(window);
}

Boolean IsWindowVisible(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  return window && window->visible;
}

CGrafPtr GetWindowPort(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  return window ? window->port : nullptr;
}

OSStatus GetRootControl(WindowRef inWindow, ControlRef* outControl) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  *outControl = refOf(window->root);
  return noErr;
}

// The default button, or NULL when the window has none.
OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef* outControl) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  *outControl = refOf(window->defaultButton);
  return noErr;
}

// NULL clears the default button; a control of another window is an error.
OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  Control* control = controlFrom(inControl);
  if (inControl && (!control || control->window != window)) return errUnknownControl;
  window->defaultButton = control;
  return noErr;
}

OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef* outControl) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  *outControl = refOf(window->cancelButton);
  return noErr;
}

OSStatus SetWindowCancelButton(WindowRef inWindow, ControlRef inControl) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  Control* control = controlFrom(inControl);
  if (inControl && (!control || control->window != window)) return errUnknownControl;
  window->cancelButton = control;
  return noErr;
}

OSStatus SetWindowTitleWithCFString(WindowRef inWindow, CFStringRef inString) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (!inString || CFGetTypeID(inString) != CFStringGetTypeID()) return paramErr;
  window->title = toUTF8(inString);
  return noErr;
}

// The title as a new string that the caller releases.
OSStatus CopyWindowTitleAsCFString(WindowRef inWindow, CFStringRef* outString) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (!outString) return paramErr;
  CFStringRef title = createCFString(window->title);
  if (!title) return memFullErr;
  *outString = title;
  return noErr;
}

// The port's rectangle: (0, 0) to the window's content size.
Rect* GetWindowPortBounds(WindowRef inWindow, Rect* bounds) {
  Window* window = windowFrom(inWindow);
  if (window && bounds) {
    *bounds = Rect{0, 0, static_cast<SInt16>(window->bounds.bottom - window->bounds.top),
                   static_cast<SInt16>(window->bounds.right - window->bounds.left)};
  }
  return bounds;
}
