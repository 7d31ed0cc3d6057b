// Instance counts of the plug-in service, for the driver's loader.
#pragma once

#include <string>

namespace platform::cf {

// Pending instances of the factory with this UUID string (any case); 0 for an unknown factory.
long pluginInstanceCount(const std::string& factoryUUID);

}  // namespace platform::cf
