#include "actions.h"

#include <array>
#include <utility>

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

std::optional<SInt16> keyCharCode(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, SInt16>, 10> kKeys = {{
      {"backspace", 0x08},
      {"delete", 0x7F},
      {"left", 0x1C},
      {"right", 0x1D},
      {"up", 0x1E},
      {"down", 0x1F},
      {"tab", 0x09},
      {"return", 0x0D},
      {"enter", 0x03},
      {"escape", 0x1B},
  }};
  for (const auto& [keyName, code] : kKeys) {
    if (keyName == name) return code;
  }
  return std::nullopt;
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
