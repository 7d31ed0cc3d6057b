// Conformance: the user's preferred languages come from the environment (LANGUAGE's list, then the first
// of LC_ALL, LC_MESSAGES and LANG that is set), and a bundle's localization is the one of its .lproj
// folders that suits them, else its development region.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CoreFoundation/localization.h"
#include "driver/cf_ref.h"
#include "internal/cf_util.h"

namespace fs = std::filesystem;
using platform::cf::toUTF8;
using platform::driver::adopt;
using platform::driver::CFRef;

namespace {

constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

std::vector<std::string> stringsOf(CFArrayRef array) {
  std::vector<std::string> strings;
  for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i)
    strings.push_back(toUTF8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
  return strings;
}

CFRef<CFArrayRef> arrayOf(const std::vector<std::string>& strings) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string& text : strings) {
    CFStringRef string = platform::cf::createCFString(text);
    CFArrayAppendValue(array, string);
    CFRelease(string);
  }
  return adopt(static_cast<CFArrayRef>(array));
}

void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string stringsTable(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Each test starts from an environment that names no language, and gets the machine's back after it.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kLocaleVariables) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    root_ = fs::path(::testing::TempDir()) /
            ("platform_localization_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
  }
  void TearDown() override {
    platform::internal::overridePreferredLanguages(std::nullopt);
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kLocaleVariables[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kLocaleVariables[i]);
    }
    fs::remove_all(root_);
  }

  std::vector<std::string> preferred() {
    auto languages = adopt(CFLocaleCopyPreferredLanguages());
    return stringsOf(languages);
  }
  // A bundle whose development region is English, with a strings table in each folder named.
  CFRef<CFBundleRef> bundleWith(const std::vector<std::pair<std::string, std::string>>& tables) {
    fs::path path = root_ / "Sample.plugin";
    writeFile(path / "Contents/Info.plist",
              stringsTable("<key>CFBundleIdentifier</key><string>com.example.localized</string>"
                           "<key>CFBundleDevelopmentRegion</key><string>English</string>"));
    for (const auto& [folder, body] : tables)
      writeFile(path / "Contents/Resources" / (folder + ".lproj") / "Localizable.strings", stringsTable(body));
    auto url = adopt(platform::cf::createFileURL(path.string(), true));
    return adopt(CFBundleCreate(nullptr, url));
  }
  std::string localized(CFBundleRef bundle, const char* key) {
    auto keyString = adopt(platform::cf::createCFString(key));
    return toUTF8(adopt(CFBundleCopyLocalizedString(bundle, keyString, nullptr, nullptr)));
  }
  std::vector<std::string> suits(const std::vector<std::string>& offered, const std::vector<std::string>& preferred) {
    auto chosen = adopt(CFBundleCopyLocalizationsForPreferences(arrayOf(offered), arrayOf(preferred)));
    return stringsOf(chosen);
  }

  fs::path root_;
  std::vector<std::optional<std::string>> saved_;
};

std::string titled(const std::string& title, const std::string& more = "") {
  return "<key>Title</key><string>" + title + "</string>" + more;
}

}  // namespace

TEST_F(LocalizationTest, NoLocaleVariableMeansNoPreference) { EXPECT_TRUE(preferred().empty()); }

TEST_F(LocalizationTest, LanguageListComesFirstThenTheLocale) {
  setenv("LANGUAGE", "fr_CA:de", 1);
  setenv("LANG", "it_IT.UTF-8", 1);
  EXPECT_EQ(preferred(), (std::vector<std::string>{"fr-CA", "de", "it-IT"}));
}

// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set; the later ones are not heard.
TEST_F(LocalizationTest, LocaleVariablesCountInTheirPrecedence) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"de_DE", "fr_FR", "it_IT", {"de-DE"}}, {nullptr, "fr_FR", "it_IT", {"fr-FR"}},
      {"", "", "it_IT", {"it-IT"}},           {"C", "fr_FR", "it_IT", {}},
      {nullptr, "POSIX", "it_IT", {}},        {nullptr, nullptr, "C.UTF-8", {}},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(preferred(), c.expected) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-");
  }
}

