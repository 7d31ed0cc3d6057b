// Conformance of control drawing: draw events, the platform's own look, and windows written as PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "HIToolbox/toolkit_test_support.h"
#include "QuickDraw/port_internal.h"

using namespace toolkit_testing;

namespace {

UInt32 pixel(GrafPtr port, int x, int y) {
  cairo_surface_t* surface = platform::drawing::portSurface(port);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return *reinterpret_cast<const UInt32*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
}

constexpr UInt32 kOpaqueWhite = 0xFFFFFFFF;

// How many pixels of the rectangle are not white.
int inkedPixels(GrafPtr port, const Rect& r) {
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) count += pixel(port, x, y) != kOpaqueWhite;
  }
  return count;
}

void paintBlack(GrafPtr port) {
  cairo_t* cr = cairo_create(platform::drawing::portSurface(port));
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

TEST(WindowPorts, EachWindowHasAPortOfItsSize) {
  TestWindow window("Sized", Rect{50, 60, 250, 460});
  cairo_surface_t* surface = platform::drawing::portSurface(GetWindowPort(window.get()));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 400);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 200);
  EXPECT_EQ(GetWindowPort(nullptr), nullptr);
}

// A corrupt nib may describe a window as large as QuickDraw coordinates reach; its port stays the size of a
// large screen instead of taking gigabytes, and drawing past its edge is clipped.
TEST(WindowPorts, WindowLargerThanAnyScreenGetsAScreenSizedPort) {
  TestWindow window("Huge", Rect{-32768, -32768, 32767, 32767});
  cairo_surface_t* surface = platform::drawing::portSurface(GetWindowPort(window.get()));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(surface), platform::drawing::kMaxPortSide);
  EXPECT_EQ(cairo_image_surface_get_height(surface), platform::drawing::kMaxPortSide);
  ControlRef far = makeControl(window.get(), kControlKindPushButton, Rect{30000, 30000, 30020, 30080});
  Draw1Control(far);
  platform::driver::drawWindow(window.get());
  EXPECT_EQ(pixel(GetWindowPort(window.get()), platform::drawing::kMaxPortSide - 1, 0), kOpaqueWhite);
}

TEST(WindowPorts, DisposingTheWindowOfTheCurrentPortLeavesNoCurrentPort) {
  WindowRef window = platform::driver::makeWindow("Short-lived", Rect{0, 0, 10, 10});
  SetPort(GetWindowPort(window));
  DisposeWindow(window);
  GrafPtr current = reinterpret_cast<GrafPtr>(1);
  GetPort(&current);
  EXPECT_EQ(current, nullptr);
}

struct DrawLog {
  int draws = 0;
  GrafPtr port = nullptr;
  OSStatus result = noErr;
};

OSStatus onDraw(EventHandlerCallRef, EventRef event, void* userData) {
  DrawLog* log = static_cast<DrawLog*>(userData);
  ++log->draws;
  GetPort(&log->port);
  ControlRef control = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
  Rect bounds;
  GetControlBounds(control, &bounds);
  EraseRect(&bounds);
  return log->result;
}

