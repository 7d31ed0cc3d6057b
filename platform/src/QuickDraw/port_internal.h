// What other frameworks of the platform need to draw into a port.
#pragma once

#include <cairo.h>

#include "platform/QuickDraw.h"

#pragma GCC visibility push(default)

namespace platform::drawing {

// The raster surface behind a port: CAIRO_FORMAT_ARGB32, one pixel per coordinate unit unless the port
// has a scale (setPortScale), origin at the window's top-left corner, white until drawn on. Made on first use; nullptr
// for NULL or an unknown port, or when it cannot be made.
cairo_surface_t* portSurface(GrafPtr port);
// Makes the port's surface `scale` device pixels per coordinate unit (1 to kMaxPortScale), for a screen
// that shows more than one pixel per unit; drawing keeps its coordinates. False for an unknown port or
// scale.
constexpr int kMaxPortScale = 4;
bool setPortScale(GrafPtr port, int scale);
// Whether the port is one that exists, without making its surface.
bool portIsLive(GrafPtr port);

// The largest width and height a port's surface has; a larger request gets a surface of this side.
constexpr int kMaxPortSide = 4096;

// A port of its own, not tied to a window; for drawing off screen and for tests.
GrafPtr createOffscreenPort(int width, int height);
void disposeOffscreenPort(GrafPtr port);

}  // namespace platform::drawing

#pragma GCC visibility pop
