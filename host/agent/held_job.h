// One held job of another application, as the dialog the agent runs for it ends: printed, its
// accounting identifiers go into the job (Set-Job-Attributes) and it is released (Release-Job);
// cancelled, it is cancelled (Cancel-Job); otherwise it stays held. The settings of a job released
// are the next dialog's for that queue.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "driver/printing.h"
#include "scenario/action_source.h"
#include "scenario/runner.h"
#include "spooler/destination.h"
#include "spooler/job.h"
#include "spooler/password_source.h"

namespace host {

// How the dialog of a held job ended, as its exit status tells the agent. Any other status is a
// dialog that failed: the job stays held.
inline constexpr int kHeldJobReleased = 0;
inline constexpr int kHeldJobCancelled = 10;
inline constexpr int kHeldJobLeftHeld = 11;

// Puts the identifiers into the job and releases it, under the connection rule of submitJob: to a
// spooler neither on a local socket nor on the loopback only encrypted, to trusted credentials. A job
// whose identifiers the spooler did not take is not released. False with *error, which never holds an
// identifier.
bool releaseHeldJob(const SpoolerDestination& destination, int jobID, const AccountingAttributes& accounting,
                    PasswordSource& passwords, std::string* error);
bool cancelHeldJob(const SpoolerDestination& destination, int jobID, PasswordSource& passwords, std::string* error);

// $XDG_CONFIG_HOME/print-dialog/queues/QUEUE.plist (~/.config without it): the settings of the last
// job released on the queue. Empty when neither the variable nor HOME gives a folder.
std::string queueSettingsPath(const std::string& queue);

// The actions of a held job's dialog, passed on as they come, telling afterwards whether they ran out
// (the script ended, the window was closed) rather than the dialog closing by a button.
class EndWatchingSource : public ActionSource {
 public:
  explicit EndWatchingSource(ActionSource& source) : source_(source) {}
  std::optional<ScriptLine> next(const std::string& windowName) override;
  bool forgiving() const override { return source_.forgiving(); }
  bool endIsCancel() const override { return false; }
  void present(const platform::driver::UserFeedback& feedback) override { source_.present(feedback); }
  void summarized(const std::vector<std::pair<std::string, std::string>>& pairs) override { source_.summarized(pairs); }
  void panelTitled(const std::string& title) override { source_.panelTitled(title); }
  bool ranOut() const { return ranOut_; }

 private:
  ActionSource& source_;
  bool ranOut_ = false;
};

// The held job's end after its dialog: the exit status (kHeldJob*, or kExitSpoolerError when the
// spooler did not take the release or the cancel, the reason on errors). A released job's settings
// are saved for the queue; one that cannot be saved is told on errors and changes nothing else.
int finishHeldJob(const SpoolerDestination& destination, int jobID, ScenarioRunner::Result result, bool ranOut,
                  std::optional<PMTicketRef> printSettings, PasswordSource& passwords, std::ostream& errors);

}  // namespace host
