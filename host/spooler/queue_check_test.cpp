#include "spooler/queue_check.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;

// The sample printers and the test queues' printer: without both keywords CUPS's ipp backend keeps the
// identifiers from the printer.
TEST(QueuePPDKeywords, TheShippedPPDsPassBothIdentifiersOn) {
  for (const std::string& path :
       {std::string(HOST_EXAMPLES_DIR) + "/orvan.ppd", std::string(HOST_EXAMPLES_DIR) + "/kestrel.ppd",
        std::string(HOST_EXAMPLES_DIR) + "/../host/tests/cups/queue.ppd"}) {
    QueueAccounting accounting;
    readPPDKeywords(path, &accounting);
    EXPECT_TRUE(accounting.passesAccountID) << path;
    EXPECT_TRUE(accounting.passesUserID) << path;
  }
}

TEST(QueuePPDKeywords, OnlyTrueInAnyCasePassesAnIdentifierOn) {
  struct Case {
    const char* lines;
    bool accountID;
    bool userID;
  };
  const Case cases[] = {
      {"*cupsJobAccountId: True\n*cupsJobAccountingUserId: True\n", true, true},
      {"*cupsJobAccountId: true\n*cupsJobAccountingUserId: TRUE\n", true, true},
      {"*cupsJobAccountId: True\n", true, false},
      {"*cupsJobAccountingUserId: True\n", false, true},
      {"*cupsJobAccountId: False\n*cupsJobAccountingUserId: Yes\n", false, false},
      {"*cupsjobaccountid: True\n", false, false},  // a keyword's name is case-sensitive
      {"", false, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string ppd = dir.write("queue.ppd", std::string("*PPD-Adobe: \"4.3\"\n*Manufacturer: \"Orvan\"\n") +
                                                       "*NickName: \"Test\"\n" + c.lines);
    QueueAccounting accounting;
    readPPDKeywords(ppd, &accounting);
    EXPECT_EQ(accounting.passesAccountID, c.accountID) << c.lines;
    EXPECT_EQ(accounting.passesUserID, c.userID) << c.lines;
  }
  QueueAccounting missing{true, true, true};
  readPPDKeywords(dir.file("none.ppd"), &missing);
  EXPECT_FALSE(missing.passesAccountID || missing.passesUserID);
}

TEST(QueueJudgement, ADemandedIdentifierTheJobLacksStopsItAndADroppedOneIsWarnedOf) {
  const QueueAccounting passesBoth{true, true, true, false, false};
  const QueueAccounting passesNone{true, false, false, false, false};
  const QueueAccounting demandsBoth{true, true, true, true, true};
  const QueueAccounting demandsAccount{true, true, true, true, false};
  const QueueAccounting rawQueue{false, false, false, false, false};
  const AccountingAttributes none;
  const AccountingAttributes userOnly{"jsmith", std::nullopt};
  const AccountingAttributes bothIDs{"jsmith", "R&D 4711"};
  struct Case {
    const char* name;
    QueueAccounting queue;
    AccountingAttributes job;
    bool on;
    std::vector<std::string> warnings;
    std::string refusal;
  };
  const std::string lacksUser =
      "queue office's PPD lacks \"*cupsJobAccountingUserId: True\": the spooler keeps the job's user ID "
      "(job-accounting-user-id) and its printer never gets it; the job goes without it";
  const std::string lacksAccount =
      "queue office's PPD lacks \"*cupsJobAccountId: True\": the spooler keeps the job's account ID (job-account-id) "
      "and its printer never gets it; the job goes without it";
  const Case cases[] = {
      {"passed on", passesBoth, bothIDs, true, {}, ""},
      {"dropped, both", passesNone, bothIDs, true, {lacksUser, lacksAccount}, ""},
      {"dropped, user only", passesNone, userOnly, true, {lacksUser}, ""},
      {"nothing to drop", passesNone, none, false, {}, ""},
      {"raw queue", rawQueue, bothIDs, true, {}, ""},
      {"demanded and carried", demandsBoth, bothIDs, true, {}, ""},
      {"demanded, accounting off",
       demandsBoth,
       none,
       false,
       {},
       "queue office demands a user ID and an account ID (its printer-mandatory-job-attributes lists "
       "job-accounting-user-id and job-account-id), and accounting is off; nothing was sent"},
      {"demanded, account missing",
       demandsAccount,
       userOnly,
       true,
       {},
       "queue office demands an account ID (its printer-mandatory-job-attributes lists job-account-id), and the "
       "print settings hold none; nothing was sent"},
      {"demanded account carried, user dropped", {true, true, false, true, false}, bothIDs, true, {lacksUser}, ""},
  };
  for (const Case& c : cases) {
    QueueJudgement judgement = judgeQueue("office", c.queue, c.job, c.on);
    EXPECT_EQ(judgement.warnings, c.warnings) << c.name;
    EXPECT_EQ(judgement.refusal, c.refusal) << c.name;
  }
}

}  // namespace
}  // namespace host