// Codesets and modifiers do not matter; C, POSIX, empty entries and what is no language name are skipped.
TEST_F(LocalizationTest, LocaleNamesAreReadAsTheirLanguageAndRegion) {
  struct Case {
    const char* value;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"fr_CA.UTF-8", {"fr-CA"}},
      {"de_AT@euro", {"de-AT"}},
      {"pt-br", {"pt-BR"}},
      {"German", {"de"}},
      {"C:de::POSIX:fr", {"de", "fr"}},
      {"de:de_DE.UTF-8:de", {"de", "de-DE"}},
      {"../de", {}},
      {"d", {}},
      {"de_", {}},
      {"deutsch_DE", {}},
  };
  for (const Case& c : cases) {
    setenv("LANGUAGE", c.value, 1);
    EXPECT_EQ(preferred(), c.expected) << c.value;
  }
}

TEST_F(LocalizationTest, AnOverrideReplacesTheEnvironmentUntilItIsLifted) {
  setenv("LANG", "de_DE.UTF-8", 1);
  platform::internal::overridePreferredLanguages(std::vector<std::string>{"fr"});
  EXPECT_EQ(preferred(), std::vector<std::string>{"fr"});
  platform::internal::overridePreferredLanguages(std::nullopt);
  EXPECT_EQ(preferred(), std::vector<std::string>{"de-DE"});
}

TEST_F(LocalizationTest, BundleLocalizationsAreItsLprojFoldersInNameOrder) {
  auto bundle = bundleWith({{"fr", ""}, {"English", ""}, {"German", ""}});
  writeFile(root_ / "Sample.plugin/Contents/Resources/notes.lproj.txt", "");
  EXPECT_EQ(stringsOf(adopt(CFBundleCopyBundleLocalizations(bundle))),
            (std::vector<std::string>{"English", "German", "fr"}));
}

// The first preferred language that any localization serves decides: a region variant is served by its
// region, else by the language alone, else by the language in another region.
TEST_F(LocalizationTest, ThePreferredLanguageIsMatchedByRegionThenLanguage) {
  struct Case {
    std::vector<std::string> offered;
    std::vector<std::string> preferred;
    std::string expected;
  };
  const Case cases[] = {
      {{"English", "de", "fr"}, {"de-AT"}, "de"},
      {{"English", "de", "de_AT"}, {"de-AT"}, "de_AT"},
      {{"English", "de", "de_AT"}, {"de-CH"}, "de"},
      {{"English", "fr_CA"}, {"fr-FR"}, "fr_CA"},
      {{"English", "German", "French"}, {"fr-CA"}, "French"},
      {{"English", "de", "fr"}, {"it", "fr", "de"}, "fr"},
      {{"English", "de"}, {"en-GB", "de"}, "English"},
  };
  for (const Case& c : cases) EXPECT_EQ(suits(c.offered, c.preferred), std::vector<std::string>{c.expected});
}

// With nothing that suits, the first localization offered stands in; a bundle uses its development region.
TEST_F(LocalizationTest, AnUnknownLanguageGetsTheFirstLocalizationOffered) {
  EXPECT_EQ(suits({"English", "de"}, {"xx", "pt-BR"}), std::vector<std::string>{"English"});
  EXPECT_TRUE(suits({}, {"de"}).empty());
  EXPECT_EQ(CFBundleCopyLocalizationsForPreferences(nullptr, nullptr), nullptr);
}

