// Bundles: a directory with Contents/Info.plist, its executable in Contents/MacOS and its resources in
// Contents/Resources, and the strings tables found there.
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreFoundation/localization.h"
#include "CoreFoundation/property_list.h"
#include "internal/cf_util.h"
#include "internal/file_bytes.h"
#include "internal/parsed_file_cache.h"
#include "objects/object.h"

namespace {

namespace fs = std::filesystem;
using platform::objects::Object;

class BundleObject;

// The bundles alive in the process, in the order they were created. Never destroyed, so that a bundle
// released during exit still finds it.
std::vector<BundleObject*>& liveBundles() {
  static auto* bundles = new std::vector<BundleObject*>;
  return *bundles;
}

class BundleObject : public Object {
 public:
  BundleObject(std::string path, CFDictionaryRef info)
      : Object(CFBundleGetTypeID()), path_(std::move(path)), info_(info) {
    liveBundles().push_back(this);
  }
  ~BundleObject() override {
    std::erase(liveBundles(), this);
    for (auto& [where, value] : localizedInfo_) CFRelease(value);
    CFRelease(info_);
  }

  std::string describe() const override {
    CFStringRef identifier = this->identifier();
    return "CFBundle " + path_ + (identifier ? " (" + platform::cf::toUTF8(identifier) + ")" : "");
  }

  CFStringRef identifier() const { return stringValue(kCFBundleIdentifierKey); }
  CFStringRef stringValue(CFStringRef key) const {
    CFTypeRef value = CFDictionaryGetValue(info_, key);
    return value && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
  }
  std::string resourcesPath() const { return path_ + "/Contents/Resources"; }
  // The localized folders resources are looked for in, best first (see localization.h).
  std::vector<std::string> localizedFolders() const {
    return platform::internal::localizedFolders(resourcesPath(),
                                                platform::cf::toUTF8(stringValue(kCFBundleDevelopmentRegionKey)));
  }
  // Where resources are looked for, in order: the localized folders, then Resources itself.
  std::vector<std::string> resourceFolders() const {
    std::vector<std::string> folders = localizedFolders();
    folders.push_back(resourcesPath());
    return folders;
  }
  // Where a strings table is looked for: the first localized folder that has it, then Resources itself.
  std::vector<std::string> tableFolders(const std::string& file) const {
    std::vector<std::string> folders;
    for (const std::string& folder : localizedFolders()) {
      std::error_code error;
      if (!fs::exists(folder + "/" + file, error)) continue;
      folders.push_back(folder);
      break;
    }
    folders.push_back(resourcesPath());
    return folders;
  }
  std::string path_;
  CFDictionaryRef info_;
  // Information values translated by a localization's InfoPlist.strings, by table path and key; kept
  // for the bundle's life, since the caller of a Get function does not own what it is given.
  std::unordered_map<std::string, CFStringRef> localizedInfo_;
};

std::u16string unitsOf(CFStringRef string) {
  std::u16string units(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRange{0, static_cast<CFIndex>(units.size())},
                        reinterpret_cast<UniChar*>(units.data()));
  return units;
}

// A strings table's string values by key, as plain text; a file that is not a dictionary has none.
using StringsTable = std::unordered_map<std::u16string, std::u16string>;

std::shared_ptr<const StringsTable> parseTable(const std::string& bytes) {
  auto table = std::make_shared<StringsTable>();
  CFPropertyListRef plist =
      platform::cf::propertyListFromBytes(bytes.data(), bytes.size(), kCFPropertyListImmutable, nullptr, nullptr);
  if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) {
    auto dictionary = static_cast<CFDictionaryRef>(plist);
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
      if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || CFGetTypeID(values[i]) != CFStringGetTypeID()) continue;
      table->emplace(unitsOf(static_cast<CFStringRef>(keys[i])), unitsOf(static_cast<CFStringRef>(values[i])));
    }
  }
  if (plist) CFRelease(plist);
  return table;
}

// The strings table in one file; nullptr when there is no such file.
std::shared_ptr<const StringsTable> stringsTable(const std::string& path) {
  // Never destroyed, so that a lookup during exit still finds it.
  static auto& cache = *new platform::internal::ParsedFileCache<StringsTable>(parseTable);
  return cache.get(path);
}

BundleObject* bundleFrom(CFTypeRef cf) { return platform::objects::objectAs<BundleObject>(cf, CFBundleGetTypeID()); }

bool isEmpty(CFStringRef string) { return !string || CFStringGetLength(string) == 0; }

}  // namespace

