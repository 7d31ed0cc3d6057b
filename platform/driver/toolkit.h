// Driving windows and controls as a user and the printing system would: clicks, choices, keys,
// reading state, rendering.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/HIToolbox.h"

#pragma GCC visibility push(default)

namespace platform::driver {

// A whole window made by the driver (the host's dialog), already shown; the caller disposes of it with
// DisposeWindow.
WindowRef makeWindow(const std::string& title, const Rect& bounds);
// The name a window was created under from a nib ("Tallydex"), or its title for other windows.
std::string windowName(WindowRef window);
// The title the window shows, as its nib gives it in the nib's language ("Tallydex Accounting") or as
// SetWindowTitleWithCFString last set it; empty for no window.
std::string windowTitle(WindowRef window);
// Windows shown and not yet disposed, the most recently shown first.
WindowRef frontWindow();

struct ControlState {
  ControlID id{};
  OSType kind = 0;
  bool visible = false;  // IsControlVisible
  bool enabled = false;  // IsControlEnabled
  SInt32 value = 0;
  SInt32 minimum = 0;
  SInt32 maximum = 0;
  Rect bounds{};
  std::string title;               // UTF-8
  std::vector<std::string> items;  // popup items, UTF-8
  bool isEditText = false;
  bool password = false;
  std::string text;  // UTF-8; for a password field one '*' per character, never the clear text
  SInt16 selectionStart = 0;
  SInt16 selectionEnd = 0;
  bool focused = false;
  // For an image control: the picture file (its path) last drawn at its top-left corner into its
  // window's port (as the window was last drawn), or empty.
  std::string picture;
};
ControlState readControl(ControlRef control);
// A picture file's pixels as the platform's image importers decode it (an image control's picture):
// width x height premultiplied ARGB32 values (cairo's, in native order), row after row; nothing for a
// file that is no readable picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
std::optional<Picture> readPicture(const std::string& path);
// Every control of the window, depth first from the root, the root itself excluded.
std::vector<ControlRef> allControls(WindowRef window);
// The 'ORVa' (or other signature) control by number, found in window.
ControlRef findControl(WindowRef window, OSType signature, SInt32 number);

// User actions. Each returns the status the platform's event flow ended with: for a click, the result
// of the control-hit event (and of the command event when that was sent). A hidden or disabled control
// takes nothing and the result is `controlNotReachable`.
constexpr OSStatus controlNotReachable = -30600;
OSStatus click(ControlRef control);
// Chooses item (1..n) of a popup, then sends the hit as a click does.
OSStatus chooseItem(ControlRef popup, SInt32 item);
// Focuses the field and sends each byte of text (system encoding) as a key with that character code.
OSStatus typeText(ControlRef field, const std::string& systemEncodedText);
OSStatus pressKey(ControlRef field, SInt16 charCode);
// Puts text into the field without keystrokes (no key filter, no key-up).
OSStatus paste(ControlRef field, const std::string& systemEncodedText);
OSStatus setSelection(ControlRef field, SInt16 start, SInt16 end);
// A command event with commandID sent to the window's event target.
OSStatus sendCommand(WindowRef window, UInt32 commandID);
// Draws the whole window (every visible control, through Draw1Control) into its port.
void drawWindow(WindowRef window);
// Writes the window's port as a PNG after drawing it, replacing the file at once, so that a write that
// fails leaves an earlier screenshot whole; false with the reason (not the path) when it cannot.
bool writeWindowPNG(WindowRef window, const std::string& path, std::string* error);

// The application-modal loop's input. RunAppModalLoopForWindow calls the provider over and over with the
// modal window; the provider performs one user action and returns true, or returns false when it has no
// input left, after which the loop presses the window's cancel button (as Escape does).
using ModalInputProvider = std::function<bool(WindowRef modalWindow)>;
void setModalInputProvider(ModalInputProvider provider);
// Told each time a modal loop starts on a window.
void setModalObserver(std::function<void(WindowRef)> observer);

}  // namespace platform::driver

#pragma GCC visibility pop
