// The dialog of one held job, in the process the agent started for it (print-dialog --cups-queue
// QUEUE --held-job ID): the queue's own PPD, the queue's last settings, and the job's end as its
// exit status (held_job.h).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "printer_dialog.h"
#include "program.h"

namespace host {

// The settings the queue's last released job was printed with, or fresh ones when none were kept. Kept
// settings that cannot be read are passed over, told on errors (the next release replaces them).
OwnedTicket savedQueueSettings(const std::string& queue, std::ostream& errors);

// Runs the dialog from actions, or, with a window opener, as a desktop window offering this printer
// alone; then the job is released, cancelled or left held as the dialog ended. `fetched`: the queue's
// PPD, fetched already for a dialog from actions; a window fetches it itself, asking a password there.
int runHeldJobDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings, QueuePPD fetched,
                     ActionSource* actions, const WindowOpener* openWindow, int jobID);

}  // namespace host
