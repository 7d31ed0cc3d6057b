// The platform's own look of each control kind, drawn with cairo into a port's surface.
#include <algorithm>
#include <cmath>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "drawing_module/control_faces.h"
#include "platform/HIToolbox.h"

namespace platform::drawing {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr const char* kRegularFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Colour {
  double r, g, b;
};
constexpr Colour kInk = {0.1, 0.1, 0.1};
constexpr Colour kGreyInk = {0.62, 0.62, 0.62};
constexpr Colour kFrame = {0.45, 0.45, 0.45};
constexpr Colour kFace = {0.93, 0.93, 0.93};
constexpr Colour kAccent = {0.16, 0.42, 0.85};
constexpr Colour kWhite = {1, 1, 1};

// The face of a font file, loaded once and kept for the life of the process. Going through FreeType
// rather than cairo's font lookup keeps text the same on every machine that has the file.
cairo_font_face_t* loadFace(const char* path) {
  static FT_Library library = nullptr;
  if (!library && FT_Init_FreeType(&library) != 0) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) return nullptr;
  return cairo_ft_font_face_create_for_ft_face(face, 0);
}

void useFont(cairo_t* cr, bool bold) {
  static cairo_font_face_t* const regular = loadFace(kRegularFontFile);
  static cairo_font_face_t* const boldFace = loadFace(kBoldFontFile);
  cairo_font_face_t* face = bold ? boldFace : regular;
  if (face) {
    cairo_set_font_face(cr, face);
  } else {  // no font file: whatever the system's font lookup finds under the name
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
}

void use(cairo_t* cr, Colour colour) { cairo_set_source_rgb(cr, colour.r, colour.g, colour.b); }

struct Box {
  double x, y, w, h;
};

Box boxOf(const Rect& r) { return {double(r.left), double(r.top), double(r.right - r.left), double(r.bottom - r.top)}; }

void roundedRect(cairo_t* cr, Box b, double radius) {
  radius = std::min(radius, std::min(b.w, b.h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, b.x + b.w - radius, b.y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, b.x + b.w - radius, b.y + b.h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, b.x + radius, b.y + b.h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, b.x + radius, b.y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

double textWidth(cairo_t* cr, const std::string& utf8) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);
  return extents.x_advance;
}

// Draws one line with its baseline placed so that the line sits centred on the box's middle.
void textLine(cairo_t* cr, const std::string& utf8, double x, double middle) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_move_to(cr, x, middle + (font.ascent - font.descent) / 2);
  cairo_show_text(cr, utf8.c_str());
}

// Words laid out over as many lines as the box holds.
void wrappedText(cairo_t* cr, const std::string& utf8, Box b) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  double y = b.y + font.ascent;
  std::string line;
  size_t at = 0;
  auto flush = [&] {
    cairo_move_to(cr, b.x, y);
    cairo_show_text(cr, line.c_str());
    y += font.height;
    line.clear();
  };
  while (at <= utf8.size()) {
    size_t space = utf8.find_first_of(" \n", at);
    if (space == std::string::npos) space = utf8.size();
    std::string word = utf8.substr(at, space - at);
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && textWidth(cr, candidate) > b.w) {
      flush();
      line = word;
    } else {
      line = candidate;
    }
    if (space < utf8.size() && utf8[space] == '\n') flush();
    at = space + 1;
  }
  if (!line.empty()) flush();
}

void drawPushButton(cairo_t* cr, const ControlFace* c, Box b, bool enabled, bool isDefault) {
  roundedRect(cr, {b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1}, 5);
  use(cr, isDefault && enabled ? kAccent : kFace);
  cairo_fill_preserve(cr);
  use(cr, isDefault && enabled ? kAccent : kFrame);
  cairo_set_line_width(cr, isDefault ? 2 : 1);
  cairo_stroke(cr);
  use(cr, !enabled ? kGreyInk : isDefault ? kWhite : kInk);
  double width = textWidth(cr, c->title);
  textLine(cr, c->title, b.x + (b.w - width) / 2, b.y + b.h / 2);
}

void drawCheckOrRadio(cairo_t* cr, const ControlFace* c, Box b, bool enabled) {
  double size = std::min(14.0, b.h);
  double top = b.y + (b.h - size) / 2;
  Box mark = {b.x + 1.5, top + 0.5, size - 1, size - 1};
  bool radio = c->kind == kControlKindRadioButton;
  if (radio) {
    cairo_arc(cr, mark.x + mark.w / 2, mark.y + mark.h / 2, mark.w / 2, 0, 2 * M_PI);
  } else {
    roundedRect(cr, mark, 2);
  }
  use(cr, kWhite);
  cairo_fill_preserve(cr);
  use(cr, enabled ? kFrame : kGreyInk);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  use(cr, enabled ? kAccent : kGreyInk);
  if (radio && c->value != 0) {
    cairo_arc(cr, mark.x + mark.w / 2, mark.y + mark.h / 2, mark.w / 4.5, 0, 2 * M_PI);
    cairo_fill(cr);
  } else if (!radio && c->value == 1) {
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, mark.x + mark.w * 0.2, mark.y + mark.h * 0.55);
    cairo_line_to(cr, mark.x + mark.w * 0.42, mark.y + mark.h * 0.78);
    cairo_line_to(cr, mark.x + mark.w * 0.82, mark.y + mark.h * 0.22);
    cairo_stroke(cr);
  } else if (!radio && c->value > 1) {  // mixed
    cairo_rectangle(cr, mark.x + mark.w * 0.22, mark.y + mark.h / 2 - 1, mark.w * 0.56, 2);
    cairo_fill(cr);
  }
  use(cr, enabled ? kInk : kGreyInk);
  textLine(cr, c->title, b.x + size + 6, b.y + b.h / 2);
}

