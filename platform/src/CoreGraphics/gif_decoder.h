// The first frame of a GIF file as premultiplied ARGB32 pixels, shared by the graphics importers and
// image sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace platform::images {

struct DecodedImage {
  int width = 0;  // the logical screen, which is the image's natural size
  int height = 0;
  std::vector<uint32_t> pixels;  // row after row, premultiplied ARGB (cairo's ARGB32 in native order)
};

enum class GifDecodeStatus {
  ok,
  unreadable,  // the file cannot be opened or read
  notGif,      // no GIF signature
  truncated,   // the data ends before the first frame is complete
  invalid,     // corrupt data, or a size no port could hold
};

// Decodes the first frame, composited over a transparent logical screen. Nothing in *image changes
// unless the status is ok.
GifDecodeStatus decodeGifFile(const std::string& path, DecodedImage* image);

}  // namespace platform::images

#pragma GCC visibility pop
