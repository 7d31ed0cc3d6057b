// Counts every live object the platform hands out, by kind. The driver reads it.
#pragma once

#include <map>
#include <string>

namespace platform::internal {

// Kinds are static strings: a CF type's name ("CFString"), or one of "Handle", "EventHandler", "Event",
// "Window", "Control", "NibRef", "Component", "IconRef", "Ticket", "PrintSession", "Alert", "PPD".
void ledgerAdd(const char* kind);
void ledgerRemove(const char* kind);
// The count of a kind itself, for callers that count one kind very often: it stays in place for the
// life of the process.
long* ledgerCounter(const char* kind);
// Live objects by kind, for every kind ever counted.
std::map<std::string, long> ledgerCounts();

}  // namespace platform::internal
