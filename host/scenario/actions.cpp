#include "scenario/actions.h"

#include <array>
#include <utility>

#include "driver/toolkit.h"

namespace host {

std::string ControlTarget::name() const {
  switch (kind) {
    case Kind::Print:
      return "print";
    case Kind::Cancel:
      return "cancel";
    case Kind::Number:
      break;
  }
  return std::to_string(number);
}

std::optional<ControlTarget> targetOf(WindowRef window, ControlRef control) {
  if (!control) return std::nullopt;
  platform::driver::ControlState state = platform::driver::readControl(control);
  ControlTarget target;
  if (state.id.signature == kActionControlSignature) {
    target.number = state.id.id;
    return target;
  }
  ControlRef button = nullptr;
  if (GetWindowDefaultButton(window, &button) == noErr && button == control) {
    target.kind = ControlTarget::Kind::Print;
    return target;
  }
  if (GetWindowCancelButton(window, &button) == noErr && button == control) {
    target.kind = ControlTarget::Kind::Cancel;
    return target;
  }
  return std::nullopt;
}

ControlRef controlOf(WindowRef window, const ControlTarget& target) {
  ControlRef control = nullptr;
  switch (target.kind) {
    case ControlTarget::Kind::Print:
      GetWindowDefaultButton(window, &control);
      break;
    case ControlTarget::Kind::Cancel:
      GetWindowCancelButton(window, &control);
      break;
    case ControlTarget::Kind::Number:
      control = platform::driver::findControl(window, kActionControlSignature, target.number);
      break;
  }
  return control;
}

namespace {

// The keys the `key` action names, in the order help and errors list them.
constexpr std::array<std::pair<std::string_view, SInt16>, 10> kKeys = {{
    {"backspace", kBackspaceCharCode},
    {"delete", kDeleteCharCode},
    {"left", kLeftArrowCharCode},
    {"right", kRightArrowCharCode},
    {"up", kUpArrowCharCode},
    {"down", kDownArrowCharCode},
    {"tab", kTabCharCode},
    {"return", kReturnCharCode},
    {"enter", kEnterCharCode},
    {"escape", kEscapeCharCode},
}};

}  // namespace

std::optional<SInt16> keyCharCode(std::string_view name) {
  for (const auto& [keyName, code] : kKeys) {
    if (keyName == name) return code;
  }
  return std::nullopt;
}

std::string keyNames(std::string_view separator) {
  std::string names;
  for (const auto& [keyName, code] : kKeys) {
    if (!names.empty()) names += separator;
    names += keyName;
  }
  return names;
}

std::string actionList() {
  return "actions (one a line; # starts a comment; TEXT in double quotes with \\\", \\\\ and \\xHH):\n"
         "  open | close               the Accounting panel comes to the front | goes to the back\n"
         "  select ID N                choose item N of popup ID\n"
         "  click ID|print|cancel      click a control; print and cancel are the front window's buttons\n"
         "  type ID \"TEXT\"             type TEXT into field ID, key by key\n"
         "  key ID NAME                one key: " +
         keyNames(" ") +
         "\n"
         "  paste ID \"TEXT\"            put TEXT in place of field ID's selection, without keystrokes\n"
         "  selection ID START END     set field ID's selection\n"
         "  command CODE               a command event with the four-character CODE to the front window\n"
         "  sync save | sync restore   the printing system calls Sync\n"
         "  summary                    the Summary pane asks for the extension's summary\n"
         "  show [ID|print|cancel]     one control's state; without an ID, every control of the front window\n"
         "  ticket                     the print-settings ticket, every item\n"
         "  screenshot FILE            write the front window as a PNG\n"
         "  help                       this list\n";
}

bool isPrintingSystemCall(Action::Kind kind) {
  switch (kind) {
    case Action::Kind::Open:
    case Action::Kind::Close:
    case Action::Kind::SyncSave:
    case Action::Kind::SyncRestore:
    case Action::Kind::Summary:
      return true;
    default:
      return false;
  }
}

}  // namespace host