TEST_F(LocalizationTest, StringsComeFromTheLocalizationOfTheLocale) {
  auto bundle =
      bundleWith({{"English", titled("Accounting")}, {"de", titled("Abrechnung")}, {"fr", titled("Comptabilité")}});
  setenv("LANG", "fr_CA.UTF-8", 1);
  EXPECT_EQ(localized(bundle, "Title"), "Comptabilité");
  setenv("LANGUAGE", "de_AT", 1);
  EXPECT_EQ(localized(bundle, "Title"), "Abrechnung");
}

TEST_F(LocalizationTest, EnglishAndISONamedFoldersServeAlike) {
  auto bundle =
      bundleWith({{"English", titled("Accounting")}, {"German", titled("Abrechnung")}, {"fr", titled("Comptabilité")}});
  setenv("LANGUAGE", "de_DE", 1);
  EXPECT_EQ(localized(bundle, "Title"), "Abrechnung");
  setenv("LANGUAGE", "French", 1);
  EXPECT_EQ(localized(bundle, "Title"), "Comptabilité");
}

TEST_F(LocalizationTest, AnUnknownLanguageReadsTheDevelopmentRegion) {
  auto bundle = bundleWith({{"English", titled("Accounting")}, {"de", titled("Abrechnung")}});
  setenv("LANGUAGE", "xx:pt_BR", 1);
  EXPECT_EQ(localized(bundle, "Title"), "Accounting");
}

// A key absent from the chosen localization's table is not taken from the development region's: the
// caller's value (or the key) shows, as it would with no table at all.
TEST_F(LocalizationTest, AKeyMissingFromTheChosenTableGivesItsDefaultNotAnotherLanguage) {
  auto bundle = bundleWith({{"English", titled("Accounting", "<key>Only English</key><string>English text</string>")},
                            {"de", titled("Abrechnung")}});
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(localized(bundle, "Only English"), "Only English");
}

// A localization with no table of that name at all is no reason to show keys: the development region's
// table stands in.
TEST_F(LocalizationTest, ALocalizationWithoutTheTableReadsTheDevelopmentRegions) {
  auto bundle = bundleWith({{"English", titled("Accounting")}});
  fs::create_directories(root_ / "Sample.plugin/Contents/Resources/de.lproj");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(localized(bundle, "Title"), "Accounting");
}

TEST_F(LocalizationTest, ResourcesAreFoundInTheLocalizationThenTheDevelopmentRegion) {
  auto bundle = bundleWith({{"English", ""}, {"fr", ""}});
  fs::path resources = root_ / "Sample.plugin/Contents/Resources";
  writeFile(resources / "English.lproj/Panel.nib", "en");
  writeFile(resources / "English.lproj/Only.nib", "en");
  writeFile(resources / "fr.lproj/Panel.nib", "fr");
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  auto panel = adopt(CFBundleCopyResourceURL(bundle, CFSTR("Panel"), CFSTR("nib"), nullptr));
  auto only = adopt(CFBundleCopyResourceURL(bundle, CFSTR("Only"), CFSTR("nib"), nullptr));
  EXPECT_EQ(platform::cf::pathOf(panel), (fs::canonical(resources) / "fr.lproj/Panel.nib").string());
  EXPECT_EQ(platform::cf::pathOf(only), (fs::canonical(resources) / "English.lproj/Only.nib").string());
}

TEST_F(LocalizationTest, InfoValuesAreTranslatedByTheLocalizationsInfoPlistStrings) {
  auto bundle = bundleWith({{"English", ""}, {"de", ""}});
  fs::path resources = root_ / "Sample.plugin/Contents/Resources";
  writeFile(resources / "de.lproj/InfoPlist.strings",
            stringsTable("<key>CFBundleIdentifier</key><string>Übersetzt</string>"));
  CFTypeRef english = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
  EXPECT_EQ(toUTF8(static_cast<CFStringRef>(english)), "com.example.localized");
  setenv("LANGUAGE", "de", 1);
  CFTypeRef german = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
  EXPECT_EQ(toUTF8(static_cast<CFStringRef>(german)), "Übersetzt");
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey), german);
}
