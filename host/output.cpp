#include "output.h"

#include <algorithm>

namespace host {

namespace {

// Appends text with `\` and each control character escaped, and `"` too when it stands in quotes.
void appendEscaped(std::string& result, std::string_view text, bool inQuotes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (isControlCharacter(byte)) {
      result += "\\x";
      result += kHex[byte >> 4];
      result += kHex[byte & 0xF];
      continue;
    }
    if (c == '\\' || (inQuotes && c == '"')) result += '\\';
    result += c;
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string result = "\"";
  appendEscaped(result, text, true);
  result += '"';
  return result;
}

std::string escaped(std::string_view text) {
  std::string result;
  appendEscaped(result, text, false);
  return result;
}

std::string quotedExcerpt(std::string_view text) {
  // Counted in characters, so that the cut never splits one: UTF-8 continuation bytes are 10xxxxxx.
  size_t characters = 0;
  size_t end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    if (characters == kExcerptCharacters) break;
    ++characters;
  }
  if (end == text.size()) return quoted(text);
  return quoted(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string fourCharCode(OSType code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

std::string statusLine(std::string_view what, OSStatus status) {
  return std::string(what) + ": " + std::to_string(status);
}

std::string controlLine(std::string_view name, const platform::driver::ControlState& state) {
  std::string line = "control " + std::string(name) + ": visible=" + (state.visible ? "1" : "0") +
                     " enabled=" + (state.enabled ? "1" : "0") + " value=" + std::to_string(state.value) +
                     " bounds=" + std::to_string(state.bounds.top) + "," + std::to_string(state.bounds.left) + "," +
                     std::to_string(state.bounds.bottom) + "," + std::to_string(state.bounds.right);
  if (state.isEditText) {
    // The driver already shows a password field as one '*' per character.
    line += " text=" + quoted(state.text);
    if (state.password) line += " masked=1";
  }
  return line;
}

namespace {

std::string kindName(OSType kind) {
  switch (kind) {
    case kControlKindUserPane:
      return "pane";
    case kControlKindPopupButton:
      return "popup";
    case kControlKindCheckBox:
      return "checkbox";
    case kControlKindRadioButton:
      return "radio";
    case kControlKindPushButton:
      return "button";
    case kControlKindEditText:
      return "field";
    case kControlKindStaticText:
      return "text";
    case kControlKindImageWell:
      return "image";
    case kControlKindHelpButton:
      return "help";
  }
  return fourCharCode(kind);
}

// Left-aligned in a column of width, with at least one blank after it.
std::string column(const std::string& text, size_t width) {
  return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

}  // namespace

std::vector<std::string> controlTable(const std::vector<NamedControl>& controls) {
  constexpr size_t kName = 7, kKind = 9, kFlag = 8, kValue = 6, kBounds = 17;
  std::vector<std::string> lines;
  lines.push_back(column("ID", kName) + column("kind", kKind) + column("visible", kFlag) + column("enabled", kFlag) +
                  column("value", kValue) + column("bounds", kBounds) + "text");
  for (const NamedControl& control : controls) {
    const platform::driver::ControlState& state = control.state;
    const Rect& b = state.bounds;
    std::string text;
    if (state.isEditText) {
      text = quoted(state.text) + (state.password ? " masked" : "");
    } else if (state.kind == kControlKindPopupButton && state.value >= 1 &&
               static_cast<size_t>(state.value) <= state.items.size()) {
      text = quoted(state.items[state.value - 1]);
    } else if (!state.title.empty()) {
      text = quoted(state.title);
    }
    std::string line = column(control.name, kName) + column(kindName(state.kind), kKind) +
                       column(state.visible ? "1" : "0", kFlag) + column(state.enabled ? "1" : "0", kFlag) +
                       column(std::to_string(state.value), kValue) +
                       column(std::to_string(b.top) + "," + std::to_string(b.left) + "," + std::to_string(b.bottom) +
                                  "," + std::to_string(b.right),
                              kBounds) +
                       text;
    line.erase(std::find_if(line.rbegin(), line.rend(), [](char c) { return c != ' '; }).base(), line.end());
    lines.push_back(line);
  }
  return lines;
}

std::string ticketLine(const platform::driver::TicketItem& item) {
  return "ticket " + item.key + " = " + (item.isString ? quoted(item.text) : std::to_string(item.number));
}

std::string summaryLine(std::string_view title, std::string_view value) {
  return "summary: " + quoted(title) + " = " + quoted(value);
}

std::string feedbackLine(const platform::driver::UserFeedback& feedback) {
  using Kind = platform::driver::UserFeedback::Kind;
  switch (feedback.kind) {
    case Kind::Beep:
      return "beep";
    case Kind::Alert:
      return "alert: " + escaped(feedback.message);
    case Kind::Notice:
      return "notice: " + escaped(feedback.header) + ": " + escaped(feedback.message);
    case Kind::Help:
      return "help: " + escaped(feedback.header) + " " + escaped(feedback.message);
  }
  return "feedback";
}

void tellError(std::ostream& errors, const std::string& reason) { errors << "print-dialog: " << reason << '\n'; }

void tellWarning(std::ostream& errors, const std::string& reason) { tellError(errors, "warning: " + reason); }

void tellNote(std::ostream& errors, const std::string& reason) { tellError(errors, "note: " + reason); }

}  // namespace host
