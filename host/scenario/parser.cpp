#include "scenario/parser.h"

#include <charconv>
#include <limits>

#include "dialog/text_encoding.h"
#include "output.h"

namespace host {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A character that a reader of the line cannot see, or cannot see apart from a blank: its name and
// its length in bytes, or a length of 0 for any other character.
struct Invisible {
  const char* name = nullptr;
  unsigned code = 0;
  size_t length = 0;
};

Invisible invisibleAt(std::string_view line, size_t at) {
  unsigned char c = static_cast<unsigned char>(line[at]);
  if (isControlCharacter(c) && c != '\t') {
    switch (c) {
      case 0x00:
        return {"a NUL byte", c, 1};
      case kReturnCharCode:
        return {"a carriage return", c, 1};
      case kEscapeCharCode:
        return {"an escape character", c, 1};
      case kDeleteCharCode:
        return {"a delete character", c, 1};
      default:
        return {"a control character", c, 1};
    }
  }
  struct Named {
    std::string_view utf8;
    const char* name;
    unsigned code;
  };
  static const Named kNamed[] = {
      {"\xEF\xBB\xBF", "a byte-order mark", 0xFEFF},
      {"\xFF\xFE", "a UTF-16 byte-order mark (the script must be UTF-8)", 0xFEFF},
      {"\xFE\xFF", "a UTF-16 byte-order mark (the script must be UTF-8)", 0xFEFF},
      {"\xC2\xA0", "a no-break space", 0x00A0},
      {"\xE2\x80\x8B", "a zero-width space", 0x200B},
  };
  for (const Named& named : kNamed) {
    if (line.substr(at, named.utf8.size()) == named.utf8) return {named.name, named.code, named.utf8.size()};
  }
  return {};
}

std::string codePoint(unsigned code) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 0xF];
  return text;
}

