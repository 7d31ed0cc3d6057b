#include "agent/held_jobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "agent/held_job.h"

namespace host {
namespace {

TEST(HeldJobs, AJobsQueueIsTheLastPartOfItsPrinterURIAndOnlyAQueueName) {
  const std::pair<const char*, const char*> cases[] = {
      {"ipp://localhost/printers/office", "office"},
      {"ipps://print.example.com:631/printers/Kestrel_2", "Kestrel_2"},
      {"ipp://localhost/classes/all", ""},
      {"ipp://localhost/printers/", ""},
      // What no queue's name can hold never becomes one: a path, a space.
      {"ipp://localhost/printers/a/b", ""},
      {"ipp://localhost/printers/a b", ""},
      {"", ""},
  };
  for (const auto& [uri, queue] : cases) EXPECT_EQ(queueOfPrinterURI(uri), queue) << uri;
}

TEST(HeldJobs, TheSpoolerAsAWholeIsItsRoot) {
  EXPECT_EQ(spoolerURI({"office", "/run/cups.sock", 0}), "ipp://localhost/");
  EXPECT_EQ(spoolerURI({"office", "print.example.com", 8631}), "ipp://print.example.com:8631/");
}

// The settings file follows XDG_CONFIG_HOME, an absolute one only, and falls back on ~/.config.
TEST(HeldJobs, TheQueuesSettingsLiveInTheUsersConfigurationFolder) {
  struct Case {
    std::optional<const char*> xdg;
    std::optional<const char*> home;
    const char* path;
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/print-dialog/queues/office.plist"},
      {std::nullopt, "/home/u", "/home/u/.config/print-dialog/queues/office.plist"},
      {"relative", "/home/u", "/home/u/.config/print-dialog/queues/office.plist"},
      {"", "/home/u", "/home/u/.config/print-dialog/queues/office.plist"},
      {std::nullopt, std::nullopt, ""},
  };
  const char* xdgBefore = std::getenv("XDG_CONFIG_HOME");
  const char* homeBefore = std::getenv("HOME");
  const std::optional<std::string> xdgKept = xdgBefore ? std::optional<std::string>(xdgBefore) : std::nullopt;
  const std::optional<std::string> homeKept = homeBefore ? std::optional<std::string>(homeBefore) : std::nullopt;
  auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    set("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(*c.xdg) : std::nullopt);
    set("HOME", c.home ? std::optional<std::string>(*c.home) : std::nullopt);
    EXPECT_EQ(queueSettingsPath("office"), c.path) << (c.xdg ? *c.xdg : "(no XDG_CONFIG_HOME)");
  }
  set("XDG_CONFIG_HOME", xdgKept);
  set("HOME", homeKept);
}

}  // namespace
}  // namespace host
