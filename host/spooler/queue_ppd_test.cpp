#include "spooler/queue_ppd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/printing.h"
#include "spooler/fake_spooler.h"
#include "spooler/job.h"
#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;
using testing::FakeSpooler;
using testing::ippAnswer;

// Says what it is told to, and counts how often it was asked.
class TestPasswords : public PasswordSource {
 public:
  explicit TestPasswords(std::optional<std::string> password) : password_(std::move(password)) {}
  std::optional<std::string> ask(const std::string&) override {
    ++asks;
    return password_;
  }
  std::string where() const override { return "in the test"; }
  int asks = 0;

 private:
  std::optional<std::string> password_;
};

std::string httpAnswer(const std::string& status, const std::string& fields, const std::string& body = "") {
  return "HTTP/1.1 " + status + "\r\n" + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int requestsWith(const std::vector<std::string>& headers, const std::string& text) {
  int count = 0;
  for (const std::string& header : headers) count += header.find(text) != std::string::npos;
  return count;
}

// The queue is there (the first answer), and then the spooler answers the PPD's GET as each case says.
// A PPD up to the platform's limit is kept whole; one byte more is refused in the limit's words, since
// the platform would take it for no PPD at all. A spooler that asks for encryption is asked to go
// over to TLS before the PPD is asked for again; one that cannot is told. A refusal in the spooler's
// own words reaches the message quoted.
TEST(SpoolerQueuePPD, FetchFollowsTheSpoolerWithinTheLimits) {
  const size_t limit = platform::driver::maxPPDFileBytes();
  const std::string ppd = "*PPD-Adobe: \"4.3\"\n";
  const std::string upgrade = httpAnswer("426 Upgrade Required", "Connection: Upgrade\r\nUpgrade: TLS/1.2\r\n");
  struct Case {
    const char* name;
    std::string queue;    // the answer to the question for the queue
    std::string ppd;      // the answer to the PPD's GET
    size_t fetchedBytes;  // 0: refused, or a raw queue
    std::string error;    // after "the spooler at SOCKET ", up to libcups's own reason
  };
  const Case cases[] = {
      {"a PPD", ippAnswer(0), httpAnswer("200 OK", "", ppd), ppd.size(), ""},
      {"a PPD as large as the platform takes", ippAnswer(0), httpAnswer("200 OK", "", std::string(limit, 'p')), limit,
       ""},
      {"a PPD larger than the platform takes", ippAnswer(0), httpAnswer("200 OK", "", std::string(limit + 1, 'p')), 0,
       "sent more than 4 MiB as the PPD of queue office, more than a PPD may be"},
      {"no PPD: a raw queue", ippAnswer(0), httpAnswer("404 Not Found", ""), 0, ""},
      {"encryption asked for, and not to be had", ippAnswer(0), upgrade, 0,
       "asks for an encrypted connection, and none could be made"},
      {"forbidden", ippAnswer(0), httpAnswer("403 Forbidden", ""), 0,
       "refused the PPD of queue office: HTTP 403 Forbidden"},
      {"its own words", ippAnswer(0x0400, "bad\x1B]0;owned\x07\nline"), "", 0,
       "did not tell of queue office: \"bad\\x1B]0;owned\\x07\\x0Aline\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, {c.queue}, {""}, {{c.ppd}});
    TestPasswords passwords(std::nullopt);
    QueuePPD fetched = fetchQueuePPD({"office", socket, 0}, 2, passwords);
    if (!c.error.empty()) {
      EXPECT_EQ(fetched.error().substr(0, fetched.error().find(" (")), "the spooler at " + socket + " " + c.error);
      EXPECT_EQ(fetched.path(), "");
    } else {
      EXPECT_EQ(fetched.error(), "");
      EXPECT_EQ(fetched.raw(), c.fetchedBytes == 0);
      if (c.fetchedBytes != 0) {
        EXPECT_EQ(std::filesystem::file_size(fetched.path()), c.fetchedBytes);
      }
    }
    if (c.ppd == upgrade) {
      const std::vector<std::string> headers = spooler.headers();
      EXPECT_EQ(requestsWith(headers, "Upgrade: TLS"), 1) << headers.size() << " requests";
    }
    EXPECT_EQ(passwords.asks, 0);
  }
}

// A spooler that asks who is printing gets the password the source gives, and asks the source again
// after one it refused: three times at most, and then the fetch says that three were refused.
TEST(SpoolerQueuePPD, PasswordComesFromTheSourceAtMostThreeTimes) {
  TempDir dir;
  const std::string socket = dir.path() + "/spooler.sock";
  FakeSpooler spooler(socket, {ippAnswer(0)}, {""},
                      {{httpAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"CUPS\"\r\n")}});
  TestPasswords passwords("not-the-one");
  QueuePPD fetched = fetchQueuePPD({"office", socket, 0}, 2, passwords);
  EXPECT_EQ(fetched.error(),
            "the spooler at " + socket + " refused the PPD of queue office: three passwords were refused");
  EXPECT_EQ(passwords.asks, 3);
  // Each answer went to the spooler: libcups may send one more than once before it asks again.
  EXPECT_GE(requestsWith(spooler.headers(), "Authorization: Basic "), 3);
}

// A spooler that sends its PPD two bytes at a time, each in time for the wait, is held to the whole
// fetch's deadline: twice the time-out.
TEST(SpoolerQueuePPD, TricklingSpoolerIsHeldToTheWholeDeadline) {
  TempDir dir;
  const std::string socket = dir.path() + "/spooler.sock";
  const std::string ppd = "*PPD-Adobe: \"4.3\"\n" + std::string(200, '*') + "\n";
  FakeSpooler spooler(socket, {ippAnswer(0)}, {""},
                      {{httpAnswer("200 OK", "", ppd), false, false, std::chrono::milliseconds(300)}});
  TestPasswords passwords(std::nullopt);
  QueuePPD fetched = fetchQueuePPD({"office", socket, 0}, 1, passwords);
  EXPECT_EQ(fetched.path(), "");
  EXPECT_NE(fetched.error().find("the spooler at " + socket + " did not finish its answer to "), std::string::npos)
      << fetched.error();
  EXPECT_NE(fetched.error().find(" within 2 seconds"), std::string::npos) << fetched.error();
}

// A PPD that cannot be written to its temporary file (here: a file size limit of 1 KiB) is a write
// error, told as such, never a PPD the platform would call none. Under the limit in a child process
// of its own, so that the test's process keeps writing as it likes.
TEST(SpoolerQueuePPD, PPDThatCannotBeKeptIsAWriteError) {
  TempDir dir;
  const std::string socket = dir.path() + "/spooler.sock";
  const std::string ppd = "*PPD-Adobe: \"4.3\"\n" + std::string(4096, '*') + "\n";
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // The spooler's thread starts in the child: a process forked while another of its threads holds a
  // lock (the allocator's, the sanitizer's) may wait for it for ever.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FakeSpooler spooler(socket, {ippAnswer(0)}, {""}, {{httpAnswer("200 OK", "", ppd)}});
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    TestPasswords passwords(std::nullopt);
    QueuePPD fetched = fetchQueuePPD({"office", socket, 0}, 2, passwords);
    const std::string error = fetched.error();
    ssize_t ignored = write(report[1], error.data(), error.size());
    (void)ignored;
    _exit(fetched.path().empty() ? 0 : 1);
  }
  close(report[1]);
  std::string error;
  char buffer[512];
  for (ssize_t count; (count = read(report[0], buffer, sizeof buffer)) > 0;) error.append(buffer, count);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a path was kept";
  EXPECT_EQ(error, "cannot keep the PPD of queue office: its temporary file in " +
                       std::filesystem::temp_directory_path().string() +
                       " cannot be written (File too large); nothing was sent");
}

