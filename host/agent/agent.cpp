#include "agent/agent.h"

#include <signal.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "agent/bus_wake.h"
#include "agent/dialog_child.h"
#include "agent/held_job.h"
#include "agent/held_jobs.h"
#include "agent/job_name.h"
#include "agent/release_notification.h"
#include "dialog/print_dialog.h"
#include "output.h"
#include "program.h"
#include "spooler/connection.h"
#include "spooler/queue_ppd.h"

namespace host {
namespace {

// A spooler that went away (restarted, stopped) is asked again this often, this many times.
constexpr int kReconnectDelaySeconds = 1;
constexpr int kReconnectAttempts = 60;

// The signals that end the agent, blocked while it runs so that they are taken only where it waits.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set_, signal);
    sigprocmask(SIG_BLOCK, &set_, &before_);
  }
  ~StopSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits the seconds given, or less when one of the signals comes; true when one came.
  bool wait(int seconds) const {
    timespec timeout{seconds, 0};
    while (true) {
      int taken = sigtimedwait(&set_, nullptr, &timeout);
      if (taken > 0) return true;
      if (errno != EINTR) return false;
    }
  }
  bool pending() const { return wait(0); }
  const sigset_t& set() const { return set_; }

 private:
  sigset_t set_;
  sigset_t before_;
};

// Whether the extension serves the queue's printer: its PPD's maker, read as the dialog reads it.
// Nothing when the PPD cannot be had; the reason in *error.
std::optional<bool> served(const AgentSetup& setup, const std::string& queue, std::string* error) {
  SpoolerDestination destination = setup.spooler;
  destination.queue = queue;
  NoPasswordSource nobody;
  QueuePPD ppd = fetchQueuePPD(destination, kSpoolerTimeoutSeconds, nobody);
  if (!ppd.error().empty()) {
    *error = ppd.error();
    return std::nullopt;
  }
  if (ppd.raw()) return false;
  DialogSetup dialogSetup;
  dialogSetup.ppdPath = ppd.path();
  dialogSetup.helpBundlePath = setup.helpBundlePath;
  dialogSetup.textsBundlePath = setup.textsBundlePath;
  std::ostringstream ignored;
  PrintDialog dialog(std::move(dialogSetup), ignored);
  return dialog.printerMaker() == std::optional<std::string>(kServedMaker);
}

std::string jobName(const HeldJob& job) { return job.queue + "-" + std::to_string(job.id); }

std::string failure(const ChildEnd& end) {
  if (!end.error.empty()) return end.error;
  if (!end.exited) return "signal " + std::to_string(end.status);
  return "exit status " + std::to_string(end.status);
}

// The desktop told of a released job; one line on errors when it cannot be, and the agent goes on.
void notifyReleased(ReleaseNotifications* notifications, const HeldJob& job, std::ostream& errors) {
  if (!notifications) return;
  std::string error;
  if (!notifications->released(shownJobName(job.name, jobName(job)), job.queue, &error))
    tellNote(errors,
             "agent: the job " + jobName(job) + " was released, but the notification could not be shown: " + error);
}

// The job's dialog, and the line of how it ended (a release told to the desktop too); true when the
// spooler did not take what the dialog sent (the release or the cancel), or could not be reached for the
// dialog: the job is still held.
bool runDialogFor(const AgentSetup& setup, const HeldJob& job, Log& log, ReleaseNotifications* notifications,
                  std::ostream& errors) {
  log.line("agent: " + jobName(job) + " held");
  std::vector<std::string> args = setup.childArgs;
  args.insert(args.end(), {"--cups-queue", job.queue, "--held-job", std::to_string(job.id)});
  ChildEnd end = runChild(setup.program, args);
  std::string outcome;
  if (end.error.empty() && end.exited && end.status == kHeldJobReleased) {
    outcome = "released";
  } else if (end.error.empty() && end.exited && end.status == kHeldJobCancelled) {
    outcome = "cancelled";
  } else if (end.error.empty() && end.exited && end.status == kHeldJobLeftHeld) {
    outcome = "left held";
  } else {
    outcome = "dialog failed (" + failure(end) + ")";
  }
  log.line("agent: " + jobName(job) + " " + outcome);
  if (outcome == "released") notifyReleased(notifications, job, errors);
  return end.error.empty() && end.exited && end.status == kExitSpoolerError;
}

