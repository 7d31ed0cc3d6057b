#include "dialog/bundle_loader.h"

#include "driver/cf_ref.h"

namespace host {

using platform::driver::CFRef;

namespace {

// The interface version this host drives.
constexpr UInt32 kHostAPIVersionMajor = 1;

bool tableIsComplete(const PlugInIntfVTable& table) {
  return table.plugInHeader.Retain && table.plugInHeader.Release && table.plugInHeader.GetAPIVersion &&
         table.Prologue && table.Initialize && table.Sync && table.GetSummaryText && table.Open && table.Close &&
         table.Terminate;
}

}  // namespace

std::unique_ptr<LoadedExtension> LoadedExtension::load(const std::string& bundlePath, std::string* error) {
  std::unique_ptr<LoadedExtension> loaded(new LoadedExtension);
  std::string message;
  loaded->bundle_ = platform::driver::PlugInBundle::open(bundlePath, &message);
  if (!loaded->bundle_) {
    // The plug-in service's message names the bundle already.
    *error = message.rfind(bundlePath, 0) == 0 ? message : bundlePath + ": " + message;
    return nullptr;
  }

  std::vector<std::string> factories = loaded->bundle_->factoriesForType(kPMPDEPlugInTypeString);
  if (factories.empty()) {
    *error = bundlePath + " registers no factory for the printing-dialog-extension type " kPMPDEPlugInTypeString;
    return nullptr;
  }
  void* instance = loaded->bundle_->createInstance(factories.front(), kPMPDEPlugInTypeString, &message);
  if (!instance) {
    *error = bundlePath + ": the factory " + factories.front() + " made no instance: " + message;
    return nullptr;
  }
  loaded->instance_ = static_cast<IUnknownVTbl**>(instance);
  const IUnknownVTbl* unknown = *loaded->instance_;
  if (!unknown || !unknown->QueryInterface || !unknown->Release) {
    // An instance without its IUnknown table cannot even be released; it is left as it is.
    loaded->instance_ = nullptr;
    *error = bundlePath + ": the factory made an instance without an IUnknown table";
    return nullptr;
  }

  CFRef<CFUUIDRef> interfaceID(CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEInterfaceIDString)));
  LPVOID answer = nullptr;
  HRESULT result = unknown->QueryInterface(loaded->instance_, CFUUIDGetUUIDBytes(interfaceID.get()), &answer);
  if (result != S_OK || !answer) {
    *error = bundlePath +
             " does not offer the printing-dialog-extension interface " kPMPDEInterfaceIDString " (QueryInterface: " +
             std::to_string(result) + ")";
    return nullptr;
  }
  loaded->interface_ = static_cast<PMPlugInHeaderInterface*>(answer);
  if (!loaded->interface_->vtable) {
    // Without a table there is no Release either.
    loaded->interface_ = nullptr;
    *error = bundlePath + ": the extension interface has no function table";
    return nullptr;
  }
  loaded->table_ = reinterpret_cast<const PlugInIntfVTable*>(loaded->interface_->vtable);
  if (!tableIsComplete(*loaded->table_)) {
    *error = bundlePath + ": the extension interface's function table has empty entries";
    return nullptr;
  }

  PMPlugInAPIVersion version{};
  OSStatus status = loaded->table_->plugInHeader.GetAPIVersion(loaded->interface_, &version);
  if (status != noErr || version.baseVersionMajor > kHostAPIVersionMajor ||
      version.buildVersionMajor < kHostAPIVersionMajor) {
    *error = bundlePath + ": the extension's interface version " + std::to_string(version.buildVersionMajor) + "." +
             std::to_string(version.buildVersionMinor) + " (oldest " + std::to_string(version.baseVersionMajor) + "." +
             std::to_string(version.baseVersionMinor) + ") is not one this host speaks (" +
             std::to_string(kHostAPIVersionMajor) + ".0)";
    return nullptr;
  }
  return loaded;
}

LoadedExtension::~LoadedExtension() {
  if (interface_ && interface_->vtable && interface_->vtable->Release) interface_->vtable->Release(&interface_);
  if (instance_ && *instance_ && (*instance_)->Release) (*instance_)->Release(instance_);
  // The bundle goes last: its code must stay loaded while the two releases run.
  bundle_.reset();
}

}  // namespace host
