// The user's preferred languages as the printing system sets them for the dialog, over the environment's.
#pragma once

#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace platform::driver {

// The languages a locale name or a colon-separated list of them names, best first, in the platform's form
// ("de", "fr-CA"); empty when it names none ("C", "POSIX", or text that is no language name).
std::vector<std::string> languagesNamedBy(const std::string& localeNames);
// True when every entry of a locale name or list is "C" or "POSIX" (a codeset or modifier aside,
// "C.UTF-8"): the locale that names no language, in which the environment's bundles speak their
// development region's, English for the extension.
bool namesOnlyTheCLocale(const std::string& localeNames);
// Every bundle chooses its localization for these languages from now on, whatever the environment says.
void preferLanguages(std::vector<std::string> languages);
// Bundles follow the environment's languages again.
void preferEnvironmentLanguages();

}  // namespace platform::driver

#pragma GCC visibility pop