// The job goes on the connection that the queue's PPD came on, where the identifiers may go on it (a
// local socket here): one connection for the printer's PPD and its job, as lp makes one for its job.
// One that the spooler closed while the dialog was open still ends in the job, on a connection of its own.
TEST(SpoolerSubmitJob, GoesOnTheConnectionItsQueuesPPDCameOnWhileItIsOpen) {
  struct Case {
    const char* name;
    bool closedAfterThePPD;
    int connections;
  };
  const Case cases[] = {{"kept open", false, 1}, {"closed by the spooler", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, {ippAnswer(0, "", 7)}, {ippAnswer(0, "", 7)},
                        {{httpAnswer("200 OK", "", "*PPD-Adobe: \"4.3\"\n"), c.closedAfterThePPD}});
    TestPasswords none(std::nullopt);
    QueuePPD ppd = fetchQueuePPD({"office", socket, 0}, 2, none);
    ASSERT_TRUE(ppd.error().empty()) << ppd.error();
    ASSERT_NE(ppd.connection(), nullptr);
    // The spooler's end of a closed connection is there to read by the time the job looks.
    if (c.closedAfterThePPD) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SpoolRequest request{socket, "office", dir.write("page.txt", "a page\n"), {"jsmith", "4711"}, 2};
    request.connection = ppd.connection();
    SpoolResult result = submitJob(request);
    EXPECT_EQ(result.jobID, 7) << result.error;
    EXPECT_EQ(spooler.accepted(), c.connections);
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A fetch the user stops (from another thread, as the window's is) ends at the spooler's next wait,
// long before a silent spooler's time-out, in words that say it was stopped, not that the spooler
// failed; a stop that comes before the fetch ends it at its first wait.
TEST(SpoolerQueuePPD, StoppedFetchEndsAtTheNextWait) {
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "stopped before" : "stopped while waiting");
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, {"", false}, {"", false});
    NoPasswordSource none;
    std::atomic<bool> stop = early;
    std::thread user([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
    });
    QueuePPD ppd = fetchQueuePPD({"office", socket, 0}, kSpoolerTimeoutSeconds, none, &stop);
    user.join();
    EXPECT_FALSE(ppd.answered());
    EXPECT_EQ(ppd.error(),
              "the wait for the spooler at " + socket + " to answer the question for queue office was stopped");
  }
}

}  // namespace
}  // namespace host
