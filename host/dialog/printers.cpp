#include "dialog/printers.h"

#include <algorithm>

#include "spooler/connection.h"

namespace host {
namespace {

// The spooler finds queues and hosts whatever their case, so the same queue may be spelled two ways.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) == (y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y);
  });
}

bool sameQueue(const SpoolerDestination& a, const SpoolerDestination& b) {
  SpoolerDestination first = resolvedDestination(a);
  SpoolerDestination second = resolvedDestination(b);
  return sameIgnoringCase(first.queue, second.queue) && sameIgnoringCase(first.host, second.host) &&
         first.port == second.port;
}

}  // namespace

std::vector<Printer> dialogPrinters(Printer commandLine, const std::vector<std::string>& spoolerQueues) {
  std::vector<Printer> printers;
  printers.push_back(std::move(commandLine));
  for (const std::string& queue : spoolerQueues) {
    SpoolerDestination destination{queue, "", 0};
    const std::optional<SpoolerDestination>& named = printers.front().destination;
    if (named && sameQueue(*named, destination)) continue;
    printers.push_back({queue, std::nullopt, destination});
  }
  return printers;
}

}  // namespace host
