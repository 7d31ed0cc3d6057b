#include "agent/held_job_dialog.h"

#include <filesystem>

#include "agent/held_job.h"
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

int runHeldJobDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings, QueuePPD fetched,
                     ActionSource* actions, const WindowOpener* openWindow, int jobID) {
  std::unique_ptr<WindowActions> window;
  if (openWindow) {
    std::string error;
    window = (*openWindow)({printer}, session.errors, &error);
    if (!window) {
      tellError(session.errors, "cannot open the window: " + error);
      return kExitNoWindow;
    }
    actions = window.get();
  }
  PrinterDialog dialog(session, printer, std::move(printSettings), std::move(fetched));
  if (window) window->show(dialog.dialog());
  EndWatchingSource watched(*actions);
  ScenarioRunner::Result result = dialog.run(watched);
  return finishHeldJob(*printer.destination, jobID, result, watched.ranOut(), dialog.dialog().printSettings(),
                       session.passwords, session.errors);
}

}  // namespace host