// A port nobody has looked at keeps what is drawn into it and draws it when its surface is first asked
// for. The picture must be the one drawing straight into the surface makes: after one drawing, after
// several and a partial erase over them, and after more drawings than a port keeps.
TEST(WindowPorts, DrawingBeforeThePortIsLookedAtGivesTheSamePicture) {
  for (int redraws : {1, 3, 700}) {
    SCOPED_TRACE(redraws);
    std::vector<unsigned char> pictures[2];
    for (bool lookFirst : {false, true}) {
      TestWindow window("Kept", Rect{0, 0, 120, 240});
      WindowRef w = window.get();
      ControlRef check = makeControl(w, kControlKindCheckBox, Rect{10, 10, 28, 200});
      SetControlTitleWithCFString(check, CFSTR("Mask user ID"));
      ControlRef field = makeControl(w, kControlKindEditText, Rect{40, 10, 62, 200});
      setText(field, "User 42");
      GrafPtr port = GetWindowPort(w);
      if (lookFirst) {
        ASSERT_NE(platform::drawing::portSurface(port), nullptr);
      }
      for (int i = 0; i < redraws; ++i) {
        SetControlValue(check, i % 2);
        Draw1Control(check);
        Draw1Control(field);
      }
      GrafPtr saved = nullptr;
      GetPort(&saved);
      SetPort(port);
      Rect left = {0, 0, 120, 100};
      EraseRect(&left);
      SetPort(saved);
      Draw1Control(check);

      cairo_surface_t* surface = platform::drawing::portSurface(port);
      ASSERT_NE(surface, nullptr);
      EXPECT_GT(inkedPixels(port, Rect{10, 100, 62, 200}), 20);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      pictures[lookFirst].assign(data, data + cairo_image_surface_get_stride(surface) * 120);
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
}

TEST(DrawEvents, HandledDrawEventReplacesThePlatformsDrawing) {
  TestWindow window;
  ControlRef button = makeControl(window.get(), kControlKindPushButton, Rect{10, 10, 40, 110});
  DrawLog log;
  EventTypeSpec draw = {kEventClassControl, kEventControlDraw};
  InstallEventHandler(GetControlEventTarget(button), NewEventHandlerUPP(onDraw), 1, &draw, &log, nullptr);
  GrafPtr port = GetWindowPort(window.get());
  paintBlack(port);

  Draw1Control(button);
  EXPECT_EQ(log.draws, 1);
  EXPECT_EQ(log.port, port);  // the handler's EraseRect went to the window
  EXPECT_EQ(inkedPixels(port, Rect{10, 10, 40, 110}), 0);
  GrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(after, nullptr);

  log.result = eventNotHandledErr;  // now the platform draws the button over the erased area
  Draw1Control(button);
  EXPECT_GT(inkedPixels(port, Rect{10, 10, 40, 110}), 50);
}

TEST(DrawEvents, HiddenControlsAreNotDrawn) {
  TestWindow window;
  ControlRef pane = makeControl(window.get(), kControlKindUserPane, Rect{0, 0, 100, 200});
  ControlRef button = makeControl(window.get(), kControlKindPushButton, Rect{10, 10, 40, 110});
  EmbedControl(button, pane);
  DrawLog log;
  EventTypeSpec draw = {kEventClassControl, kEventControlDraw};
  InstallEventHandler(GetControlEventTarget(button), NewEventHandlerUPP(onDraw), 1, &draw, &log, nullptr);
  HideControl(pane);
  platform::driver::drawWindow(window.get());
  EXPECT_EQ(log.draws, 0);
  EXPECT_EQ(inkedPixels(GetWindowPort(window.get()), Rect{0, 0, 100, 200}), 0);
  ShowControl(pane);
  platform::driver::drawWindow(window.get());
  EXPECT_EQ(log.draws, 1);  // drawn as part of its embedder
}

TEST(DrawEvents, DisabledControlsAreGreyed) {
  TestWindow window;
  ControlRef enabled = makeControl(window.get(), kControlKindStaticText, Rect{10, 10, 30, 110});
  ControlRef disabled = makeControl(window.get(), kControlKindStaticText, Rect{40, 10, 60, 110});
  DisableControl(disabled);
  platform::driver::drawWindow(window.get());
  auto darkest = [&](const Rect& r) {
    int best = 255;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x)
        best = std::min<int>(best, pixel(GetWindowPort(window.get()), x, y) & 0xFF);
    }
    return best;
  };
  (void)enabled;
  EXPECT_LT(darkest(Rect{10, 10, 30, 110}), 60);
  EXPECT_GT(darkest(Rect{40, 10, 60, 110}), 120);
}

