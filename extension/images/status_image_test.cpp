/*
 * Checks the status image in two ways: the destination arithmetic on its own, and real draws whose
 * result is read back as window pixels. The fixture tests first write solid-coloured images with
 * useImages or writeImages, then set the mode in context_, then draw, since the handler picks the
 * file from the mode at the time of the event. An erased area reads white, so white means that no
 * picture reached that pixel.
 */
#include "images/status_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/status_image_fixture.h"

namespace {

using image_testing::describe;
using image_testing::kGreen;
using image_testing::kRed;
using image_testing::kWhite;
using image_testing::RGB;
using image_testing::solidGIF;
using image_testing::WindowPixels;

// Rects are listed top, left, bottom, right. In the second case the natural corner 5,5 is shifted
// to 100,200: bottom is 25 + (100 - 5) = 120 and right is 45 + (200 - 5) = 240.
TEST(ImageDestination, KeepsTheImageSizeAndPutsItsCornerOnTheControls) {
  struct Case {
    Rect control;
    Rect natural;
    const char* expected;
  } cases[] = {
      {{10, 20, 40, 60}, {0, 0, 32, 32}, "10,20,42,52"},
      {{100, 200, 130, 260}, {5, 5, 25, 45}, "100,200,120,240"},
      // Larger than the control: it reaches past the control's bottom and right edges.
      {{10, 20, 40, 60}, {0, 0, 100, 200}, "10,20,110,220"},
      {{-5, -8, 0, 0}, {2, 3, 12, 23}, "-5,-8,5,12"},
  };
  for (const Case& c : cases) {
    Rect destination = imageDestination(&c.control, &c.natural);
    EXPECT_EQ(describe(destination), c.expected) << describe(c.control) << " / " << describe(c.natural);
  }
}

// The window's button underneath is its default button; the accounting starts off. The image cache is
// set up over a folder holding the on and off images.
class StatusImageTest : public image_testing::StatusImageFixture {
 protected:
  void SetUp() override {
    StatusImageFixture::SetUp();
    SetWindowDefaultButton(window_, underneath_);
    context_.accountingMode = kAccountingOff;
  }

