// Print sessions, tickets and help books as the printing system sets them up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/PrintCore.h"

#pragma GCC visibility push(default)

namespace platform::driver {

PMTicketRef createTicket();
// Disposing of a stale reference does nothing.
void disposeTicket(PMTicketRef ticket);

struct TicketItem {
  std::string key;
  bool isString = false;
  SInt32 number = 0;
  std::string text;  // UTF-8
  std::string clientID;
  bool locked = false;
};
// Top-level items, sorted by key.
std::vector<TicketItem> ticketItems(PMTicketRef ticket);

// A ticket from a property list whose top-level dictionary maps item keys to integers or strings; the
// file may also be a pipe. Nothing, with *error saying why (without the path), when the file cannot be
// read, is larger than a property list may be or holds no dictionary. Items that are neither a 32-bit
// integer nor a string are left out, each with a line in *leftOut (when given).
std::optional<PMTicketRef> loadTicket(const std::string& path, std::string* error,
                                      std::vector<std::string>* leftOut = nullptr);
// Writes the ticket in that form, replacing the file at once: a write that fails leaves the file that
// was there whole. False with the reason (not the path) in *error.
bool saveTicket(PMTicketRef ticket, const std::string& path, std::string* error);

// A printer-info ticket naming the PPD file.
PMTicketRef createPrinterInfoTicket(const std::string& ppdPath);
// The most a PPD file may be: a larger one the platform refuses as no PPD.
size_t maxPPDFileBytes();

// A session holding the tickets given (each as a CFNumber under its session-data key). The session does
// not own the tickets.
PMPrintSession createSession(std::optional<PMTicketRef> printSettings, std::optional<PMTicketRef> printerInfo);
void disposeSession(PMPrintSession session);

// Help books by name, each a folder of pages.
void registerHelpBook(const std::string& name, const std::string& folder);
void unregisterAllHelpBooks();

}  // namespace platform::driver

#pragma GCC visibility pop
