// The printers a Print dialog offers: the one the command line names, and the queues of the CUPS
// spooler that libcups finds (their PPDs come through fetchQueuePPD).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct Printer {
  std::string name;                  // as the printer popup shows it
  std::string ppdPath;               // its PPD, for the printer-info ticket
  std::optional<std::string> queue;  // a spooler's queue: the PPD comes from the spooler, the job goes there
};

}  // namespace host