extern "C" {

const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

CFTypeID CFBundleGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFBundle");
  return type;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  std::string path = platform::cf::pathOf(bundleURL);
  if (path.empty()) return nullptr;
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error || !fs::is_directory(canonical, error)) return nullptr;
  path = canonical.string();
  for (BundleObject* bundle : liveBundles()) {
    if (bundle->path_ == path) {
      bundle->retain();
      return platform::objects::refFrom<CFBundleRef>(bundle);
    }
  }
  // Without a readable information dictionary the directory is not a bundle. It must be a file: a
  // pipe in its place would be read until a writer came.
  std::string infoBytes;
  if (!platform::internal::readFileBytes(path + "/Contents/Info.plist", platform::internal::kMaxPropertyListFileBytes,
                                         &infoBytes))
    return nullptr;
  CFPropertyListRef info = platform::cf::propertyListFromBytes(infoBytes.data(), infoBytes.size(),
                                                               kCFPropertyListImmutable, nullptr, nullptr);
  if (!info) return nullptr;
  if (CFGetTypeID(info) != CFDictionaryGetTypeID()) {
    CFRelease(info);
    return nullptr;
  }
  return platform::objects::refFrom<CFBundleRef>(new BundleObject(path, static_cast<CFDictionaryRef>(info)));
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (!bundleID) return nullptr;
  for (BundleObject* bundle : liveBundles()) {
    if (CFEqual(bundle->identifier(), bundleID)) return platform::objects::refFrom<CFBundleRef>(bundle);
  }
  return nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  return object ? object->identifier() : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  return object ? object->info_ : nullptr;
}

// A string value comes translated when the localization's InfoPlist.strings has the key.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  BundleObject* object = bundleFrom(bundle);
  if (!object || !key) return nullptr;
  CFTypeRef value = CFDictionaryGetValue(object->info_, key);
  if (!value || CFGetTypeID(value) != CFStringGetTypeID() || CFGetTypeID(key) != CFStringGetTypeID()) return value;
  std::vector<std::string> folders = object->localizedFolders();
  if (folders.empty()) return value;
  std::string table = folders.front() + "/InfoPlist.strings";
  std::shared_ptr<const StringsTable> strings = stringsTable(table);
  auto found = strings ? strings->find(unitsOf(key)) : StringsTable::const_iterator();
  if (!strings || found == strings->end()) return value;
  CFStringRef& kept = object->localizedInfo_[table + "\n" + platform::cf::toUTF8(key)];
  if (!kept)
    kept = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(found->second.data()),
                                        static_cast<CFIndex>(found->second.size()));
  return kept ? kept : value;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  return object ? platform::cf::createFileURL(object->path_, true) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  return object ? platform::cf::createFileURL(object->resourcesPath(), true) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  if (!object) return nullptr;
  std::string name = platform::cf::toUTF8(object->stringValue(kCFBundleExecutableKey));
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;
  std::string path = object->path_ + "/Contents/MacOS/" + name;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return nullptr;
  return platform::cf::createFileURL(path, false);
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  BundleObject* object = bundleFrom(bundle);
  if (!object || isEmpty(resourceName)) return nullptr;
  std::string file = platform::cf::toUTF8(resourceName);
  std::string type = platform::cf::toUTF8(resourceType);
  if (!type.empty()) file += (type[0] == '.' ? "" : ".") + type;
  std::string subfolder = platform::cf::toUTF8(subDirName);
  for (const std::string& folder : object->resourceFolders()) {
    std::string path = folder + (subfolder.empty() ? "" : "/" + subfolder) + "/" + file;
    std::error_code error;
    if (fs::exists(path, error)) return platform::cf::createFileURL(path, fs::is_directory(path, error));
  }
  return nullptr;
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName) {
  BundleObject* object = bundleFrom(bundle);
  if (!object || !key) return nullptr;
  std::string table = isEmpty(tableName) ? "Localizable" : platform::cf::toUTF8(tableName);
  // Only a string can be a strings table's key.
  if (table.find('/') == std::string::npos && CFGetTypeID(key) == CFStringGetTypeID()) {
    // A key missing from the localization's table is looked for in the one beside it.
    std::u16string wanted = unitsOf(key);
    for (const std::string& folder : object->tableFolders(table + ".strings")) {
      std::shared_ptr<const StringsTable> strings = stringsTable(folder + "/" + table + ".strings");
      auto found = strings ? strings->find(wanted) : StringsTable::const_iterator();
      if (!strings || found == strings->end()) continue;
      // A fresh string for every lookup, as reading the table for it would give.
      return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(found->second.data()),
                                          static_cast<CFIndex>(found->second.size()));
    }
  }
  return static_cast<CFStringRef>(CFRetain(isEmpty(value) ? key : value));
}

}  // extern "C"
