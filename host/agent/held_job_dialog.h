// The dialog of one held job, in the process the agent started for it (print-dialog --cups-queue
// QUEUE --held-job ID): the queue's own PPD, the queue's last settings, and the job's end as its
// exit status (held_job.h).
#pragma once

#include <optional>
#include <string>

#include "printer_dialog.h"
#include "program.h"

namespace host {

// The settings the queue's last released job was printed with, when they were kept.
std::optional<std::string> savedQueueSettings(const std::string& queue);

// Runs the dialog from actions, or, with a window opener, as a desktop window offering this printer
// alone; then the job is released, cancelled or left held as the dialog ended.
int runHeldJobDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings, QueuePPD fetched,
                     ActionSource* actions, const WindowOpener* openWindow, int jobID);

}  // namespace host
