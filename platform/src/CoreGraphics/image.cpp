// Quartz images: immutable pixel buffers, counted like every other platform object.
#include <utility>

#include "CoreGraphics/image_internal.h"
#include "objects/object.h"

// The decoded picture is moved in, so its pixel buffer is handed over and not copied. Nothing here
// changes it afterwards.
struct CGImage : platform::objects::Object {
  CGImage(CFTypeID type, platform::images::DecodedImage decoded) : Object(type), pixels(std::move(decoded)) {}
  platform::images::DecodedImage pixels;
};

namespace {

// Every entry point goes through this type check, which gives nullptr for NULL or an object of
// another type.
CGImage* imageFrom(CGImageRef image) { return platform::objects::objectAs<CGImage>(image, CGImageGetTypeID()); }

}  // namespace

extern "C" {

CFTypeID CGImageGetTypeID(void) {
  // Registered once, on the first call; later calls return the same ID.
  static const CFTypeID type = platform::objects::registerType("CGImage");
  return type;
}

size_t CGImageGetWidth(CGImageRef image) {
  CGImage* object = imageFrom(image);
  return object ? static_cast<size_t>(object->pixels.width) : 0;
}

size_t CGImageGetHeight(CGImageRef image) {
  CGImage* object = imageFrom(image);
  return object ? static_cast<size_t>(object->pixels.height) : 0;
}

CGImageRef CGImageRetain(CGImageRef image) {
  // The argument is returned even when it was not an image and nothing was retained.
  if (imageFrom(image)) CFRetain(image);
  return image;
}

// NULL, and objects of other types, are left alone rather than released by mistake.
void CGImageRelease(CGImageRef image) {
  if (imageFrom(image)) CFRelease(image);
}

}  // extern "C"

namespace platform::images {

CGImageRef createImage(DecodedImage pixels) {
  // Guarantees readers that y * width + x stays inside the buffer for every pixel: a 3 x 2 image
  // must bring exactly 6.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.pixels.size() != static_cast<size_t>(pixels.width) * pixels.height)
    return nullptr;
  return new CGImage(CGImageGetTypeID(), std::move(pixels));
}

// The pointer leads into the image object itself, so it is valid only while the caller keeps the
// image alive.
const DecodedImage* imagePixels(CGImageRef image) {
  CGImage* object = imageFrom(image);
  return object ? &object->pixels : nullptr;
}

}  // namespace platform::images
