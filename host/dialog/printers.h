// The printers a Print dialog offers: the one the command line names, and the queues of the CUPS
// spooler that libcups finds (listed by spoolerQueues, their PPDs fetched through fetchQueuePPD).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "spooler/destination.h"

namespace host {

struct Printer {
  std::string name;  // as the printer popup shows it
  // Its PPD, for the printer-info ticket; nothing: its queue's own, fetched when its dialog opens.
  std::optional<std::string> ppdPath;
  std::optional<SpoolerDestination> destination;  // the queue a printed job goes to; nothing: none
};

// What the window's printer popup offers: the command line's printer first, then each of the
// spooler's queues (on libcups's own spooler) that is not the command line's printer's queue already.
std::vector<Printer> dialogPrinters(Printer commandLine, const std::vector<std::string>& spoolerQueues);

}  // namespace host
