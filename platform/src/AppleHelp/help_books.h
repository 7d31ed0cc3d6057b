// The help books the platform knows, by name: each a folder of pages.
#pragma once

#include <optional>
#include <string>

namespace platform::help {

// Registering a name again points it at the new folder.
void registerHelpBookFolder(const std::string& name, const std::string& folder);
void unregisterHelpBooks();
std::optional<std::string> helpBookFolder(const std::string& name);

}  // namespace platform::help
