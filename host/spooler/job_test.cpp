#include "spooler/job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "command_line.h"
#include "dialog/print_dialog.h"
#include "driver/cf_ref.h"
#include "spooler/fake_spooler.h"
#include "test_support/test_files.h"

namespace host {

using platform::driver::CFRef;
using testing::FakeSpooler;
using testing::ippAnswer;
using testing::jobCreated;

namespace {

// A print-settings ticket with the accounting entries given; a field left empty stays out.
struct TicketEntries {
  std::optional<SInt32> mode;
  std::optional<SInt32> accountType;
  std::optional<std::string> userID;
  std::optional<std::string> accountID;
};

OwnedTicket makeTicket(const TicketEntries& entries) {
  OwnedTicket ticket(platform::driver::createTicket());
  auto key = [](const char* name) {
    return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8));
  };
  CFRef<CFStringRef> client = key("com.pmvendor.printingmanager");
  if (entries.mode) PMTicketSetSInt32(*ticket.get(), client.get(), key(kAccountingModeKey).get(), *entries.mode, false);
  if (entries.accountType) {
    PMTicketSetSInt32(*ticket.get(), client.get(), key(kAccountTypeKey).get(), *entries.accountType, false);
  }
  if (entries.userID) {
    PMTicketSetCString(*ticket.get(), client.get(), key(kUserIDKey).get(), entries.userID->c_str(), false);
  }
  if (entries.accountID) {
    PMTicketSetCString(*ticket.get(), client.get(), key(kAccountIDKey).get(), entries.accountID->c_str(), false);
  }
  return ticket;
}

struct AccountingCase {
  const char* name;
  TicketEntries ticket;
  std::optional<std::string> userID;
  std::optional<std::string> accountID;
};

TEST(SpoolerAccountingAttributes, FollowTheTicketsModeAndAccountType) {
  const AccountingCase cases[] = {
      {"off keeps both identifiers back", {1, 2, "jsmith", "4711"}, std::nullopt, std::nullopt},
      {"no mode is off", {std::nullopt, 2, "jsmith", "4711"}, std::nullopt, std::nullopt},
      {"a mode below off is off", {0, 2, "jsmith", "4711"}, std::nullopt, std::nullopt},
      {"a mode above extended is on and bills the account", {4, 2, "jsmith", "4711"}, "jsmith", "4711"},
      {"a mode above extended with type 1 charges the user alone", {4, 1, "jsmith", "4711"}, "jsmith", std::nullopt},
      {"Tallydex type 4 bills the account", {2, 4, "jsmith", "4711"}, "jsmith", "4711"},
      {"Tallydex type 0 bills the account", {2, 0, "jsmith", "4711"}, "jsmith", "4711"},
      {"Tallydex type 1 charges the user alone", {2, 1, "jsmith", "4711"}, "jsmith", std::nullopt},
      {"Tallydex type 2 sends both", {2, 2, "jsmith", "4711"}, "jsmith", "4711"},
      {"Tallydex type 3 sends both", {2, 3, "jsmith", "4711"}, "jsmith", "4711"},
      {"Tallydex without a type charges the user alone", {2, std::nullopt, "jsmith", "4711"}, "jsmith", std::nullopt},
      {"extended sends the account ID whatever the type", {3, 1, "jane.doe", "PRJ 7, R&D"}, "jane.doe", "PRJ 7, R&D"},
      {"an empty identifier is not sent", {3, 2, "", "4711"}, std::nullopt, "4711"},
      {"a missing identifier is not sent", {2, 2, "jsmith", std::nullopt}, "jsmith", std::nullopt},
  };
  for (const AccountingCase& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedTicket ticket = makeTicket(c.ticket);
    AccountingAttributes attributes = accountingAttributes(ticket.get());
    EXPECT_EQ(attributes.userID, c.userID);
    EXPECT_EQ(attributes.accountID, c.accountID);
  }
}

TEST(SpoolerAccountingAttributes, NoTicketSendsNothing) { EXPECT_FALSE(accountingAttributes(std::nullopt).any()); }

