#include "spooler/ipp_request.h"

#include <gtest/gtest.h>

#include <string>

#include "spooler/fake_spooler.h"
#include "spooler/job.h"
#include "spooler/queue_check.h"
#include "spooler/queue_list.h"
#include "spooler/queue_ppd.h"
#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;
using testing::FakeSpooler;
using testing::ippAnswer;

std::string redirect(const std::string& status) {
  return "HTTP/1.1 " + status +
         "\r\nLocation: ipp://elsewhere.example:631/printers/office\r\nContent-Length: 0\r\n\r\n";
}

int requestsStartingWith(const std::vector<std::string>& headers, const std::string& start) {
  int count = 0;
  for (const std::string& header : headers) count += header.rfind(start, 0) == 0;
  return count;
}

// libcups repeats a request whose answer redirects it, without end (thousands of Create-Jobs with the
// identifiers in a few seconds): the job, the questions for the queue, the queue's PPD and the list of
// queues each go once, and the user is told where the spooler sent them (the list has no message: it
// offers no queues).
TEST(SpoolerRedirect, IsFollowedNowhereAndTheRequestGoesOnce) {
  const std::string statuses[] = {"301 Moved Permanently", "302 Found", "307 Temporary Redirect"};
  for (const std::string& status : statuses) {
    SCOPED_TRACE(status);
    const std::string code = status.substr(0, 3);
    const std::string where =
        " to \"ipp://elsewhere.example:631/printers/office\" (HTTP " + code + "); print-dialog follows no redirect";
    {
      TempDir dir;
      const std::string socket = dir.path() + "/spooler.sock";
      FakeSpooler spooler(socket, {redirect(status)}, {redirect(status)});
      SpoolResult result = submitJob({socket, "office", dir.write("page.txt", "a page\n"), {"jsmith", "4711"}, 2});
      EXPECT_EQ(result.error, "the spooler at " + socket + " redirects the job" + where);
      EXPECT_EQ(requestsStartingWith(spooler.headers(), "POST "), 1);
    }
    {
      TempDir dir;
      const std::string socket = dir.path() + "/spooler.sock";
      FakeSpooler spooler(socket, {redirect(status)}, {redirect(status)});
      NoPasswordSource none;
      QueuePPD fetched = fetchQueuePPD({"office", socket, 0}, 2, none);
      EXPECT_EQ(fetched.error(), "the spooler at " + socket + " redirects the question for queue office" + where);
      EXPECT_EQ(requestsStartingWith(spooler.headers(), "POST "), 1);
    }
    {
      TempDir dir;
      const std::string socket = dir.path() + "/spooler.sock";
      FakeSpooler spooler(socket, {ippAnswer(0)}, {""}, {{redirect(status)}});
      NoPasswordSource none;
      QueuePPD fetched = fetchQueuePPD({"office", socket, 0}, 2, none);
      EXPECT_EQ(fetched.error(), "the spooler at " + socket + " redirects the PPD of queue office" + where);
      EXPECT_EQ(requestsStartingWith(spooler.headers(), "GET "), 1);
    }
    {
      TempDir dir;
      const std::string socket = dir.path() + "/spooler.sock";
      FakeSpooler spooler(socket, {redirect(status)}, {redirect(status)});
      NoPasswordSource none;
      std::string error;
      EXPECT_FALSE(askQueueAccounting({"office", socket, 0}, 2, none, &error));
      EXPECT_EQ(error, "the spooler at " + socket + " redirects the question for queue office" + where);
      EXPECT_EQ(requestsStartingWith(spooler.headers(), "POST "), 1);
    }
    {
      TempDir dir;
      const std::string socket = dir.path() + "/spooler.sock";
      FakeSpooler spooler(socket, {redirect(status)}, {redirect(status)});
      EXPECT_EQ(spoolerQueues(socket, 2), std::vector<SpoolerQueue>{});
      EXPECT_EQ(requestsStartingWith(spooler.headers(), "POST "), 1);
    }
  }
}

}  // namespace
}  // namespace host
