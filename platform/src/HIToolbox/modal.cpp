// The application-modal loop, fed by the host's input, and standard alerts, shown to the user through
// the feedback log.
#include "HIToolbox/toolkit_internal.h"
#include "driver/feedback.h"
#include "internal/cf_util.h"
#include "objects/live_registry.h"

using platform::cf::toUTF8;

struct OpaqueDialogPtr {
  AlertType type = kAlertStopAlert;
  std::string message;      // UTF-8
  std::string explanation;  // UTF-8
  DialogItemIndex defaultItem = kAlertStdAlertOKButton;
};

namespace platform::toolbox {
namespace {

std::function<bool(WindowRef)>& modalInput() {
  static std::function<bool(WindowRef)> provider;
  return provider;
}

std::function<void(WindowRef)>& modalWatcher() {
  static std::function<void(WindowRef)> observer;
  return observer;
}

constinit objects::LiveRegistry<OpaqueDialogPtr, DialogRef> gAlerts("Alert");

}  // namespace

void setModalInput(std::function<bool(WindowRef)> provider) { modalInput() = std::move(provider); }
void setModalWatcher(std::function<void(WindowRef)> observer) { modalWatcher() = std::move(observer); }

}  // namespace platform::toolbox

using namespace platform::toolbox;

// Shows the window and hands the user's input to it until QuitAppModalLoopForWindow is called for it.
// When the input runs out, the cancel button is pressed as Escape would; if that does not end the loop
// (or there is no button to press), the loop gives up with eventLoopTimedOutErr instead of waiting.
OSStatus RunAppModalLoopForWindow(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  ShowWindow(inWindow);
  if (modalWatcher()) modalWatcher()(inWindow);
  // A loop inside a loop on the same window keeps the outer loop's quit for the outer loop.
  bool outerQuit = window->quitRequested;
  window->quitRequested = false;
  ++window->modalLoops;

  OSStatus result = noErr;
  bool pressedCancel = false;
  while (true) {
    window = windowFrom(inWindow);
    if (!window) return errInvalidWindowRef;  // disposed of from within its own loop
    if (window->quitRequested) break;
    // The provider may be replaced while it runs; call a copy.
    std::function<bool(WindowRef)> provider = modalInput();
    if (!pressedCancel && provider && provider(inWindow)) continue;
    if (pressedCancel) {
      result = eventLoopTimedOutErr;
      break;
    }
    pressedCancel = true;
    window = windowFrom(inWindow);
    if (!window) return errInvalidWindowRef;
    if (window->quitRequested) break;
    if (!window->cancelButton || !controlReachable(window->cancelButton)) {
      result = eventLoopTimedOutErr;
      break;
    }
    clickControl(window->cancelButton);
  }
  window = windowFrom(inWindow);
  if (window) {
    --window->modalLoops;
    window->quitRequested = outerQuit;
  }
  return result;
}

// Ends the modal loop running on the window once the current event is done; an error when none runs.
OSStatus QuitAppModalLoopForWindow(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  if (!window) return errInvalidWindowRef;
  if (window->modalLoops == 0) return paramErr;
  window->quitRequested = true;
  return noErr;
}

// Makes an alert with a message (required) and an optional explanation; RunStandardAlert disposes of it.
OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert) {
  if (!outAlert || !error || CFGetTypeID(error) != CFStringGetTypeID()) return paramErr;
  if (explanation && CFGetTypeID(explanation) != CFStringGetTypeID()) return paramErr;
  DialogRef alert = new OpaqueDialogPtr;
  alert->type = alertType;
  alert->message = toUTF8(error);
  alert->explanation = explanation ? toUTF8(explanation) : std::string();
  if (param && param->defaultButton >= kAlertStdAlertOKButton && param->defaultButton <= kAlertStdAlertOtherButton) {
    alert->defaultItem = param->defaultButton;
  }
  *outAlert = gAlerts.add(alert);
  return noErr;
}

// The user sees the alert (the host logs its message) and dismisses it with its default button.
OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP, DialogItemIndex* outItemHit) {
  if (!gAlerts.find(inAlert)) return paramErr;
  platform::driver::recordFeedback({platform::driver::UserFeedback::Kind::Alert, std::string(), inAlert->message});
  if (outItemHit) *outItemHit = inAlert->defaultItem;
  gAlerts.remove(inAlert);
  delete inAlert;
  return noErr;
}
