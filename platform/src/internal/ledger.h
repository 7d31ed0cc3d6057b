// Counts every live object the platform hands out, by kind. The driver reads it.
#pragma once

namespace platform::internal {

// Kinds are static strings: a CF type's name ("CFString"), or one of "Handle", "EventHandler", "Event",
// "Window", "Control", "NibRef", "Component", "IconRef", "Ticket", "PrintSession", "Alert", "PPD".
void ledgerAdd(const char* kind);
void ledgerRemove(const char* kind);

}  // namespace platform::internal
