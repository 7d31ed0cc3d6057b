#include "driver/languages.h"

#include "CoreFoundation/localization.h"

namespace platform::driver {

std::vector<std::string> languagesNamedBy(const std::string& localeNames) {
  return internal::languagesInLocaleValue(localeNames);
}

bool namesOnlyTheCLocale(const std::string& localeNames) {
  size_t at = 0;
  while (at <= localeNames.size()) {
    size_t colon = localeNames.find(':', at);
    if (colon == std::string::npos) colon = localeNames.size();
    std::string entry = localeNames.substr(at, colon - at);
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry != "C" && entry != "POSIX") return false;
    at = colon + 1;
  }
  return true;
}

void preferLanguages(std::vector<std::string> languages) { internal::overridePreferredLanguages(std::move(languages)); }

void preferEnvironmentLanguages() { internal::overridePreferredLanguages(std::nullopt); }

}  // namespace platform::driver