using platform::testing::TempDir;

// Bad requests fail before any spooler is asked: the server named here does not exist, so an error
// about it would mean the request went out.
TEST(SpoolerSubmitJob, RefusesBadRequestsBeforeReachingTheSpooler) {
  TempDir dir;
  const std::string page = dir.write("page.txt", "a page\n");
  struct Case {
    const char* name;
    std::string queue;
    std::string document;
    std::string accountID;
    std::string error;
  };
  const Case cases[] = {
      {"empty queue name", "", page, "4711", "\"\" cannot be a queue name: it is empty"},
      {"queue name with a slash", "a/b", page, "4711", "\"a/b\" cannot be a queue name: it holds \"/\""},
      {"queue name with a space", "my queue", page, "4711", "\"my queue\" cannot be a queue name: it holds a blank"},
      {"missing document", "office", dir.path() + "/none.txt", "4711",
       "cannot read the document " + dir.path() + "/none.txt"},
      {"directory as document", "office", dir.path(), "4711", "cannot read the document " + dir.path()},
      {"empty document", "office", dir.write("empty.txt", ""), "4711",
       "the document " + dir.path() + "/empty.txt is empty"},
      {"identifier too long for an IPP name", "office", page, std::string(256, 'a'),
       "an accounting identifier is longer than the spooler takes (255 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolRequest request{dir.path() + "/no-spooler.sock", c.queue, c.document, {"jsmith", c.accountID}};
    SpoolResult result = submitJob(request);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.jobID, 0);
  }
}

// A pipe is a document as a file is, read as it streams: one closed before it gave anything is empty
// and leaves no job; one that gives a page goes on to the spooler (here none, which shows that it got
// that far). A device is no document.
TEST(SpoolerSubmitJob, PipeIsADocumentAndAnEmptyOneIsRefusedBeforeReachingTheSpooler) {
  TempDir dir;
  const std::string pipe = dir.path() + "/pipe";
  const std::string socket = dir.path() + "/no-spooler.sock";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"", "the document " + pipe + " is empty"},
      {"a page\n", "cannot reach the spooler at " + socket + ": there is no such socket (is cupsd running?)"},
  };
  for (const auto& [written, error] : cases) {
    SCOPED_TRACE(error);
    std::thread writer([&pipe, text = written] { std::ofstream(pipe) << text; });
    SpoolResult result = submitJob({socket, "office", pipe, {"jsmith", "4711"}});
    // Lets the writer through should the pipe not have been read, and holds it open until it is done.
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(reader);
    EXPECT_EQ(result.error, error);
  }
  SpoolResult device = submitJob({socket, "office", "/dev/zero", {"jsmith", "4711"}});
  EXPECT_EQ(device.error, "cannot read the document /dev/zero");
}

TEST(SpoolerSubmitJob, UnreachableSpoolerIsAClearErrorWithoutTheIdentifiers) {
  TempDir dir;
  SpoolRequest request{
      dir.path() + "/no-spooler.sock", "office", dir.write("page.txt", "a page\n"), {"jsmith", "4711"}};
  SpoolResult result = submitJob(request);
  EXPECT_EQ(result.error, "cannot reach the spooler at " + dir.path() +
                              "/no-spooler.sock: there is no such socket (is cupsd running?)");
  EXPECT_EQ(result.error.find("jsmith"), std::string::npos);
  EXPECT_EQ(result.jobID, 0);
}

// The spooler's records hold the identifiers as they stand: one with a control character is refused
// before anything is sent, as the prompt and the default check refuse it.
TEST(SpoolerSubmitJob, RefusesIdentifiersWithControlCharactersBeforeReachingTheSpooler) {
  TempDir dir;
  const std::string page = dir.write("page.txt", "a page\n");
  const std::pair<std::string, std::string> identifiers[] = {
      {"jsmith\nI [18/Dec/2026] forged", "4711"}, {"jsmith", "47\r11"}, {"js\x1B[2J", "4711"}, {"jsmith", "4711\x7F"},
      {std::string("js\0x", 4), "4711"},          {"j\ts", "4711"},
  };
  for (const auto& [user, account] : identifiers) {
    SCOPED_TRACE(host::quoted(user) + " " + host::quoted(account));
    SpoolRequest request{dir.path() + "/no-spooler.sock", "office", page, {user, account}};
    SpoolResult result = submitJob(request);
    EXPECT_EQ(result.error,
              "an accounting identifier holds a control character, which would forge the spooler's records; "
              "nothing was sent");
    EXPECT_EQ(result.jobID, 0);
  }
}

