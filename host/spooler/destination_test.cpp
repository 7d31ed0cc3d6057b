#include "spooler/destination.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

namespace host {
namespace {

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
  for (const std::string& queue :
       {std::string("office"), std::string("Office_2-b.x@host"), std::string(127, 'q'), std::string("b\xC3\xBCro")}) {
    CommandLine line = parseCommandLine({"--cups-queue", queue}, "bundle", "ppd");
    EXPECT_TRUE(line.options) << queue << " gave: " << line.error;
  }
}

// Where the queue lives, as lp -d and CUPS_SERVER name it: NAME@HOST[:PORT], --cups-server
// HOST[:PORT], an address of IPv6 in brackets, or a socket's path; port 0 is left to libcups.
TEST(SpoolerCommandLine, QueueAndServerNameTheSpooler) {
  struct Case {
    std::vector<std::string> args;
    std::string queue;
    std::string host;
    int port;
  };
  const Case accepted[] = {
      {{"--cups-queue", "office"}, "office", "", 0},
      {{"--cups-queue", "office@print.example.com"}, "office", "print.example.com", 0},
      {{"--cups-queue", "office@print.example.com:8631"}, "office", "print.example.com", 8631},
      {{"--cups-queue", "office@[2001:db8::1]:631"}, "office", "2001:db8::1", 631},
      {{"--cups-queue", "office@2001:db8::1"}, "office", "2001:db8::1", 0},
      {{"--cups-queue", "office", "--cups-server", "10.200.21.1:631"}, "office", "10.200.21.1", 631},
      {{"--cups-queue", "office", "--cups-server=/run/cups/cups.sock"}, "office", "/run/cups/cups.sock", 0},
  };
  for (const Case& c : accepted) {
    CommandLine line = parseCommandLine(c.args, "bundle", "ppd");
    ASSERT_TRUE(line.options && line.options->destination) << c.args[1] << " gave: " << line.error;
    EXPECT_EQ(line.options->destination->queue, c.queue);
    EXPECT_EQ(line.options->destination->host, c.host);
    EXPECT_EQ(line.options->destination->port, c.port);
    EXPECT_TRUE(line.options->ppdFromQueue);
  }
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--cups-queue", "office@"}, "--cups-queue \"office@\" names no server after \"@\""},
      {{"--cups-queue", "office@host", "--cups-server", "other"},
       "--cups-server and --cups-queue \"office@host\" each name a server: give one of them"},
      {{"--cups-queue", "office@host:0"}, "names no server one can reach: its port \"0\" is no number from 1 to 65535"},
      {{"--cups-queue", "office", "--cups-server", "host:99999"}, "its port \"99999\" is no number from 1 to 65535"},
      {{"--cups-queue", "office", "--cups-server", "host:"}, "it names no port after \":\""},
      {{"--cups-queue", "office", "--cups-server", ":631"}, "it names no host"},
      {{"--cups-queue", "office", "--cups-server", "[::1"}, "its address has no closing \"]\""},
      {{"--cups-queue", "office", "--cups-server", "[::1]x"}, "only \":PORT\" may follow the address in brackets"},
      {{"--cups-queue", "office", "--cups-server", "a host"}, "it holds a blank or a control character"},
      {{"--cups-queue", "office", "--cups-server", "a/b"}, "a host name holds no \"/\" or \"@\""},
      {{"--cups-queue", "a/b@host"}, "--cups-queue \"a/b\" cannot be a queue name: it holds \"/\""},
      {{"--cups-server", "host"}, "--cups-server needs --cups-queue"},
  };
  for (const auto& [args, message] : refused) {
    CommandLine line = parseCommandLine(args, "bundle", "ppd");
    EXPECT_FALSE(line.options) << args.back();
    EXPECT_NE(line.error.find(message), std::string::npos) << args.back() << " gave: " << line.error;
  }
  CommandLine withPPD = parseCommandLine({"--cups-queue", "office", "--ppd", "p.ppd"}, "bundle", "ppd");
  ASSERT_TRUE(withPPD.options);
  EXPECT_FALSE(withPPD.options->ppdFromQueue);
  EXPECT_EQ(withPPD.options->ppdPath, "p.ppd");
}

}  // namespace
}  // namespace host
