// Making Quartz images inside the platform (the image sources build them from decoded files).
#pragma once

#include "CoreGraphics/gif_decoder.h"
#include "platform/CoreGraphics.h"

#pragma GCC visibility push(default)

namespace platform::images {

// A new image (retain count 1) holding the decoded pixels; NULL for an empty image.
CGImageRef createImage(DecodedImage pixels);
// The pixels of an image, or nullptr for NULL or another type.
const DecodedImage* imagePixels(CGImageRef image);

}  // namespace platform::images

#pragma GCC visibility pop
