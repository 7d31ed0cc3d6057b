#include "agent/bus_wake.h"

#include "module_loading.h"

namespace host {

std::unique_ptr<BusWake> openBusWake(const std::string& modulePath, const sigset_t& stops, std::string* error) {
  auto open = reinterpret_cast<BusWakeModuleEntry>(
      loadModuleEntry(modulePath, "the bus wake module", kBusWakeModuleEntryName, error));
  if (!open) return nullptr;
  return std::unique_ptr<BusWake>(open(&stops));
}

}  // namespace host
