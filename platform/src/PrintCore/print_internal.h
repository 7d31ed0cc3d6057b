// The printing system's tables of tickets and sessions, shared by the print calls and the driver.
#pragma once

#include <map>
#include <string>

#include "platform/PrintCore.h"

namespace platform::printing {

struct TicketValue {
  bool isString = false;
  SInt32 number = 0;
  std::string text;  // UTF-8
  std::string clientID;
  bool locked = false;
};

struct Ticket {
  std::map<std::string, TicketValue> items;        // top-level items by key (UTF-8)
  std::map<std::string, CFStringRef> stringCache;  // what PMTicketGetCFString handed out, by key
};

// A new, empty ticket and its reference. References are never reused, so a stale one stays an error.
PMTicketRef addTicket();
// The ticket behind a reference, or nullptr when it is stale or invented.
Ticket* findTicket(PMTicketRef ref);
void removeTicket(PMTicketRef ref);
// Stores an item unless another client holds it locked (kPMLockIgnored, nothing changed).
OSStatus setTicketItem(Ticket* ticket, const std::string& key, TicketValue value);

PMPrintSession addSession();
bool isLiveSession(PMPrintSession session);
void removeSession(PMPrintSession session);

}  // namespace platform::printing
