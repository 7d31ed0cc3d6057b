// The plug-in service's loading side: from a bundle's Info.plist to a factory called by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CFPlugInCOM.h"

#pragma GCC visibility push(default)

namespace platform::driver {

class PlugInBundle {
 public:
  // Creates the bundle and reads CFPlugInFactories and CFPlugInTypes. nullptr with a message when the
  // directory is not a bundle or its plist is missing or malformed.
  static std::unique_ptr<PlugInBundle> open(const std::string& bundlePath, std::string* error);
  ~PlugInBundle();
  PlugInBundle(const PlugInBundle&) = delete;
  PlugInBundle& operator=(const PlugInBundle&) = delete;

  CFBundleRef bundle() const { return bundle_; }
  // Factory UUID strings registered for a type UUID string (case-insensitive hex).
  std::vector<std::string> factoriesForType(const std::string& typeUUID) const;
  // dlopens the executable (once), looks the factory's function up by name and calls it with the type.
  // nullptr with a message when anything is missing; the factory's own NULL is reported too.
  void* createInstance(const std::string& factoryUUID, const std::string& typeUUID, std::string* error);
  // The instance's pending count per factory, as CFPlugInAddInstanceForFactory/Remove... left it.
  static long instanceCount(const std::string& factoryUUID);

 private:
  PlugInBundle() = default;
  CFBundleRef bundle_ = nullptr;
  void* library_ = nullptr;
  std::vector<std::pair<std::string, std::string>> factories_;  // factory UUID -> function name
  std::vector<std::pair<std::string, std::string>> types_;      // type UUID -> factory UUID
};

}  // namespace platform::driver

#pragma GCC visibility pop
