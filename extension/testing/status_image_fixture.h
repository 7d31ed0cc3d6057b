// The fixture of the status image tests: a window with a push button and, drawn over the same area
// after it, the status image control with the draw handler installed. The tests set the image cache
// up over the GIFs they write; the ledger must be back where it was when the fixture goes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ledger.h"
#include "images/image_import_manager.h"
#include "images/status_image.h"
#include "testing/dialog_fixture.h"
#include "testing/test_images.h"

namespace image_testing {

class StatusImageFixture : public ::testing::Test {
 protected:
  static constexpr Rect kImageBounds = {50, 60, 90, 120};  // 40 high, 60 wide

  void SetUp() override {
    before_ = platform::driver::readLedger();
    window_ = platform::driver::makeWindow("Print", Rect{0, 0, 300, 400});
    CreatePushButtonControl(window_, &kImageBounds, CFSTR("Under"), &underneath_);
    CreateImageWellControl(window_, &kImageBounds, &context_.statusImage);
    const EventTypeSpec drawEvent = {kEventClassControl, kEventControlDraw};
    InstallEventHandler(GetControlEventTarget(context_.statusImage), NewEventHandlerUPP(AccountingDrawEventHandler), 1,
                        &drawEvent, &context_, &handler_);
  }
  void TearDown() override {
    delete manager_;
    DisposeWindow(window_);
    EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), std::vector<std::string>{});
  }

  // Writes the on and off images (each given as a GIF's bytes) into the resources folder and sets the
  // image cache up over it in place of the one before.
  void writeImages(const std::string& on, const std::string* off) {
    delete manager_;
    manager_ = nullptr;
    files_.write("Resources/Accounting-On.gif", on);
    if (off) files_.write("Resources/Accounting-Off.gif", *off);
    manager_ = new ImageImportManager(refForPath(files_.path() + "/Resources"));
  }

  // An event sent to the status image as the platform sends its draw events; the handler's result.
  OSStatus sendDraw(UInt32 eventClass = kEventClassControl, UInt32 kind = kEventControlDraw) {
    return sendDraw(eventClass, kind, context_.statusImage);
  }
  OSStatus sendDraw(UInt32 eventClass, UInt32 kind, ControlRef control) {
    EventRef event = nullptr;
    CreateEvent(nullptr, eventClass, kind, 0, 0, &event);
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(control), &control);
    OSStatus status = SendEventToEventTarget(event, GetControlEventTarget(context_.statusImage));
    ReleaseEvent(event);
    return status;
  }

  RGB pixel(int h, int v) {
    WindowPixels pixels(window_, files_.path() + "/window.png");
    EXPECT_EQ(pixels.error(), "");
    return pixels.at(h, v);
  }

  accounting_testing::TempDir files_;
  platform::driver::LedgerSnapshot before_;
  WindowRef window_ = nullptr;
  ControlRef underneath_ = nullptr;
  AccountingContext context_{};
  EventHandlerRef handler_ = nullptr;
  ImageImportManager* manager_ = nullptr;
};

}  // namespace image_testing
