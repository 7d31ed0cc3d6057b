// Localizations: which languages the user prefers, and which of a bundle's .lproj folders serves them.
//
// The preference is read from the environment as a desktop session sets it: first every entry of
// LANGUAGE's colon-separated list, then the locale of the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty. "C" and "POSIX" name no language, so a locale of "C" adds nothing. A value's codeset
// and modifier ("fr_CA.UTF-8@euro") do not matter; its region does, as a better match.
#include "CoreFoundation/localization.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "internal/cf_util.h"

namespace platform::internal {
namespace {

namespace fs = std::filesystem;

// A language with its region, as "de" and "AT"; the region may be empty.
struct Language {
  std::string code;
  std::string region;
  std::string name() const { return region.empty() ? code : code + "-" + region; }
};

// The older English names a bundle's folders may carry, with the language each one is.
struct NamedLanguage {
  std::string_view name;
  std::string_view code;
};
constexpr NamedLanguage kLanguageNames[] = {
    {"English", "en"}, {"German", "de"},   {"French", "fr"},  {"Italian", "it"}, {"Spanish", "es"},
    {"Dutch", "nl"},   {"Japanese", "ja"}, {"Swedish", "sv"}, {"Danish", "da"},  {"Norwegian", "no"},
};

bool allLetters(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string raised(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return out;
}

// The language a locale name or localization names: "de_AT.UTF-8", "fr-CA", "de", "German"; nothing
// for "C", "POSIX" and what is not a language.
std::optional<Language> parseLanguage(std::string_view text) {
  text = text.substr(0, text.find_first_of(".@"));
  for (const NamedLanguage& named : kLanguageNames) {
    if (text == named.name) return Language{std::string(named.code), ""};
  }
  size_t separator = text.find_first_of("_-");
  std::string_view code = text.substr(0, separator);
  std::string_view region = separator == std::string_view::npos ? std::string_view() : text.substr(separator + 1);
  if (code.size() < 2 || code.size() > 3 || !allLetters(code)) return std::nullopt;
  if (separator != std::string_view::npos && (region.size() < 2 || region.size() > 3 || !allLetters(region)))
    return std::nullopt;
  return Language{lowered(code), raised(region)};
}

std::optional<std::vector<std::string>>& preferenceOverride() {
  static std::optional<std::vector<std::string>> languages;
  return languages;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::vector<std::string> languagesInLocaleValue(const std::string& value) {
  std::vector<std::string> languages;
  size_t at = 0;
  while (at <= value.size()) {
    size_t colon = value.find(':', at);
    if (colon == std::string::npos) colon = value.size();
    if (std::optional<Language> language = parseLanguage(std::string_view(value).substr(at, colon - at))) {
      if (std::find(languages.begin(), languages.end(), language->name()) == languages.end())
        languages.push_back(language->name());
    }
    at = colon + 1;
  }
  return languages;
}

std::vector<std::string> preferredLanguages() {
  if (preferenceOverride()) return *preferenceOverride();
  std::vector<std::string> languages = languagesInLocaleValue(environmentValue("LANGUAGE"));
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = environmentValue(variable);
    if (value.empty()) continue;
    // Only the whole locale counts here: "de_DE:fr" is no locale name.
    if (value.find(':') == std::string::npos) {
      for (const std::string& language : languagesInLocaleValue(value)) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
      }
    }
    break;
  }
  return languages;
}

void overridePreferredLanguages(std::optional<std::vector<std::string>> languages) {
  preferenceOverride() = std::move(languages);
}

std::vector<std::string> localizationsIn(const std::string& resourcesPath) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(resourcesPath, error);
  if (error) return names;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    if (path.extension() == ".lproj" && it->is_directory(error) && !path.stem().empty())
      names.push_back(path.stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// For each preferred language in turn: a localization of that language and region, else of the language
// alone, else of the language in any region. The first preferred language that finds one decides, so a
// second choice never beats a first.
std::vector<std::string> localizationsForPreferences(const std::vector<std::string>& available,
                                                     const std::vector<std::string>& preferred) {
  std::vector<std::optional<Language>> offered;
  for (const std::string& name : available) offered.push_back(parseLanguage(name));
  auto find = [&](auto&& suits) -> std::optional<std::string> {
    for (size_t i = 0; i < available.size(); ++i) {
      if (offered[i] && suits(*offered[i])) return available[i];
    }
    return std::nullopt;
  };
  for (const std::string& text : preferred) {
    std::optional<Language> wanted = parseLanguage(text);
    if (!wanted) continue;
    std::optional<std::string> found;
    if (!wanted->region.empty())
      found = find([&](const Language& l) { return l.code == wanted->code && l.region == wanted->region; });
    if (!found) found = find([&](const Language& l) { return l.code == wanted->code && l.region.empty(); });
    if (!found) found = find([&](const Language& l) { return l.code == wanted->code; });
    if (found) return {*found};
  }
  return {};
}

std::vector<std::string> localizedFolders(const std::string& resourcesPath, const std::string& developmentRegion) {
  std::vector<std::string> available = localizationsIn(resourcesPath);
  std::vector<std::string> chosen = localizationsForPreferences(available, preferredLanguages());
  std::vector<std::string> folders;
  for (const std::string& name : chosen) folders.push_back(resourcesPath + "/" + name + ".lproj");
  // A development region that names a folder outside Resources is no region.
  if (!developmentRegion.empty() && developmentRegion.find('/') == std::string::npos &&
      (chosen.empty() || chosen.front() != developmentRegion))
    folders.push_back(resourcesPath + "/" + developmentRegion + ".lproj");
  return folders;
}

}  // namespace platform::internal

namespace {

using platform::cf::createCFString;
using platform::cf::toUTF8;

// The strings of an array of strings; other elements are skipped.
std::vector<std::string> stringsOf(CFArrayRef array) {
  std::vector<std::string> strings;
  if (!array || CFGetTypeID(array) != CFArrayGetTypeID()) return strings;
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFTypeRef element = CFArrayGetValueAtIndex(array, i);
    if (element && CFGetTypeID(element) == CFStringGetTypeID())
      strings.push_back(toUTF8(static_cast<CFStringRef>(element)));
  }
  return strings;
}

// A new array (the caller releases it) of the strings.
CFArrayRef arrayOf(const std::vector<std::string>& strings) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (!array) return nullptr;
  for (const std::string& text : strings) {
    CFStringRef string = createCFString(text);
    if (!string) continue;
    CFArrayAppendValue(array, string);
    CFRelease(string);
  }
  return array;
}

}  // namespace

extern "C" {

CFArrayRef CFLocaleCopyPreferredLanguages(void) { return arrayOf(platform::internal::preferredLanguages()); }

CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle) {
  if (!bundle || CFGetTypeID(bundle) != CFBundleGetTypeID()) return nullptr;
  CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
  std::string path = platform::cf::pathOf(resources);
  if (resources) CFRelease(resources);
  return arrayOf(platform::internal::localizationsIn(path));
}

CFArrayRef CFBundleCopyLocalizationsForPreferences(CFArrayRef locArray, CFArrayRef prefArray) {
  if (!locArray || CFGetTypeID(locArray) != CFArrayGetTypeID()) return nullptr;
  std::vector<std::string> available = stringsOf(locArray);
  std::vector<std::string> preferred = prefArray ? stringsOf(prefArray) : platform::internal::preferredLanguages();
  std::vector<std::string> chosen = platform::internal::localizationsForPreferences(available, preferred);
  // With nothing that suits, the first localization offered stands in, as a bundle's own region does.
  if (chosen.empty() && !available.empty()) chosen.push_back(available.front());
  return arrayOf(chosen);
}

CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray) {
  return CFBundleCopyLocalizationsForPreferences(locArray, nullptr);
}

}  // extern "C"
