/*
 * Runs print-dialog whole, in the test's own process, and checks what a user or a tool would see
 * of it. A run goes through runPrintDialog with string streams and the sample bundles, and gives
 * back its status, output and error text. The tests compare these and the files a run leaves in a
 * temporary folder, which in some tests start a second run. No run opens a window, and the one
 * queue named has no spooler behind it. Many expected lines are written out whole, so a change of
 * wording in the program has to be followed here.
 */
#include "program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "driver/printing.h"
#include "output.h"
#include "test_support/test_files.h"

namespace host {
namespace {

// The status starts at -1, which is no ExitStatus, so a result that was never filled in cannot
// pass for kExitDone.
struct DialogRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Takes the stream itself, so that a test can count what is read of it, and the texts bundle, so
// that a test can replace it. The other defaults are fixed here; a test that needs another help
// bundle builds its own Defaults.
DialogRun runReading(const std::vector<std::string>& args, std::istream& in, bool terminal = false,
                     const std::string& textsBundle = HOST_RESOURCES_DIR "/PrintDialog.bundle") {
  // Filled by position, so the order must stay that of the members of Defaults. The empty ones are
  // openWindow, notificationModulePath and busWakeModulePath: with no opener, --window would be
  // refused with kExitNoWindow.
  Defaults defaults{ACCOUNTING_BUNDLE_DIR,
                    HOST_EXAMPLES_DIR "/orvan.ppd",
                    HOST_EXAMPLES_DIR "/PrinterHelp.bundle",
                    {},
                    textsBundle,
                    {},
                    {}};
  std::ostringstream out;
  std::ostringstream err;
  DialogRun run;
  run.status = runPrintDialog(args, defaults, {in, terminal, out, err});
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Without -e and --script, input is the script: parsed whole before the dialog opens when terminal
// is false, taken line by line by a TerminalSource when it is true. Left empty, it is a script
// without actions, and the dialog is cancelled at once.
DialogRun runWith(const std::vector<std::string>& args, const std::string& input = "", bool terminal = false) {
  std::istringstream in(input);
  return runReading(args, in, terminal);
}

// Binary, so that two results can be compared byte for byte. A file that cannot be opened gives
// the empty string, not an error, so a caller should first check that the contents it compares
// with are there.
std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

using platform::testing::TempDir;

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
    // The extension is loaded before the Log is made, so a refused bundle gives not even an
    // initialize line.
    EXPECT_EQ(run.out, "") << bundle;
    EXPECT_NE(run.err.find("cannot load the extension"), std::string::npos) << bundle << ": " << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << bundle << ": " << run.err;
    // A refused bundle leaves nothing of the platform behind either.
    EXPECT_EQ(run.err.find("left platform objects behind"), std::string::npos) << bundle << ": " << run.err;
  }
}

// runPrintDialog compares the ledger before and after the dialog, and puts kExitObjectsLeftBehind
// only in the place of kExitDone. The dialog must therefore succeed in all else, which is why the
// run prints and the sent job is checked too.
TEST(PrintDialog, ObjectsLeftBehindAreListedAndExitWithFour) {
  DialogRun run = runWith({"--bundle", HOST_TEST_BUNDLES_DIR "/Leaky.plugin", "-e", "summary", "-e", "click print"});
  EXPECT_EQ(run.status, kExitObjectsLeftBehind);
  // An extension that gives no summary arrays gets the line that says so, with its status.
  EXPECT_NE(run.out.find("summary: none 0\n"), std::string::npos) << run.out;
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

// A --document that cannot be printed is told before the spooler is asked and before the dialog
// opens (the queue named here is on a spooler that is not there: an error about it would mean the run
// got that far), with the reason.
TEST(PrintDialog, DocumentThatCannotBeUsedIsToldFirstAndExitsWithTwo) {
  TempDir dir;
  const std::string locked = dir.write("locked.txt", "a page\n");
  chmod(locked.c_str(), 0);
  const bool rootReadsAll = access(locked.c_str(), R_OK) == 0;
  const std::pair<std::string, std::string> cases[] = {
      {dir.path() + "/none.txt", "there is no such file"},
      {dir.path(), "it is a directory"},
      {"/dev/null", "it is neither a file nor a pipe"},
      {locked, "permission denied"},
  };
  for (const auto& [document, reason] : cases) {
    if (document == locked && rootReadsAll) continue;  // no permission is denied to root
    SCOPED_TRACE(document);
    // The queue is needed for the check to happen at all: without --cups-queue or --window the
    // document is not opened before the dialog.
    DialogRun run = runWith(
        {"-e", "click print", "--cups-queue", "office@" + dir.path() + "/no-spooler.sock", "--document", document});
    EXPECT_EQ(run.status, kExitBadCommandLine);
    // The whole text is compared, not searched, so a second line, such as one about the spooler,
    // fails the test.
    EXPECT_EQ(run.err, "print-dialog: --document " + quotedExcerpt(document) + " cannot be used: " + reason + "\n");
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

// Comment lines without end, as `yes` or /dev/zero give bytes: counts how many were taken.
class EndlessComments : public std::streambuf {
 public:
  size_t taken() const { return taken_; }

 protected:
  // Hands out the same 1024-byte line each time the reader has used up the last one. The bytes
  // count as taken when they are offered, so taken() moves in steps of 1024 and may be ahead of
  // the reader by up to one line.
  int_type underflow() override {
    // Some bound, so that a reader that never stops still ends the test; far past any script's.
    if (taken_ >= 64 * 1024 * 1024) return traits_type::eof();
    taken_ += line_.size();
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }

 private:
  std::string line_ = "# " + std::string(1021, '-') + "\n";
  size_t taken_ = 0;
};

TEST(PrintDialog, AScriptPastFourMebibytesIsRefusedBeforeAnyOfItRuns) {
  // After 256 chunks of 16384 bytes readScript holds exactly 4194304 bytes, which is not yet past
  // the limit. The 257th chunk is, so reading stops at 4210688, well within the 64 KiB of slack
  // allowed below.
  constexpr size_t limit = 4 * 1024 * 1024;
  const std::string refused = " is larger than 4 MiB, the most a script may be\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--script", "-"}, {}}) {
    EndlessComments endless;
    std::istream in(&endless);
    DialogRun run = runReading(args, in);
    EXPECT_EQ(run.status, kExitBadAction);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "print-dialog: the script on standard input" + refused);
    // Reading stopped once the script passed the limit.
    EXPECT_LE(endless.taken(), limit + 64 * 1024);
  }

