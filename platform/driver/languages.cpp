#include "driver/languages.h"

#include "CoreFoundation/localization.h"

namespace platform::driver {

std::vector<std::string> languagesNamedBy(const std::string& localeNames) {
  return internal::languagesInLocaleValue(localeNames);
}

void preferLanguages(std::vector<std::string> languages) { internal::overridePreferredLanguages(std::move(languages)); }

void preferEnvironmentLanguages() { internal::overridePreferredLanguages(std::nullopt); }

}  // namespace platform::driver
