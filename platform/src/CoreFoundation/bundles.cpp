// Bundles: a directory with Contents/Info.plist, its executable in Contents/MacOS and its resources in
// Contents/Resources, and the strings tables found there.
#include <filesystem>
#include <vector>

#include "internal/cf_util.h"
#include "internal/object.h"

namespace {

namespace fs = std::filesystem;
using platform::internal::Object;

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
    CFRelease(info_);
  }

  std::string describe() const override {
    CFStringRef identifier = this->identifier();
    return "CFBundle " + path_ + (identifier ? " (" + platform::internal::toUTF8(identifier) + ")" : "");
  }

  CFStringRef identifier() const { return stringValue(kCFBundleIdentifierKey); }
  CFStringRef stringValue(CFStringRef key) const {
    CFTypeRef value = CFDictionaryGetValue(info_, key);
    return value && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
  }
  std::string resourcesPath() const { return path_ + "/Contents/Resources"; }
  // Where resources are looked for, in order: the development region's folder, then Resources itself.
  std::vector<std::string> resourceFolders() const {
    std::vector<std::string> folders;
    std::string region = platform::internal::toUTF8(stringValue(kCFBundleDevelopmentRegionKey));
    if (!region.empty() && region.find('/') == std::string::npos)
      folders.push_back(resourcesPath() + "/" + region + ".lproj");
    folders.push_back(resourcesPath());
    return folders;
  }
  // A strings table of one folder (the caller releases it); NULL when it is missing or not a dictionary.
  // Read on every lookup rather than kept, so that a lookup leaves no objects behind in the ledger.
  static CFDictionaryRef copyTable(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return nullptr;
    CFPropertyListRef plist = platform::internal::readPropertyListFile(path, nullptr);
    if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) return static_cast<CFDictionaryRef>(plist);
    if (plist) CFRelease(plist);
    return nullptr;
  }

  std::string path_;
  CFDictionaryRef info_;
};

BundleObject* bundleFrom(CFTypeRef cf) { return platform::internal::objectAs<BundleObject>(cf, CFBundleGetTypeID()); }

bool isEmpty(CFStringRef string) { return !string || CFStringGetLength(string) == 0; }

}  // namespace

extern "C" {

const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

CFTypeID CFBundleGetTypeID(void) {
  static CFTypeID type = platform::internal::registerType("CFBundle");
  return type;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  std::string path = platform::internal::pathOf(bundleURL);
  if (path.empty()) return nullptr;
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error || !fs::is_directory(canonical, error)) return nullptr;
  path = canonical.string();
  for (BundleObject* bundle : liveBundles()) {
    if (bundle->path_ == path) {
      bundle->retain();
      return platform::internal::refFrom<CFBundleRef>(bundle);
    }
  }
  // Without a readable information dictionary the directory is not a bundle.
  CFPropertyListRef info = platform::internal::readPropertyListFile(path + "/Contents/Info.plist", nullptr);
  if (!info) return nullptr;
  if (CFGetTypeID(info) != CFDictionaryGetTypeID()) {
    CFRelease(info);
    return nullptr;
  }
  return platform::internal::refFrom<CFBundleRef>(new BundleObject(path, static_cast<CFDictionaryRef>(info)));
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (!bundleID) return nullptr;
  for (BundleObject* bundle : liveBundles()) {
    if (CFEqual(bundle->identifier(), bundleID)) return platform::internal::refFrom<CFBundleRef>(bundle);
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

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  BundleObject* object = bundleFrom(bundle);
  return object && key ? CFDictionaryGetValue(object->info_, key) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  return object ? platform::internal::createFileURL(object->path_, true) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  return object ? platform::internal::createFileURL(object->resourcesPath(), true) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  BundleObject* object = bundleFrom(bundle);
  if (!object) return nullptr;
  std::string name = platform::internal::toUTF8(object->stringValue(kCFBundleExecutableKey));
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;
  std::string path = object->path_ + "/Contents/MacOS/" + name;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return nullptr;
  return platform::internal::createFileURL(path, false);
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  BundleObject* object = bundleFrom(bundle);
  if (!object || isEmpty(resourceName)) return nullptr;
  std::string file = platform::internal::toUTF8(resourceName);
  std::string type = platform::internal::toUTF8(resourceType);
  if (!type.empty()) file += (type[0] == '.' ? "" : ".") + type;
  std::string subfolder = platform::internal::toUTF8(subDirName);
  for (const std::string& folder : object->resourceFolders()) {
    std::string path = folder + (subfolder.empty() ? "" : "/" + subfolder) + "/" + file;
    std::error_code error;
    if (fs::exists(path, error)) return platform::internal::createFileURL(path, fs::is_directory(path, error));
  }
  return nullptr;
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName) {
  BundleObject* object = bundleFrom(bundle);
  if (!object || !key) return nullptr;
  std::string table = isEmpty(tableName) ? "Localizable" : platform::internal::toUTF8(tableName);
  if (table.find('/') == std::string::npos) {
    // A key missing from the development region's table is looked for in the one beside it.
    for (const std::string& folder : object->resourceFolders()) {
      CFDictionaryRef strings = BundleObject::copyTable(folder + "/" + table + ".strings");
      CFTypeRef found = CFDictionaryGetValue(strings, key);
      CFStringRef result =
          found && CFGetTypeID(found) == CFStringGetTypeID() ? static_cast<CFStringRef>(CFRetain(found)) : nullptr;
      if (strings) CFRelease(strings);
      if (result) return result;
    }
  }
  return static_cast<CFStringRef>(CFRetain(isEmpty(value) ? key : value));
}

}  // extern "C"
