#include "output.h"

namespace host {

std::string quoted(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  result += '"';
  return result;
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
      return "alert: " + feedback.message;
    case Kind::Notice:
      return "notice: " + feedback.header + ": " + feedback.message;
    case Kind::Help:
      return "help: " + feedback.header + " " + feedback.message;
  }
  return "feedback";
}

}  // namespace host
