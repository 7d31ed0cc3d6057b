// The pointer on a window: the control under a point, tracking a press to its release, the caret from a
// click and a dragged selection.
#include "pointer.h"

#include <gtest/gtest.h>

#include "driver/toolkit.h"

namespace {

using platform::driver::controlAt;
using platform::driver::PressTracker;

constexpr Point at(SInt16 h, SInt16 v) { return Point{v, h}; }

class Pointer : public ::testing::Test {
 protected:
  void SetUp() override {
    Rect paneBounds = {10, 10, 190, 290};
    CreateUserPaneControl(window, &paneBounds, 0, &pane);
    Rect buttonBounds = {20, 20, 40, 100};
    CreatePushButtonControl(window, &buttonBounds, CFSTR("OK"), &button);
    EmbedControl(button, pane);
    Rect fieldBounds = {60, 20, 82, 220};
    CreateEditTextControl(window, &fieldBounds, CFSTR("abcdef"), false, false, nullptr, &field);
    EmbedControl(field, pane);
    Rect otherBounds = {100, 20, 120, 100};
    CreateCheckBoxControl(window, &otherBounds, CFSTR("Other"), 0, true, &other);
  }
  void TearDown() override { DisposeWindow(window); }

  WindowRef window = platform::driver::makeWindow("Pointer", Rect{0, 0, 200, 300});
  ControlRef pane = nullptr;
  ControlRef button = nullptr;
  ControlRef field = nullptr;
  ControlRef other = nullptr;
};

TEST_F(Pointer, ControlAtFindsTheInnermostShownControlAndPassesPanesThrough) {
  EXPECT_EQ(controlAt(window, at(30, 30)), button);
  EXPECT_EQ(controlAt(window, at(20, 20)), button);     // the top-left corner is inside
  EXPECT_EQ(controlAt(window, at(100, 30)), nullptr);   // the right edge is outside
  EXPECT_EQ(controlAt(window, at(250, 150)), nullptr);  // only the pane is there
  EXPECT_EQ(controlAt(window, at(30, 110)), other);
  HideControl(pane);  // hiding the embedder hides what it holds
  EXPECT_EQ(controlAt(window, at(30, 30)), nullptr);
  EXPECT_EQ(controlAt(nullptr, at(30, 30)), nullptr);
}

TEST_F(Pointer, ControlAtFindsADisabledControl) {
  DisableControl(button);
  EXPECT_EQ(controlAt(window, at(30, 30)), button);
}

TEST_F(Pointer, ControlOnTopIsTheOneDrawnLast) {
  Rect overBounds = {20, 20, 40, 100};
  ControlRef over = nullptr;
  CreatePushButtonControl(window, &overBounds, CFSTR("Over"), &over);
  EXPECT_EQ(controlAt(window, at(30, 30)), over);
}

TEST_F(Pointer, PressAndReleaseHitOnlyOnTheSameReachableControl) {
  struct Case {
    const char* what;
    Point press;
    Point release;
    bool disableBetween;
    bool hits;
  };
  const Case cases[] = {
      {"press and release inside", at(30, 30), at(90, 35), false, true},
      {"released outside the control", at(30, 30), at(150, 150), false, false},
      {"released over another control", at(30, 30), at(30, 110), false, false},
      {"pressed over no control", at(250, 150), at(30, 30), false, false},
      {"disabled while held", at(30, 30), at(30, 30), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnableControl(button);
    PressTracker tracker;
    ControlRef pressed = tracker.press(window, c.press);
    EXPECT_EQ(tracker.pressed(), pressed);
    if (c.disableBetween) DisableControl(button);
    ControlRef hit = tracker.release(c.release);
    EXPECT_EQ(hit, c.hits ? button : nullptr);
    EXPECT_EQ(tracker.pressed(), nullptr);
    EXPECT_EQ(tracker.release(c.release), nullptr);  // one release per press
  }
}

TEST_F(Pointer, ReleaseAfterTheControlWentIsNoHit) {
  PressTracker tracker;
  tracker.press(window, at(30, 30));
  DisposeControl(button);
  EXPECT_EQ(tracker.release(at(30, 30)), nullptr);
}

TEST_F(Pointer, CaretGoesToTheNearestGapBetweenCharacters) {
  EXPECT_EQ(platform::driver::caretAt(field, at(0, 70)), 0);    // left of the text
  EXPECT_EQ(platform::driver::caretAt(field, at(26, 70)), 0);   // the text starts 5 inside the field
  EXPECT_EQ(platform::driver::caretAt(field, at(215, 70)), 6);  // past its end
  SInt16 middle = platform::driver::caretAt(field, at(40, 70));
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 6);
  EXPECT_EQ(platform::driver::caretAt(button, at(30, 30)), 0);  // not a field
}

TEST_F(Pointer, DragSelectsEitherWayAndFocusesTheField) {
  EXPECT_EQ(platform::driver::dragSelection(field, at(215, 70), at(0, 70)), noErr);
  platform::driver::ControlState state = platform::driver::readControl(field);
  EXPECT_EQ(state.selectionStart, 0);
  EXPECT_EQ(state.selectionEnd, 6);
  EXPECT_TRUE(state.focused);
  EXPECT_EQ(platform::driver::dragSelection(field, at(215, 70), at(215, 70)), noErr);
  state = platform::driver::readControl(field);
  EXPECT_EQ(state.selectionStart, 6);
  EXPECT_EQ(state.selectionEnd, 6);
}

TEST_F(Pointer, DragOverWhatCannotTakeItChangesNothing) {
  EXPECT_EQ(platform::driver::dragSelection(button, at(20, 30), at(90, 30)), errDataNotSupported);
  platform::driver::setSelection(field, 1, 2);
  DisableControl(field);
  EXPECT_EQ(platform::driver::dragSelection(field, at(0, 70), at(215, 70)), platform::driver::controlNotReachable);
  platform::driver::ControlState state = platform::driver::readControl(field);
  EXPECT_EQ(state.selectionStart, 1);
  EXPECT_EQ(state.selectionEnd, 2);
  EXPECT_FALSE(state.focused);
}

TEST_F(Pointer, ShiftTabGoesBackOverReachableFieldsAndWraps) {
  Rect secondBounds = {130, 20, 152, 220};
  ControlRef second = nullptr;
  CreateEditTextControl(window, &secondBounds, CFSTR(""), false, false, nullptr, &second);
  Rect hiddenBounds = {160, 20, 182, 220};
  ControlRef hidden = nullptr;
  CreateEditTextControl(window, &hiddenBounds, CFSTR(""), false, false, nullptr, &hidden);
  HideControl(hidden);
  platform::driver::focusPreviousField(window);  // no focus yet: the last field
  EXPECT_TRUE(platform::driver::readControl(second).focused);
  platform::driver::focusPreviousField(window);
  EXPECT_TRUE(platform::driver::readControl(field).focused);
  platform::driver::focusPreviousField(window);  // wraps past the first, the hidden one skipped
  EXPECT_TRUE(platform::driver::readControl(second).focused);
}

}  // namespace
