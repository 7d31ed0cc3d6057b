#include "scenario/parser.h"

#include <gtest/gtest.h>

#include <sstream>

#include "output.h"

namespace host {
namespace {

Action plain(Action::Kind kind) {
  Action action;
  action.kind = kind;
  return action;
}

Action numbered(Action::Kind kind, SInt32 control) {
  Action action = plain(kind);
  action.control = {ControlTarget::Kind::Number, control};
  return action;
}

struct GoodLine {
  const char* line;
  Action expected;
};

Action with(Action action, void (*change)(Action&)) {
  change(action);
  return action;
}

TEST(ScenarioParser, ReadsEveryActionOfTheLanguage) {
  const GoodLine cases[] = {
      {"open", plain(Action::Kind::Open)},
      {"close", plain(Action::Kind::Close)},
      {"select 100 2", with(numbered(Action::Kind::Select, 100), [](Action& a) { a.number = 2; })},
      {"click 300", numbered(Action::Kind::Click, 300)},
      {"click print", with(plain(Action::Kind::Click), [](Action& a) { a.control.kind = ControlTarget::Kind::Print; })},
      {"click cancel",
       with(plain(Action::Kind::Click), [](Action& a) { a.control.kind = ControlTarget::Kind::Cancel; })},
      {"type 302 \"jsmith\"", with(numbered(Action::Kind::Type, 302), [](Action& a) { a.text = "jsmith"; })},
      {"type 302 \"\"", numbered(Action::Kind::Type, 302)},
      {"key 302 backspace", with(numbered(Action::Kind::Key, 302), [](Action& a) { a.charCode = 0x08; })},
      {"paste 304 \"A-1\"", with(numbered(Action::Kind::Paste, 304), [](Action& a) { a.text = "A-1"; })},
      {"selection 302 1 3", with(numbered(Action::Kind::Selection, 302),
                                 [](Action& a) {
                                   a.start = 1;
                                   a.end = 3;
                                 })},
      {"command help", with(plain(Action::Kind::Command), [](Action& a) { a.code = 'help'; })},
      {"command \"ok  \"", with(plain(Action::Kind::Command), [](Action& a) { a.code = 'ok  '; })},
      {"sync save", plain(Action::Kind::SyncSave)},
      {"sync restore", plain(Action::Kind::SyncRestore)},
      {"summary", plain(Action::Kind::Summary)},
      {"show 501", numbered(Action::Kind::Show, 501)},
      {"show print", with(plain(Action::Kind::Show), [](Action& a) { a.control.kind = ControlTarget::Kind::Print; })},
      {"ticket", plain(Action::Kind::Ticket)},
      {"screenshot panel.png", with(plain(Action::Kind::Screenshot), [](Action& a) { a.text = "panel.png"; })},
      {"screenshot \"my panel.png\"",
       with(plain(Action::Kind::Screenshot), [](Action& a) { a.text = "my panel.png"; })},
      // Blanks, tabs, a comment and a carriage return around the words change nothing.
      {"\t select  100\t3   # extended\r", with(numbered(Action::Kind::Select, 100), [](Action& a) { a.number = 3; })},
  };
  for (const GoodLine& c : cases) {
    LineParse parsed = parseActionLine(c.line);
    ASSERT_TRUE(parsed.error.empty()) << c.line << ": " << parsed.error;
    ASSERT_TRUE(parsed.action) << c.line;
    EXPECT_EQ(*parsed.action, c.expected) << c.line;
  }
}

TEST(ScenarioParser, KeysHaveTheirCharacterCodes) {
  const std::pair<const char*, SInt16> keys[] = {
      {"backspace", 0x08}, {"delete", 0x7F}, {"left", 0x1C},   {"right", 0x1D}, {"up", 0x1E},
      {"down", 0x1F},      {"tab", 0x09},    {"return", 0x0D}, {"enter", 0x03}, {"escape", 0x1B}};
  for (const auto& [name, code] : keys) {
    LineParse parsed = parseActionLine(std::string("key 501 ") + name);
    ASSERT_TRUE(parsed.action) << name << ": " << parsed.error;
    EXPECT_EQ(parsed.action->charCode, code) << name;
  }
}

TEST(ScenarioParser, QuotedTextKeepsEscapedQuotesAndBackslashesAndHashes) {
  LineParse parsed = parseActionLine(R"(type 302 "a\"b\\c # d")");
  ASSERT_TRUE(parsed.action) << parsed.error;
  EXPECT_EQ(parsed.action->text, "a\"b\\c # d");
}

// Whatever a line of output quotes can be typed back: every control character, quote and backslash
// written as quoted() writes it reads as the text it was.
TEST(ScenarioParser, QuotedOutputReadsBackAsTheSameText) {
  std::string every;
  for (int c = 0; c < 0x20; ++c) every += static_cast<char>(c);
  every += "\x7F\"\\ # plain";
  for (const std::string& text : {every, std::string("jsmith\"\nprint: sent"), std::string("\x1B[2J")}) {
    LineParse parsed = parseActionLine("paste 302 " + host::quoted(text));
    ASSERT_TRUE(parsed.action) << host::quoted(text) << ": " << parsed.error;
    EXPECT_EQ(parsed.action->text, text) << host::quoted(text);
  }
  LineParse lower = parseActionLine(R"(paste 302 "a\x0ab\x1b")");
  ASSERT_TRUE(lower.action) << lower.error;
  EXPECT_EQ(lower.action->text, "a\nb\x1B");
}

TEST(ScenarioParser, TextIsSentInTheSystemEncoding) {
  // U+00E9 is two bytes in UTF-8 and the single byte 0x8E in the western system encoding.
  LineParse parsed = parseActionLine("type 302 \"caf\xC3\xA9\"");
  ASSERT_TRUE(parsed.action) << parsed.error;
  EXPECT_EQ(parsed.action->text, "caf\x8E");
}

TEST(ScenarioParser, BlankAndCommentLinesAreNoAction) {
  for (const char* line : {"", "   ", "# only a comment", "\t# indented comment"}) {
    LineParse parsed = parseActionLine(line);
    EXPECT_TRUE(parsed.error.empty()) << line;
    EXPECT_FALSE(parsed.action) << line;
  }
}

TEST(ScenarioParser, RefusesWhatIsNoAction) {
  const std::pair<const char*, const char*> cases[] = {
      {"frobnicate", "unknown action \"frobnicate\""},
      {"Open", "unknown action \"Open\""},
      {"\"open\"", "begins with its name"},
      {"open now", "usage: open"},
      {"select 100", "usage: select ID N"},
      {"select abc 2", "\"abc\" is not a control number"},
      {"select print 2", "\"print\" is not a control number"},
      {"select 100 two", "\"two\" is not an item number"},
      {"select 100 99999999999", "is not an item number"},
      {"click", "usage: click"},
      {"click 12x", "\"12x\" is not a control number"},
      {"type 302 jsmith", "needs its text in double quotes"},
      {"type 302 \"jsmith", "quoted text is not closed"},
      {"type 302 \"a\\nb\"", "may follow a backslash"},
      // \x names a control character only: other characters are written as themselves.
      {"type 302 \"\\x41\"", "\\x00 to \\x1F or \\x7F"},
      {"type 302 \"\\x0\"", "\\x00 to \\x1F or \\x7F"},
      {"type 302 \"\\x\"", "\\x00 to \\x1F or \\x7F"},
      {"type 302 \"a\"b", "followed by a blank"},
      {"type 302 ab\"c\"", "a quote inside a word"},
      {"type 302 \"\xE4\xB8\xAD\"", "lacks"},  // U+4E2D has no code in the western system encoding
      {"key 302 space", "unknown key \"space\""},
      {"key 302", "usage: key ID NAME"},
      {"selection 302 1", "usage: selection"},
      {"selection 302 -1 2", "two offsets"},
      {"selection 302 0 40000", "two offsets"},
      {"command hel", "four characters"},
      {"command helps", "four characters"},
      {"sync", "usage: sync save|restore"},
      {"sync load", "usage: sync save|restore"},
      {"screenshot", "usage: screenshot FILE"},
      {"screenshot \"\"", "needs a file name"},
  };
  for (const auto& [line, message] : cases) {
    LineParse parsed = parseActionLine(line);
    EXPECT_FALSE(parsed.action) << line;
    EXPECT_NE(parsed.error.find(message), std::string::npos) << line << " gave: " << parsed.error;
  }
}

// A character nobody sees in the line is named, with where it stands, instead of making a word that
// looks right fail or a line that looks like one mean several.
TEST(ScenarioParser, InvisibleCharactersAreNamed) {
  const std::pair<std::string, const char*> cases[] = {
      {"\xEF\xBB\xBFopen", "a byte-order mark (U+FEFF) before \"open\""},
      {"\xFF\xFEo", "a UTF-16 byte-order mark (the script must be UTF-8) (U+FEFF) before \"o\""},
      {std::string("open\0", 5), "a NUL byte (U+0000) after \"open\""},
      {std::string("o\0p\0e\0n\0", 8), "a NUL byte (U+0000) after \"o\""},
      {"open\rselect 100 2\rclick print",
       "a carriage return (U+000D) after \"open\": a line ends with a line feed, or a carriage return and a line "
       "feed"},
      {"# comment\ropen",
       "a carriage return (U+000D) after \"# comment\": a line ends with a line feed, or a carriage return and a "
       "line feed"},
      {"click\xC2\xA0print", "a no-break space (U+00A0) after \"click\""},
      {"\x1B[31mopen", "an escape character (U+001B) before \"[31mopen\""},
      {"open \x7F", "a delete character (U+007F) after \"open\""},
      {"\x01", "a control character (U+0001) at the start of the line"},
      {"type 302 \"a\x0B\"",
       "a control character (U+000B) after \"type 302 \\\"a\": in quoted text it is written \\x0B"},
  };
  for (const auto& [line, message] : cases) {
    LineParse parsed = parseActionLine(line);
    EXPECT_FALSE(parsed.action) << host::quoted(line);
    EXPECT_EQ(parsed.error, message) << host::quoted(line);
  }
}

// CR LF line endings are plain line endings; a tab in quoted text stays a tab.
TEST(ScenarioParser, CarriageReturnLineFeedEndsALine) {
  std::istringstream in("open\r\ntype 302 \"a\tb\"\r\n# done\r\n");
  ScriptParse script = parseScript(in, "dos.scn");
  ASSERT_TRUE(script.error.empty()) << script.error;
  ASSERT_EQ(script.lines.size(), 2u);
  EXPECT_EQ(script.lines[1].action.text, "a\tb");
}

// What a message quotes is cut: a 20 MB word is not echoed whole.
TEST(ScenarioParser, MessagesQuoteAnExcerptOfLongWords) {
  const std::string word(20 * 1024 * 1024, 'x');
  EXPECT_EQ(parseActionLine(word).error, "unknown action " + quotedExcerpt(word));
  EXPECT_LT(parseActionLine(word).error.size(), 120u);
  EXPECT_LT(parseActionLine("click " + word).error.size(), 120u);
  EXPECT_LT(parseActionLine("key 302 " + word).error.size(), 200u);
}

TEST(ScenarioParser, ScriptKeepsLineNumbersOfItsActions) {
  std::istringstream in("# road\nopen\n\nselect 100 2   # Tallydex\nclick print\n");
  ScriptParse script = parseScript(in, "demo.scn");
  ASSERT_TRUE(script.error.empty()) << script.error;
  ASSERT_EQ(script.lines.size(), 3u);
  EXPECT_EQ(script.lines[0].where.text(), "demo.scn:2");
  EXPECT_EQ(script.lines[1].where.text(), "demo.scn:4");
  EXPECT_EQ(script.lines[2].where.text(), "demo.scn:5");
  EXPECT_EQ(script.lines[2].action.control.kind, ControlTarget::Kind::Print);
}

TEST(ScenarioParser, ScriptErrorNamesTheFirstBadLine) {
  std::istringstream in("open\nselect 100 2\nfrob\nclick nothing\n");
  ScriptParse script = parseScript(in, "bad.scn");
  EXPECT_EQ(script.error, "bad.scn:3: unknown action \"frob\"");
}

TEST(ScenarioParser, CommandLineActionsAreNumberedInOrder) {
  ScriptParse script = parseCommandLineActions({"open", "# nothing", "click print"});
  ASSERT_TRUE(script.error.empty());
  ASSERT_EQ(script.lines.size(), 2u);
  EXPECT_EQ(script.lines[1].where.text(), "-e:3");

  EXPECT_EQ(parseCommandLineActions({"open", "select 100"}).error, "-e:2: usage: select ID N");
}

}  // namespace
}  // namespace host
