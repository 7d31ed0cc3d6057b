// The toolkit's own model of windows, controls, event targets and events, shared by the HIToolbox
// sources and the driver.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/HIToolbox.h"

namespace platform::toolbox {

struct Window;
struct Control;
struct EventTarget;

struct EventHandler {
  EventHandlerUPP routine = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
  bool alive = true;                  // false once removed; a dispatch already under way skips it
  std::weak_ptr<EventTarget> target;  // the target it is installed on, held by that target's owner

  bool handles(UInt32 eventClass, UInt32 eventKind) const;
};

struct EventTarget {
  enum class Owner { Application, Window, Control };
  Owner owner = Owner::Application;
  Window* window = nullptr;    // Owner::Window
  Control* control = nullptr;  // Owner::Control
  bool alive = true;
  std::vector<std::shared_ptr<EventHandler>> handlers;  // in installation order
};

struct Control {
  Window* window = nullptr;
  Control* embedder = nullptr;
  std::vector<Control*> embedded;
  bool isRoot = false;

  OSType kind = kControlKindUserPane;
  ControlID id{};
  SInt32 value = 0;
  SInt32 minimum = 0;
  SInt32 maximum = 0;
  bool visible = true;  // its own visibility; IsControlVisible also asks the embedders
  bool enabled = true;  // its own state; IsControlEnabled also asks the embedders
  bool autoToggle = true;
  Rect bounds{};
  UInt32 command = 0;
  std::string title;               // UTF-8; a static text's text
  std::vector<std::string> items;  // popup item titles, UTF-8
  std::shared_ptr<EventTarget> target;
  std::map<std::pair<OSType, OSType>, std::vector<UInt8>> properties;
  ControlFontStyleRec font{};

  // Edit text.
  bool password = false;
  std::string text;  // system encoding; a password field's clear text
  SInt16 selectionStart = 0;
  SInt16 selectionEnd = 0;
  ControlKeyFilterUPP keyFilter = nullptr;
};

struct Window {
  std::string title;    // UTF-8
  std::string nibName;  // the name it was created under from a nib, else empty
  Rect bounds{};
  Control* root = nullptr;
  Control* defaultButton = nullptr;
  Control* cancelButton = nullptr;
  Control* focus = nullptr;
  bool visible = false;
  GrafPtr port = nullptr;
  std::shared_ptr<EventTarget> target;
  int modalLoops = 0;          // modal loops running on this window
  bool quitRequested = false;  // QuitAppModalLoopForWindow was called for the innermost loop
};

struct EventParameter {
  EventParamType type = 0;
  std::vector<UInt8> bytes;
};

struct Event {
  UInt32 eventClass = 0;
  UInt32 eventKind = 0;
  long retainCount = 1;
  std::map<EventParamName, EventParameter> parameters;
};

// Live objects by their references: NULL, disposed or invented references give nullptr.
Window* windowFrom(WindowRef window);
Control* controlFrom(ControlRef control);
Event* eventFrom(EventRef event);
EventTarget* targetFrom(EventTargetRef target);
inline WindowRef refOf(Window* window) { return reinterpret_cast<WindowRef>(window); }
inline ControlRef refOf(Control* control) { return reinterpret_cast<ControlRef>(control); }
inline EventTargetRef refOf(EventTarget* target) { return reinterpret_cast<EventTargetRef>(target); }
inline EventRef refOf(Event* event) { return reinterpret_cast<EventRef>(event); }
inline EventHandlerRef refOf(EventHandler* handler) { return reinterpret_cast<EventHandlerRef>(handler); }

// Lifetimes.
std::shared_ptr<EventTarget> newTarget(EventTarget::Owner owner);
// Removes every handler installed on the target and marks it gone.
void retireTarget(EventTarget& target);
Window* newWindow(const std::string& title, const Rect& bounds);
// A control of kind embedded in the window's root control, with the kind's value range.
Control* newControl(Window* window, OSType kind, const Rect& bounds);
void disposeControlTree(Control* control);
// The control and everything embedded in it, depth first, the control first.
std::vector<Control*> controlTree(Control* control);
// Windows shown and neither hidden nor disposed, the most recently shown last.
const std::vector<Window*>& shownWindows();
// Every control of the window, depth first, the root excluded.
std::vector<Control*> windowControls(Window* window);

bool controlVisible(const Control* control);
bool controlEnabled(const Control* control);
// A control the user can reach: it and its embedders visible and enabled.
bool controlReachable(const Control* control);
void clampValue(Control* control);

// Events.
Event* newEvent(UInt32 eventClass, UInt32 eventKind);
void releaseEvent(Event* event);
OSStatus setParameter(Event* event, EventParamName name, EventParamType type, const void* data, size_t size);
// Sends along the target's chain; -9874 when no handler takes it.
OSStatus sendEvent(Event* event, EventTarget* target);
OSStatus sendControlEvent(Control* control, UInt32 eventClass, UInt32 eventKind);

// Text in the system encoding (Mac Roman) and UTF-8.
std::string systemToUTF8(const std::string& systemText);
std::string utf8ToSystem(const std::string& utf8);

// The event flows of user input. Each keeps the current port on the control's window while it runs.
OSStatus clickControl(Control* control);
OSStatus chooseItem(Control* popup, SInt32 item);
// Gives one key to the focused field: key down, filter, edit, key up.
OSStatus pressKey(Control* field, SInt16 charCode);
OSStatus pasteText(Control* field, const std::string& systemText);
void replaceText(Control* field, const std::string& systemText);

// Drawing of the platform's own controls into a port's surface.
void drawControlFace(Control* control, GrafPtr port);
// The caret offset in an edit field's text nearest to x (window coordinates), by the drawn glyphs.
SInt16 editTextOffsetAt(const Control* field, double x);

// The modal loop's input, set by the driver.
void setModalInput(std::function<bool(WindowRef)> provider);
void setModalWatcher(std::function<void(WindowRef)> observer);

// Keeps the port on a window's port for the life of the object, then puts the previous one back.
class PortScope {
 public:
  explicit PortScope(GrafPtr port);
  ~PortScope();
  PortScope(const PortScope&) = delete;
  PortScope& operator=(const PortScope&) = delete;

 private:
  GrafPtr saved_ = nullptr;
};

}  // namespace platform::toolbox
