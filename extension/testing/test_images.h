// Helpers of the image tests: small GIF files of one colour, paths to file references, and the pixels
// of a window as the user sees them.
#pragma once

#include <cairo.h>
#include <stdint.h>

#include <algorithm>
#include <ostream>

#include <string>
#include <vector>

#include "driver/toolkit.h"
#include "platform/Platform.h"

namespace image_testing {

struct RGB {
  uint8_t r, g, b;
  bool operator==(const RGB& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(const RGB& other) const { return !(*this == other); }
};

inline void PrintTo(const RGB& c, std::ostream* os) {
  *os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

constexpr RGB kWhite = {255, 255, 255};
constexpr RGB kRed = {220, 20, 30};
constexpr RGB kGreen = {20, 200, 60};

// A GIF width by height pixels, all of colour. The LZW data sends a clear code before every two pixels,
// so every code stays three bits wide and no string table is needed to write it.
inline std::string solidGIF(int width, int height, RGB colour) {
  std::string gif = "GIF89a";
  auto put16 = [&gif](int value) {
    gif += char(value & 0xFF);
    gif += char((value >> 8) & 0xFF);
  };
  put16(width);
  put16(height);
  gif += char(0x91);  // a global colour table of four entries
  gif += char(0);
  gif += char(0);
  const RGB table[4] = {colour, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (const RGB& entry : table) {
    gif += char(entry.r);
    gif += char(entry.g);
    gif += char(entry.b);
  }
  gif += char(0x2C);
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  gif += char(0);
  gif += char(2);  // minimum code size: codes 0-3 are colours, 4 clears, 5 ends

  std::vector<uint8_t> bytes;
  uint32_t accumulator = 0;
  int bits = 0;
  auto code = [&](uint32_t value) {
    accumulator |= value << bits;
    bits += 3;
    while (bits >= 8) {
      bytes.push_back(uint8_t(accumulator & 0xFF));
      accumulator >>= 8;
      bits -= 8;
    }
  };
  long pixels = long(width) * height;
  for (long i = 0; i < pixels; i++) {
    if (i % 2 == 0) code(4);
    code(0);
  }
  code(5);
  if (bits > 0) bytes.push_back(uint8_t(accumulator & 0xFF));
  for (size_t at = 0; at < bytes.size(); at += 255) {
    size_t length = std::min<size_t>(255, bytes.size() - at);
    gif += char(length);
    gif.append(reinterpret_cast<const char*>(bytes.data() + at), length);
  }
  gif += char(0);
  gif += char(0x3B);
  return gif;
}

// top,left,bottom,right
inline std::string describe(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

inline FSRef refForPath(const std::string& path) {
  FSRef ref{};
  Boolean isDirectory = false;
  FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isDirectory);
  return ref;
}

inline std::string pathOfSpec(const FSSpec* fsSpec) {
  FSRef ref{};
  if (fsSpec == nullptr || FSpMakeFSRef(fsSpec, &ref) != noErr) return "";
  UInt8 path[4096] = {0};
  if (FSRefMakePath(&ref, path, sizeof(path)) != noErr) return "";
  return reinterpret_cast<const char*>(path);
}

// The window as drawn for the user, read back from its PNG.
class WindowPixels {
 public:
  WindowPixels(WindowRef window, const std::string& pngPath) {
    std::string error;
    if (!platform::driver::writeWindowPNG(window, pngPath, &error)) {
      error_ = error.empty() ? "cannot write the window" : error;
      return;
    }
    surface_ = cairo_image_surface_create_from_png(pngPath.c_str());
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) error_ = "cannot read " + pngPath;
  }
  ~WindowPixels() {
    if (surface_) cairo_surface_destroy(surface_);
  }
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  const std::string& error() const { return error_; }
  RGB at(int h, int v) const {
    if (!error_.empty() || h < 0 || v < 0 || h >= cairo_image_surface_get_width(surface_) ||
        v >= cairo_image_surface_get_height(surface_))
      return {1, 2, 3};
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + v * cairo_image_surface_get_stride(surface_);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[h];
    return {uint8_t((pixel >> 16) & 0xFF), uint8_t((pixel >> 8) & 0xFF), uint8_t(pixel & 0xFF)};
  }

 private:
  cairo_surface_t* surface_ = nullptr;
  std::string error_;
};

}  // namespace image_testing
