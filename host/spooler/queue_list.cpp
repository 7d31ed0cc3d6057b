#include "spooler/queue_list.h"

#include <cups/cups.h>

namespace host {
namespace {

int addQueue(void* queues, unsigned flags, cups_dest_t* dest) {
  if (!(flags & CUPS_DEST_FLAGS_REMOVED) && !dest->instance) {
    static_cast<std::vector<std::string>*>(queues)->emplace_back(dest->name);
  }
  return 1;
}

}  // namespace

std::vector<std::string> spoolerQueues(int timeoutSeconds) {
  std::vector<std::string> queues;
  // A printer that only the network announces has no PPD at the spooler to fetch: the mask leaves
  // those out, and with them the wait for the network's answers.
  cupsEnumDests(CUPS_DEST_FLAGS_NONE, timeoutSeconds * 1000, nullptr, 0, CUPS_PRINTER_DISCOVERED, addQueue, &queues);
  return queues;
}

}  // namespace host