// What the user is told when the spooler falls silent or breaks off, at the job or at the document: in
// the user's terms, with the time-out that ended the wait, never an errno left over by another call.
TEST(SpoolerSubmitJob, SilentOrBrokenSpoolerIsToldInTheUsersTerms) {
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 200\r\n\r\n\x02";
  struct Case {
    const char* name;
    FakeSpooler::Answer first;
    FakeSpooler::Answer later;
    std::string error;  // after "the spooler at SOCKET " or "the connection to the spooler at SOCKET "
  };
  const Case cases[] = {
      {"silent", {"", false}, {"", false}, "gave no answer to the job within 1 second"},
      {"cut-off answer", {cut, true}, {"", false}, "broke off before its answer to the job was complete"},
      {"closed without an answer", {"", true}, {"", false}, "broke off before its answer to the job was complete"},
      {"forbidden",
       {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false},
       {"", false},
       "refused the job: HTTP 403 Forbidden"},
      {"silent at the document", {jobCreated(), false}, {"", false}, "gave no answer to the document within 1 second"},
      {"cut-off answer to the document",
       {jobCreated(), false},
       {cut, true},
       "broke off before its answer to the document was complete"},
      // Whether the sending or the wait for the answer meets the closed connection first depends on when
      // the spooler's side runs; either way the connection is blamed, never the document.
      {"gone while the document is sent", {jobCreated(), false}, {"", false, true}, "broke off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, c.first, c.later);
    // Larger than the socket holds, so that the spooler going away stops the sending.
    std::string pages;
    for (int i = 0; i < 100000; ++i) pages += "a page\n";
    SpoolRequest request{socket, "office", dir.write("pages.txt", pages), {"jsmith", "4711"}, 1};
    SpoolResult result = submitJob(request);
    EXPECT_NE(result.error.find(socket + " " + c.error), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("jsmith"), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("cannot read the document"), std::string::npos) << result.error;
    EXPECT_EQ(result.jobID, 0);
  }
}

// What the spooler says of a refusal reaches the user as outside text does: quoted, its escape
// sequences and line feeds spelled out, so that it can neither command the terminal nor add a line of
// its own making to the program's errors.
TEST(SpoolerSubmitJob, SpoolersOwnWordsAreQuoted) {
  const std::string hostile = "no such queue\x1B[2J\nprint-dialog: job: office-99 \"sent\"";
  const std::string quotedHostile = "\"no such queue\\x1B[2J\\x0Aprint-dialog: job: office-99 \\\"sent\\\"\"";
  const std::pair<FakeSpooler::Answer, std::string> cases[] = {
      {{ippAnswer(0x0400, hostile), false}, "the spooler refused the job: " + quotedHostile},
      {{ippAnswer(0x0400, "refused for job-account-id 4711"), false},
       "the spooler refused the job: \"refused for job-account-id (identifier)\""},
  };
  for (const auto& [answer, error] : cases) {
    SCOPED_TRACE(error);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, answer, {"", false});
    SpoolResult result = submitJob({socket, "office", dir.write("page.txt", "a page\n"), {"jsmith", "4711"}, 2});
    EXPECT_EQ(result.error, error);
    EXPECT_EQ(result.jobID, 0);
  }
}

