// The platform's own drawing of a control: its look as it stands, handed to the port to draw.
#include "HIToolbox/toolkit_internal.h"
#include "QuickDraw/port_internal.h"

namespace platform::toolbox {
namespace {

constexpr double kDefaultFontSize = 12;

drawing::ControlFace faceOf(const Control* c) {
  drawing::ControlFace face;
  face.kind = c->kind;
  face.bounds = c->bounds;
  face.fontSize = (c->font.flags & kControlUseSizeMask) && c->font.size > 0 ? c->font.size : kDefaultFontSize;
  face.enabled = controlEnabled(c);
  face.focused = c->window && c->window->focus == c;
  face.isDefault = c->window && c->window->defaultButton == c;
  face.value = c->value;
  face.title = c->title;
  if (c->kind == kControlKindPopupButton && c->value >= 1 && c->value <= static_cast<SInt32>(c->items.size()))
    face.item = c->items[c->value - 1];
  if (c->kind == kControlKindEditText) {
    // A password field shows a bullet per character, never its characters.
    face.glyphs.reserve(c->text.size());
    for (size_t i = 0; i < c->text.size(); ++i)
      face.glyphs.push_back(c->password ? std::string("\u2022") : systemToUTF8(c->text.substr(i, 1)));
    face.selectionStart = c->selectionStart;
    face.selectionEnd = c->selectionEnd;
  }
  return face;
}

}  // namespace

void drawControlFace(Control* c, GrafPtr port) {
  if (!c || c->isRoot || !drawing::portIsLive(port)) return;
  if (c->bounds.right <= c->bounds.left || c->bounds.bottom <= c->bounds.top) return;
  drawing::drawControlFaceInPort(port, faceOf(c));
}

SInt16 editTextOffsetAt(const Control* c, double x) {
  if (!c || c->kind != kControlKindEditText) return 0;
  const drawing::DrawingFunctions* functions = drawing::drawingFunctions();
  return functions ? functions->editTextOffsetAt(faceOf(c), x) : 0;
}

}  // namespace platform::toolbox
