#include "output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace host {
namespace {

using platform::driver::ControlState;
using platform::driver::TicketItem;
using platform::driver::UserFeedback;

TEST(Output, QuotedTextEscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quoted(""), "\"\"");
  EXPECT_EQ(quoted("a \"b\" \\ c#"), "\"a \\\"b\\\" \\\\ c#\"");
  // A value that would end the line, or reach the terminal as a command, stays one visible line.
  EXPECT_EQ(quoted("jsmith\"\nprint: sent"), "\"jsmith\\\"\\x0Aprint: sent\"");
  // The length is given because the literal holds a NUL: without it the string would end before \0
  // and lose the final z. The ten bytes are \r, \t, \x1B, the four of "[31m", \x7F, \0 and z.
  EXPECT_EQ(host::quoted(std::string("\r\t\x1B[31m\x7F\0z", 10)), "\"\\x0D\\x09\\x1B[31m\\x7F\\x00z\"");
  // UTF-8 and the system encoding's upper half stand as they are.
  EXPECT_EQ(quoted("caf\xC3\xA9 \xE2\x80\xA8"), "\"caf\xC3\xA9 \xE2\x80\xA8\"");
}

TEST(Output, ExcerptCutsLongTextsAtACharacterAndGivesTheLength) {
  EXPECT_EQ(quotedExcerpt(std::string(60, 'a')), host::quoted(std::string(60, 'a')));
  EXPECT_EQ(quotedExcerpt(std::string(20 * 1024 * 1024, 'a')),
            host::quoted(std::string(60, 'a')) + "... (20971520 bytes)");
  // 59 ASCII characters and then two-byte ones: the cut falls between characters.
  std::string accents = std::string(59, 'a');
  // 59 + 5 * 2 makes the 69 bytes reported. A cut at byte 60 would split the first two-byte
  // character, so the excerpt keeps it whole and is 61 bytes long.
  for (int i = 0; i < 5; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(quotedExcerpt(accents), host::quoted(std::string(59, 'a') + "\xC3\xA9") + "... (69 bytes)");
}

TEST(Output, StatusLinesGiveTheSignedStatus) {
  EXPECT_EQ(statusLine("open", 0), "open: 0");
  EXPECT_EQ(statusLine("sync save", -30879), "sync save: -30879");
  // Status values print as signed 32-bit numbers: 0x80000004 is -2147483648 + 4.
  EXPECT_EQ(statusLine("command help", static_cast<OSStatus>(0x80000004)), "command help: -2147483644");
  EXPECT_EQ("command " + fourCharCode('Ohlp'), "command Ohlp");
}

TEST(Output, ControlLineShowsTextOnlyForFieldsAndMasksPasswords) {
  ControlState popup;
  popup.visible = true;
  popup.enabled = false;
  popup.value = 2;
  popup.bounds = {99, 166, 121, 386};
  EXPECT_EQ(controlLine("100", popup), "control 100: visible=1 enabled=0 value=2 bounds=99,166,121,386");

  ControlState field;
  field.visible = false;
  field.enabled = true;
  field.bounds = {-4, 0, 18, 240};
  field.isEditText = true;
  field.text = "j\"s";
  EXPECT_EQ(controlLine("302", field), "control 302: visible=0 enabled=1 value=0 bounds=-4,0,18,240 text=\"j\\\"s\"");

  // The state already carries the stars as its text; the password flag adds the masked=1 mark
  // after it.
  field.password = true;
  field.text = "***";
  EXPECT_EQ(controlLine("501", field),
            "control 501: visible=0 enabled=1 value=0 bounds=-4,0,18,240 text=\"***\" masked=1");
}

TEST(Output, TicketLinesGiveNumbersBareAndTextsQuoted) {
  // The second member chooses the form: false prints the number 2, true prints the text and leaves
  // the 0 out.
  TicketItem number{"com.orvan.Act.On", false, 2, "", "client", false};
  TicketItem text{"com.orvan.Act.UID", true, 0, "a\\b", "client", true};
  EXPECT_EQ(ticketLine(number), "ticket com.orvan.Act.On = 2");
  EXPECT_EQ(ticketLine(text), "ticket com.orvan.Act.UID = \"a\\\\b\"");
}

TEST(Output, SummaryLineQuotesBothTexts) {
  EXPECT_EQ(summaryLine(" Accounting", " Enabled"), "summary: \" Accounting\" = \" Enabled\"");
}

// An ordinary message prints as it reads; one that holds line feeds or other control characters
// stays on its one line, so that it cannot forge the lines after it.
TEST(Output, FeedbackLinesGiveOrdinaryTextsAsTheyReadAndEscapeTheRest) {
  const std::pair<UserFeedback, const char*> cases[] = {
      {{UserFeedback::Kind::Beep, "", ""}, "beep"},
      {{UserFeedback::Kind::Alert, "", "Not \"printed\"."}, "alert: Not \"printed\"."},
      {{UserFeedback::Kind::Notice, "Accounting", "Enter IDs."}, "notice: Accounting: Enter IDs."},
      {{UserFeedback::Kind::Help, "Printer Help", "Mac_topics/m_Accounting.htm"},
       "help: Printer Help Mac_topics/m_Accounting.htm"},
      {{UserFeedback::Kind::Alert, "", "No.\nprint: sent\r\n\x1b[2J"}, "alert: No.\\x0Aprint: sent\\x0D\\x0A\\x1B[2J"},
      {{UserFeedback::Kind::Notice, "Acc\nticket com.orvan.Act.On = 1", "Enter\tIDs.\njob: 7"},
       "notice: Acc\\x0Aticket com.orvan.Act.On = 1: Enter\\x09IDs.\\x0Ajob: 7"},
      {{UserFeedback::Kind::Help, "Help\nprint: sent", "page\x7f"}, "help: Help\\x0Aprint: sent page\\x7F"},
      // A backslash is escaped too, so that a printed \x0A is never a text's own four characters.
      {{UserFeedback::Kind::Alert, "", "C:\\x0A"}, "alert: C:\\\\x0A"},
  };
  for (const auto& [feedback, line] : cases) EXPECT_EQ(feedbackLine(feedback), line);
}

TEST(Output, MutedLogWritesNothingMore) {
  std::ostringstream out;
  Log log(out);
  log.line("initialize: 0");
  log.mute();
  log.line("close: 0");
  EXPECT_EQ(out.str(), "initialize: 0\n");
}

}  // namespace
}  // namespace host
