// What other frameworks of the platform need to draw into a port.
#pragma once

#include <string>
#include <vector>

#include "drawing_module/drawing_functions.h"
#include "platform/QuickDraw.h"

// Code that reads a port's pixels (the tests) is built with cairo's headers, and gets cairo's functions
// with the surface; the library itself is not, and passes surfaces on without looking into them.
#if __has_include(<cairo.h>)
#include <cairo.h>
#endif

#pragma GCC visibility push(default)

namespace platform::drawing {

// The drawing module's functions, loaded on the first call; nullptr when the module cannot be loaded,
// with error (when given) saying why.
const DrawingFunctions* drawingFunctions(std::string* error = nullptr);

// The raster surface behind a port: CAIRO_FORMAT_ARGB32, one pixel per coordinate unit unless the port
// has a scale (setPortScale), origin at the window's top-left corner, white until drawn on. Made when
// first asked for, with what was drawn into the port until then; nullptr for NULL or an unknown port,
// or when it cannot be made (error, when given, then says why).
cairo_surface_t* portSurface(GrafPtr port, std::string* error = nullptr);

// Drawing into a port. A port whose surface nobody has asked for yet keeps what is drawn into it, in
// order, and its surface is drawn from that when it is first needed: the same picture, though a run
// that never looks at a port's pixels never loads the drawing libraries.
void fillWhiteInPort(GrafPtr port, const Rect& r);
void drawControlFaceInPort(GrafPtr port, ControlFace face);
// pixels: premultiplied ARGB32 rows of width x height, drawn over the port with their top-left corner
// at (left, top). False for an unknown port, or when they cannot be drawn.
bool drawPixelsInPort(GrafPtr port, const std::vector<uint32_t>& pixels, int width, int height, int left, int top);
// Makes the port's surface `scale` device pixels per coordinate unit (1 to kMaxPortScale), for a screen
// that shows more than one pixel per unit; drawing keeps its coordinates. False for an unknown port or
// scale.
constexpr int kMaxPortScale = 4;
bool setPortScale(GrafPtr port, int scale);
// The picture file (its path) last drawn into the port with its top-left corner at topLeft, as the
// image importers note it; erasing a rectangle that holds the corner forgets it. Empty when none is.
void notePictureInPort(GrafPtr port, Point topLeft, const std::string& path);
std::string pictureInPort(GrafPtr port, Point topLeft);
// Whether the port is one that exists, without making its surface.
bool portIsLive(GrafPtr port);

// The largest width and height a port's surface has; a larger request gets a surface of this side.
constexpr int kMaxPortSide = 4096;

// A port of its own, not tied to a window; for drawing off screen and for tests.
GrafPtr createOffscreenPort(int width, int height);
void disposeOffscreenPort(GrafPtr port);

}  // namespace platform::drawing

#pragma GCC visibility pop
