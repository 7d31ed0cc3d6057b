// Drawing ports: raster surfaces, the current port, and the rectangle helpers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QuickDraw/port_internal.h"
#include "objects/live_registry.h"

struct OpaqueGrafPtr {
  int width = 0;
  int height = 0;
  // Made on first use: most windows a dialog builds (a nib's, its controls moved elsewhere) are never
  // drawn into, and a window's surface is most of what making the window costs.
  cairo_surface_t* surface = nullptr;
  int scale = 1;  // device pixels per coordinate unit
};

namespace platform::drawing {
namespace {

// A port is part of its window, which the ledger counts, or a drawing surface of the driver's.
constinit objects::LiveRegistry<OpaqueGrafPtr, GrafPtr> gPorts(nullptr);

GrafPtr& currentPort() {
  static GrafPtr port = nullptr;
  return port;
}

bool isLive(GrafPtr port) { return gPorts.find(port) != nullptr; }

// A surface showing its background, as a freshly erased window does: opaque white, which in ARGB32 is
// every byte 0xFF, so one fill of our own buffer makes it (cairo would clear it and then paint it).
cairo_surface_t* whiteSurface(int width, int height) {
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

}  // namespace

bool portIsLive(GrafPtr port) { return isLive(port); }

cairo_surface_t* portSurface(GrafPtr port) {
  if (!isLive(port)) return nullptr;
  if (!port->surface) {
    cairo_surface_t* surface = whiteSurface(port->width * port->scale, port->height * port->scale);
    if (!surface) return nullptr;
    cairo_surface_set_device_scale(surface, port->scale, port->scale);
    port->surface = surface;
  }
  return port->surface;
}

bool setPortScale(GrafPtr port, int scale) {
  if (!isLive(port) || scale < 1 || scale > kMaxPortScale) return false;
  if (scale == port->scale) return true;
  // What was drawn at the old scale is not kept: the window is drawn again at the new one.
  if (port->surface) cairo_surface_destroy(port->surface);
  port->surface = nullptr;
  port->scale = scale;
  return true;
}

GrafPtr createOffscreenPort(int width, int height) {
  // A port covers at most what a large screen shows, and is never negative: a window described as tens of
  // thousands of pixels wide (a corrupt nib) must not cost gigabytes. Drawing past the edge is clipped.
  GrafPtr port = new OpaqueGrafPtr;
  port->width = std::clamp(width, 0, kMaxPortSide);
  port->height = std::clamp(height, 0, kMaxPortSide);
  return gPorts.add(port);
}

void disposeOffscreenPort(GrafPtr port) {
  if (!isLive(port)) return;
  // A port that goes away cannot stay current: later drawing would land nowhere.
  if (currentPort() == port) currentPort() = nullptr;
  gPorts.remove(port);
  if (port->surface) cairo_surface_destroy(port->surface);
  delete port;
}

}  // namespace platform::drawing

using platform::drawing::currentPort;
using platform::drawing::isLive;

// Makes port the current port; NULL leaves no current port, and an unknown port changes nothing.
void SetPort(GrafPtr port) {
  if (port && !isLive(port)) return;
  currentPort() = port;
}

// The current port, or NULL when there is none.
void GetPort(GrafPtr* port) {
  if (port) *port = currentPort();
}

// Fills r with white in the current port.
void EraseRect(const Rect* r) {
  // A port not drawn into yet is white all over already.
  if (isLive(currentPort()) && !currentPort()->surface) return;
  cairo_surface_t* surface = platform::drawing::portSurface(currentPort());
  if (!r || !surface || EmptyRect(r)) return;
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, r->left, r->top, r->right - r->left, r->bottom - r->top);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (!r) return;
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}

void OffsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (!r) return;
  r->left = static_cast<SInt16>(r->left + dh);
  r->right = static_cast<SInt16>(r->right + dh);
  r->top = static_cast<SInt16>(r->top + dv);
  r->bottom = static_cast<SInt16>(r->bottom + dv);
}

Boolean EqualRect(const Rect* rect1, const Rect* rect2) {
  if (!rect1 || !rect2) return false;
  return rect1->top == rect2->top && rect1->left == rect2->left && rect1->bottom == rect2->bottom &&
         rect1->right == rect2->right;
}

// A rectangle without area (or NULL) is empty.
Boolean EmptyRect(const Rect* r) { return !r || r->bottom <= r->top || r->right <= r->left; }