  TempDir dir;
  // Makes whole.scn exactly as long as the limit: 2 + (limit - 8) + 1 is limit - 5, and the five
  // bytes of the open line before it are the rest. The # added to over.scn is the one byte too
  // many.
  const std::string comment = "# " + std::string(limit - 2 - 6, '-') + "\n";
  const std::string whole = dir.file("whole.scn"), over = dir.file("over.scn");
  std::ofstream(whole) << "open\n" << comment;
  std::ofstream(over) << "open\n" << comment << "#";
  DialogRun atTheLimit = runWith({"--script", whole});
  EXPECT_EQ(atTheLimit.status, kExitDone) << atTheLimit.err;
  EXPECT_EQ(atTheLimit.out.find("initialize: 0\nopen: 0\n"), 0u) << atTheLimit.out;
  DialogRun pastIt = runWith({"--script", over});
  EXPECT_EQ(pastIt.status, kExitBadAction);
  EXPECT_EQ(pastIt.err, "print-dialog: the script " + over + refused);
}

TEST(PrintDialog, AScriptThatIsAFolderIsRefusedAndANamedPipeIsRead) {
  TempDir dir;
  DialogRun folder = runWith({"--script", dir.file("")});
  EXPECT_EQ(folder.status, kExitBadAction);
  EXPECT_EQ(folder.err, "print-dialog: the script " + dir.file("") + " is a directory\n");

  const std::string pipe = dir.file("actions");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a named pipe waits for its other end, so the writer needs a thread of its own. The
  // script ends when the writer's stream closes at the end of its statement.
  std::thread writer([&] { std::ofstream(pipe) << "open\nsummary\n"; });
  DialogRun piped = runWith({"--script", pipe});
  writer.join();
  EXPECT_EQ(piped.status, kExitDone) << piped.err;
  EXPECT_EQ(piped.out.find("initialize: 0\nopen: 0\nsummary: "), 0u) << piped.out;
}

