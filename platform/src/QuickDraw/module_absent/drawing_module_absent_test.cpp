// A platform library whose drawing module is not beside it (run against a copy of libplatform.so in a
// directory of its own): everything that needs pixels fails with the reason, nothing crashes, and
// windows drawn into still go away cleanly.
#include <gtest/gtest.h>

#include "driver/pointer.h"
#include "driver/port_changes.h"
#include "driver/toolkit.h"
#include "platform/Platform.h"

namespace {

TEST(DrawingModuleAbsent, PixelsAreRefusedWithTheReason) {
  WindowRef window = platform::driver::makeWindow("No drawing", Rect{0, 0, 100, 200});
  Rect okBounds = {60, 110, 80, 190};
  ControlRef ok = nullptr;
  ASSERT_EQ(CreatePushButtonControl(window, &okBounds, CFSTR("OK"), &ok), noErr);
  Rect fieldBounds = {20, 10, 42, 190};
  ControlRef field = nullptr;
  ASSERT_EQ(CreateEditTextControl(window, &fieldBounds, CFSTR("text"), false, false, nullptr, &field), noErr);
  // Drawing that nobody looks at needs no module.
  Draw1Control(ok);
  platform::driver::drawWindow(window);

  std::string error;
  EXPECT_FALSE(platform::driver::writeWindowPNG(window, ::testing::TempDir() + "/absent.png", &error));
  EXPECT_NE(error.find("cannot load the drawing module"), std::string::npos) << error;
  EXPECT_EQ(platform::driver::drawnWindowSurface(window), nullptr);
  EXPECT_EQ(platform::driver::caretAt(field, Point{30, 60}), 0);
  // Still nothing to draw with, and still no crash.
  Draw1Control(ok);
  DisposeWindow(window);
}

}  // namespace
