// What the platform's own memory pool holds, for callers that measure heap use.
#pragma once

#include <cstddef>

#pragma GCC visibility push(default)

namespace platform::driver {

// Heap bytes the platform holds for small objects without an object in them: the general heap counts
// them as in use, though the next objects made take them before any new memory.
size_t pooledBytesIdle();

}  // namespace platform::driver

#pragma GCC visibility pop
