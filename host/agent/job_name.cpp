#include "agent/job_name.h"

#include <cstdio>

namespace host {
namespace {

// The length of the UTF-8 character that starts text, 0 when it does not start one: overlong forms,
// surrogates and code points past U+10FFFF are no characters.
size_t characterLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned int point = 0;
  unsigned int least = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

void appendByte(std::string& shown, unsigned char byte) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  shown += escape;
}

}  // namespace

std::string shownJobName(std::string_view name, const std::string& fallback) {
  if (name.empty()) return fallback;
  std::string shown;
  size_t characters = 0;
  while (!name.empty()) {
    if (characters == kShownJobNameCharacters) {
      shown += "\u2026";
      break;
    }
    ++characters;
    const size_t length = characterLength(name);
    const unsigned char lead = static_cast<unsigned char>(name[0]);
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      appendByte(shown, lead);
      name.remove_prefix(1);
      continue;
    }
    if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0) {
      // A C1 control character (U+0080 to U+009F), which a terminal may take as a command.
      appendByte(shown, lead);
      appendByte(shown, static_cast<unsigned char>(name[1]));
    } else if (lead == '\\') {
      shown += "\\\\";
    } else {
      shown.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace host
