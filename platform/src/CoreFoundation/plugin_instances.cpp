// The plug-in service's count of live instances per factory.
#include "CoreFoundation/plugin_instances.h"

#include <cctype>
#include <map>

#include "internal/cf_util.h"

namespace platform::cf {
namespace {

std::map<std::string, long>& counts() {
  static auto* table = new std::map<std::string, long>;
  return *table;
}

std::string keyOf(CFUUIDRef factoryID) {
  if (!factoryID || CFGetTypeID(factoryID) != CFUUIDGetTypeID()) return {};
  CFStringRef text = CFUUIDCreateString(nullptr, factoryID);
  std::string key = platform::cf::toUTF8(text);
  CFRelease(text);
  return key;
}

}  // namespace

long pluginInstanceCount(const std::string& factoryUUID) {
  std::string key = factoryUUID;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto found = counts().find(key);
  return found == counts().end() ? 0 : found->second;
}

}  // namespace platform::cf

extern "C" {

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
  std::string key = platform::cf::keyOf(factoryID);
  if (!key.empty()) ++platform::cf::counts()[key];
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
  std::string key = platform::cf::keyOf(factoryID);
  auto found = platform::cf::counts().find(key);
  // Removing an instance that was never added is harmless.
  if (found != platform::cf::counts().end() && found->second > 0) --found->second;
}

}  // extern "C"
