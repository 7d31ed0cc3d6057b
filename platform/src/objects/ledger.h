// Counts every live object the platform hands out, by kind. The driver reads it.
#pragma once

#include <map>
#include <string>

#pragma GCC visibility push(default)

namespace platform::objects {

// The count of a kind, which stays in place for the life of the process: whoever makes and frees
// objects of the kind keeps it up to date (LiveRegistry, and the object model for CF types). Kinds are
// static strings: a CF type's name ("CFString"), or one of "Handle", "EventHandler", "Event", "Window",
// "Control", "NibRef", "Component", "IconRef", "Ticket", "PrintSession", "Alert", "PPD". nullptr for
// a NULL kind.
long* ledgerCounter(const char* kind);
// Live objects by kind, for every kind ever counted.
std::map<std::string, long> ledgerCounts();

}  // namespace platform::objects

#pragma GCC visibility pop
