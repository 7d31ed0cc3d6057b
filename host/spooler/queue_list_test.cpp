#include "spooler/queue_list.h"

#include <gtest/gtest.h>

#include "spooler/fake_spooler.h"
#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;
using testing::FakeSpooler;

// A spooler that is there but gives no list: the dialog offers none of its queues, and the wait for
// them ends with the time-out instead of holding the window back (libcups's own enumeration would
// wait without end for a silent one).
TEST(SpoolerQueueList, SpoolerThatGivesNoListGivesNoQueues) {
  const std::pair<const char*, FakeSpooler::Answer> cases[] = {
      {"silent", {"", false}},
      {"closed without an answer", {"", true}},
      {"forbidden", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false}},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, answer, answer);
    EXPECT_EQ(spoolerQueues(socket, 1), std::vector<SpoolerQueue>{});
  }
  TempDir dir;
  EXPECT_EQ(spoolerQueues(dir.path() + "/none.sock", 1), std::vector<SpoolerQueue>{});
}

// Why no queues came is told, for the window's note: a silent spooler within the list's own bound, a
// spooler that refuses in its words, one that is not there as such.
TEST(SpoolerQueueList, NoListSaysWhy) {
  const std::pair<FakeSpooler::Answer, std::string> cases[] = {
      {{"", false}, "did not finish its answer to the question for its queues within 1 second"},
      {{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false},
       "refused the question for its queues: HTTP 403 Forbidden"},
  };
  for (const auto& [answer, error] : cases) {
    SCOPED_TRACE(error);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, answer, answer);
    std::string why;
    EXPECT_EQ(spoolerQueues(socket, 1, &why), std::vector<SpoolerQueue>{});
    EXPECT_EQ(why, "the spooler at " + socket + " " + error);
  }
  TempDir dir;
  std::string why;
  spoolerQueues(dir.path() + "/none.sock", 1, &why);
  EXPECT_EQ(why,
            "cannot reach the spooler at " + dir.path() + "/none.sock: there is no such socket (is cupsd running?)");
}

}  // namespace
}  // namespace host
