// Standard output that cannot be written is a failure the program reports, never output lost in silence.
#include "standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "program.h"

namespace host {
namespace {

TEST(StandardOutput, AWriteThatFailsIsReportedWithWhyAndFailsTheRun) {
  // A reader that went away is a write error, not a death, once SIGPIPE is ignored as some callers do.
  void (*savedHandler)(int) = std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* name;
    std::function<int()> open;
    const char* reason;
  } cases[] = {
      {"full disk", [] { return ::open("/dev/full", O_WRONLY); }, "no space left on device"},
      {"closed",
       [] {
         const int fd = ::open("/dev/null", O_WRONLY);
         ::close(fd);
         return fd;
       },
       "it is closed"},
      {"read only", [] { return ::open("/dev/null", O_RDONLY); }, "it is not open for writing"},
      {"reader gone",
       [] {
         int ends[2];
         if (::pipe(ends) != 0) return -1;
         ::close(ends[0]);
         return ends[1];
       },
       "broken pipe"},
  };
  for (const Case& c : cases) {
    const int fd = c.open();
    for (const int status : {kExitDone, kExitBadAction, kExitObjectsLeftBehind}) {
      std::ostringstream err;
      int after;
      {
        DescriptorOutput descriptor(fd);
        std::ostream out(&descriptor);
        out << "initialize: 0\n" << std::flush;
        out << "open: 0\n" << std::flush;
        EXPECT_EQ(descriptor.failure(), c.reason) << c.name;
        after = statusAfterOutput(out, descriptor, status, err);
      }
      // The first failure has its own status; only a run that went well becomes one that failed.
      EXPECT_EQ(after, status == kExitDone ? kExitOutputNotWritten : status) << c.name;
      EXPECT_EQ(err.str(), std::string("print-dialog: cannot write to standard output: ") + c.reason + "\n") << c.name;
    }
    ::close(fd);
  }
  std::signal(SIGPIPE, savedHandler);
}

TEST(StandardOutput, WhatIsWrittenArrivesWholeAndTheStatusStands) {
  char path[] = "/tmp/print-dialog-output-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // More than the buffer holds, in one piece and in lines.
  const std::string long_line(100 * 1024, 'x');
  std::ostringstream err;
  int after;
  {
    DescriptorOutput descriptor(fd);
    std::ostream out(&descriptor);
    out << long_line << '\n' << std::flush;
    out << "print: sent\n";
    after = statusAfterOutput(out, descriptor, kExitDone, err);
  }
  ::close(fd);
  std::ifstream file(path, std::ios::binary);
  std::ostringstream written;
  written << file.rdbuf();
  ::unlink(path);
  EXPECT_EQ(written.str(), long_line + "\nprint: sent\n");
  EXPECT_EQ(after, kExitDone);
  EXPECT_EQ(err.str(), "");
}

// With standard output closed, the next file opened would take its number and receive the output.
TEST(StandardOutput, AClosedStandardDescriptorIsTakenSoNoFileGetsItsNumber) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDOUT_FILENO);
    occupyClosedStandardDescriptors();
    char path[] = "/tmp/print-dialog-output-XXXXXX";
    const int file = ::mkstemp(path);
    ::unlink(path);
    ::_exit(file >= 0 && file != STDOUT_FILENO && ::fcntl(STDOUT_FILENO, F_GETFD) != -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace host
