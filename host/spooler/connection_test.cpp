#include "spooler/connection.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "spooler/fake_spooler.h"
#include "spooler/job.h"
#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;
using testing::FakeSpooler;
using testing::jobCreated;

TEST(SpoolerConnection, LoopbackIsKnownInEachOfItsForms) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},        {"127.3.4.5", true},          {"::1", true},      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", false}, {"10.0.0.1", false},          {"fd52::2", false}, {"128.0.0.1", false},
      {"::ffff:7f00:1", true},    {"print.example.com", false},
  };
  for (const auto& [address, loopback] : cases) EXPECT_EQ(isLoopbackAddress(address), loopback) << address;
}

// A spooler on the IPv4 loopback reached through its IPv6 mapped form is on this machine: the job
// with its identifiers goes there unencrypted, as to 127.0.0.1.
TEST(SpoolerConnection, MappedLoopbackIsThisMachine) {
  int probe = socket(AF_INET6, SOCK_STREAM, 0);
  if (probe < 0) GTEST_SKIP() << "this machine has no IPv6";
  close(probe);
  TempDir dir;
  FakeSpooler spooler({jobCreated(), false}, {testing::ippAnswer(0), false});
  SpoolRequest request{"::ffff:127.0.0.1", "office", dir.write("page.txt", "a page\n"), {"jsmith", "4711"}, 2};
  request.port = spooler.port();
  SpoolResult result = submitJob(request);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.jobID, 7);
}

// A port that nobody listens on refuses at once: told so, not as a time-out that never ran.
TEST(SpoolerConnection, RefusedConnectionIsToldAsRefused) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(listener);  // bound and closed: the port is free, and nobody listens there
  const SpoolerDestination resolved{"office", "127.0.0.1", ntohs(address.sin_port)};
  Connected connected = connectSpooler(resolved, false, 30);
  EXPECT_FALSE(connected.http);
  EXPECT_EQ(connected.error, "cannot reach the spooler at " + spoolerName(resolved) +
                                 ": the connection was refused (is cupsd running, on that port?)");
}

// libcups's own choice of server (CUPS_SERVER, client.conf) is read as it gives it: a port it would
// wrap round to another is refused, and an address in brackets is named in one pair of them.
TEST(SpoolerConnection, LibcupsChoiceOfServerIsCheckedAndNamed) {
  struct Case {
    const char* server;
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"127.0.0.1:70000", "127.0.0.1:70000",
       "the spooler named \"127.0.0.1\" has the port 70000 (from CUPS_SERVER or client.conf), which is no number "
       "from 1 to 65535; nothing was sent"},
      {"[fd52::2]:8636", "[fd52::2]:8636", ""},
      {"print.example.com:8631", "print.example.com:8631", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    cupsSetServer(c.server);
    const SpoolerDestination resolved = resolvedDestination({"office", "", 0});
    EXPECT_EQ(spoolerName(resolved), c.name);
    EXPECT_EQ(destinationProblem(resolved), c.error);
  }
  cupsSetServer(nullptr);
}

}  // namespace
}  // namespace host