struct Watching {
  const AgentSetup& setup;
  Log& log;
  std::ostream& errors;
  const StopSignals& signals;
  BusWake* bus;                         // the spooler's word on the system bus, when there is one
  ReleaseNotifications* notifications;  // none: the desktop is not told
  std::set<int> handled;                // the jobs given a dialog, or passed over, in this run
  // Of those, the ones the spooler failed: their dialog's release or cancel, or their queue's PPD, did
  // not get through. They are handled again once the spooler is watched anew (it went away, and came
  // back), never on the connection that failed them, so that a spooler that refuses is not asked again
  // and again.
  std::set<int> unsent;
  int dialogs = 0;
  int attempts = 0;  // to reach the spooler since it was last watched
  // The last subscriptions made: once their connection is lost, the spooler may keep them.
  std::vector<int> abandoned;

  bool done() const { return setup.jobs && dialogs >= *setup.jobs; }

  // Every held job not handled yet; false with *error when the spooler could not be asked.
  bool handleHeldJobs(HeldJobWatch& watch, std::string* error) {
    while (!done()) {
      std::optional<std::vector<HeldJob>> jobs = watch.heldJobs(error);
      if (!jobs) return false;
      bool any = false;
      for (const HeldJob& job : *jobs) {
        if (handled.count(job.id)) continue;
        any = true;
        handled.insert(job.id);
        std::string why;
        std::optional<bool> serves = served(setup, job.queue, &why);
        if (!serves) {
          tellError(errors, "agent: the job " + jobName(job) + " stays held: its queue's PPD: " + why);
          unsent.insert(job.id);
          continue;
        }
        if (!*serves) continue;
        if (runDialogFor(setup, job, log, notifications, errors)) unsent.insert(job.id);
        ++dialogs;
        if (done() || signals.pending()) return true;
        // The list is asked again: the dialog took its time, and jobs may have come or gone.
        break;
      }
      if (!any) return true;
    }
    return true;
  }

  // Watches on one connection until done, a signal, or the spooler fails (false, *error).
  bool watch(HeldJobWatch& watch, std::string* error) {
    if (!watch.subscribe(error)) return false;
    attempts = 0;
    for (int job : unsent) handled.erase(job);
    unsent.clear();
    if (bus) watch.subscribeOnBus();
    for (int subscription : abandoned) watch.unsubscribe(subscription);
    abandoned = watch.subscriptions();
    log.line("agent: watching the spooler at " + spoolerName(resolvedDestination(setup.spooler)));
    bool stopped = false;
    bool ok = handleHeldJobs(watch, error);
    while (ok && !done() && !stopped) {
      if (signals.pending()) break;
      int waitSeconds = 0;
      if (watch.waitForEvents(&waitSeconds, error)) {
        ok = handleHeldJobs(watch, error);
        continue;
      }
      if (!error->empty()) {
        ok = false;
        break;
      }
      if (setup.waitSeconds && *setup.waitSeconds < waitSeconds) waitSeconds = *setup.waitSeconds;
      waitSeconds = std::max(waitSeconds, 1);
      // Woken by the bus, the events are asked for at once; the spooler's interval stays the longest
      // wait, for events the bus did not tell.
      if (bus ? bus->wait(waitSeconds) == BusWake::Woken::Stop : signals.wait(waitSeconds)) stopped = true;
    }
    if (ok) watch.unsubscribe();
    return ok;
  }
};

}  // namespace

int runAgent(const AgentSetup& setup, Log& log, std::ostream& errors) {
  StopSignals signals;
  std::unique_ptr<BusWake> bus;
  if (!setup.busWakeModulePath.empty()) {
    std::string unloadable;
    bus = openBusWake(setup.busWakeModulePath, signals.set(), &unloadable);
    if (!unloadable.empty())
      tellWarning(errors, "agent: " + unloadable + "; new jobs are looked for at the spooler's interval");
  }
  std::optional<ReleaseNotifications> notifications;
  if (!setup.notificationModulePath.empty()) notifications.emplace(setup.notificationModulePath, setup.textsBundlePath);
  Watching watching{setup, log, errors, signals, bus.get(), notifications ? &*notifications : nullptr,
                    {},    {},  0,      0,       {}};
  const std::string spooler = spoolerName(resolvedDestination(setup.spooler));
  int& attempts = watching.attempts;
  while (true) {
    std::string error;
    std::optional<HeldJobWatch> watch = HeldJobWatch::open(setup.spooler, kSpoolerTimeoutSeconds, &error);
    if (watch && watching.watch(*watch, &error)) return kExitDone;
    // One line however long it stays away: the spooler restarting, stopped, or refusing to be watched.
    if (attempts == 0)
      log.line("agent: the spooler is away (" + error + "); trying again every " + seconds(kReconnectDelaySeconds));
    if (++attempts > kReconnectAttempts) {
      tellError(errors, "agent: the spooler at " + spooler + " did not come back: " + error);
      return kExitSpoolerError;
    }
    if (signals.wait(kReconnectDelaySeconds)) return kExitDone;
  }
}

}  // namespace host
