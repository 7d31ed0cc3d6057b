// Loading a printing-dialog extension the way the printing system does: the plug-in service finds
// the factory for the extension type in the bundle's Info.plist, the instance is asked for the
// extension interface, and the host keeps that interface's function table.
#pragma once

#include <memory>
#include <string>

#include "driver/plugins.h"
#include "platform/PrintCore.h"

namespace host {

class LoadedExtension {
 public:
  // nullptr with a message saying what is wrong with the bundle when it cannot be used.
  static std::unique_ptr<LoadedExtension> load(const std::string& bundlePath, std::string* error);
  // Releases the interface, then the instance, then the bundle.
  ~LoadedExtension();
  LoadedExtension(const LoadedExtension&) = delete;
  LoadedExtension& operator=(const LoadedExtension&) = delete;

  const PlugInIntfVTable& table() const { return *table_; }
  CFBundleRef bundle() const { return bundle_->bundle(); }

 private:
  LoadedExtension() = default;

  std::unique_ptr<platform::driver::PlugInBundle> bundle_;
  IUnknownVTbl** instance_ = nullptr;
  PMPlugInHeaderInterface* interface_ = nullptr;
  const PlugInIntfVTable* table_ = nullptr;
};

}  // namespace host
