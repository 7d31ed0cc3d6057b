// print-dialog --agent: the accounting agent. Other applications print to a queue that holds new jobs
// (job-hold-until-default=indefinite); for each held job of this user on a queue the extension serves,
// the agent runs the Print dialog, in a process of its own, and the job leaves the spooler's hold with
// the identifiers chosen there, or is cancelled, or stays held. One line a job on standard output:
//   agent: QUEUE-ID held | released | cancelled | left held | dialog failed (WHY)
// A job is given one dialog in a run of the agent: one left held waits for the next run. One whose
// dialog the spooler failed (its release not taken, its PPD not fetched) is given another once the
// spooler has gone away and is watched again.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "output.h"
#include "spooler/destination.h"

namespace host {

// The maker of the printers the extension serves, as its check at Initialize has it: a copy, since the
// host cannot link the extension, held to the extension's own by host/agreement/.
constexpr const char* kServedMaker = "Orvan";

struct AgentSetup {
  SpoolerDestination spooler;          // the spooler watched; its queue is not used
  std::string program;                 // print-dialog, run for each job's dialog
  std::vector<std::string> childArgs;  // the dialog's options: the bundle, the actions or --window
  std::optional<int> jobs;             // stop once this many jobs had their dialog; none: until a signal
  std::optional<int> waitSeconds;      // the longest wait between two questions to a spooler that
                                       // does not hold its answer until an event; none: the spooler's
  std::string helpBundlePath;          // for the dialog that reads a queue's maker
  std::string textsBundlePath;
  std::string notificationModulePath;  // the desktop notification of a released job; empty: none
  std::string busWakeModulePath;       // the spooler's notifier heard on the system bus; empty: none
};

// Runs until setup.jobs dialogs ended, or SIGTERM, SIGINT or SIGHUP comes (the subscription is
// cancelled then), or the spooler stays away through every retry. The exit status: 0, or
// kExitSpoolerError when the spooler could not be watched.
int runAgent(const AgentSetup& setup, Log& log, std::ostream& errors);

}  // namespace host
