#include "spooler/queue_list.h"

#include <cups/cups.h>

#include <cstdlib>

namespace host {

std::vector<std::string> spoolerQueues(const std::string& server, int timeoutSeconds, std::string* error) {
  std::vector<std::string> queues;
  std::string ignored;
  if (!error) error = &ignored;
  const SpoolerDestination spooler = resolvedDestination({"", server, 0});
  // The list asks for no password: it is no reason to interrupt the user.
  NoPasswordSource nobody;
  PasswordPrompting prompting(nobody, spooler);
  Connected connected = connectSpooler(spooler, false, timeoutSeconds);
  if (!connected.http) {
    *error = connected.error;
    return queues;
  }
  // libcups's enumeration (cupsEnumDests) waits for the spooler on a connection of its own, without
  // bound: on this one every wait is bounded, and cupsGetDests2 enumerates over it.
  Exchange exchange(connected.http.get(), spoolerName(spooler), timeoutSeconds);
  exchange.limitWhole(timeoutSeconds);
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(connected.http.get(), &dests);
  // No printers at all is an answer; anything else that left the list empty is not.
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    *error = exchange.noAnswer("the question for its queues");
  }
  for (int i = 0; i < count; ++i) {
    const char* type = cupsGetOption("printer-type", dests[i].num_options, dests[i].options);
    const bool discovered = type && (std::strtoul(type, nullptr, 0) & CUPS_PRINTER_DISCOVERED);
    if (!dests[i].instance && !discovered) queues.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return queues;
}

}  // namespace host
