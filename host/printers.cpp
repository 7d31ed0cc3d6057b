/*
 * Asks libcups for the default spooler's queue names and for one queue's PPD, whose temporary file
 * belongs to the returned object and is unlinked with it.
 */
#include "printers.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <utility>

namespace host {

std::vector<std::string> spoolerQueues() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> queues;
  for (int i = 0; i < count; ++i) {
    // An instance is another set of options for a queue, not a queue of its own.
    if (!dests[i].instance) queues.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return queues;
}

std::optional<PPDFile> PPDFile::fetch(const std::string& queue, std::string* error) {
  char path[1024] = "";
  time_t modified = 0;
  // libcups 2 has no other call that gives a queue's PPD as a file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  http_status_t status = cupsGetPPD3(CUPS_HTTP_DEFAULT, queue.c_str(), &modified, path, sizeof path);
#pragma GCC diagnostic pop
  if (status != HTTP_STATUS_OK) {
    // No PPDFile will own what a failed call left.
    if (path[0]) unlink(path);
    *error = "the spooler gives no PPD for the queue " + queue + ": " + cupsLastErrorString();
    return std::nullopt;
  }
  return PPDFile(path);
}

// Emptying the source keeps its destructor from unlinking the file now owned here.
PPDFile::PPDFile(PPDFile&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}

PPDFile::~PPDFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace host
