#include "toolkit.h"

#include "CoreGraphics/gif_decoder.h"
#include "HIToolbox/toolkit_internal.h"
#include "QuickDraw/port_internal.h"
#include "internal/atomic_file.h"

namespace platform::driver {

using toolbox::Control;
using toolbox::controlFrom;
using toolbox::Window;
using toolbox::windowFrom;

WindowRef makeWindow(const std::string& title, const Rect& bounds) {
  WindowRef window = toolbox::refOf(toolbox::newWindow(title, bounds));
  // The dialog is on screen from the start, as the printing system shows it.
  ShowWindow(window);
  return window;
}

std::string windowName(WindowRef ref) {
  Window* window = windowFrom(ref);
  if (!window) return std::string();
  return window->nibName.empty() ? window->title : window->nibName;
}

std::string windowTitle(WindowRef ref) {
  Window* window = windowFrom(ref);
  return window ? window->title : std::string();
}

WindowRef frontWindow() {
  const std::vector<Window*>& shown = toolbox::shownWindows();
  return shown.empty() ? nullptr : toolbox::refOf(shown.back());
}

ControlState readControl(ControlRef ref) {
  ControlState state;
  Control* control = controlFrom(ref);
  if (!control) return state;
  state.id = control->id;
  state.kind = control->kind;
  state.visible = toolbox::controlVisible(control);
  state.enabled = toolbox::controlEnabled(control);
  state.value = control->value;
  state.minimum = control->minimum;
  state.maximum = control->maximum;
  state.bounds = control->bounds;
  state.title = control->title;
  state.items = control->items;
  state.isEditText = control->kind == kControlKindEditText;
  if (state.isEditText) {
    state.password = control->password;
    state.text = control->password ? std::string(control->text.size(), '*') : toolbox::systemToUTF8(control->text);
    state.selectionStart = control->selectionStart;
    state.selectionEnd = control->selectionEnd;
  }
  state.focused = control->window && control->window->focus == control;
  if (control->kind == kControlKindImageWell && control->window) {
    state.picture = drawing::pictureInPort(control->window->port, Point{control->bounds.top, control->bounds.left});
  }
  return state;
}

std::optional<Picture> readPicture(const std::string& path) {
  images::DecodedImage image;
  if (images::decodeGifFile(path, &image) != images::GifDecodeStatus::ok) return std::nullopt;
  return Picture{image.width, image.height, std::move(image.pixels)};
}

std::vector<ControlRef> allControls(WindowRef ref) {
  std::vector<ControlRef> controls;
  for (Control* control : toolbox::windowControls(windowFrom(ref))) controls.push_back(toolbox::refOf(control));
  return controls;
}

ControlRef findControl(WindowRef ref, OSType signature, SInt32 number) {
  for (Control* control : toolbox::windowControls(windowFrom(ref))) {
    if (control->id.signature == signature && control->id.id == number) return toolbox::refOf(control);
  }
  return nullptr;
}

OSStatus click(ControlRef control) { return toolbox::clickControl(controlFrom(control)); }

OSStatus chooseItem(ControlRef popup, SInt32 item) { return toolbox::chooseItem(controlFrom(popup), item); }

OSStatus typeText(ControlRef field, const std::string& systemEncodedText) {
  if (!controlFrom(field)) return errUnknownControl;
  for (char character : systemEncodedText) {
    OSStatus status = toolbox::pressKey(controlFrom(field), static_cast<SInt16>(static_cast<unsigned char>(character)));
    if (status != noErr) return status;
  }
  return noErr;
}

OSStatus pressKey(ControlRef field, SInt16 charCode) { return toolbox::pressKey(controlFrom(field), charCode); }

OSStatus paste(ControlRef field, const std::string& systemEncodedText) {
  return toolbox::pasteText(controlFrom(field), systemEncodedText);
}

OSStatus setSelection(ControlRef field, SInt16 start, SInt16 end) {
  ControlEditTextSelectionRec selection = {start, end};
  return SetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof selection, &selection);
}

OSStatus sendCommand(WindowRef ref, UInt32 commandID) {
  Window* window = windowFrom(ref);
  if (!window) return errInvalidWindowRef;
  toolbox::PortScope scope(window->port);
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
  HICommand command = {};
  command.commandID = commandID;
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  OSStatus result = SendEventToEventTarget(event, GetWindowEventTarget(ref));
  ReleaseEvent(event);
  return result;
}

void drawWindow(WindowRef ref) {
  Window* window = windowFrom(ref);
  if (!window) return;
  toolbox::PortScope scope(window->port);
  Rect whole;
  GetWindowPortBounds(ref, &whole);
  EraseRect(&whole);
  std::vector<ControlRef> topLevel;
  for (Control* control : window->root->embedded) topLevel.push_back(toolbox::refOf(control));
  for (ControlRef control : topLevel) Draw1Control(control);
}

bool writeWindowPNG(WindowRef ref, const std::string& path, std::string* error) {
  Window* window = windowFrom(ref);
  if (!window) {
    if (error) *error = "no such window";
    return false;
  }
  drawWindow(ref);
  window = windowFrom(ref);  // a draw handler may have disposed of it
  std::string why;
  cairo_surface_t* surface = window ? drawing::portSurface(window->port, &why) : nullptr;
  if (!surface) {
    if (error) *error = window ? "the window has no port to write: " + why : "the window has no port to write";
    return false;
  }
  // The whole image is made in memory first, so that a write that fails loses no earlier screenshot.
  std::string png;
  if (!drawing::drawingFunctions()->encodePNG(surface, &png, error)) return false;
  return internal::writeFileAtomically(path, png, error);
}

void setModalInputProvider(ModalInputProvider provider) { toolbox::setModalInput(std::move(provider)); }

void setModalObserver(std::function<void(WindowRef)> observer) { toolbox::setModalWatcher(std::move(observer)); }

}  // namespace platform::driver
