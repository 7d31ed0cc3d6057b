// Status images that are not the GIFs they claim to be: a damaged install, a disk error, a file
// replaced by something else. The panel's status picture is then missing, never a crash: the draw
// handler still takes the draw and erases its area, in every mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/status_image_fixture.h"

namespace {

using image_testing::kGreen;
using image_testing::kRed;
using image_testing::kWhite;
using image_testing::RGB;
using image_testing::solidGIF;
using image_testing::WindowPixels;

// A good GIF with its logical screen set to width by height, the image data left as it was.
std::string withScreen(std::string gif, int width, int height) {
  gif[6] = char(width & 0xFF);
  gif[7] = char((width >> 8) & 0xFF);
  gif[8] = char(height & 0xFF);
  gif[9] = char((height >> 8) & 0xFF);
  return gif;
}

struct Damage {
  const char* what;
  std::string bytes;
};

std::vector<Damage> damagedFiles() {
  const std::string good = solidGIF(16, 12, kGreen);
  std::string wrongCodeSize = good;
  wrongCodeSize[good.find('\x2C') + 10] = char(12);  // an LZW minimum code size no GIF may have
  return {
      {"an empty file", ""},
      {"the signature only", "GIF89a"},
      {"the header only", good.substr(0, 13)},
      {"cut in the image data", good.substr(0, good.size() / 2)},
      {"a screen of no size", withScreen(good, 0, 0)},
      {"a screen of 65535 by 65535", withScreen(good, 65535, 65535)},
      {"a bad LZW code size", wrongCodeSize},
      {"text named .gif", "plain text, not an image\n"},
      {"a PNG named .gif", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
}

using CorruptStatusImages = image_testing::StatusImageFixture;

TEST_F(CorruptStatusImages, EachDamagedImageLeavesItsAreaErasedAndTheOtherImageDrawn) {
  for (const Damage& damage : damagedFiles()) {
    SCOPED_TRACE(damage.what);
    // The on image is damaged; the off image beside it is good and must still be drawn.
    const std::string off = solidGIF(16, 12, kRed);
    writeImages(damage.bytes, &off);

    for (SInt32 mode : {SInt32(kAccountingTallydex), SInt32(kAccountingExtended)}) {
      context_.accountingMode = mode;
      EXPECT_EQ(sendDraw(), noErr) << "mode " << mode;
      EXPECT_EQ(pixel(60, 50), kWhite) << "mode " << mode;
      EXPECT_EQ(pixel(90, 70), kWhite) << "mode " << mode << ": the button underneath is erased too";
    }
    context_.accountingMode = kAccountingOff;
    EXPECT_EQ(sendDraw(), noErr);
    EXPECT_EQ(pixel(60, 50), kRed);
    // Drawn again after the other mode, the damaged one still leaves the area white.
    context_.accountingMode = kAccountingTallydex;
    EXPECT_EQ(sendDraw(), noErr);
    EXPECT_EQ(pixel(60, 50), kWhite);
  }
}

TEST_F(CorruptStatusImages, BothImagesDamagedStillDrawNothingButWhite) {
  const std::vector<Damage> damaged = damagedFiles();
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(std::string(damaged[i].what) + " with " + damaged[(i + 1) % damaged.size()].what);
    writeImages(damaged[i].bytes, &damaged[(i + 1) % damaged.size()].bytes);
    for (SInt32 mode : {SInt32(kAccountingOff), SInt32(kAccountingTallydex), SInt32(0), SInt32(99)}) {
      context_.accountingMode = mode;
      EXPECT_EQ(sendDraw(), noErr) << "mode " << mode;
      EXPECT_EQ(pixel(60, 50), kWhite) << "mode " << mode;
    }
  }
}

}  // namespace
