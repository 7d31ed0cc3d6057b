#include "print_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "driver/printing.h"

namespace host {
namespace {

struct DialogRun {
  int status = -1;
  std::string out;
  std::string err;
};

DialogRun runWith(const std::vector<std::string>& args, const std::string& input = "", bool terminal = false) {
  Defaults defaults{ACCOUNTING_BUNDLE_DIR, HOST_EXAMPLES_DIR "/orvan.ppd", HOST_EXAMPLES_DIR "/PrinterHelp.bundle"};
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  DialogRun run;
  run.status = runPrintDialog(args, defaults, {in, terminal, out, err});
  run.out = out.str();
  run.err = err.str();
  return run;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/print-dialog-test-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(PrintDialog, RefusesBundlesThePlugInServiceCannotUse) {
  const std::pair<const char*, const char*> cases[] = {
      {"Broken.plugin", "Info.plist"},
      {"NoPlist.plugin", "Info.plist"},
      {"NoExecutable.plugin", "made no instance"},
      {"NoFactory.plugin", "NoSuchFactory"},
      {"WrongType.plugin", "registers no factory for the printing-dialog-extension type"},
      {"Absent.plugin", "Absent.plugin"},
  };
  for (const auto& [bundle, message] : cases) {
    DialogRun run = runWith({"--bundle", std::string(HOST_TEST_BUNDLES_DIR "/") + bundle, "-e", "open"});
    EXPECT_EQ(run.status, kExitBundleNotLoaded) << bundle;
    EXPECT_EQ(run.out, "") << bundle;
    EXPECT_NE(run.err.find("cannot load the extension"), std::string::npos) << bundle << ": " << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << bundle << ": " << run.err;
    // A refused bundle leaves nothing of the platform behind either.
    EXPECT_EQ(run.err.find("left platform objects behind"), std::string::npos) << bundle << ": " << run.err;
  }
}

TEST(PrintDialog, ObjectsLeftBehindAreListedAndExitWithFour) {
  DialogRun run = runWith({"--bundle", HOST_TEST_BUNDLES_DIR "/Leaky.plugin", "-e", "click print"});
  EXPECT_EQ(run.status, kExitObjectsLeftBehind);
  EXPECT_NE(run.out.find("print: sent"), std::string::npos);
  EXPECT_NE(run.err.find("CFString: +1"), std::string::npos) << run.err;
}

TEST(PrintDialog, BadCommandLineExitsWithTwoAndTheUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--nope"}, {"--settings", "a", "--no-settings-ticket"}, {"extra"}}) {
    DialogRun run = runWith(args);
    EXPECT_EQ(run.status, kExitBadCommandLine) << args.front();
    EXPECT_NE(run.err.find("usage: print-dialog"), std::string::npos) << args.front();
    EXPECT_EQ(run.out, "");
  }
}

TEST(PrintDialog, UnreadableScriptOrTicketExitsWithOne) {
  DialogRun script = runWith({"--script", "/nonexistent/demo.scn"});
  EXPECT_EQ(script.status, kExitBadAction);
  EXPECT_NE(script.err.find("cannot read the script /nonexistent/demo.scn"), std::string::npos) << script.err;

  TempDir dir;
  DialogRun ticket = runWith({"--settings", HOST_EXAMPLES_DIR "/orvan.ppd", "-e", "ticket"});
  EXPECT_EQ(ticket.status, kExitBadAction);
  EXPECT_NE(ticket.err.find("cannot read the settings ticket"), std::string::npos) << ticket.err;
  EXPECT_EQ(ticket.out, "");
}

TEST(PrintDialog, SentTicketIsWrittenAndStartsTheNextDialog) {
  TempDir dir;
  std::string saved = dir.file("job.plist");
  DialogRun first = runWith({"--ticket-out", saved, "-e", "open", "-e", "select 100 2", "-e", "click 300", "-e",
                       "type 302 \"jsmith\"", "-e", "click print"});
  ASSERT_EQ(first.status, kExitDone) << first.err;

  std::string error;
  std::optional<PMTicketRef> ticket = platform::driver::loadTicket(saved, &error);
  ASSERT_TRUE(ticket) << error;
  bool sawUser = false;
  for (const platform::driver::TicketItem& item : platform::driver::ticketItems(*ticket)) {
    if (item.key == "com.orvan.Act.UID") sawUser = item.isString && item.text == "jsmith";
  }
  platform::driver::disposeTicket(*ticket);
  EXPECT_TRUE(sawUser);

  // The ticket lines a restored dialog prints are those the first one sent.
  DialogRun second = runWith({"--settings", saved, "-e", "ticket"});
  ASSERT_EQ(second.status, kExitDone) << second.err;
  std::string sentLines = first.out.substr(first.out.find("print: sent\n") + 12);
  sentLines = sentLines.substr(0, sentLines.find("close:"));
  EXPECT_NE(second.out.find(sentLines), std::string::npos) << second.out;
}

TEST(PrintDialog, UnwritableTicketOutExitsWithOne) {
  DialogRun run = runWith({"--ticket-out", "/nonexistent/dir/job.plist", "-e", "click print"});
  EXPECT_EQ(run.status, kExitBadAction);
  EXPECT_NE(run.out.find("print: sent"), std::string::npos);
  EXPECT_NE(run.err.find("cannot write the ticket to /nonexistent/dir/job.plist"), std::string::npos) << run.err;
}

TEST(PrintDialog, ActionsComeFromCommandLineThenScriptAndOtherwiseStandardInput) {
  TempDir dir;
  DialogRun piped = runWith({}, "open\nsummary\n");
  EXPECT_EQ(piped.status, kExitDone) << piped.err;
  EXPECT_EQ(piped.out.find("initialize: 0\nopen: 0\nsummary: "), 0u) << piped.out;

  DialogRun both = runWith({"-e", "open", "--script", "-"}, "frob\n");
  EXPECT_EQ(both.status, kExitBadAction);
  EXPECT_NE(both.err.find("stdin:1: unknown action \"frob\""), std::string::npos) << both.err;
}

TEST(PrintDialog, TerminalUserIsToldOfABadActionAndGoesOn) {
  DialogRun run = runWith({}, "frob\nopen\nclick 777\nclose\n", true);
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out, "initialize: 0\nopen: 0\nclose: 0\ndialog: cancelled\n");
  EXPECT_NE(run.err.find("stdin:1: unknown action \"frob\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("stdin:3: the Print window has no control 777"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Print> "), std::string::npos) << run.err;
}

TEST(PrintDialog, PrintingSystemCallsWaitWhileThePromptIsModal) {
  DialogRun run = runWith({"-e", "open", "-e", "select 100 2", "-e", "click print", "-e", "summary"});
  EXPECT_EQ(run.status, kExitBadAction);
  EXPECT_NE(run.err.find("-e:4: summary is the printing system's call"), std::string::npos) << run.err;
  // The log ends at the bad action: the prompt's cancellation during teardown is not the scenario's.
  EXPECT_EQ(run.out, "initialize: 0\nopen: 0\nmodal: Tallydex\n");
}

TEST(PrintDialog, ActionsInsideTheModalLoopGoToThePromptWindow) {
  DialogRun run = runWith({"-e", "open", "-e", "select 100 2", "-e", "click print", "-e", "show 302"});
  EXPECT_EQ(run.status, kExitBadAction);
  EXPECT_NE(run.err.find("-e:4: the Tallydex window has no control 302"), std::string::npos) << run.err;
}

TEST(PrintDialog, ScreenshotWritesThePNGOfTheFrontWindow) {
  TempDir dir;
  std::string png = dir.file("panel.png");
  DialogRun run = runWith({"-e", "open", "-e", "screenshot " + png});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(std::filesystem::exists(png));

  DialogRun bad = runWith({"-e", "screenshot /nonexistent/dir/x.png"});
  EXPECT_EQ(bad.status, kExitBadAction);
  EXPECT_NE(bad.err.find("-e:1: cannot write the screenshot"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace host