// "a NUL byte (U+0000) after "open"": where an invisible character stands, by the text before it on
// the line, or by the word after it when nothing comes before.
std::string describeInvisible(std::string_view line, size_t at, const Invisible& invisible) {
  std::string message = std::string(invisible.name) + " (" + codePoint(invisible.code) + ")";
  std::string_view before = line.substr(0, at);
  while (!before.empty() && isBlank(before.front())) before.remove_prefix(1);
  while (!before.empty() && isBlank(before.back())) before.remove_suffix(1);
  if (!before.empty()) return message + " after " + quotedExcerpt(before);
  std::string_view after = line.substr(at + invisible.length);
  size_t end = 0;
  while (end < after.size() && !isBlank(after[end]) && invisibleAt(after, end).length == 0) ++end;
  if (end == 0) return message + " at the start of the line";
  return message + " before " + quotedExcerpt(after.substr(0, end));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the escape after a backslash in quoted text at *i: \" and \\, and \xHH for a control
// character, the forms quoted() writes.
bool readEscape(std::string_view line, size_t* i, char* out, std::string* error) {
  if (*i < line.size() && (line[*i] == '"' || line[*i] == '\\')) {
    *out = line[(*i)++];
    return true;
  }
  if (*i < line.size() && line[*i] == 'x') {
    int high = *i + 1 < line.size() ? hexDigit(line[*i + 1]) : -1;
    int low = *i + 2 < line.size() ? hexDigit(line[*i + 2]) : -1;
    if (high >= 0 && low >= 0 && isControlCharacter(static_cast<unsigned char>(high * 16 + low))) {
      *out = static_cast<char>(high * 16 + low);
      *i += 3;
      return true;
    }
    *error = "\\x in quoted text is a control character's code, \\x00 to \\x1F or \\x7F";
    return false;
  }
  *error = "only \\\", \\\\ and \\xHH may follow a backslash in quoted text";
  return false;
}

// Splits a line into words and quoted texts; stops at a `#` outside quotes. A carriage return that
// ends the line is its CR LF ending; any other character that cannot be seen is refused by name, so
// that a line never means what it does not show.
bool tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (size_t cr = line.find('\r'); cr != std::string_view::npos) {
    *error = describeInvisible(line, cr, invisibleAt(line, cr)) +
             ": a line ends with a line feed, or a carriage return and a line feed";
    return false;
  }
  auto refuseInvisible = [&](size_t at, const char* advice) {
    Invisible invisible = invisibleAt(line, at);
    if (invisible.length == 0) return false;
    *error = describeInvisible(line, at, invisible) + advice;
    return true;
  };
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == '#') break;
    if (refuseInvisible(i, "")) return false;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i];
        if (d == '"') {
          ++i;
          closed = true;
          break;
        }
        if (d != '\t' && isControlCharacter(static_cast<unsigned char>(d))) {
          // The advice is the escape itself, as output shows it: "\x0B".
          std::string escape = quoted(std::string_view(&line[i], 1));
          refuseInvisible(i, (": in quoted text it is written " + escape.substr(1, escape.size() - 2)).c_str());
          return false;
        }
        ++i;
        if (d == '\\' && !readEscape(line, &i, &d, error)) return false;
        token.text += d;
      }
      if (!closed) {
        *error = "quoted text is not closed";
        return false;
      }
      if (i < line.size() && !isBlank(line[i]) && line[i] != '#') {
        *error = "quoted text must be followed by a blank";
        return false;
      }
    } else {
      while (i < line.size() && !isBlank(line[i]) && line[i] != '#') {
        if (refuseInvisible(i, "")) return false;
        if (line[i] == '"') {
          *error = "a quote inside a word";
          return false;
        }
        token.text += line[i++];
      }
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

template <typename Int>
std::optional<Int> parseInteger(const Token& token) {
  if (token.quoted || token.text.empty()) return std::nullopt;
  Int value{};
  const char* first = token.text.data();
  const char* last = first + token.text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

class LineParser {
 public:
  explicit LineParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  LineParse parse() {
    LineParse result;
    if (tokens_.empty()) return result;
    Action action;
    if (!parseAction(&action)) {
      result.error = error_;
      return result;
    }
    result.action = action;
    return result;
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  const std::string& verb() const { return tokens_[0].text; }

  bool expectArguments(size_t count, const char* usage) {
    if (tokens_.size() - 1 != count) return fail(std::string("usage: ") + usage);
    return true;
  }

  bool parseControl(const Token& token, bool allowDialogButtons, ControlTarget* target) {
    // The dialog's buttons go by the names the output lines give them.
    for (ControlTarget::Kind button : {ControlTarget::Kind::Print, ControlTarget::Kind::Cancel}) {
      if (!token.quoted && allowDialogButtons && token.text == ControlTarget{button, 0}.name()) {
        target->kind = button;
        return true;
      }
    }
    std::optional<SInt32> number = parseInteger<SInt32>(token);
    if (!number) return fail(quotedExcerpt(token.text) + " is not a control number");
    target->kind = ControlTarget::Kind::Number;
    target->number = *number;
    return true;
  }

  bool parseText(const Token& token, std::string* systemText) {
    if (!token.quoted) return fail(verb() + " needs its text in double quotes");
    std::optional<std::string> converted = toSystemEncoding(token.text);
    if (!converted) return fail(quotedExcerpt(token.text) + " has a character the system encoding lacks");
    *systemText = *converted;
    return true;
  }

  bool parseAction(Action* action) {
    const std::string& name = verb();
    if (tokens_[0].quoted) return fail("an action begins with its name, not with quoted text");
    if (name == "open" || name == "close" || name == "summary" || name == "ticket") {
      if (!expectArguments(0, name.c_str())) return false;
      action->kind = name == "open"      ? Action::Kind::Open
                     : name == "close"   ? Action::Kind::Close
                     : name == "summary" ? Action::Kind::Summary
                                         : Action::Kind::Ticket;
      return true;
    }
    if (name == "select") {
      if (!expectArguments(2, "select ID N")) return false;
      action->kind = Action::Kind::Select;
      if (!parseControl(tokens_[1], false, &action->control)) return false;
      std::optional<SInt32> item = parseInteger<SInt32>(tokens_[2]);
      if (!item) return fail(quotedExcerpt(tokens_[2].text) + " is not an item number");
      action->number = *item;
      return true;
    }
    if (name == "show" && tokens_.size() == 1) {
      action->kind = Action::Kind::ShowAll;
      return true;
    }
    if (name == "help") {
      if (!expectArguments(0, "help")) return false;
      action->kind = Action::Kind::Help;
      return true;
    }
    if (name == "click" || name == "show") {
      if (!expectArguments(1, name == "click" ? "click ID|print|cancel" : "show [ID|print|cancel]")) return false;
      action->kind = name == "click" ? Action::Kind::Click : Action::Kind::Show;
      return parseControl(tokens_[1], true, &action->control);
    }
    if (name == "type" || name == "paste") {
      if (!expectArguments(2, name == "type" ? "type ID \"TEXT\"" : "paste ID \"TEXT\"")) return false;
      action->kind = name == "type" ? Action::Kind::Type : Action::Kind::Paste;
      return parseControl(tokens_[1], false, &action->control) && parseText(tokens_[2], &action->text);
    }
    if (name == "key") {
      if (!expectArguments(2, "key ID NAME")) return false;
      action->kind = Action::Kind::Key;
      if (!parseControl(tokens_[1], false, &action->control)) return false;
      std::optional<SInt16> code = tokens_[2].quoted ? std::nullopt : keyCharCode(tokens_[2].text);
      if (!code) {
        return fail("unknown key " + quotedExcerpt(tokens_[2].text) + " (" + keyNames(", ") + ")");
      }
      action->charCode = *code;
      return true;
    }
    if (name == "selection") {
      if (!expectArguments(3, "selection ID START END")) return false;
      action->kind = Action::Kind::Selection;
      if (!parseControl(tokens_[1], false, &action->control)) return false;
      std::optional<SInt16> start = parseInteger<SInt16>(tokens_[2]);
      std::optional<SInt16> end = parseInteger<SInt16>(tokens_[3]);
      if (!start || !end || *start < 0 || *end < 0) return fail("a selection is two offsets from 0 to 32767");
      action->start = *start;
      action->end = *end;
      return true;
    }
    if (name == "command") {
      if (!expectArguments(1, "command CODE")) return false;
      action->kind = Action::Kind::Command;
      const std::string& code = tokens_[1].text;
      if (code.size() != 4) return fail("a command code has four characters, not " + quotedExcerpt(code));
      for (char c : code) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
          return fail("a command code is four printable ASCII characters");
        }
      }
      action->code = PLATFORM_FOURCC(code[0], code[1], code[2], code[3]);
      return true;
    }
    if (name == "sync") {
      if (!expectArguments(1, "sync save|restore")) return false;
      if (tokens_[1].text == "save" && !tokens_[1].quoted) {
        action->kind = Action::Kind::SyncSave;
      } else if (tokens_[1].text == "restore" && !tokens_[1].quoted) {
        action->kind = Action::Kind::SyncRestore;
      } else {
        return fail("usage: sync save|restore");
      }
      return true;
    }
    if (name == "screenshot") {
      if (!expectArguments(1, "screenshot FILE")) return false;
      if (tokens_[1].text.empty()) return fail("a screenshot needs a file name");
      action->kind = Action::Kind::Screenshot;
      action->text = tokens_[1].text;
      return true;
    }
    return fail("unknown action " + quotedExcerpt(name));
  }

  std::vector<Token> tokens_;
  std::string error_;
};

}  // namespace

LineParse parseActionLine(std::string_view line) {
  std::vector<Token> tokens;
  LineParse result;
  if (!tokenize(line, &tokens, &result.error)) return result;
  return LineParser(std::move(tokens)).parse();
}

ScriptParse parseScript(std::istream& in, const std::string& source) {
  ScriptParse script;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    LineParse line = parseActionLine(text);
    Location where{source, number};
    if (!line.error.empty()) {
      script.error = where.text() + ": " + line.error;
      return script;
    }
    if (line.action) script.lines.push_back({where, *line.action});
  }
  if (in.bad()) script.error = source + ": cannot be read";
  return script;
}

ScriptParse parseCommandLineActions(const std::vector<std::string>& actions) {
  ScriptParse script;
  for (size_t i = 0; i < actions.size(); ++i) {
    Location where{"-e", static_cast<int>(i + 1)};
    LineParse line = parseActionLine(actions[i]);
    if (!line.error.empty()) {
      script.error = where.text() + ": " + line.error;
      return script;
    }
    if (line.action) script.lines.push_back({where, *line.action});
  }
  return script;
}

}  // namespace host
