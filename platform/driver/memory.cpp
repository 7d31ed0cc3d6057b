#include "driver/memory.h"

#include "internal/small_blocks.h"

namespace platform::driver {

size_t pooledBytesIdle() { return internal::smallBlockBytesIdle(); }

}  // namespace platform::driver