// Every kind of control, in each of its states, written where a developer can look at it.
TEST(WindowPNG, WindowWithEveryKindIsWritten) {
  TestWindow window("Every kind", Rect{0, 0, 300, 460});
  WindowRef w = window.get();
  makeControl(w, kControlKindUserPane, Rect{5, 5, 295, 455});
  ControlRef popup = makeControl(w, kControlKindPopupButton, Rect{10, 10, 30, 170});
  SetControlValue(popup, 2);
  ControlRef disabledPopup = makeControl(w, kControlKindPopupButton, Rect{10, 190, 30, 350});
  DisableControl(disabledPopup);
  ControlRef checked = makeControl(w, kControlKindCheckBox, Rect{40, 10, 58, 170});
  SetControlValue(checked, 1);
  SetControlTitleWithCFString(checked, CFSTR("Mask user ID"));
  ControlRef unchecked = makeControl(w, kControlKindCheckBox, Rect{40, 190, 58, 350});
  SetControlTitleWithCFString(unchecked, CFSTR("Mask account ID"));
  DisableControl(unchecked);
  ControlRef radioOn = makeControl(w, kControlKindRadioButton, Rect{65, 10, 83, 170});
  SetControlValue(radioOn, 1);
  SetControlTitleWithCFString(radioOn, CFSTR("Ask at print"));
  ControlRef radioOff = makeControl(w, kControlKindRadioButton, Rect{65, 190, 83, 350});
  SetControlTitleWithCFString(radioOff, CFSTR("Use defaults"));
  ControlRef field = makeControl(w, kControlKindEditText, Rect{95, 10, 117, 200});
  platform::driver::typeText(field, "User 42");
  Rect passwordBounds = {95, 220, 117, 410};
  ControlRef password = nullptr;
  CreateEditTextControl(w, &passwordBounds, CFSTR("secret"), true, false, nullptr, &password);
  ControlRef disabledField = makeControl(w, kControlKindEditText, Rect{125, 10, 147, 200});
  setText(disabledField, "disabled");
  DisableControl(disabledField);
  ControlRef label = makeControl(w, kControlKindStaticText, Rect{125, 220, 165, 440});
  SetControlTitleWithCFString(label, CFSTR("Accounting is off. Choose a mode to enter identifiers."));
  makeControl(w, kControlKindImageWell, Rect{175, 10, 215, 50});
  makeControl(w, kControlKindHelpButton, Rect{180, 70, 200, 90});
  Rect okBounds = {255, 360, 275, 440};
  ControlRef ok = nullptr;
  CreatePushButtonControl(w, &okBounds, CFSTR("OK"), &ok);
  SetWindowDefaultButton(w, ok);
  Rect cancelBounds = {255, 270, 275, 350};
  ControlRef cancel = nullptr;
  CreatePushButtonControl(w, &cancelBounds, CFSTR("Cancel"), &cancel);
  Rect offBounds = {255, 180, 275, 260};
  ControlRef off = nullptr;
  CreatePushButtonControl(w, &offBounds, CFSTR("Off"), &off);
  DisableControl(off);

  std::string path = std::string(PLATFORM_BUILD_DIR) + "/toolkit-every-control.png";
  std::filesystem::remove(path);
  std::string error;
  ASSERT_TRUE(platform::driver::writeWindowPNG(w, path, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  // The password field shows bullets, each a small dark blob, never the letters.
  EXPECT_GT(inkedPixels(GetWindowPort(w), Rect{100, 225, 112, 280}), 10);
}

TEST(WindowPNG, UnwritablePathOrNoWindowIsReported) {
  TestWindow window;
  std::string error;
  EXPECT_FALSE(platform::driver::writeWindowPNG(window.get(), "/nonexistent-folder/x.png", &error));
  // The reason, for the caller to put after the path it names.
  EXPECT_EQ(error, "no such directory");
  EXPECT_FALSE(platform::driver::writeWindowPNG(nullptr, "/tmp/x.png", &error));
}

}  // namespace
