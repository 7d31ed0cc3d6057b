#include "agent/held_jobs.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "agent/held_job.h"
#include "spooler/fake_spooler.h"
#include "test_support/test_files.h"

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

using platform::testing::TempDir;
using testing::FakeSpooler;

// A job as a spooler lists it.
struct ListedJob {
  int id;
  const char* printerURI;
  int state;
  const char* reason;
  std::string owner;
};

// An answer as a spooler sends it, made and written by libcups: its status, the operation group
// every answer has, and what `add` puts after it.
template <typename Add>
std::string ippAnswerWith(ipp_status_t status, Add add) {
  ipp_t* ipp = ippNew();
  ippSetVersion(ipp, 2, 0);
  ippSetStatusCode(ipp, status);
  ippSetRequestId(ipp, 1);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
  add(ipp);
  std::string body;
  ippWriteIO(
      &body,
      [](void* context, ipp_uchar_t* bytes, size_t count) -> ssize_t {
        static_cast<std::string*>(context)->append(reinterpret_cast<char*>(bytes), count);
        return static_cast<ssize_t>(count);
      },
      1, nullptr, ipp);
  ippDelete(ipp);
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The spooler's answer to Get-Jobs.
std::string jobList(const std::vector<ListedJob>& jobs, ipp_status_t status = IPP_STATUS_OK) {
  return ippAnswerWith(status, [&jobs](ipp_t* ipp) {
    for (const ListedJob& job : jobs) {
      ippAddSeparator(ipp);
      ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job.id);
      ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, job.printerURI);
      ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", job.state);
      ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, job.reason);
      ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, job.owner.c_str());
    }
  });
}

// The spooler's answer to Get-Notifications: the interval it names, and events of these numbers.
std::string notifications(ipp_status_t status, int interval, const std::vector<int>& events) {
  return ippAnswerWith(status, [&](ipp_t* ipp) {
    ippAddInteger(ipp, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-get-interval", interval);
    for (int sequence : events) {
      ippAddSeparator(ipp);
      ippAddInteger(ipp, IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_INTEGER, "notify-sequence-number", sequence);
      ippAddString(ipp, IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_KEYWORD, "notify-subscribed-event", nullptr, "job-created");
    }
  });
}

// Only this user's jobs that wait for a release are the agent's, whatever else a spooler lists: one
// that shows other users' jobs despite my-jobs, jobs held for another reason, or a printer URI that
// names no queue.
TEST(HeldJobs, OnlyThisUsersJobsHeldForAReleaseOnAQueueAreListed) {
  const std::string me = cupsUser();
  const std::vector<ListedJob> listed = {
      {1, "ipp://localhost/printers/office", IPP_JSTATE_HELD, "job-hold-until-specified", me},
      {2, "ipp://localhost/printers/office", IPP_JSTATE_HELD, "job-hold-until-specified", "someoneelse"},
      {3, "ipp://localhost/printers/office", IPP_JSTATE_PENDING, "none", me},
      {4, "ipp://localhost/printers/office", IPP_JSTATE_HELD, "job-incoming", me},
      {5, "ipp://localhost/printers/a/b", IPP_JSTATE_HELD, "job-hold-until-specified", me},
      {6, "ipp://localhost/printers/kestrel", IPP_JSTATE_HELD, "job-hold-until-specified", me},
  };
  TempDir dir;
  const std::string socket = dir.path() + "/spooler.sock";
  FakeSpooler spooler(socket, {jobList(listed), false}, {"", false});
  std::string error;
  std::optional<HeldJobWatch> watch = HeldJobWatch::open({"", socket, 0}, 2, &error);
  ASSERT_TRUE(watch) << error;
  std::optional<std::vector<HeldJob>> jobs = watch->heldJobs(&error);
  ASSERT_TRUE(jobs) << error;
  ASSERT_EQ(jobs->size(), 2u);
  EXPECT_EQ((*jobs)[0].id, 1);
  EXPECT_EQ((*jobs)[0].queue, "office");
  EXPECT_EQ((*jobs)[1].id, 6);
  EXPECT_EQ((*jobs)[1].queue, "kestrel");
}

// A spooler that refuses, falls silent or forgets the subscription is an error the agent meets by
// subscribing again; the spooler's words are quoted.
TEST(HeldJobs, ASpoolerThatCannotBeAskedIsAnError) {
  const std::pair<FakeSpooler::Answer, std::string> cases[] = {
      {{jobList({}, IPP_STATUS_ERROR_FORBIDDEN), false}, "refused the list of held jobs: \"client-error-forbidden\""},
      {{"", false}, "gave no answer to the list of held jobs within 1 second"},
  };
  for (const auto& [answer, message] : cases) {
    SCOPED_TRACE(message);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, answer, {"", false});
    std::string error;
    std::optional<HeldJobWatch> watch = HeldJobWatch::open({"", socket, 0}, 1, &error);
    ASSERT_TRUE(watch) << error;
    EXPECT_FALSE(watch->heldJobs(&error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// Events wake the agent; none leave it to wait the interval the spooler names; a subscription the
// spooler no longer knows, or whose events are over, is an error, so that the agent subscribes again.
TEST(HeldJobs, TheSpoolersEventsWakeTheAgentAndAnEndedSubscriptionIsAnError) {
  struct Case {
    const char* name;
    std::string answer;
    bool events;
    int waitSeconds;
    const char* error;  // a part of it; "" for none
  };
  const Case cases[] = {
      {"events", notifications(IPP_STATUS_OK, 60, {3, 4}), true, 60, ""},
      {"none", notifications(IPP_STATUS_OK, 7, {}), false, 7, ""},
      {"forgotten", notifications(IPP_STATUS_ERROR_NOT_FOUND, 60, {}), false, 60, "refused the question for events"},
      {"over", notifications(IPP_STATUS_OK_EVENTS_COMPLETE, 60, {}), false, 60, "the question for events"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string socket = dir.path() + "/spooler.sock";
    FakeSpooler spooler(socket, {c.answer, false}, {"", false});
    std::string error;
    std::optional<HeldJobWatch> watch = HeldJobWatch::open({"", socket, 0}, 1, &error);
    ASSERT_TRUE(watch) << error;
    int waitSeconds = 0;
    EXPECT_EQ(watch->waitForEvents(&waitSeconds, &error), c.events);
    EXPECT_EQ(waitSeconds, c.waitSeconds);
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
  }
}

}  // namespace
}  // namespace host
