// Drawing ports: raster surfaces, the current port, and the rectangle helpers.
#include <algorithm>
#include <unordered_set>

#include "QuickDraw/port_internal.h"

struct OpaqueGrafPtr {
  cairo_surface_t* surface = nullptr;
};

namespace platform::internal {
namespace {

std::unordered_set<GrafPtr>& livePorts() {
  static std::unordered_set<GrafPtr> ports;
  return ports;
}

GrafPtr& currentPort() {
  static GrafPtr port = nullptr;
  return port;
}

bool isLive(GrafPtr port) { return port && livePorts().count(port) != 0; }

}  // namespace

cairo_surface_t* portSurface(GrafPtr port) { return isLive(port) ? port->surface : nullptr; }

GrafPtr createOffscreenPort(int width, int height) {
  // A port covers at most what a large screen shows, and is never negative: a window described as tens of
  // thousands of pixels wide (a corrupt nib) must not cost gigabytes. Drawing past the edge is clipped.
  width = std::clamp(width, 0, kMaxPortSide);
  height = std::clamp(height, 0, kMaxPortSide);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // A new port shows its background, as a freshly erased window does.
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  GrafPtr port = new OpaqueGrafPtr;
  port->surface = surface;
  livePorts().insert(port);
  return port;
}

void disposeOffscreenPort(GrafPtr port) {
  if (!isLive(port)) return;
  // A port that goes away cannot stay current: later drawing would land nowhere.
  if (currentPort() == port) currentPort() = nullptr;
  livePorts().erase(port);
  cairo_surface_destroy(port->surface);
  delete port;
}

}  // namespace platform::internal

using platform::internal::currentPort;
using platform::internal::isLive;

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
  cairo_surface_t* surface = platform::internal::portSurface(currentPort());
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
