#include "spooler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "cf_ref.h"
#include "command_line.h"
#include "dialog.h"

namespace host {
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
      {"an unknown mode is off", {4, 2, "jsmith", "4711"}, std::nullopt, std::nullopt},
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

TEST(SpoolerAccountingAttributes, NoTicketSendsNothing) {
  EXPECT_FALSE(accountingAttributes(std::nullopt).any());
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/spooler-test-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name, const std::string& contents) const {
    std::string path = path_ + "/" + name;
    std::ofstream(path) << contents;
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Bad requests fail before any spooler is asked: the server named here does not exist, so an error
// about it would mean the request went out.
TEST(SpoolerSubmitJob, RefusesBadRequestsBeforeReachingTheSpooler) {
  TempDir dir;
  const std::string page = dir.file("page.txt", "a page\n");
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
      {"empty document", "office", dir.file("empty.txt", ""), "4711",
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

TEST(SpoolerSubmitJob, UnreachableSpoolerIsAClearErrorWithoutTheIdentifiers) {
  TempDir dir;
  SpoolRequest request{dir.path() + "/no-spooler.sock", "office", dir.file("page.txt", "a page\n"),
                       {"jsmith", "4711"}};
  SpoolResult result = submitJob(request);
  EXPECT_EQ(result.error.rfind("cannot reach the spooler at " + dir.path() + "/no-spooler.sock: ", 0), 0u)
      << result.error;
  EXPECT_EQ(result.error.find("jsmith"), std::string::npos);
  EXPECT_EQ(result.jobID, 0);
}

TEST(SpoolerSubmitJob, JobLineNamesTheRequestAsLpDoes) { EXPECT_EQ(jobLine("office", 12), "job: office-12"); }

// The names cupsd refuses are refused with the command line, before the dialog runs; whether the queue
// exists is the spooler's to say.
TEST(SpoolerCommandLine, QueueNameIsCheckedWithTheCommandLine) {
  const std::pair<std::string, const char*> refused[] = {
      {"office/2nd", "--cups-queue \"office/2nd\" cannot be a queue name: it holds \"/\""},
      {"a\\b", "it holds \"\\\""},
      {"a?b", "it holds \"?\""},
      {"a#b", "it holds \"#\""},
      {"it's", "it holds \"'\""},
      {"a\"b", "it holds '\"'"},
      {"my queue", "it holds a blank"},
      {"a\tb", "it holds a blank"},
      {"a\nb", "--cups-queue \"a\\x0Ab\" cannot be a queue name: it holds a control character"},
      {"a\x7F", "it holds a control character"},
      {std::string(128, 'q'), "it is 128 bytes long, and a queue name has at most 127"},
  };
  for (const auto& [queue, message] : refused) {
    CommandLine line = parseCommandLine({"--cups-queue", queue}, "bundle", "ppd");
    EXPECT_FALSE(line.options) << queue;
    EXPECT_NE(line.error.find(message), std::string::npos) << queue << " gave: " << line.error;
  }
  for (const std::string queue : {std::string("office"), std::string("Office_2-b.x@host"), std::string(127, 'q'),
                                  std::string("b\xC3\xBCro")}) {
    CommandLine line = parseCommandLine({"--cups-queue", queue}, "bundle", "ppd");
    EXPECT_TRUE(line.options) << queue << " gave: " << line.error;
  }
}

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
