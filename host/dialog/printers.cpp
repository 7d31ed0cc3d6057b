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

// The most of a spooler's text the popup shows: a location is a few words, and a longer one would
// push the popup past the window.
constexpr size_t kShownCharacters = 48;

// A spooler's text as one line of the popup: valid UTF-8 (a byte that is not becomes U+FFFD), each
// control character a space, runs of spaces one, cut after kShownCharacters characters with "…".
std::string shownText(const std::string& text) {
  std::string shown;
  size_t characters = 0;
  bool space = true;  // no space at the start
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    std::string character = valid ? text.substr(i, length) : "\uFFFD";
    i += valid ? length : 1;
    const bool control = valid && (lead < 0x20 || lead == 0x7F ||
                                   (length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0));
    if (control || character == " ") {
      if (!space) shown += ' ';
      space = true;
      continue;
    }
    if (characters == kShownCharacters) {
      shown += "\u2026";
      return shown;
    }
    shown += character;
    ++characters;
    space = false;
  }
  if (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

// Whether the spooler is this computer's own: on a local socket or on the loopback.
bool onThisComputer(const SpoolerDestination& resolved) {
  return resolved.host.empty() || resolved.host.front() == '/' || sameIgnoringCase(resolved.host, "localhost") ||
         isLoopbackAddress(resolved.host);
}

}  // namespace

std::vector<Printer> dialogPrinters(Printer commandLine, const std::vector<SpoolerQueue>& spoolerQueues) {
  std::vector<Printer> printers;
  printers.push_back(std::move(commandLine));
  for (const SpoolerQueue& queue : spoolerQueues) {
    SpoolerDestination destination{queue.name, "", 0};
    const std::optional<SpoolerDestination>& named = printers.front().destination;
    if (named && sameQueue(*named, destination)) continue;
    printers.push_back({queue.name, std::nullopt, destination, queue.location});
  }
  return printers;
}

std::string printerLabel(const Printer& printer, const HostTexts& texts) {
  const std::string name = shownText(printer.name);
  if (!printer.destination) return name + " (" + texts.text("PPD file") + ")";
  const SpoolerDestination resolved = resolvedDestination(*printer.destination);
  const std::string server = onThisComputer(resolved) ? texts.text("this computer") : shownText(spoolerName(resolved));
  const std::string where = shownText(printer.location);
  return name + (where.empty() ? "" : " \u2014 " + where) + " (" + server + ")";
}

}  // namespace host
