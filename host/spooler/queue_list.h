// The queues a Print dialog offers beside the printer the command line names: those of the spooler
// that libcups finds.
#pragma once

#include <string>
#include <vector>

#include "spooler/connection.h"

namespace host {

// A queue as the spooler lists it: its name, and where it is (its printer-location, else its
// printer-info when that says more than the name; "" when neither does), as the spooler wrote it.
struct SpoolerQueue {
  std::string name;
  std::string location;
  bool operator==(const SpoolerQueue&) const = default;
};

// The queues of the spooler at `server` (a host, an address or a socket's path; "" for libcups's own
// choice: CUPS_SERVER, client.conf, else the local one), in its order, without the instances of
// lpoptions and without the printers that only the network announces (they have no PPD at the
// spooler to fetch). Each wait for the spooler, and the whole list, is bounded by timeoutSeconds; none
// when no spooler answers in time, and then *error, when given, says why.
std::vector<SpoolerQueue> spoolerQueues(const std::string& server = "", int timeoutSeconds = kSpoolerTimeoutSeconds,
                                        std::string* error = nullptr);

// How long the window waits for the spooler's list before it opens with the command line's printer
// alone: a list is no reason to keep the window from the user for long.
inline constexpr int kWindowQueueListSeconds = 5;

}  // namespace host