// The dialog opens with what the ticket can hold; each item left out is named on a line of its own.
TEST(PrintDialog, SettingsItemsTheTicketCannotHoldAreNamedAndTheRestRestored) {
  TempDir dir;
  const std::string path = dir.file("settings.plist");
  // One item that fits and two that do not: 4294967296 is 2 to the 32nd, one more than 32 bits can
  // hold, and 1.5 is no integer.
  std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                         "<key>com.orvan.Act.On</key><integer>2</integer>"
                         "<key>com.orvan.Act.AT</key><integer>4294967296</integer>"
                         "<key>com.orvan.Act.UID</key><real>1.5</real></dict></plist>";
  DialogRun run = runWith({"--settings", path, "-e", "ticket"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.err, "print-dialog: the settings ticket " + path +
                         ": \"com.orvan.Act.AT\" is left out: a ticket item is a 32-bit integer or a string, "
                         "not the integer 4294967296\n"
                         "print-dialog: the settings ticket " +
                         path +
                         ": \"com.orvan.Act.UID\" is left out: a ticket item is a 32-bit integer or a string, "
                         "not a real number or a date\n");
  EXPECT_NE(run.out.find("ticket com.orvan.Act.On = 2\n"), std::string::npos) << run.out;
  // Cut to 32 bits the number would have become 0; the item must be missing, not changed.
  EXPECT_EQ(run.out.find("com.orvan.Act.AT"), std::string::npos) << run.out;
}

TEST(PrintDialog, SentTicketIsWrittenAndStartsTheNextDialog) {
  TempDir dir;
  std::string saved = dir.file("job.plist");
  // The identifier is typed so that Print sends the job at once instead of opening a modal window
  // to ask for it.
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
  // 12 is the length of the sent line with its line feed. The ticket follows, up to the close line
  // that a panel in front gets after the job, so the two cuts leave the ticket lines alone.
  std::string sentLines = first.out.substr(first.out.find("print: sent\n") + 12);
  sentLines = sentLines.substr(0, sentLines.find("close:"));
  EXPECT_NE(second.out.find(sentLines), std::string::npos) << second.out;
}

// The ticket carries codes, never texts of a language: one saved from the German dialog restores in the
// French one with every control where it was, and is saved back byte for byte.
TEST(PrintDialog, ATicketSavedInGermanRestoresInFrenchUnchanged) {
  TempDir dir;
  std::string german = dir.file("german.plist");
  std::string french = dir.file("french.plist");
  DialogRun first =
      runWith({"--language", "de", "--ticket-out", german, "-e", "open", "-e", "select 100 3", "-e", "click 300", "-e",
               "click 203", "-e", "type 302 \"jsmith\"", "-e", "type 304 \"4711\"", "-e", "click print"});
  ASSERT_EQ(first.status, kExitDone) << first.err;
  // A cancelled dialog ends with kExitDone too, so that the job was sent is known only from its
  // line.
  ASSERT_NE(first.out.find("print: sent"), std::string::npos) << first.out;

  const std::vector<std::string> look = {"-e", "open",     "-e", "show 100", "-e", "show 300",
                                         "-e", "show 203", "-e", "show 302", "-e", "show 304"};
  // The actions in more come last, so the controls are shown as the ticket set them, before Print
  // closes the dialog.
  auto restored = [&](const std::string& language, std::vector<std::string> more) {
    std::vector<std::string> args = {"--language", language, "--settings", german};
    args.insert(args.end(), look.begin(), look.end());
    args.insert(args.end(), more.begin(), more.end());
    return runWith(args);
  };
  DialogRun inGerman = restored("de", {});
  DialogRun inFrench = restored("fr", {"--ticket-out", french, "-e", "click print"});
  ASSERT_EQ(inFrench.status, kExitDone) << inFrench.err;
  // Drops the bounds, so that only the state and text of a control are compared, not its place:
  // value=0 bounds=303,166,325,406 text="a" becomes value=0 text="a". A line without a text ends
  // where its bounds began.
  auto controlLines = [](const std::string& out) {
    std::string lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("control ", 0) == 0 && line.find("bounds=") != std::string::npos)
        lines += line.substr(0, line.find(" bounds=")) +
                 line.substr(line.find(" text=") == std::string::npos ? line.size() : line.find(" text=")) + "\n";
    return lines;
  };
  // Two runs that showed nothing would compare equal, so one control is known to be there first.
  EXPECT_NE(controlLines(inGerman.out).find("control 304: visible=1"), std::string::npos) << inGerman.out;
  EXPECT_EQ(controlLines(inFrench.out), controlLines(inGerman.out));
  std::ifstream a(german, std::ios::binary), b(french, std::ios::binary);
  std::string germanBytes((std::istreambuf_iterator<char>(a)), {}),
      frenchBytes((std::istreambuf_iterator<char>(b)), {});
  EXPECT_FALSE(germanBytes.empty());
  EXPECT_EQ(frenchBytes, germanBytes);
}

