// The drawing module's surfaces: made white, filled, drawn on with decoded images and encoded as PNG;
// and the table through which libplatform reaches all of it.
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "drawing_module/control_faces.h"

namespace platform::drawing {
namespace {

// A surface showing its background, as a freshly erased window does: opaque white, which in ARGB32 is
// every byte 0xFF, so one fill of our own buffer makes it (cairo would clear it and then paint it).
cairo_surface_t* whiteSurfaceOfPixels(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (stride <= 0 || size == 0) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  auto* pixels = static_cast<unsigned char*>(std::malloc(size));
  if (!pixels) return nullptr;
  std::memset(pixels, 0xFF, size);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  static cairo_user_data_key_t pixelsKey;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &pixelsKey, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(pixels);
    return nullptr;
  }
  return surface;
}

cairo_surface_t* whiteSurface(int width, int height, int scale) {
  cairo_surface_t* surface = whiteSurfaceOfPixels(width * scale, height * scale);
  if (surface) cairo_surface_set_device_scale(surface, scale, scale);
  return surface;
}

void destroySurface(cairo_surface_t* surface) { cairo_surface_destroy(surface); }

void fillWhite(cairo_surface_t* surface, const Rect& r) {
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

bool drawPixels(cairo_surface_t* target, const uint32_t* pixels, int width, int height, int left, int top) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride != width * 4) return false;
  // cairo only reads the pixels of a source surface.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_surface(cr, source, left, top);
  cairo_rectangle(cr, left, top, width, height);
  cairo_fill(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  cairo_surface_flush(target);
  return ok;
}

cairo_status_t appendPNGBytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool encodePNG(cairo_surface_t* surface, std::string* png, std::string* error) {
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendPNGBytes, png);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = std::string("cannot make the image: ") + cairo_status_to_string(status);
  return false;
}

constexpr DrawingFunctions kFunctions = {
    sizeof(DrawingFunctions), whiteSurface, destroySurface,   fillWhite,
    drawControlFace,          drawPixels,   editTextOffsetAt, encodePNG,
};

}  // namespace
}  // namespace platform::drawing

extern "C" __attribute__((visibility("default"))) const platform::drawing::DrawingFunctions*
platform_drawing_functions() {
  return &platform::drawing::kFunctions;
}
