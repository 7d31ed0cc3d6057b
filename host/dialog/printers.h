// The printers a Print dialog offers: the one the command line names, and the queues of the CUPS
// spooler that libcups finds (listed by spoolerQueues, their PPDs fetched through fetchQueuePPD).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/texts.h"
#include "spooler/destination.h"
#include "spooler/queue_list.h"

namespace host {

struct Printer {
  std::string name;  // the printer's or queue's own name
  // Its PPD, for the printer-info ticket; nothing: its queue's own, fetched when its dialog opens.
  std::optional<std::string> ppdPath;
  std::optional<SpoolerDestination> destination;  // the queue a printed job goes to; nothing: none
  std::string location;                           // where the spooler says the queue is; "": not told
};

// What the window's printer popup offers: the command line's printer first, then each of the
// spooler's queues (on libcups's own spooler) that is not the command line's printer's queue already.
std::vector<Printer> dialogPrinters(Printer commandLine, const std::vector<SpoolerQueue>& spoolerQueues);

// The printer as the printer popup shows it, so that two of the same name are told apart: a queue with
// where it is and its spooler ("orvan — Room 2 (print.example.com:631)", the local spooler as "this
// computer"), a printer of a PPD file alone as that ("orvan (PPD file)"), in the texts' language. The
// spooler's own words are cut to a line of readable length, without control characters.
std::string printerLabel(const Printer& printer, const HostTexts& texts);

}  // namespace host
