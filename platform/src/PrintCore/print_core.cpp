// Print sessions and job tickets: the calls a printing-dialog extension makes into the printing system.
#include <cstring>
#include <vector>

#include "PrintCore/print_internal.h"
#include "internal/cf_util.h"
#include "objects/live_registry.h"

using platform::cf::createCFString;
using platform::cf::toUTF8;

struct OpaquePMPrintSession {
  CFMutableDictionaryRef data = nullptr;  // session data by key, each value retained
};

namespace platform::printing {
namespace {

// Numbers start well away from 0 and small numbers, so that a zeroed or made-up reference is not a ticket.
constinit objects::LiveRegistry<Ticket, PMTicketRef> gTickets("Ticket", 0x5000);

constinit objects::LiveRegistry<OpaquePMPrintSession, PMPrintSession> gSessions("PrintSession");

void releaseCachedString(Ticket* ticket, const std::string& key) {
  auto cached = ticket->stringCache.find(key);
  if (cached == ticket->stringCache.end()) return;
  CFRelease(cached->second);
  ticket->stringCache.erase(cached);
}

// The item under key, or nullptr; *status gets the reason when there is none.
const TicketValue* findItem(PMTicketRef ref, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key, OSStatus* status) {
  Ticket* ticket = findTicket(ref);
  if (!ticket) {
    *status = kPMInvalidTicket;
    return nullptr;
  }
  // Only the top level is kept; items of nested nodes do not exist.
  if (nodeIndex1 != kPMTopLevel || nodeIndex2 != kPMTopLevel || !key || CFGetTypeID(key) != CFStringGetTypeID()) {
    *status = kPMInvalidParameter;
    return nullptr;
  }
  auto item = ticket->items.find(toUTF8(key));
  if (item == ticket->items.end()) {
    *status = kPMKeyNotFound;
    return nullptr;
  }
  *status = kPMNoError;
  return &item->second;
}

OSStatus setItem(PMTicketRef ref, CFStringRef clientID, CFStringRef key, TicketValue value) {
  Ticket* ticket = findTicket(ref);
  if (!ticket) return kPMInvalidTicket;
  if (!clientID || !key || CFGetTypeID(clientID) != CFStringGetTypeID() || CFGetTypeID(key) != CFStringGetTypeID())
    return kPMInvalidParameter;
  value.clientID = toUTF8(clientID);
  return setTicketItem(ticket, toUTF8(key), std::move(value));
}

}  // namespace

PMTicketRef addTicket() { return gTickets.add(new Ticket); }

Ticket* findTicket(PMTicketRef ref) { return gTickets.find(ref); }

void removeTicket(PMTicketRef ref) {
  Ticket* ticket = findTicket(ref);
  if (!ticket) return;
  for (auto& cached : ticket->stringCache) CFRelease(cached.second);
  gTickets.remove(ref);
  delete ticket;
}

OSStatus setTicketItem(Ticket* ticket, const std::string& key, TicketValue value) {
  if (!ticket) return kPMInvalidTicket;
  auto existing = ticket->items.find(key);
  if (existing != ticket->items.end() && existing->second.locked && existing->second.clientID != value.clientID)
    return kPMLockIgnored;
  releaseCachedString(ticket, key);
  ticket->items[key] = std::move(value);
  return kPMNoError;
}

PMPrintSession addSession() {
  auto* session = new OpaquePMPrintSession;
  session->data =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  return gSessions.add(session);
}

bool isLiveSession(PMPrintSession session) { return gSessions.find(session) != nullptr; }

void removeSession(PMPrintSession session) {
  if (!gSessions.remove(session)) return;
  if (session->data) CFRelease(session->data);
  delete session;
}

}  // namespace platform::printing

using namespace platform::printing;