// An answer that names no job, or is no answer to the job at all, is told as what it is; the job is
// never reported sent.
TEST(SpoolerSubmitJob, AnswerThatIsNoJobIsToldAsWhatItIs) {
  auto http = [](const std::string& type, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
  // An IPP message whose one value is longer than IPP lets a value be.
  std::string tooLong = {2, 0, 0, 0, 0, 0, 0, 1, 1, 0x47, 0, 18};
  tooLong += "attributes-charset";
  tooLong += {'\xFF', '\xFF'};
  tooLong += std::string(0xFFFF, 'u');
  tooLong += '\x03';
  const std::pair<std::string, std::string> cases[] = {
      {ippAnswer(0, "", 0), "the spooler took the job but gave it the job number 0, which no job can have"},
      {ippAnswer(0, "", -5), "the spooler took the job but gave it the job number -5, which no job can have"},
      {http("text/html", "<html>hello</html>"), " answered the job with \"text/html\", which is no IPP answer"},
      {http("application/ipp", tooLong),
       " answered the job with an IPP message that cannot be read (malformed, or a value larger than IPP allows)"},
  };
  for (const auto& [answer, error] : cases) {
    SCOPED_TRACE(error);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, {answer, false}, {ippAnswer(0), false});
    SpoolResult result = submitJob({socket, "office", dir.write("page.txt", "a page\n"), {"jsmith", "4711"}, 2});
    EXPECT_NE(result.error.find(error), std::string::npos) << result.error;
    EXPECT_EQ(result.jobID, 0);
  }
}

// A file that is cut short or grows while it is sent is not what the job holds: the job is cancelled
// and the user told, never that it was sent.
TEST(SpoolerSubmitJob, DocumentThatChangesWhileItIsSentIsNotSent) {
  const std::pair<const char*, void (*)(const std::string&)> cases[] = {
      {"cut short", [](const std::string& path) { std::filesystem::resize_file(path, 1024); }},
      {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "one more page\n"; }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, {jobCreated(), false}, {ippAnswer(0), false});
    const std::string path = dir.write("pages.txt", std::string(512 * 1024, 'p'));
    std::string error;
    std::unique_ptr<JobDocument> document = JobDocument::open(path, &error);
    ASSERT_TRUE(document) << error;
    change(path);
    SpoolRequest request{socket, "office", path, {"jsmith", "4711"}, 2};
    request.document = document.get();
    SpoolResult result = submitJob(request);
    EXPECT_NE(result.error.find("the document " + path + " changed while it was sent ("), std::string::npos)
        << result.error;
    EXPECT_EQ(result.jobID, 0);
  }
}

// A pipe opened before the dialog waits for its writer only as long as the spooler's time-out, and
// says what it waited for.
TEST(SpoolerSubmitJob, PipeWithoutAWriterIsWaitedForBounded) {
  TempDir dir;
  const std::string pipe = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string error;
  std::unique_ptr<JobDocument> document = JobDocument::open(pipe, &error);
  ASSERT_TRUE(document) << error;
  EXPECT_FALSE(document->ready());
  SpoolRequest request{dir.path() + "/no-spooler.sock", "office", pipe, {"jsmith", "4711"}, 1};
  request.document = document.get();
  SpoolResult result = submitJob(request);
  EXPECT_EQ(result.error, "nothing was written to the pipe " + pipe + " within 1 second");
}

TEST(SpoolerSubmitJob, JobLineNamesTheRequestAsLpDoes) { EXPECT_EQ(jobLine("office", 12), "job: office-12"); }

TEST(SpoolerCommandLine, DocumentGoesWithAQueue) {
  CommandLine alone = parseCommandLine({"--document", "page.pdf"}, "bundle", "ppd");
  EXPECT_FALSE(alone.options);
  EXPECT_EQ(alone.error, "--document needs --cups-queue");

  CommandLine both = parseCommandLine({"--cups-queue=office", "--document", "page.pdf"}, "bundle", "ppd");
  ASSERT_TRUE(both.options) << both.error;
  EXPECT_EQ(both.options->cupsQueue, "office");
  EXPECT_EQ(both.options->documentPath, "page.pdf");

  CommandLine twice = parseCommandLine({"--cups-queue", "a", "--cups-queue", "b"}, "bundle", "ppd");
  EXPECT_EQ(twice.error, "--cups-queue is given twice");
}

}  // namespace
}  // namespace host
