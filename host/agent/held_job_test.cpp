#include "agent/held_job.h"

#include <gtest/gtest.h>

#include "spooler/fake_spooler.h"
#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;
using testing::FakeSpooler;
using testing::ippAnswer;

int requestsTo(const FakeSpooler& spooler, const char* resource) {
  int count = 0;
  for (const std::string& header : spooler.headers()) count += header.rfind(std::string("POST ") + resource, 0) == 0;
  return count;
}

// The identifiers go into the job before it is released; a spooler that does not take them keeps the
// job held, and what it says of the refusal never brings the identifiers into the message.
TEST(HeldJobRelease, AJobIsReleasedOnlyOnceTheSpoolerTookItsIdentifiers) {
  struct Case {
    const char* name;
    FakeSpooler::Answer first;
    FakeSpooler::Answer later;
    bool released;
    int requests;
    std::string error;
  };
  const Case cases[] = {
      {"taken", {ippAnswer(0), false}, {ippAnswer(0), false}, true, 2, ""},
      {"identifiers refused",
       {ippAnswer(0x0400, "job-account-id R&D 4711 is not allowed"), false},
       {ippAnswer(0), false},
       false,
       1,
       "the spooler refused the accounting identifiers: \"client-error-bad-request\""},
      {"release refused",
       {ippAnswer(0), false},
       {ippAnswer(0x0406, "job 7 not found"), false},
       false,
       2,
       "the spooler refused the release: \"client-error-not-found\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, c.first, c.later);
    NoPasswordSource nobody;
    std::string error;
    EXPECT_EQ(releaseHeldJob({"office", socket, 0}, 7, {"jsmith", "R&D 4711"}, nobody, &error), c.released);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(requestsTo(spooler, "/jobs/"), c.requests);
  }
}

TEST(HeldJobRelease, IdentifiersThatWouldForgeTheSpoolersRecordsNeverReachIt) {
  TempDir dir;
  const std::string socket = dir.path() + "/spooler.sock";
  FakeSpooler spooler(socket, {ippAnswer(0), false}, {ippAnswer(0), false});
  NoPasswordSource nobody;
  const AccountingAttributes forged[] = {{"jsmith\nforged", std::nullopt}, {"jsmith", std::string(256, 'a')}};
  for (const AccountingAttributes& accounting : forged) {
    std::string error;
    EXPECT_FALSE(releaseHeldJob({"office", socket, 0}, 7, accounting, nobody, &error));
    EXPECT_NE(error.find("accounting identifier"), std::string::npos) << error;
    EXPECT_EQ(error.find("jsmith"), std::string::npos) << error;
  }
  EXPECT_TRUE(spooler.headers().empty());
}

}  // namespace
}  // namespace host