// The dialog's own texts (its name and its buttons, as the controls table shows them) follow the language
// the extension's panel speaks; without the texts bundle they stay English and the dialog works all the same.
TEST(PrintDialog, TheDialogsOwnTextsSpeakTheChosenLanguage) {
  struct Case {
    std::vector<std::string> language;
    std::string textsBundle;
    const char* window;
    const char* print;
    const char* cancel;
  };
  const std::string bundle = HOST_RESOURCES_DIR "/PrintDialog.bundle";
  // A German table that is no property list: the texts stay English.
  TempDir dir;
  const std::string broken = dir.file("Broken.bundle");
  std::filesystem::copy(bundle, broken, std::filesystem::copy_options::recursive);
  std::ofstream(broken + "/Contents/Resources/de.lproj/Localizable.strings") << "<plist><dict><key>Print";
  // A language with a region and an encoding finds the plain language's table. In a list the first
  // language that has a table wins, so it:fr:de gives French, and Japanese, which has none, falls
  // back to English. The last three ask for German from no bundle, from a path where there is
  // none, and from the one with the broken table.
  const Case cases[] = {
      {{}, bundle, "Print", "Print", "Cancel"},
      {{"--language", "de"}, bundle, "Drucken", "Drucken", "Abbrechen"},
      {{"--language", "de_AT.UTF-8"}, bundle, "Drucken", "Drucken", "Abbrechen"},
      {{"--language", "fr"}, bundle, "Imprimer", "Imprimer", "Annuler"},
      {{"--language", "it:fr:de"}, bundle, "Imprimer", "Imprimer", "Annuler"},
      {{"--language", "ja"}, bundle, "Print", "Print", "Cancel"},
      {{"--language", "de"}, "", "Print", "Print", "Cancel"},
      {{"--language", "de"}, HOST_EXAMPLES_DIR "/NoSuch.bundle", "Print", "Print", "Cancel"},
      {{"--language", "de"}, broken, "Print", "Print", "Cancel"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.language;
    args.insert(args.end(), {"-e", "show"});
    std::istringstream in;
    DialogRun run = runReading(args, in, false, c.textsBundle);
    SCOPED_TRACE(c.language.empty() ? "no language" : c.language.back() + " " + c.textsBundle);
    ASSERT_EQ(run.status, kExitDone) << run.err;
    EXPECT_NE(run.out.find(std::string("controls of the ") + c.window + " window:\n"), std::string::npos) << run.out;
    // One row of the controls table, from its two leading blanks to the quoted text at its end.
    // The dot matches no line feed, so name and text must stand on the same row.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n  print +button .*\"") + c.print + "\"\n")))
        << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n  cancel +button .*\"") + c.cancel + "\"\n")))
        << run.out;
    // Only a path where no bundle lies is told. An empty path asks for none, and a broken table is
    // not reported in these words, so elsewhere the message must be absent.
    const bool missing = c.textsBundle.find("NoSuch") != std::string::npos;
    EXPECT_EQ(run.err.find("no texts bundle at " + c.textsBundle) != std::string::npos, missing) << run.err;
  }
}

