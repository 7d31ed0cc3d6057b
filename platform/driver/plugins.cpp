#include "driver/plugins.h"

#include <dlfcn.h>
#include <link.h>

#include <cctype>

#include "CoreFoundation/plugin_instances.h"
#include "driver/shared_object_file.h"
#include "internal/cf_util.h"

namespace platform::driver {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool isUUIDString(const std::string& text) {
  CFStringRef string = cf::createCFString(text);
  CFUUIDRef uuid = string ? CFUUIDCreateFromString(nullptr, string) : nullptr;
  if (string) CFRelease(string);
  if (uuid) CFRelease(uuid);
  return uuid != nullptr;
}

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The factory found under name in the loaded executable, or nullptr with a message. A handle's lookup
// searches the libraries the executable depends on as well, so a name such as exit or malloc would
// find the C library's function: only a function that the executable itself defines is taken.
CFPlugInFactoryFunction ownFactoryFunction(void* library, const std::string& name, std::string* error) {
  void* address = dlsym(library, name.c_str());
  if (!address) return fail(error, "the executable has no function " + name), nullptr;
  Dl_info where{};
  link_map* found = nullptr;
  link_map* own = nullptr;
  if (!dladdr1(address, &where, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) ||
      dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 || found != own) {
    return fail(error, "the factory function " + name + " is not the executable's own (the name is found in " +
                           (where.dli_fname ? where.dli_fname : "another library") + ")"),
           nullptr;
  }
  void* entry = nullptr;
  if (!dladdr1(address, &where, &entry, RTLD_DL_SYMENT) || !entry || where.dli_saddr != address) {
    return fail(error, "the factory function " + name + " is no symbol of the executable"), nullptr;
  }
  // The type is the low bits of st_info in both ELF classes.
  if (ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info) != STT_FUNC) {
    return fail(error, "the factory function " + name + " is data of the executable, not a function"), nullptr;
  }
  return reinterpret_cast<CFPlugInFactoryFunction>(address);
}

}  // namespace

std::unique_ptr<PlugInBundle> PlugInBundle::open(const std::string& bundlePath, std::string* error) {
  std::unique_ptr<PlugInBundle> plugIn(new PlugInBundle);
  CFURLRef url = cf::createFileURL(bundlePath, true);
  plugIn->bundle_ = url ? CFBundleCreate(nullptr, url) : nullptr;
  if (url) CFRelease(url);
  if (!plugIn->bundle_) {
    fail(error, bundlePath + ": not a bundle (no readable Contents/Info.plist)");
    return nullptr;
  }
  CFTypeRef factories = CFBundleGetValueForInfoDictionaryKey(plugIn->bundle_, CFSTR("CFPlugInFactories"));
  CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(plugIn->bundle_, CFSTR("CFPlugInTypes"));
  if (CFGetTypeID(factories) != CFDictionaryGetTypeID() || CFGetTypeID(types) != CFDictionaryGetTypeID()) {
    fail(error, bundlePath + ": Info.plist has no CFPlugInFactories and CFPlugInTypes dictionaries");
    return nullptr;
  }

  auto factoryDictionary = static_cast<CFDictionaryRef>(factories);
  CFIndex count = CFDictionaryGetCount(factoryDictionary);
  std::vector<const void*> keys(count), values(count);
  CFDictionaryGetKeysAndValues(factoryDictionary, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    std::string factory = upper(cf::toUTF8(static_cast<CFStringRef>(keys[i])));
    std::string function = cf::toUTF8(static_cast<CFStringRef>(values[i]));
    if (!isUUIDString(factory) || CFGetTypeID(values[i]) != CFStringGetTypeID() || function.empty()) {
      fail(error, bundlePath + ": CFPlugInFactories entry \"" + factory + "\" is not a UUID and a function name");
      return nullptr;
    }
    plugIn->factories_.emplace_back(factory, function);
  }

  auto typeDictionary = static_cast<CFDictionaryRef>(types);
  count = CFDictionaryGetCount(typeDictionary);
  keys.assign(count, nullptr);
  values.assign(count, nullptr);
  CFDictionaryGetKeysAndValues(typeDictionary, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    std::string type = upper(cf::toUTF8(static_cast<CFStringRef>(keys[i])));
    if (!isUUIDString(type) || CFGetTypeID(values[i]) != CFArrayGetTypeID()) {
      fail(error, bundlePath + ": CFPlugInTypes entry \"" + type + "\" is not a UUID and an array of factories");
      return nullptr;
    }
    auto list = static_cast<CFArrayRef>(values[i]);
    for (CFIndex j = 0; j < CFArrayGetCount(list); ++j) {
      std::string factory = upper(cf::toUTF8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, j))));
      if (!isUUIDString(factory)) {
        fail(error, bundlePath + ": CFPlugInTypes entry \"" + type + "\" names a factory that is not a UUID");
        return nullptr;
      }
      plugIn->types_.emplace_back(type, factory);
    }
  }
  return plugIn;
}

PlugInBundle::~PlugInBundle() {
  // The executable stays loaded for the life of the process, as loaded plug-in code does on the platform:
  // routines it handed out may still be called, and its frames stay readable in diagnostics.
  if (bundle_) CFRelease(bundle_);
}

std::vector<std::string> PlugInBundle::factoriesForType(const std::string& typeUUID) const {
  std::vector<std::string> found;
  std::string type = upper(typeUUID);
  for (const auto& [registeredType, factory] : types_) {
    if (registeredType == type) found.push_back(factory);
  }
  return found;
}

void* PlugInBundle::createInstance(const std::string& factoryUUID, const std::string& typeUUID, std::string* error) {
  std::string factory = upper(factoryUUID);
  std::string function;
  for (const auto& [registered, name] : factories_) {
    if (registered == factory) function = name;
  }
  if (function.empty()) return fail(error, "no factory " + factory + " in the bundle"), nullptr;

  if (!library_) {
    CFURLRef executable = CFBundleCopyExecutableURL(bundle_);
    if (!executable) return fail(error, "the bundle has no executable in Contents/MacOS"), nullptr;
    std::string path = cf::pathOf(executable);
    CFRelease(executable);
    if (!checkSharedObjectFile(path, error)) return nullptr;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
      const char* reason = dlerror();
      return fail(error, "cannot load " + path + ": " + (reason ? reason : "unknown error")), nullptr;
    }
  }
  CFPlugInFactoryFunction factoryFunction = ownFactoryFunction(library_, function, error);
  if (!factoryFunction) return nullptr;

  CFStringRef typeString = cf::createCFString(typeUUID);
  CFUUIDRef type = typeString ? CFUUIDCreateFromString(nullptr, typeString) : nullptr;
  if (typeString) CFRelease(typeString);
  if (!type) return fail(error, "\"" + typeUUID + "\" is not a UUID"), nullptr;
  void* instance = factoryFunction(kCFAllocatorDefault, type);
  CFRelease(type);
  if (!instance) fail(error, "factory " + function + " returned no instance for type " + upper(typeUUID));
  return instance;
}

long PlugInBundle::instanceCount(const std::string& factoryUUID) { return cf::pluginInstanceCount(factoryUUID); }

}  // namespace platform::driver
