// Choosing a bundle's localization: the user's preferred languages, matched against the .lproj folders
// a bundle's Resources directory holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace platform::internal {

// The languages the user prefers, best first, in the platform's form ("de", "fr-CA"): the driver's
// override when one is set, else the environment (see localization.cpp for the order).
std::vector<std::string> preferredLanguages();
// Replaces the environment's preference; nullopt gives it back.
void overridePreferredLanguages(std::optional<std::vector<std::string>> languages);
// Every language named by a locale variable's value, best first; "C", "POSIX" and names that are not
// languages give none.
std::vector<std::string> languagesInLocaleValue(const std::string& value);

// The localizations (folder names without ".lproj") in a Resources directory, in name order.
std::vector<std::string> localizationsIn(const std::string& resourcesPath);
// The localizations of available that suit preferred, best first; empty when none does.
std::vector<std::string> localizationsForPreferences(const std::vector<std::string>& available,
                                                     const std::vector<std::string>& preferred);
// The folders a bundle's localized resources are looked for in, best first: its localization for the
// user's languages, then its development region's (when that is another one and exists).
std::vector<std::string> localizedFolders(const std::string& resourcesPath, const std::string& developmentRegion);

}  // namespace platform::internal

#pragma GCC visibility pop