// The dialog's texts bundle and the printer's help bundle are outside texts too: a line feed in the
// dialog's name or the help book's stays on its line, escaped, and forges no line of its own.
TEST(PrintDialog, TextsOfTheDialogsAndTheHelpBundleStayOnTheirLines) {
  TempDir dir;
  const std::string texts = dir.file("Texts.bundle");
  const std::string help = dir.file("Help.bundle");
  std::filesystem::copy(HOST_RESOURCES_DIR "/PrintDialog.bundle", texts, std::filesystem::copy_options::recursive);
  std::filesystem::copy(HOST_EXAMPLES_DIR "/PrinterHelp.bundle", help, std::filesystem::copy_options::recursive);
  // The copied files may be read-only like their originals, so each is made writable first. The
  // character reference before print: sent is a line feed in XML, so the text, written out
  // unescaped, would look like the line of a printed job.
  auto write = [](const std::string& path, const std::string& key, const std::string& text) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::ofstream(path, std::ios::trunc) << "<plist version=\"1.0\"><dict><key>" + key + "</key><string>" + text +
                                                "&#10;print: sent</string></dict></plist>";
  };
  write(texts + "/Contents/Resources/de.lproj/Localizable.strings", "Print", "Drucken");
  write(help + "/Contents/Resources/de.lproj/InfoPlist.strings", "CFBundleHelpBookName", "Hilfe");

  Defaults defaults{ACCOUNTING_BUNDLE_DIR, HOST_EXAMPLES_DIR "/orvan.ppd", help, {}, texts, {}, {}};
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  // Print only opens a modal window here, click cancel closes that one, and then the actions run
  // out. No job is sent, so a print: sent line could come only from one of the two texts.
  int status = runPrintDialog({"--language", "de", "-e", "open", "-e", "command help", "-e", "show", "-e",
                               "select 100 2", "-e", "click print", "-e", "click cancel"},
                              defaults, {in, false, out, err});
  ASSERT_EQ(status, kExitDone) << err.str();
  EXPECT_NE(out.str().find("\nhelp: Hilfe\\x0Aprint: sent Mac_topics/m_Accounting.htm\n"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\ncontrols of the Drucken\\x0Aprint: sent window:\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("\nprint: sent"), std::string::npos) << out.str();
}

