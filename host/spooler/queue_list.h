// The queues a Print dialog offers beside the printer the command line names: those of the spooler
// that libcups finds.
#pragma once

#include <string>
#include <vector>

#include "spooler/connection.h"

namespace host {

// The queues of the spooler (CUPS_SERVER, client.conf, else the local one), in its order, without the
// instances of lpoptions and without printers found on the network that are no queue of the spooler;
// none when no spooler answers. The list is given timeoutSeconds.
std::vector<std::string> spoolerQueues(int timeoutSeconds = kSpoolerTimeoutSeconds);

}  // namespace host
