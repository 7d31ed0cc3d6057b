// Telling a toolkit which windows to redraw, and drawing a window's port at a screen's scale.
#include "port_changes.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "driver/toolkit.h"

namespace {

using platform::driver::PortChanges;
using Windows = std::vector<WindowRef>;

// Each test starts with one window holding a check box and an edit field, and with nothing left to
// report. The window is made before the PortChanges member, as members are built in the order
// declared.
class Changes : public ::testing::Test {
 protected:
  void SetUp() override {
    Rect bounds = {20, 20, 40, 200};
    CreateCheckBoxControl(window, &bounds, CFSTR("Check"), 0, true, &check);
    Rect fieldBounds = {60, 20, 82, 200};
    CreateEditTextControl(window, &fieldBounds, CFSTR(""), false, false, nullptr, &field);
    // A new window is reported too (see NewlyShownWindowIsTold), so it is taken here; otherwise
    // the first take in a test would return it.
    changes.take();
  }
  void TearDown() override { DisposeWindow(window); }

  WindowRef window = platform::driver::makeWindow("Changes", Rect{0, 0, 200, 300});
  ControlRef check = nullptr;
  ControlRef field = nullptr;
  PortChanges changes;
};

TEST_F(Changes, NothingChangedTellsNothing) { EXPECT_EQ(changes.take(), Windows{}); }

TEST_F(Changes, EachKindOfChangeTellsTheWindowOnce) {
  struct Case {
    const char* what;
    void (*change)(ControlRef check, ControlRef field);
  };
  // The cases share the same controls and run in this order: "shown" needs the control hidden just
  // before it, and "selection" from 0 to 1 needs the character that "typed" put in.
  const Case cases[] = {
      {"value", [](ControlRef c, ControlRef) { SetControlValue(c, 1); }},
      {"hidden", [](ControlRef c, ControlRef) { HideControl(c); }},
      {"shown", [](ControlRef c, ControlRef) { ShowControl(c); }},
      {"disabled", [](ControlRef c, ControlRef) { DisableControl(c); }},
      {"moved", [](ControlRef c, ControlRef) { MoveControl(c, 30, 90); }},
      {"title", [](ControlRef c, ControlRef) { SetControlTitleWithCFString(c, CFSTR("Other")); }},
      {"typed", [](ControlRef, ControlRef f) { platform::driver::typeText(f, "a"); }},
      {"selection", [](ControlRef, ControlRef f) { platform::driver::setSelection(f, 0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(check, field);
    EXPECT_EQ(changes.take(), Windows{window});
    // A second take returns nothing, since the first one used the change up.
    EXPECT_EQ(changes.take(), Windows{});
  }
}

TEST_F(Changes, NewlyShownWindowIsTold) {
  WindowRef second = platform::driver::makeWindow("Second", Rect{0, 0, 100, 100});
  EXPECT_EQ(changes.take(), Windows{second});
  // Hiding leaves nothing to draw, so the window is not told.
  HideWindow(second);
  EXPECT_EQ(changes.take(), Windows{});
  ShowWindow(second);  // shown again: drawn again
  EXPECT_EQ(changes.take(), Windows{second});
  DisposeWindow(second);
  EXPECT_EQ(changes.take(), Windows{});
}

TEST(PortScale, ScaledPortHasMorePixelsForTheSameCoordinates) {
  WindowRef window = platform::driver::makeWindow("Scaled", Rect{0, 0, 100, 150});
  cairo_surface_t* surface = platform::driver::drawnWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  // A Rect is top, left, bottom, right, so this window is 150 wide and 100 high; at scale 2 the
  // surface has 300 by 200 pixels.
  EXPECT_EQ(cairo_image_surface_get_width(surface), 150);
  ASSERT_TRUE(platform::driver::setWindowScale(window, 2));
  // The surface is asked for again after the change of scale, and the earlier pointer is not used
  // any more.
  surface = platform::driver::drawnWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 300);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 200);
  double x = 0, y = 0;
  cairo_surface_get_device_scale(surface, &x, &y);
  EXPECT_EQ(x, 2);
  for (int refused : {0, 5, -1}) EXPECT_FALSE(platform::driver::setWindowScale(window, refused));
  EXPECT_FALSE(platform::driver::setWindowScale(nullptr, 2));
  DisposeWindow(window);
  EXPECT_EQ(platform::driver::drawnWindowSurface(window), nullptr);
}

}  // namespace
