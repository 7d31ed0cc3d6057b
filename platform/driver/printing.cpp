#include "driver/printing.h"

#include <algorithm>
#include <limits>

#include "AppleHelp/help_books.h"
#include "PrintCore/print_internal.h"
#include "internal/cf_util.h"
#include "internal/file_bytes.h"
#include "platform/PPDLib.h"

namespace platform::driver {
namespace {

using printing::Ticket;
using printing::TicketValue;

void setError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// One top-level entry of a saved ticket: an integer that fits in 32 bits, or a string. Empty when the item
// is one; else what it is instead.
std::string itemFromPlist(CFTypeRef value, TicketValue* item) {
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID()) {
    item->isString = true;
    item->text = cf::toUTF8(static_cast<CFStringRef>(value));
    return {};
  }
  if (type != CFNumberGetTypeID()) {
    if (type == CFBooleanGetTypeID()) return "a Boolean";
    if (type == CFDataGetTypeID()) return "data";
    if (type == CFArrayGetTypeID()) return "an array";
    if (type == CFDictionaryGetTypeID()) return "a dictionary";
    return "a value of another kind";
  }
  CFNumberRef number = static_cast<CFNumberRef>(value);
  // Dates are read as their seconds, a real number too.
  if (CFNumberIsFloatType(number)) return "a real number or a date";
  SInt64 wide = 0;
  CFNumberGetValue(number, kCFNumberSInt64Type, &wide);
  if (wide < std::numeric_limits<SInt32>::min() || wide > std::numeric_limits<SInt32>::max())
    return "the integer " + std::to_string(wide);
  item->number = static_cast<SInt32>(wide);
  return {};
}

void storeTicketNumber(PMPrintSession session, CFStringRef key, PMTicketRef ticket) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &ticket);
  PMSessionSetDataInSession(session, key, number);
  CFRelease(number);
}

// The line that names an item left out of a loaded ticket, and what it is instead.
std::string leftOutLine(const std::string& key, const std::string& problem) {
  return cf::quotedForMessage(key) + " is left out: a ticket item is a 32-bit integer or a string, not " + problem;
}

}  // namespace

PMTicketRef createTicket() { return printing::addTicket(); }

void disposeTicket(PMTicketRef ticket) { printing::removeTicket(ticket); }

std::vector<TicketItem> ticketItems(PMTicketRef ticket) {
  std::vector<TicketItem> items;
  const Ticket* found = printing::findTicket(ticket);
  if (!found) return items;
  for (const auto& [key, value] : found->items)
    items.push_back({key, value.isString, value.number, value.text, value.clientID, value.locked});
  return items;
}

// Items read from a file belong to no client and are not locked, as a fresh job's settings are. An item the
// ticket cannot hold is left out, so that asking for it finds no such item, and the rest are kept: an
// integer whose text is no number of 64 bits as well, never read as another number.
std::optional<PMTicketRef> loadTicket(const std::string& path, std::string* error, std::vector<std::string>* leftOut) {
  std::vector<cf::UnreadInteger> unread;
  CFPropertyListRef plist = cf::readPropertyListFile(path, error, internal::FileKinds::anyReadable, &unread);
  if (!plist) return std::nullopt;
  if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
    CFRelease(plist);
    setError(error, "it is not a dictionary of settings");
    return std::nullopt;
  }
  CFDictionaryRef dictionary = static_cast<CFDictionaryRef>(plist);
  const CFIndex count = CFDictionaryGetCount(dictionary);
  std::vector<const void*> keys(static_cast<size_t>(count));
  std::vector<const void*> values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());

  const PMTicketRef ticket = printing::addTicket();
  Ticket* store = printing::findTicket(ticket);
  const size_t named = leftOut ? leftOut->size() : 0;
  // Property-list keys are always strings.
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string key = cf::toUTF8(static_cast<CFStringRef>(keys[i]));
    TicketValue item;
    const std::string problem = itemFromPlist(values[i], &item);
    if (problem.empty())
      printing::setTicketItem(store, key, std::move(item));
    else if (leftOut)
      leftOut->push_back(leftOutLine(key, problem));
  }
  // One inside an array or a dictionary went with its container, left out above.
  for (const cf::UnreadInteger& integer : unread) {
    if (leftOut && integer.path.size() == 1) leftOut->push_back(leftOutLine(integer.path[0], integer.what));
  }
  // In the order of their keys, as the ticket lists its items.
  if (leftOut) std::sort(leftOut->begin() + static_cast<std::ptrdiff_t>(named), leftOut->end());
  CFRelease(plist);
  return ticket;
}

bool saveTicket(PMTicketRef ticket, const std::string& path, std::string* error) {
  const Ticket* found = printing::findTicket(ticket);
  if (!found) {
    setError(error, "no such ticket");
    return false;
  }
  CFMutableDictionaryRef dictionary =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (const auto& [key, value] : found->items) {
    CFStringRef cfKey = cf::createCFString(key);
    CFTypeRef cfValue = value.isString
                            ? static_cast<CFTypeRef>(cf::createCFString(value.text))
                            : static_cast<CFTypeRef>(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value.number));
    if (cfKey && cfValue) CFDictionarySetValue(dictionary, cfKey, cfValue);
    if (cfKey) CFRelease(cfKey);
    if (cfValue) CFRelease(cfValue);
  }
  const bool written = cf::writePropertyListFile(dictionary, path, error);
  CFRelease(dictionary);
  return written;
}

size_t maxPPDFileBytes() { return platform::internal::kMaxPPDFileBytes; }

PMTicketRef createPrinterInfoTicket(const std::string& ppdPath) {
  const PMTicketRef ticket = printing::addTicket();
  TicketValue item;
  item.isString = true;
  item.text = ppdPath;
  item.clientID = "com.platform.print";
  item.locked = true;
  printing::setTicketItem(printing::findTicket(ticket), cf::toUTF8(kPMPPDFileNameKey), std::move(item));
  return ticket;
}

PMPrintSession createSession(std::optional<PMTicketRef> printSettings, std::optional<PMTicketRef> printerInfo) {
  PMPrintSession session = printing::addSession();
  if (printSettings) storeTicketNumber(session, kPDE_PMPrintSettingsRef, *printSettings);
  if (printerInfo) storeTicketNumber(session, kPDE_PMPrinterInfoRef, *printerInfo);
  return session;
}

void disposeSession(PMPrintSession session) { printing::removeSession(session); }

void registerHelpBook(const std::string& name, const std::string& folder) {
  help::registerHelpBookFolder(name, folder);
}

void unregisterAllHelpBooks() { help::unregisterHelpBooks(); }

}  // namespace platform::driver
