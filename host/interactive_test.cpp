// print-dialog with a person at a terminal: prompts, what each action did, help and the table of
// controls, and a clean end when the input ends, even inside the prompt window's modal loop.
#include <gtest/gtest.h>

#include <sstream>

#include "program.h"

namespace host {
namespace {

struct Session {
  int status = -1;
  std::string out;
  std::string err;
};

Session atTerminal(const std::string& typed, const std::vector<std::string>& args = {}) {
  Defaults defaults{
      ACCOUNTING_BUNDLE_DIR, HOST_EXAMPLES_DIR "/orvan.ppd", HOST_EXAMPLES_DIR "/PrinterHelp.bundle", {}, {}, {}, {}};
  std::istringstream in(typed);
  std::ostringstream out;
  std::ostringstream err;
  Session session;
  session.status = runPrintDialog(args, defaults, {in, true, out, err});
  session.out = out.str();
  session.err = err.str();
  return session;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Interactive, EachControlActionIsFollowedByTheControlsNewState) {
  Session session = atTerminal("open\nselect 100 2\nclick 300\ntype 302 \"ab+\"\n");
  EXPECT_EQ(session.status, kExitDone) << session.err;
  EXPECT_EQ(session.out,
            "initialize: 0\n"
            "open: 0\n"
            "control 100: visible=1 enabled=1 value=2 bounds=99,166,121,386\n"
            "control 300: visible=1 enabled=1 value=1 bounds=277,50,295,490\n"
            "beep\n"
            "control 302: visible=1 enabled=1 value=0 bounds=303,166,325,406 text=\"ab\"\n"
            "dialog: cancelled\n"
            "close: 0\n");
}

TEST(Interactive, PromptNamesTheFrontWindowAndTheGreetingPointsToHelp) {
  Session session = atTerminal("open\nselect 100 3\nclick print\n");
  EXPECT_TRUE(has(session.err, "help lists the actions")) << session.err;
  EXPECT_TRUE(has(session.err, "Print> ")) << session.err;
  EXPECT_TRUE(has(session.err, "Accounting> ")) << session.err;
}

TEST(Interactive, EndOfInputInsideThePromptCancelsItAndClosesTheDialog) {
  Session session = atTerminal("open\nselect 100 2\nclick print\ntype 501 \"js\"\n");
  EXPECT_EQ(session.status, kExitDone) << session.err;
  std::string tail =
      "alert: The job was not printed, because no accounting identifiers were entered.\n"
      "print: held\ndialog: cancelled\nclose: 0\n";
  ASSERT_GE(session.out.size(), tail.size());
  EXPECT_EQ(session.out.substr(session.out.size() - tail.size()), tail) << session.out;
}

TEST(Interactive, HelpListsTheActionsAndShowListsEveryControl) {
  Session session = atTerminal("help\nopen\nshow\nselect 100 2\nclick print\nshow\n");
  EXPECT_TRUE(has(session.out, "  select ID N ")) << session.out;
  EXPECT_TRUE(has(session.out, "  show [ID|print|cancel] ")) << session.out;
  EXPECT_TRUE(has(session.out, "controls of the Print window:\n  ID     kind")) << session.out;
  EXPECT_TRUE(has(session.out, "  print  button   1       1       0     440,460,460,540  \"Print\"\n")) << session.out;
  EXPECT_TRUE(has(session.out, "controls of the Tallydex window:")) << session.out;
  EXPECT_TRUE(has(session.out, "  501    field    1       1       0     60,132,82,380    \"\" masked\n"))
      << session.out;
}

TEST(Interactive, AMistypedActionIsExplainedAndTheSessionGoesOn) {
  Session session = atTerminal("selec 100 2\nselect 100\ntype 302 jsmith\nopen\n");
  EXPECT_EQ(session.status, kExitDone) << session.err;
  EXPECT_TRUE(has(session.err, "stdin:1: unknown action \"selec\" (help lists the actions)")) << session.err;
  EXPECT_TRUE(has(session.err, "stdin:2: usage: select ID N")) << session.err;
  EXPECT_TRUE(has(session.err, "stdin:3: type needs its text in double quotes")) << session.err;
  EXPECT_TRUE(has(session.out, "open: 0\n")) << session.out;
}

TEST(Interactive, HelpOptionDescribesOptionsActionsAndExitStatuses) {
  Session session = atTerminal("", {"--help"});
  EXPECT_EQ(session.status, kExitDone);
  for (const char* part :
       {"usage: print-dialog", "--no-settings-ticket", "--ticket-out FILE", "screenshot FILE", "exit status: 0 done"}) {
    EXPECT_TRUE(has(session.out, part)) << part;
  }
  EXPECT_EQ(session.err, "");
}

}  // namespace
}  // namespace host