  // On is green and off is red, so one pixel tells which file was drawn. With withOff false a null
  // pointer is passed and the off name has no file behind it.
  void useImages(bool withOff = true) {
    const std::string off = solidGIF(16, 12, kRed);
    writeImages(solidGIF(16, 12, kGreen), withOff ? &off : nullptr);
  }
};

// Only kAccountingOff picks the off image; the values 7 and 0, which are none of the named modes,
// fall to the on image.
TEST_F(StatusImageTest, TheModeChoosesThePictureDrawnAtTheControlsCorner) {
  useImages();
  struct Case {
    SInt32 mode;
    RGB expected;
  } cases[] = {
      {kAccountingOff, kRed}, {kAccountingTallydex, kGreen}, {kAccountingExtended, kGreen}, {7, kGreen}, {0, kGreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    context_.accountingMode = c.mode;
    // Made anew for each case, after the mode is set, so the pixels belong to this mode's draw.
    WindowPixels pixels(window_, files_.path() + "/window.png");
    ASSERT_EQ(pixels.error(), "");
    // The picture covers 16 by 12 from the control's top-left corner, at its natural size ...
    EXPECT_EQ(pixels.at(60, 50), c.expected);
    // The last pixel covered: 60 + 16 - 1 across and 50 + 12 - 1 down.
    EXPECT_EQ(pixels.at(75, 61), c.expected);
    // ... and the rest of the control's area is erased, not the button underneath.
    EXPECT_EQ(pixels.at(76, 50), kWhite);
    EXPECT_EQ(pixels.at(60, 62), kWhite);
    EXPECT_EQ(pixels.at(118, 88), kWhite);
  }
}

// The drawn rectangle follows the image, not the control: 200 by 100 from 60,50 ends at pixel
// 259,149, and 260,150 is the first one outside.
TEST_F(StatusImageTest, AnImageLargerThanTheControlIsNotCutToIt) {
  writeImages(solidGIF(200, 100, kGreen), nullptr);
  context_.accountingMode = kAccountingTallydex;
  EXPECT_EQ(pixel(60 + 199, 50 + 99), kGreen);
  EXPECT_EQ(pixel(60 + 200, 50 + 100), kWhite);

  // The cache hands back the importer it kept from the draw, so its destination rectangle is still
  // the one DrawImage set.
  GraphicsImportComponent importer = ImageImportManager::componentForFilename(kOnImageName);
  Rect destination{};
  ASSERT_EQ(GraphicsImportGetDestRect(importer, &destination), noErr);
  EXPECT_EQ(describe(destination), "50,60,150,260");
}

TEST_F(StatusImageTest, TheDestinationIsSetOnEveryDraw) {
  writeImages(solidGIF(32, 32, kGreen), nullptr);
  // The control is 30 high and 40 wide. A 32 by 32 image at its corner 10,20 therefore ends at
  // 42,52, two pixels below the control.
  const Rect moved = {10, 20, 40, 60};
  SetControlBounds(context_.statusImage, &moved);
  DrawImage(kOnImageName, context_.statusImage, false);
  Rect destination{};
  ASSERT_EQ(GraphicsImportGetDestRect(ImageImportManager::componentForFilename(kOnImageName), &destination), noErr);
  EXPECT_EQ(describe(destination), "10,20,42,52");
}

TEST_F(StatusImageTest, AMissingImageLeavesTheAreaErasedAndTheEventHandled) {
  useImages(false);
  // Without the handler the button underneath shows through: the white below is the handler's erase.
  RemoveEventHandler(handler_);
  // This point lies in the control's area; if the button were white here, the later check for
  // white would prove nothing about the erase.
  RGB button = pixel(90, 70);
  ASSERT_NE(button, kWhite);
  const EventTypeSpec drawEvent = {kEventClassControl, kEventControlDraw};
  InstallEventHandler(GetControlEventTarget(context_.statusImage), NewEventHandlerUPP(AccountingDrawEventHandler), 1,
                      &drawEvent, &context_, &handler_);

  // The off name has no importer, so DrawImage returns after the erase and the handler still
  // answers noErr.
  context_.accountingMode = kAccountingOff;
  EXPECT_EQ(sendDraw(kEventClassControl, kEventControlDraw, context_.statusImage), noErr);
  EXPECT_EQ(pixel(90, 70), kWhite);
  EXPECT_EQ(pixel(60, 50), kWhite);
}

TEST_F(StatusImageTest, AfterTheCacheIsTornDownTheAreaIsErasedOnly) {
  useImages();
  context_.accountingMode = kAccountingTallydex;
  ASSERT_EQ(pixel(60, 50), kGreen);
  // Deleting the manager takes the cache away while the handler stays installed; the pointer is
  // cleared because the object is gone.
  delete manager_;
  manager_ = nullptr;
  EXPECT_EQ(sendDraw(kEventClassControl, kEventControlDraw, context_.statusImage), noErr);
  EXPECT_EQ(pixel(60, 50), kWhite);
  EXPECT_EQ(pixel(90, 70), kWhite);
}

TEST_F(StatusImageTest, OtherEventsAndOtherControlsAreLeftToOthers) {
  useImages();
  ControlRef other = nullptr;
  const Rect elsewhere = {200, 200, 220, 260};
  CreateImageWellControl(window_, &elsewhere, &other);
  // Class and kind must both match: first the right class with another kind, then the right kind
  // with another class.
  EXPECT_EQ(sendDraw(kEventClassControl, kEventControlHit, context_.statusImage), eventNotHandledErr);
  EXPECT_EQ(sendDraw(kEventClassCommand, kEventControlDraw, context_.statusImage), eventNotHandledErr);
  EXPECT_EQ(sendDraw(kEventClassControl, kEventControlDraw, other), eventNotHandledErr);
  EXPECT_EQ(sendDraw(kEventClassControl, kEventControlDraw, nullptr), eventNotHandledErr);
  EXPECT_EQ(sendDraw(kEventClassControl, kEventControlDraw, context_.statusImage), noErr);
  // No importer was opened for the events passed on.
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 1);

  EventRef event = nullptr;
  // The event carries no control and the context is null, so the handler must refuse it before it
  // reads the context.
  CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &event);
  EXPECT_EQ(AccountingDrawEventHandler(nullptr, event, nullptr), eventNotHandledErr);
  ReleaseEvent(event);
}

// There are no expectations here: the test passes when each call returns. A null name still erases
// the area unless dontErase is true.
TEST(DrawImage, NullControlOrNameDrawsNothing) {
  WindowRef window = platform::driver::makeWindow("Print", Rect{0, 0, 100, 100});
  ControlRef well = nullptr;
  const Rect bounds = {10, 10, 50, 50};
  CreateImageWellControl(window, &bounds, &well);
  DrawImage(kOnImageName, nullptr, false);
  DrawImage(nullptr, well, false);
  DrawImage(nullptr, well, true);
  // Without a cache there is no importer to draw with.
  DrawImage(kOnImageName, well, false);
  DisposeWindow(window);
}

}  // namespace
