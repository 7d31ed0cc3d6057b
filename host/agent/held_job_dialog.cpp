#include "agent/held_job_dialog.h"

#include <filesystem>

#include "agent/held_job.h"
#include "agent/held_jobs.h"
#include "agent/job_name.h"
#include "output.h"
#include "scenario/window_actions.h"

namespace host {

OwnedTicket savedQueueSettings(const std::string& queue, std::ostream& errors) {
  const std::string path = queueSettingsPath(queue);
  std::error_code missing;
  if (path.empty() || !std::filesystem::exists(path, missing)) return OwnedTicket(platform::driver::createTicket());
  std::string message;
  std::vector<std::string> leftOut;
  std::optional<PMTicketRef> loaded = platform::driver::loadTicket(path, &message, &leftOut);
  if (!loaded) {
    tellError(errors, "the settings kept for queue " + queue + " in " + path + " cannot be read (" + message +
                          "); the dialog starts without them");
    return OwnedTicket(platform::driver::createTicket());
  }
  for (const std::string& item : leftOut) tellError(errors, "the settings ticket " + path + ": " + item);
  return OwnedTicket(*loaded);
}

namespace {

// The job's name as the window shows it: its job-name as the spooler lists it among this user's held
// jobs, or its QUEUE-ID when it has none or the spooler cannot say (told on errors; the dialog goes on).
std::string jobNameForWindow(const SpoolerDestination& destination, int jobID, std::ostream& errors) {
  const std::string fallback = destination.queue + "-" + std::to_string(jobID);
  std::string error;
  std::optional<HeldJobWatch> watch = HeldJobWatch::open(destination, kSpoolerTimeoutSeconds, &error);
  std::optional<std::vector<HeldJob>> jobs;
  if (watch) jobs = watch->heldJobs(&error);
  if (!jobs) {
    tellNote(errors, "the window names the job " + fallback + " by its number: " + error);
    return fallback;
  }
  for (const HeldJob& job : *jobs) {
    if (job.id == jobID) return shownJobName(job.name, fallback);
  }
  return fallback;
}

// The dialog from actions, then the job released, cancelled or left held as the dialog ended; `window`,
// when the actions are a window's, is shown the dialog first.
int runHeldJob(const DialogSession& session, const Printer& printer, OwnedTicket printSettings, QueuePPD fetched,
               ActionSource& actions, int jobID, WindowActions* window = nullptr) {
  PrinterDialog dialog(session, printer, std::move(printSettings), std::move(fetched));
  if (window) window->show(dialog.dialog());
  EndWatchingSource watched(actions);
  ScenarioRunner::Result result = dialog.run(watched);
  return finishHeldJob(*printer.destination, jobID, result, watched.ranOut(), dialog.dialog().printSettings(),
                       session.passwords, session.errors);
}

}  // namespace

int runHeldJobDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings, QueuePPD fetched,
                     ActionSource* actions, const WindowOpener* openWindow, int jobID) {
  if (!openWindow) return runHeldJob(session, printer, std::move(printSettings), std::move(fetched), *actions, jobID);
  std::string error;
  std::unique_ptr<WindowActions> window = (*openWindow)({printer}, session.errors, &error);
  if (!window) {
    tellError(session.errors, "cannot open the window: " + error);
    return kExitNoWindow;
  }
  // The agent's child has no terminal: a password the spooler asks for, for the PPD and the job's
  // release alike, is asked in the window, once it is there and before the dialog shows.
  PasswordSource* windowPasswords = window->passwords();
  const DialogSession inWindow{
      session.extension, session.helpBundlePath, session.textsBundlePath,
      session.ticketOut, session.documentPath,   session.document,
      session.log,       session.errors,         windowPasswords ? *windowPasswords : session.passwords};
  if (!printer.ppdPath && !fetchCommandLineQueue(printer, inWindow.passwords, &fetched, session.errors))
    return kExitSpoolerError;
  window->nameJob(jobNameForWindow(*printer.destination, jobID, session.errors));
  return runHeldJob(inWindow, printer, std::move(printSettings), std::move(fetched), *window, jobID, window.get());
}

}  // namespace host
