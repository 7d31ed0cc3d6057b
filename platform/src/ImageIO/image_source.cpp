// Image sources over files: one decoded GIF each, handed out as Quartz images.
#include <optional>
#include <utility>

#include "CoreGraphics/image_internal.h"
#include "internal/cf_util.h"
#include "objects/object.h"
#include "platform/ImageIO.h"

struct CGImageSource : platform::objects::Object {
  CGImageSource(CFTypeID type, CGImageSourceStatus sourceStatus) : Object(type), status(sourceStatus) {}
  CGImageSourceStatus status;
  std::optional<platform::images::DecodedImage> image;  // present when the status is complete
};

namespace {

using platform::images::GifDecodeStatus;

CGImageSource* sourceFrom(CGImageSourceRef source) {
  return platform::objects::objectAs<CGImageSource>(source, CGImageSourceGetTypeID());
}

CGImageSourceStatus sourceStatusFor(GifDecodeStatus status) {
  switch (status) {
    case GifDecodeStatus::ok:
      return kCGImageStatusComplete;
    case GifDecodeStatus::notGif:
      return kCGImageStatusUnknownType;
    case GifDecodeStatus::truncated:
      return kCGImageStatusUnexpectedEOF;
    default:
      return kCGImageStatusInvalidData;
  }
}

}  // namespace

extern "C" {

CFTypeID CGImageSourceGetTypeID(void) {
  static const CFTypeID type = platform::objects::registerType("CGImageSource");
  return type;
}

// NULL when the URL names no readable file; otherwise a source whose status tells whether it decoded.
CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef options) {
  (void)options;
  if (!url || CFGetTypeID(url) != CFURLGetTypeID()) return nullptr;
  const std::string path = platform::cf::pathOf(url);
  if (path.empty()) return nullptr;
  platform::images::DecodedImage decoded;
  const GifDecodeStatus status = platform::images::decodeGifFile(path, &decoded);
  if (status == GifDecodeStatus::unreadable) return nullptr;
  auto* source = new CGImageSource(CGImageSourceGetTypeID(), sourceStatusFor(status));
  if (status == GifDecodeStatus::ok) source->image = std::move(decoded);
  return source;
}

CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef isrc) {
  CGImageSource* source = sourceFrom(isrc);
  return source ? source->status : kCGImageStatusInvalidData;
}

// A GIF source holds one image, at index 0.
CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef isrc, size_t index, CFDictionaryRef options) {
  (void)options;
  CGImageSource* source = sourceFrom(isrc);
  if (!source || !source->image || index != 0) return nullptr;
  return platform::images::createImage(*source->image);
}

}  // extern "C"
