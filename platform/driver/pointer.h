// The pointer as a person uses it on a window: which control is under it, a press tracked to its
// release, the caret put where a field is clicked, and a selection dragged across a field.
#pragma once

#include "platform/HIToolbox.h"

#pragma GCC visibility push(default)

namespace platform::driver {

// The innermost shown control whose bounds hold the point (window coordinates), the one drawn last
// when controls overlap; containers (user panes) are passed through. nullptr over no control. A
// disabled control is found all the same: a click on it is then ignored, as the user sees.
ControlRef controlAt(WindowRef window, Point where);

// A press and its release, as the platform tracks a control: the hit counts only when the release is
// over the control that the press went down on, and that control can still be reached.
class PressTracker {
 public:
  // The control pressed, or nullptr when the press is over none.
  ControlRef press(WindowRef window, Point where);
  // The control hit, or nullptr: released elsewhere, over another control, or nothing was pressed.
  ControlRef release(Point where);
  // The control held down now (for drawing it pressed), or nullptr.
  ControlRef pressed() const { return control_; }

 private:
  WindowRef window_ = nullptr;
  ControlRef control_ = nullptr;
};

// The caret offset in the field's text (system-encoding bytes) nearest to the point, by the text as
// the field draws it; 0 for what is not an edit field.
SInt16 caretAt(ControlRef field, Point where);
// Focuses the field and selects from the offset nearest `from` to the one nearest `to`, whichever way
// the drag went; a drag that does not move puts the caret there. An error for what is not a reachable
// edit field, which then keeps its state.
OSStatus dragSelection(ControlRef field, Point from, Point to);
// Shift-Tab: the focus goes to the previous edit field the user can type into, wrapping around. The
// window's focus stays when it has no such field.
void focusPreviousField(WindowRef window);

}  // namespace platform::driver

#pragma GCC visibility pop
