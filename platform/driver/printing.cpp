#include "driver/printing.h"

#include <limits>

#include "AppleHelp/help_books.h"
#include "PrintCore/print_internal.h"
#include "internal/cf_util.h"
#include "platform/PPDLib.h"

namespace platform::driver {
namespace {

using printing::Ticket;
using printing::TicketValue;

void setError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// One top-level entry of a saved ticket: an integer that fits in 32 bits, or a string.
bool itemFromPlist(CFTypeRef value, TicketValue* item) {
  if (value && CFGetTypeID(value) == CFStringGetTypeID()) {
    item->isString = true;
    item->text = cf::toUTF8(static_cast<CFStringRef>(value));
    return true;
  }
  if (value && CFGetTypeID(value) == CFNumberGetTypeID()) {
    CFNumberRef number = static_cast<CFNumberRef>(value);
    if (CFNumberIsFloatType(number)) return false;
    SInt64 wide = 0;
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &wide)) return false;
    if (wide < std::numeric_limits<SInt32>::min() || wide > std::numeric_limits<SInt32>::max()) return false;
    item->number = static_cast<SInt32>(wide);
    return true;
  }
  return false;
}

void storeTicketNumber(PMPrintSession session, CFStringRef key, PMTicketRef ticket) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &ticket);
  PMSessionSetDataInSession(session, key, number);
  CFRelease(number);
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

// Items read from a file belong to no client and are not locked, as a fresh job's settings are.
std::optional<PMTicketRef> loadTicket(const std::string& path, std::string* error) {
  CFPropertyListRef plist = cf::readPropertyListFile(path, error);
  if (!plist) return std::nullopt;
  if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
    CFRelease(plist);
    setError(error, path + ": the ticket is not a dictionary");
    return std::nullopt;
  }
  CFDictionaryRef dictionary = static_cast<CFDictionaryRef>(plist);
  const CFIndex count = CFDictionaryGetCount(dictionary);
  std::vector<const void*> keys(static_cast<size_t>(count));
  std::vector<const void*> values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());

  const PMTicketRef ticket = printing::addTicket();
  Ticket* store = printing::findTicket(ticket);
  for (CFIndex i = 0; i < count; ++i) {
    CFTypeRef key = keys[static_cast<size_t>(i)];
    TicketValue item;
    const bool stringKey = key && CFGetTypeID(key) == CFStringGetTypeID();
    if (!stringKey || !itemFromPlist(values[static_cast<size_t>(i)], &item)) {
      setError(error, path + ": " +
                          (stringKey ? "the value of \"" + cf::toUTF8(static_cast<CFStringRef>(key)) +
                                           "\" is neither a 32-bit integer nor a string"
                                     : std::string("a key is not a string")));
      printing::removeTicket(ticket);
      CFRelease(plist);
      return std::nullopt;
    }
    printing::setTicketItem(store, cf::toUTF8(static_cast<CFStringRef>(key)), std::move(item));
  }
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
    CFTypeRef cfValue = value.isString ? static_cast<CFTypeRef>(cf::createCFString(value.text))
                                       : static_cast<CFTypeRef>(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value.number));
    if (cfKey && cfValue) CFDictionarySetValue(dictionary, cfKey, cfValue);
    if (cfKey) CFRelease(cfKey);
    if (cfValue) CFRelease(cfValue);
  }
  const bool written = cf::writePropertyListFile(dictionary, path, error);
  CFRelease(dictionary);
  return written;
}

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