extern "C" {

// The session's data under key, not retained for the caller; kPMKeyNotFound when there is none.
OSStatus PMSessionGetDataFromSession(PMPrintSession printSession, CFStringRef key, CFTypeRef* data) {
  if (!isLiveSession(printSession) || !key || !data) return kPMInvalidParameter;
  const void* value = nullptr;
  if (!CFDictionaryGetValueIfPresent(printSession->data, key, &value) || !value) return kPMKeyNotFound;
  *data = value;
  return kPMNoError;
}

// Keeps data (retained) under key; NULL data removes the key.
OSStatus PMSessionSetDataInSession(PMPrintSession printSession, CFStringRef key, CFTypeRef data) {
  if (!isLiveSession(printSession) || !key || CFGetTypeID(key) != CFStringGetTypeID()) return kPMInvalidParameter;
  if (data)
    CFDictionarySetValue(printSession->data, key, data);
  else
    CFDictionaryRemoveValue(printSession->data, key);
  return kPMNoError;
}

OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key, SInt32* value) {
  OSStatus status = kPMNoError;
  const TicketValue* item = findItem(ticket, nodeIndex1, nodeIndex2, key, &status);
  if (!item) return status;
  if (!value) return kPMInvalidParameter;
  if (item->isString) return kPMInvalidValue;
  *value = item->number;
  return kPMNoError;
}

OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, SInt32 value, Boolean locked) {
  TicketValue item;
  item.number = value;
  item.locked = locked != 0;
  return setItem(ticket, clientID, key, std::move(item));
}

// The value in encoding, converted in full before anything is copied, so that a value that does not fit
// or cannot be expressed leaves the caller's buffer as it was.
OSStatus PMTicketGetCString(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key,
                            UInt32 bufferSize, CFStringEncoding encoding, char* value) {
  OSStatus status = kPMNoError;
  const TicketValue* item = findItem(ticket, nodeIndex1, nodeIndex2, key, &status);
  if (!item) return status;
  if (!value || bufferSize == 0) return kPMInvalidParameter;
  if (!item->isString) return kPMInvalidValue;

  CFStringRef text = createCFString(item->text);
  if (!text) return kPMInvalidValue;
  CFIndex needed = 0;
  const CFIndex length = CFStringGetLength(text);
  const CFIndex converted = CFStringGetBytes(text, CFRangeMake(0, length), encoding, 0, false, nullptr, 0, &needed);
  if (converted != length) {
    CFRelease(text);
    return kPMInvalidValue;  // a character the encoding cannot hold
  }
  if (static_cast<UInt64>(needed) + 1 > bufferSize) {
    CFRelease(text);
    return kPMValueOutOfRange;
  }
  std::vector<UInt8> bytes(static_cast<size_t>(needed) + 1, 0);
  CFStringGetBytes(text, CFRangeMake(0, length), encoding, 0, false, bytes.data(), needed, &needed);
  CFRelease(text);
  // An embedded NUL would make the copy look shorter than the value; such a value cannot be a C string.
  if (std::memchr(bytes.data(), 0, static_cast<size_t>(needed))) return kPMInvalidValue;
  std::memcpy(value, bytes.data(), static_cast<size_t>(needed) + 1);
  return kPMNoError;
}

// The C string is in the system encoding, as the text of the platform's fields is.
OSStatus PMTicketSetCString(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, const char* value,
                            Boolean locked) {
  if (!findTicket(ticket)) return kPMInvalidTicket;
  if (!value) return kPMInvalidParameter;
  CFStringRef text = CFStringCreateWithCString(nullptr, value, CFStringGetSystemEncoding());
  if (!text) return kPMInvalidValue;
  TicketValue item;
  item.isString = true;
  item.text = toUTF8(text);
  item.locked = locked != 0;
  CFRelease(text);
  return setItem(ticket, clientID, key, std::move(item));
}

// The value as a string that the ticket keeps (a Get call: not retained for the caller) until the item
// changes or the ticket goes.
OSStatus PMTicketGetCFString(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2, CFStringRef key,
                             CFStringRef* value) {
  OSStatus status = kPMNoError;
  const TicketValue* item = findItem(ticket, nodeIndex1, nodeIndex2, key, &status);
  if (!item) return status;
  if (!value) return kPMInvalidParameter;
  if (!item->isString) return kPMInvalidValue;
  Ticket* owner = findTicket(ticket);
  const std::string utf8Key = toUTF8(key);
  auto cached = owner->stringCache.find(utf8Key);
  if (cached == owner->stringCache.end()) {
    CFStringRef text = createCFString(item->text);
    if (!text) return kPMInvalidValue;
    cached = owner->stringCache.emplace(utf8Key, text).first;
  }
  *value = cached->second;
  return kPMNoError;
}

}  // extern "C"
