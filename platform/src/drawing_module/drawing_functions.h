// What libplatform asks of its drawing module (libplatform_drawing.so), the one part of the platform
// that links cairo and, through it, the font and image libraries. The module is loaded when something
// is first drawn, so a run that draws nothing never loads them. Both sides are built together from
// this header; the table's size guards against a module left over from another build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MacTypes.h"

// cairo's own declaration, so that libplatform passes surfaces on without cairo's headers.
typedef struct _cairo_surface cairo_surface_t;

namespace platform::drawing {

// A control's look at the moment it is drawn: everything the platform's own drawing of it reads.
struct ControlFace {
  UInt32 kind = 0;  // kControlKind...
  Rect bounds{};
  double fontSize = 12;
  bool enabled = true;
  bool focused = false;
  bool isDefault = false;
  SInt32 value = 0;
  std::string title;  // UTF-8; a static text's text
  std::string item;   // UTF-8; the popup's chosen item, empty when none is
  // An edit field's characters as drawn, one UTF-8 glyph each (a bullet for a password's), and which of
  // them are selected.
  std::vector<std::string> glyphs;
  SInt16 selectionStart = 0;
  SInt16 selectionEnd = 0;
};

struct DrawingFunctions {
  size_t size;  // sizeof(DrawingFunctions) where the module was built
  // A surface of width x height units at scale device pixels per unit, opaque white; nullptr when it
  // cannot be made.
  cairo_surface_t* (*whiteSurface)(int width, int height, int scale);
  void (*destroySurface)(cairo_surface_t* surface);
  void (*fillWhite)(cairo_surface_t* surface, const Rect& r);
  void (*drawControlFace)(cairo_surface_t* surface, const ControlFace& face);
  // pixels: premultiplied ARGB32 rows of width x height, drawn over the surface with their top-left
  // corner at (left, top); false when cairo could not draw them.
  bool (*drawPixels)(cairo_surface_t* surface, const uint32_t* pixels, int width, int height, int left, int top);
  // The caret offset in an edit field's glyphs nearest to x (window coordinates).
  SInt16 (*editTextOffsetAt)(const ControlFace& field, double x);
  // The surface as PNG bytes; false with error set when it cannot be encoded.
  bool (*encodePNG)(cairo_surface_t* surface, std::string* png, std::string* error);
};

// The module's one exported function, looked up by this name.
constexpr const char* kDrawingFunctionsSymbol = "platform_drawing_functions";
constexpr const char* kDrawingModuleFile = "libplatform_drawing.so";

}  // namespace platform::drawing
