// The drawing module's look of the platform's own controls.
#pragma once

#include "drawing_module/drawing_functions.h"

namespace platform::drawing {

void drawControlFace(cairo_surface_t* surface, const ControlFace& face);
SInt16 editTextOffsetAt(const ControlFace& field, double x);

}  // namespace platform::drawing
