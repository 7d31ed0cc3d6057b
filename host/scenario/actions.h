// The scenario language's actions: what the user or the printing system does, one a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/HIToolbox.h"

namespace host {

// The signature of the controls that actions name by number.
constexpr OSType kActionControlSignature = 'ORVa';

// A control named by an action: an 'ORVa' number, or one of the dialog's own buttons (in a modal
// window, its default and cancel buttons).
struct ControlTarget {
  enum class Kind { Number, Print, Cancel };
  Kind kind = Kind::Number;
  SInt32 number = 0;

  // "302", "print" or "cancel", as the output lines name the control.
  std::string name() const;
  bool operator==(const ControlTarget&) const = default;
};

// The name an action gives the control of window: its 'ORVa' number, or the window's default or
// cancel button; nothing for a control that no action can name.
std::optional<ControlTarget> targetOf(WindowRef window, ControlRef control);
// The control of window that target names, or nullptr when the window has none.
ControlRef controlOf(WindowRef window, const ControlTarget& target);

struct Action {
  enum class Kind {
    Open,
    Close,
    Select,     // control, number: the item
    Click,      // control
    Type,       // control, text
    Key,        // control, charCode
    Paste,      // control, text
    Selection,  // control, start, end
    Command,    // code
    SyncSave,
    SyncRestore,
    Summary,
    Show,  // control
    Ticket,
    Screenshot,  // text: the file
    ShowAll,     // `show` without an ID: every control of the front window
    Help         // the list of actions
  };
  Kind kind = Kind::Open;
  ControlTarget control;
  SInt32 number = 0;
  SInt16 start = 0;
  SInt16 end = 0;
  // For type and paste: the text in the system encoding, ready to be sent byte by byte; for
  // screenshot: the path as written.
  std::string text;
  SInt16 charCode = 0;
  OSType code = 0;

  bool operator==(const Action&) const = default;
};

// A key's character code by the name the `key` action gives it ("backspace", "tab", ...).
std::optional<SInt16> keyCharCode(std::string_view name);
// The names keyCharCode knows, one after another with separator between them.
std::string keyNames(std::string_view separator);

// The actions, one a line with what each does, as `help` and --help show them.
std::string actionList();

// Whether the printing system itself makes the call, which it cannot do while a modal window runs
// its loop: open, close, sync and summary.
bool isPrintingSystemCall(Action::Kind kind);

}  // namespace host
