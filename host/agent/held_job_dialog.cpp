#include "agent/held_job_dialog.h"

#include <filesystem>

#include "agent/held_job.h"
#include "scenario/window_actions.h"

namespace host {

std::optional<std::string> savedQueueSettings(const std::string& queue) {
  std::string path = queueSettingsPath(queue);
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

int runHeldJobDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings, QueuePPD fetched,
                     ActionSource* actions, const WindowOpener* openWindow, int jobID) {
  std::unique_ptr<WindowActions> window;
  if (openWindow) {
    std::string error;
    window = (*openWindow)({printer}, session.errors, &error);
    if (!window) {
      session.errors << "print-dialog: cannot open the window: " << error << '\n';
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
