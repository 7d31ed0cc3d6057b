// Conformance of image sources over GIF files.
#include <gtest/gtest.h>

#include "CoreGraphics/test_gif.h"
#include "driver/ledger.h"
#include "internal/cf_util.h"
#include "platform/ImageIO.h"
#include "test_support/test_files.h"

namespace {

using platform::testing::GifColor;

// A source over a file, released with its URL when the object goes.
struct Source {
  explicit Source(const std::string& path)
      : url(platform::cf::createFileURL(path, false)), source(CGImageSourceCreateWithURL(url, nullptr)) {}
  ~Source() {
    // CFRelease does not accept NULL, and the source is NULL whenever the file could not be read.
    if (source) CFRelease(source);
    CFRelease(url);
  }
  // Must stay declared before source: members are initialised in declaration order, and the source
  // is created from the URL.
  CFURLRef url;
  CGImageSourceRef source;
};

class ImageSourceTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are destroyed, so each Source has released its objects
  // by then and whatever remains in the ledger is a leak.
  void TearDown() override {
    EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  }
  std::string goodGif() {
    const std::string path = dir.file("image.gif");
    // The ten entries of 1 are one for each of the 5 * 2 pixels.
    EXPECT_TRUE(writeGif(path, platform::testing::fullFrameGif(5, 2, {GifColor{1, 2, 3}, GifColor{4, 5, 6}},
                                                               std::vector<uint8_t>(10, 1))));
    return path;
  }

  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  platform::testing::TempDir dir;
};

TEST_F(ImageSourceTest, DecodableGifIsCompleteAndGivesItsImage) {
  Source source(goodGif());
  ASSERT_NE(source.source, nullptr);
  EXPECT_EQ(CFGetTypeID(source.source), CGImageSourceGetTypeID());
  EXPECT_EQ(CGImageSourceGetStatus(source.source), kCGImageStatusComplete);
  // The caller owns an image from a Create function, hence the release below, without which
  // TearDown would report it.
  CGImageRef image = CGImageSourceCreateImageAtIndex(source.source, 0, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 5u);
  EXPECT_EQ(CGImageGetHeight(image), 2u);
  CGImageRelease(image);
}

TEST_F(ImageSourceTest, AGifHoldsOnlyIndexZero) {
  Source source(goodGif());
  EXPECT_EQ(CGImageSourceCreateImageAtIndex(source.source, 1, nullptr), nullptr);
  EXPECT_EQ(CGImageSourceCreateImageAtIndex(nullptr, 0, nullptr), nullptr);
}

TEST_F(ImageSourceTest, UndecodableFilesGiveASourceThatIsNotComplete) {
  std::ifstream in(goodGif(), std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const struct {
    std::string path;
    CGImageSourceStatus expected;
  } cases[] = {
      {dir.write("text.gif", "no image here"), kCGImageStatusUnknownType},
      {dir.write("cut.gif", bytes.substr(0, bytes.size() - 6)), kCGImageStatusUnexpectedEOF},
  };
  for (const auto& c : cases) {
    Source source(c.path);
    // Only an unreadable file gives NULL; one that can be read but not decoded still gives a
    // source, which carries the reason as its status.
    ASSERT_NE(source.source, nullptr) << c.path;
    EXPECT_EQ(CGImageSourceGetStatus(source.source), c.expected) << c.path;
    EXPECT_EQ(CGImageSourceCreateImageAtIndex(source.source, 0, nullptr), nullptr) << c.path;
  }
}

TEST_F(ImageSourceTest, MissingFileOrNoURLGivesNoSource) {
  // The URL can be made for a path where nothing exists; it is the source that comes back NULL.
  Source missing(dir.file("none.gif"));
  EXPECT_EQ(missing.source, nullptr);
  EXPECT_EQ(CGImageSourceCreateWithURL(nullptr, nullptr), nullptr);
  EXPECT_NE(CGImageSourceGetStatus(nullptr), kCGImageStatusComplete);
}

TEST_F(ImageSourceTest, ImageOutlivesItsSource) {
  CGImageRef image = nullptr;
  {
    // The inner scope releases the source and its URL before the image is used.
    Source source(goodGif());
    image = CGImageSourceCreateImageAtIndex(source.source, 0, nullptr);
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 5u);
  CGImageRelease(image);
}

}  // namespace