TEST(PrintDialog, UnwritableTicketOutExitsWithOneAndSaysWhy) {
  TempDir dir;
  const std::pair<std::string, const char*> cases[] = {
      {"/nonexistent/dir/job.plist", "no such directory"},
      {dir.file(""), "it is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    DialogRun run = runWith({"--ticket-out", path, "-e", "click print"});
    EXPECT_EQ(run.status, kExitBadAction);
    // The job counts as sent even though its ticket cannot be written; the failure shows in the
    // status and the error text.
    EXPECT_NE(run.out.find("print: sent"), std::string::npos);
    EXPECT_EQ(run.err, "print-dialog: cannot write the ticket to " + path + ": " + reason + "\n");
  }
}

// The settings a dialog starts from and the ticket it sends may be one file: a write cut short, as by
// a full disk, must leave the saved ticket as it was.
TEST(PrintDialog, ATicketWriteCutShortLeavesTheSavedTicketWhole) {
  TempDir dir;
  const std::string saved = dir.file("job.plist");
  ASSERT_EQ(runWith({"--ticket-out", saved, "-e", "open", "-e", "select 100 2", "-e", "click 300", "-e",
                     "type 302 \"jsmith\"", "-e", "click print"})
                .status,
            kExitDone);
  const std::string before = contentsOf(saved);
  ASSERT_NE(before.find("jsmith"), std::string::npos);
  DialogRun run;
  {
    // With a limit of 0 a file cannot grow by even one byte. The block keeps the limit to this one
    // run, whose output goes to string streams that it does not touch.
    const platform::testing::FileSizeLimit full(0);
    run = runWith({"--settings", saved, "--ticket-out", saved, "-e", "click print"});
  }
  EXPECT_EQ(run.status, kExitBadAction);
  EXPECT_EQ(run.err,
            "print-dialog: cannot write the ticket to " + saved + ": the file would pass the file-size limit\n");
  EXPECT_EQ(contentsOf(saved), before);
  // job.plist is the folder's only entry: the failed write leaves no half-written file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 1);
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

// Typed at a terminal, a bad line does not end the run as it would in a script. One line here is
// no action at all, the other an action that fails when run. Both are told on the error stream,
// where the prompt goes too, so the output holds the dialog's lines alone.
TEST(PrintDialog, TerminalUserIsToldOfABadActionAndGoesOn) {
  DialogRun run = runWith({}, "frob\nopen\nclick 777\nclose\n", true);
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out, "initialize: 0\nopen: 0\nclose: 0\ndialog: cancelled\n");
  EXPECT_NE(run.err.find("stdin:1: unknown action \"frob\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("stdin:3: the Print window has no control 777"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Print> "), std::string::npos) << run.err;
}

TEST(PrintDialog, PrintingSystemCallsWaitWhileThePromptIsModal) {
  // select 100 2 without an identifier makes Print open a modal window. While it is open summary
  // is refused, not kept for later, and the error counts it as the fourth -e.
  DialogRun run = runWith({"-e", "open", "-e", "select 100 2", "-e", "click print", "-e", "summary"});
  EXPECT_EQ(run.status, kExitBadAction);
  EXPECT_NE(run.err.find("-e:4: summary is the printing system's call"), std::string::npos) << run.err;
  // The log ends at the bad action: the prompt's cancellation during teardown is not the scenario's.
  EXPECT_EQ(run.out, "initialize: 0\nopen: 0\nmodal: Tallydex\n");
}

TEST(PrintDialog, ActionsInsideTheModalLoopGoToThePromptWindow) {
  // 302 is a control of the panel, which other tests type into, so the error shows that the action
  // was looked up in the modal window in front.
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
  EXPECT_EQ(bad.err, "print-dialog: -e:1: cannot write the screenshot /nonexistent/dir/x.png: no such directory\n");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line a run writes has one of the forms later scenarios and tools read; a quoted text escapes
// `"` and `\` and nothing else.
TEST(PrintDialog, EveryOutputLineHasItsDocumentedForm) {
  // Between the quotes stands any character but a quote or a backslash, or a backslash followed by
  // one of the two: "a\\b" matches, "a\x0Ab" does not.
  const std::string text = R"("(?:[^"\\]|\\["\\])*")";
  // A form must fit the whole line, since regex_match allows nothing before or after it. A control
  // line may end after its bounds, and masked=1 can only follow a text; a ticket value is a number
  // or a quoted text. A new kind of output line needs a row here and an action below that brings
  // it about.
  const std::pair<const char*, std::regex> forms[] = {
      {"status", std::regex(R"((initialize|open|close|sync save|sync restore): -?[0-9]+)")},
      {"summary", std::regex("summary: " + text + " = " + text)},
      {"summary none", std::regex(R"(summary: none -?[0-9]+)")},
      {"command", std::regex(R"(command [ -~]{4}: -?[0-9]+)")},
      {"modal", std::regex(R"(modal: [^ ].*)")},
      {"beep", std::regex("beep")},
      {"alert", std::regex(R"(alert: [^ ].*)")},
      {"notice", std::regex(R"(notice: [^:]+: [^ ].*)")},
      {"help", std::regex(R"(help: .+ Mac_topics/m_Accounting\.htm)")},
      {"ignored", std::regex(R"(ignored: [0-9a-z]+ (disabled|hidden))")},
      {"print", std::regex(R"(print: (sent|held))")},
      {"cancelled", std::regex("dialog: cancelled")},
      {"control", std::regex(R"(control [0-9a-z]+: visible=[01] enabled=[01] value=-?[0-9]+ )"
                             R"(bounds=-?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+( text=)" +
                             text + "( masked=1)?)?")},
      {"ticket", std::regex(R"(ticket com\.orvan\.Act\.[A-Za-z]+ = (-?[0-9]+|)" + text + ")")},
  };
  // Extended accounting asked at print time, the prompt cancelled, the defaults missing, then typed (the
  // panel's filter refuses the quote with a beep and keeps the backslash), saved, restored and printed.
  DialogRun run = runWith({"-e", "open",           "-e", "show 100",
                           "-e", "select 100 3",   "-e", "click 302",
                           "-e", "select 92 2",    "-e", "command help",
                           "-e", "summary",        "-e", "click print",
                           "-e", "type 501 \"u\"", "-e", "show 501",
                           "-e", "click cancel",   "-e", "click 300",
                           "-e", "click print",    "-e", R"(type 302 "a\"\\b")",
                           "-e", "show 302",       "-e", "type 304 \"7\"",
                           "-e", "sync save",      "-e", "sync restore",
                           "-e", "ticket",         "-e", "click print"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  DialogRun cancelled = runWith({"-e", "open", "-e", "click cancel"});
  ASSERT_EQ(cancelled.status, kExitDone) << cancelled.err;

  // Checked both ways: each line must fit a form, and each form but one must be met, so that a
  // pattern nothing prints any more is noticed.
  std::set<std::string> seen;
  for (const std::string& out : {run.out, cancelled.out}) {
    for (const std::string& line : linesOf(out)) {
      const char* form = nullptr;
      for (const auto& [name, pattern] : forms) {
        if (std::regex_match(line, pattern)) form = name;
      }
      EXPECT_NE(form, nullptr) << "a line of no documented form: " << line;
      if (form) seen.insert(form);
    }
  }
  // "summary: none" comes from an extension without a summary, ObjectsLeftBehindAreListedAndExitWithFour's.
  for (const auto& [name, pattern] : forms) {
    if (std::string(name) != "summary none") {
      EXPECT_EQ(seen.count(name), 1u) << "no " << name << " line was seen";
    }
  }

  // The texts in control and ticket lines are escaped; the lines' order is the run's.
  const std::vector<std::string> lines = linesOf(run.out);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // The text typed is a, a quote, a backslash and b. The quote is refused, a\b stays, and its
  // backslash is doubled in the output.
  EXPECT_TRUE(has(R"(control 302: visible=1 enabled=1 value=0 bounds=303,166,325,406 text="a\\b")")) << run.out;
  EXPECT_TRUE(has(R"(ticket com.orvan.Act.UID = "a\\b")")) << run.out;
  EXPECT_TRUE(has("ignored: 302 disabled")) << run.out;
  EXPECT_TRUE(has("ignored: 92 hidden")) << run.out;
  EXPECT_TRUE(has("modal: Accounting")) << run.out;
  EXPECT_EQ(linesOf(cancelled.out),
            (std::vector<std::string>{"initialize: 0", "open: 0", "dialog: cancelled", "close: 0"}));
}

// However the dialog closes, the panel gets its Close before Terminate only when it is in front; a
// sent job's lines come in the printing system's order: the save, the job, its ticket.
TEST(PrintDialog, TheDialogClosesAsThePrintingSystemClosesIt) {
  // The seven items come in the byte order of their keys. The lists are compared whole, so an item
  // added to the ticket has to be added here, and to the count in
  // ARestoredTicketPrintedAgainIsTheSameTicket.
  const std::vector<std::string> sentTicket = {
      "sync save: 0",
      "print: sent",
      "ticket com.orvan.Act.AID = \"\"",
      "ticket com.orvan.Act.AT = 1",
      "ticket com.orvan.Act.CA = 1",
      "ticket com.orvan.Act.CU = 1",
      "ticket com.orvan.Act.On = 1",
      "ticket com.orvan.Act.Prm = 1",
      "ticket com.orvan.Act.UID = \"\"",
  };
  auto joined = [](std::vector<std::string> head, const std::vector<std::string>& middle,
                   const std::vector<std::string>& tail) {
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::vector<std::string> expected;
  };
  // A panel still in front gets its close line after the cancelled or ticket lines; one the script
  // closed has it before them and no second one; one never opened has none.
  const Case cases[] = {
      {"the actions run out at once", {}, {"initialize: 0", "dialog: cancelled"}},
      {"they run out with the panel in front", {"open"}, {"initialize: 0", "open: 0", "dialog: cancelled", "close: 0"}},
      {"the panel went to the back first",
       {"open", "close"},
       {"initialize: 0", "open: 0", "close: 0", "dialog: cancelled"}},
      {"cancelled with the panel in front",
       {"open", "click cancel", "open"},
       {"initialize: 0", "open: 0", "dialog: cancelled", "close: 0"}},
      {"printed without the panel", {"click print", "open"}, joined({"initialize: 0"}, sentTicket, {})},
      {"printed with the panel in front",
       {"open", "click print"},
       joined({"initialize: 0", "open: 0"}, sentTicket, {"close: 0"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without actions no -e is passed, and the run takes its script from the empty standard input
    // instead.
    std::vector<std::string> args;
    for (const std::string& action : c.actions) {
      args.push_back("-e");
      args.push_back(action);
    }
    // The actions after the dialog closed are never run.
    DialogRun run = runWith(args);
    EXPECT_EQ(run.status, kExitDone) << run.err;
    EXPECT_EQ(linesOf(run.out), c.expected);
  }
}

// What a printed job's ticket says is what the next dialog starts from; printing again, with the panel
// opened or never brought to the front, sends the same ticket.
TEST(PrintDialog, ARestoredTicketPrintedAgainIsTheSameTicket) {
  struct Case {
    const char* name;
    std::vector<std::string> firstActions;
  };
  // The last two fill in the identifiers so that Print asks for nothing, and the third sends the
  // panel to the back before it prints. Four backslashes in this source are two in the action and
  // one in the text typed.
  const Case cases[] = {
      {"accounting off", {"click print"}},
      {"Tallydex with default identifiers",
       {"open", "select 100 2", "click 300", "select 92 2", "type 302 \"jsmith\"", "type 304 \"4711\"", "click print"}},
      {"extended with default identifiers",
       {"open", "select 100 3", "click 300", "type 302 \"m\\\\taylor\"", "type 304 \"PRJ-2024-17\"", "close",
        "click print"}},
  };
  auto itemsOf = [](const std::string& path) {
    std::string error;
    std::optional<PMTicketRef> ticket = platform::driver::loadTicket(path, &error);
    std::vector<std::string> items;
    if (!ticket) {
      // ADD_FAILURE marks the test as failed and goes on; a fatal ASSERT returns without a value,
      // which a lambda that gives back a list cannot do.
      ADD_FAILURE() << error;
      return items;
    }
    for (const platform::driver::TicketItem& item : platform::driver::ticketItems(*ticket))
      items.push_back(item.key + (item.isString ? " \"" + item.text + "\"" : " " + std::to_string(item.number)));
    platform::driver::disposeTicket(*ticket);
    return items;
  };
  auto ticketLines = [](const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(out))
      if (line.rfind("ticket ", 0) == 0) lines.push_back(line);
    return lines;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {"--ticket-out", dir.file("first.plist")};
    for (const std::string& action : c.firstActions) {
      args.push_back("-e");
      args.push_back(action);
    }
    DialogRun first = runWith(args);
    ASSERT_EQ(first.status, kExitDone) << first.err;
    ASSERT_NE(first.out.find("print: sent"), std::string::npos) << first.out;
    const std::vector<std::string> sent = itemsOf(dir.file("first.plist"));
    // The lists are compared with each other below, where two empty ones would be equal. Seven is
    // what a ticket holds even with accounting off.
    EXPECT_EQ(sent.size(), 7u);

    for (bool openPanel : {false, true}) {
      SCOPED_TRACE(openPanel ? "panel opened" : "panel never opened");
      std::string again = dir.file(openPanel ? "opened.plist" : "unopened.plist");
      std::vector<std::string> second = {"--settings", dir.file("first.plist"), "--ticket-out", again};
      if (openPanel) second.insert(second.end(), {"-e", "open"});
      second.insert(second.end(), {"-e", "click print"});
      DialogRun run = runWith(second);
      ASSERT_EQ(run.status, kExitDone) << run.err;
      // Both the saved items and the printed lines are compared, so a value that is stored right
      // but shown wrong is caught too.
      EXPECT_EQ(itemsOf(again), sent);
      EXPECT_EQ(ticketLines(run.out), ticketLines(first.out));
    }
  }
}

}  // namespace
}  // namespace host