void drawPopup(cairo_t* cr, const ControlFace* c, Box b, bool enabled) {
  roundedRect(cr, {b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1}, 4);
  use(cr, kWhite);
  cairo_fill_preserve(cr);
  use(cr, enabled ? kFrame : kGreyInk);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The arrow box at the right end, with the up-and-down arrows of a popup.
  double arrowWidth = std::min(18.0, b.w / 3);
  Box arrows = {b.x + b.w - arrowWidth, b.y + 1, arrowWidth - 1, b.h - 2};
  use(cr, enabled ? kAccent : kGreyInk);
  roundedRect(cr, arrows, 3);
  cairo_fill(cr);
  use(cr, kWhite);
  double cx = arrows.x + arrows.w / 2, cy = arrows.y + arrows.h / 2;
  cairo_move_to(cr, cx - 3.5, cy - 1.5);
  cairo_line_to(cr, cx + 3.5, cy - 1.5);
  cairo_line_to(cr, cx, cy - 5.5);
  cairo_close_path(cr);
  cairo_move_to(cr, cx - 3.5, cy + 1.5);
  cairo_line_to(cr, cx + 3.5, cy + 1.5);
  cairo_line_to(cr, cx, cy + 5.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  const std::string& item = c->item;
  use(cr, enabled ? kInk : kGreyInk);
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w - arrowWidth - 2, b.h);
  cairo_clip(cr);
  textLine(cr, item, b.x + 7, b.y + b.h / 2);
  cairo_restore(cr);
}

void drawEditText(cairo_t* cr, const ControlFace* c, Box b, bool enabled, bool focused) {
  cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
  use(cr, kWhite);
  cairo_fill_preserve(cr);
  use(cr, focused && enabled ? kAccent : enabled ? kFrame : kGreyInk);
  cairo_set_line_width(cr, focused ? 2 : 1);
  cairo_stroke(cr);
  std::string shown;
  std::string beforeCaret;
  std::string selected;
  for (size_t i = 0; i < c->glyphs.size(); ++i) {
    const std::string& glyph = c->glyphs[i];
    shown += glyph;
    if (i < static_cast<size_t>(c->selectionStart))
      beforeCaret += glyph;
    else if (i < static_cast<size_t>(c->selectionEnd))
      selected += glyph;
  }
  cairo_save(cr);
  cairo_rectangle(cr, b.x + 2, b.y + 2, b.w - 4, b.h - 4);
  cairo_clip(cr);
  double x = b.x + 5;
  double caretX = x + textWidth(cr, beforeCaret);
  if (focused && !selected.empty()) {
    cairo_set_source_rgb(cr, 0.7, 0.82, 1.0);
    cairo_rectangle(cr, caretX, b.y + 3, textWidth(cr, selected), b.h - 6);
    cairo_fill(cr);
  }
  use(cr, enabled ? kInk : kGreyInk);
  textLine(cr, shown, x, b.y + b.h / 2);
  if (focused && selected.empty()) {
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, std::floor(caretX) + 0.5, b.y + 4);
    cairo_line_to(cr, std::floor(caretX) + 0.5, b.y + b.h - 4);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void drawHelpButton(cairo_t* cr, Box b, bool enabled) {
  double radius = std::min(b.w, b.h) / 2 - 1;
  double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  use(cr, kFace);
  cairo_fill_preserve(cr);
  use(cr, enabled ? kFrame : kGreyInk);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  useFont(cr, true);
  cairo_set_font_size(cr, radius * 1.3);
  use(cr, enabled ? kAccent : kGreyInk);
  double width = textWidth(cr, "?");
  textLine(cr, "?", cx - width / 2, cy);
}

}  // namespace

void drawControlFace(cairo_surface_t* surface, const ControlFace& face) {
  const ControlFace* c = &face;
  Box b = boxOf(c->bounds);
  if (b.w <= 0 || b.h <= 0) return;
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  useFont(cr, false);
  cairo_set_font_size(cr, c->fontSize);
  const bool enabled = c->enabled;
  const bool focused = c->focused;
  switch (c->kind) {
    case kControlKindPushButton:
      drawPushButton(cr, c, b, enabled, c->isDefault);
      break;
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      drawCheckOrRadio(cr, c, b, enabled);
      break;
    case kControlKindPopupButton:
      drawPopup(cr, c, b, enabled);
      break;
    case kControlKindEditText:
      drawEditText(cr, c, b, enabled, focused);
      break;
    case kControlKindStaticText:
      use(cr, enabled ? kInk : kGreyInk);
      wrappedText(cr, c->title, b);
      break;
    case kControlKindHelpButton:
      drawHelpButton(cr, b, enabled);
      break;
    case kControlKindImageWell:
      cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
      use(cr, kGreyInk);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      break;
    default:  // a user pane draws nothing of its own
      break;
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

// Measured with the font the field is drawn in, on a scratch surface: the caret goes to the gap between
// characters nearest to x, as the field's text starts 5 units inside its left edge.
SInt16 editTextOffsetAt(const ControlFace& field, double x) {
  const ControlFace* c = &field;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  useFont(cr, false);
  cairo_set_font_size(cr, c->fontSize);
  const double offset = x - (c->bounds.left + 5);
  std::string prefix;
  size_t best = 0;
  double bestDistance = std::abs(offset);
  for (size_t i = 0; i < c->glyphs.size(); ++i) {
    prefix += c->glyphs[i];
    double distance = std::abs(offset - textWidth(cr, prefix));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i + 1;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return static_cast<SInt16>(best);
}

}  // namespace platform::drawing
