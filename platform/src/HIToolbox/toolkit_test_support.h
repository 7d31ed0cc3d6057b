// Small owners and recorders for the toolkit's tests.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/cf_ref.h"
#include "driver/toolkit.h"
#include "platform/HIToolbox.h"

namespace toolkit_testing {

// A window made by the driver, disposed of with the test.
class TestWindow {
 public:
  // Rect lists top, left, bottom, right, so the default bounds make a window 200 high and 300
  // wide.
  explicit TestWindow(const std::string& title = "Test", Rect bounds = Rect{0, 0, 200, 300})
      : ref_(platform::driver::makeWindow(title, bounds)) {}
  // After release() this passes nullptr, for which DisposeWindow finds no window and returns.
  ~TestWindow() { DisposeWindow(ref_); }
  // A copy would hold the same ref, and both destructors would dispose of it.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  WindowRef get() const { return ref_; }
  // Forgets the window after the test disposed of it itself.
  void release() { ref_ = nullptr; }

 private:
  WindowRef ref_;
};

using platform::driver::CFRef;

// Handlers that write their label into a shared log and answer with a fixed result.
struct HandlerLog {
  std::vector<std::string> calls;
};

// Passed to the handler as a raw user data pointer, so the Recorder and the log it points at must
// stay alive and in place for as long as the handler can be called.
struct Recorder {
  HandlerLog* log;
  std::string label;
  OSStatus result;
};

inline OSStatus recordingHandler(EventHandlerCallRef, EventRef event, void* userData) {
  Recorder* recorder = static_cast<Recorder*>(userData);
  (void)event;
  // Logged before the result goes back, so a handler that answers with an error still appears in
  // the call order.
  recorder->log->calls.push_back(recorder->label);
  return recorder->result;
}

// Installs recordingHandler for one event type; the handler goes with its target.
inline EventHandlerRef installRecorder(EventTargetRef target, UInt32 eventClass, UInt32 eventKind, Recorder* recorder) {
  EventTypeSpec type = {eventClass, eventKind};
  // The status of the installation is not passed on; a ref that is still nullptr is the only sign
  // that no handler was stored.
  EventHandlerRef ref = nullptr;
  InstallEventHandler(target, NewEventHandlerUPP(recordingHandler), 1, &type, recorder, &ref);
  return ref;
}

// The default bounds give a control 20 high and 100 wide. Creation statuses are dropped, so a
// result of nullptr is how a caller learns that no control was made.
inline ControlRef makeControl(WindowRef window, OSType kind, Rect bounds = Rect{10, 10, 30, 110}) {
  ControlRef control = nullptr;
  switch (kind) {
    case kControlKindPushButton:
      CreatePushButtonControl(window, &bounds, CFSTR("Button"), &control);
      break;
    case kControlKindCheckBox:
      CreateCheckBoxControl(window, &bounds, CFSTR("Box"), 0, true, &control);
      break;
    case kControlKindRadioButton:
      CreateRadioButtonControl(window, &bounds, CFSTR("Radio"), 0, true, &control);
      break;
    case kControlKindEditText:
      CreateEditTextControl(window, &bounds, CFSTR(""), false, false, nullptr, &control);
      break;
    case kControlKindStaticText:
      CreateStaticTextControl(window, &bounds, CFSTR("Label"), nullptr, &control);
      break;
    case kControlKindHelpButton:
      CreateRoundButtonControl(window, &bounds, 'help', &control);
      break;
    case kControlKindImageWell:
      CreateImageWellControl(window, &bounds, &control);
      break;
    case kControlKindPopupButton: {
      const void* items[] = {CFSTR("One"), CFSTR("Two"), CFSTR("Three")};
      CFArrayRef titles = CFArrayCreate(nullptr, items, 3, &kCFTypeArrayCallBacks);
      CreatePopupButtonControlWithItems(window, &bounds, CFSTR("Popup"), titles, 1, &control);
      // Gives up only this function's own reference to the array; the constant strings inside it
      // are not released here.
      CFRelease(titles);
      break;
    }
    // A kind without a case above also ends up as a user pane, so a kind added to a test needs its
    // own case to be exercised.
    default:
      CreateUserPaneControl(window, &bounds, 0, &control);
      break;
  }
  return control;
}

// Taking references lets tests compare temporaries, whose address EqualRect could not be given
// directly.
inline bool sameRect(const Rect& a, const Rect& b) { return EqualRect(&a, &b); }

inline std::string textOf(ControlRef field, ResType tag = kControlEditTextTextTag) {
  char buffer[512] = {};
  Size size = 0;
  // The marker keeps a failed read from looking like an empty text.
  if (GetControlData(field, kControlEntireControl, tag, sizeof buffer, buffer, &size) != noErr) return "<error>";
  // The length is capped at the buffer: a reported size of 600 would yield 512 bytes instead of
  // reading past the end.
  return std::string(buffer, static_cast<size_t>(std::min<Size>(size, sizeof buffer)));
}

inline void setText(ControlRef field, const std::string& text) {
  SetControlData(field, kControlEntireControl, kControlEditTextTextTag, static_cast<Size>(text.size()), text.data());
}

inline ControlEditTextSelectionRec selectionOf(ControlRef field) {
  // Starts at values no real selection has, so a call that writes nothing is distinguishable from
  // a caret at 0.
  ControlEditTextSelectionRec selection = {-1, -1};
  GetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  return selection;
}

}  // namespace toolkit_testing
