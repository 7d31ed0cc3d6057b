#include "dialog/printers.h"

#include <cups/cups.h>

namespace host {

std::vector<std::string> spoolerQueues() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> queues;
  for (int i = 0; i < count; ++i) {
    if (!dests[i].instance) queues.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return queues;
}

}  // namespace host
