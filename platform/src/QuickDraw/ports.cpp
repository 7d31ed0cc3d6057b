// Drawing ports: raster surfaces, the current port, and the rectangle helpers.
#include <algorithm>
#include <utility>

#include "QuickDraw/port_internal.h"
#include "objects/live_registry.h"

namespace {

// Something drawn into a port before its surface was made, kept to be drawn when it is.
struct PendingDrawing {
  enum class Kind { fillWhite, controlFace, pixels };
  Kind kind;
  Rect rect{};  // fillWhite's rectangle; pixels: left and top
  platform::drawing::ControlFace face{};
  std::vector<uint32_t> pixels{};
  int width = 0;
  int height = 0;
};

}  // namespace

struct OpaqueGrafPtr {
  int width = 0;
  int height = 0;
  // Made when its pixels are first needed: most windows a dialog builds (a nib's, its controls moved
  // elsewhere) are never looked at, and a window's surface is most of what making the window costs.
  cairo_surface_t* surface = nullptr;
  std::vector<PendingDrawing> pending;  // drawn into the port while it has no surface, oldest first
  int scale = 1;                        // device pixels per coordinate unit
  // The pictures drawn by their top-left corner, so that what a port shows can be told in words.
  std::vector<std::pair<Point, std::string>> pictures;
};

namespace platform::drawing {
namespace {

// A port is part of its window, which the ledger counts, or a drawing surface of the driver's.
constinit objects::LiveRegistry<OpaqueGrafPtr, GrafPtr> gPorts(nullptr);

// A port drawn into again and again while nobody looks at it has its surface made rather than keep an
// ever longer list.
constexpr size_t kMaxPendingDrawings = 1024;

GrafPtr& currentPort() {
  static GrafPtr port = nullptr;
  return port;
}

bool isLive(GrafPtr port) { return gPorts.find(port) != nullptr; }

// False when cairo could not draw it.
bool draw(const DrawingFunctions& functions, cairo_surface_t* surface, const PendingDrawing& drawing) {
  switch (drawing.kind) {
    case PendingDrawing::Kind::fillWhite:
      functions.fillWhite(surface, drawing.rect);
      return true;
    case PendingDrawing::Kind::controlFace:
      functions.drawControlFace(surface, drawing.face);
      return true;
    case PendingDrawing::Kind::pixels:
      return functions.drawPixels(surface, drawing.pixels.data(), drawing.width, drawing.height, drawing.rect.left,
                                  drawing.rect.top);
  }
  return false;
}

// Keeps drawing for later when the port has no surface yet, or draws it now; false when it was to be
// drawn now and could not be.
bool drawOrKeep(GrafPtr port, PendingDrawing drawing) {
  if (!port->surface && port->pending.size() < kMaxPendingDrawings) {
    port->pending.push_back(std::move(drawing));
    return true;
  }
  cairo_surface_t* surface = portSurface(port);
  return surface && draw(*drawingFunctions(), surface, drawing);
}

}  // namespace

bool portIsLive(GrafPtr port) { return isLive(port); }

void notePictureInPort(GrafPtr port, Point topLeft, const std::string& path) {
  if (!isLive(port)) return;
  std::erase_if(port->pictures, [topLeft](const auto& picture) {
    return picture.first.h == topLeft.h && picture.first.v == topLeft.v;
  });
  port->pictures.emplace_back(topLeft, path);
}

std::string pictureInPort(GrafPtr port, Point topLeft) {
  if (!isLive(port)) return std::string();
  for (const auto& [at, path] : port->pictures) {
    if (at.h == topLeft.h && at.v == topLeft.v) return path;
  }
  return std::string();
}

cairo_surface_t* portSurface(GrafPtr port, std::string* error) {
  if (!isLive(port)) {
    if (error) *error = "no such port";
    return nullptr;
  }
  if (!port->surface) {
    const DrawingFunctions* functions = drawingFunctions(error);
    if (!functions) return nullptr;
    cairo_surface_t* surface = functions->whiteSurface(port->width, port->height, port->scale);
    if (!surface) {
      if (error) *error = "cannot make the port's surface";
      return nullptr;
    }
    for (const PendingDrawing& drawing : port->pending) draw(*functions, surface, drawing);
    port->pending.clear();
    port->pending.shrink_to_fit();
    port->surface = surface;
  }
  return port->surface;
}

void fillWhiteInPort(GrafPtr port, const Rect& r) {
  if (!isLive(port) || EmptyRect(&r)) return;
  std::erase_if(port->pictures, [&r](const auto& picture) {
    const Point& at = picture.first;
    return at.h >= r.left && at.h < r.right && at.v >= r.top && at.v < r.bottom;
  });
  if (!port->surface) {
    // A port with nothing drawn into it is white all over already, and one made white all over again
    // forgets what was drawn before.
    if (r.left <= 0 && r.top <= 0 && r.right >= port->width && r.bottom >= port->height) port->pending.clear();
    if (port->pending.empty()) return;
  }
  PendingDrawing drawing{PendingDrawing::Kind::fillWhite};
  drawing.rect = r;
  drawOrKeep(port, std::move(drawing));
}

void drawControlFaceInPort(GrafPtr port, ControlFace face) {
  if (!isLive(port)) return;
  PendingDrawing drawing{PendingDrawing::Kind::controlFace};
  drawing.face = std::move(face);
  drawOrKeep(port, std::move(drawing));
}

bool drawPixelsInPort(GrafPtr port, const std::vector<uint32_t>& pixels, int width, int height, int left, int top) {
  if (!isLive(port) || width < 0 || height < 0 || pixels.size() < static_cast<size_t>(width) * height) return false;
  PendingDrawing drawing{PendingDrawing::Kind::pixels};
  drawing.rect.left = static_cast<SInt16>(left);
  drawing.rect.top = static_cast<SInt16>(top);
  drawing.pixels = pixels;
  drawing.width = width;
  drawing.height = height;
  return drawOrKeep(port, std::move(drawing));
}

bool setPortScale(GrafPtr port, int scale) {
  if (!isLive(port) || scale < 1 || scale > kMaxPortScale) return false;
  if (scale == port->scale) return true;
  // What was drawn at the old scale is not kept: the window is drawn again at the new one.
  if (port->surface) drawingFunctions()->destroySurface(port->surface);
  port->surface = nullptr;
  port->pending.clear();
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
  // A port has a surface only once the drawing module is loaded.
  if (port->surface) drawingFunctions()->destroySurface(port->surface);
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
  if (r) platform::drawing::fillWhiteInPort(currentPort(), *r);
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
