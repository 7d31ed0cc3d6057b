/*
 * Writes small GIFs into a temporary directory with writeGif, decodes them with decodeGifFile and
 * compares single pixels with the palette colors that went in. The failure tests start from a good
 * file and patch, cut or pad its bytes, then check the status, and in one test also that the
 * caller's image was left as it was. The last tests skip files: they build images straight from
 * pixels with createImage and follow their lifetime through retain counts and the difference
 * between two ledger readings.
 */
#include "CoreGraphics/gif_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CoreGraphics/image_internal.h"
#include "CoreGraphics/test_gif.h"
#include "driver/ledger.h"
#include "test_support/test_files.h"

namespace {

using platform::images::DecodedImage;
using platform::images::decodeGifFile;
using platform::images::GifDecodeStatus;
using platform::testing::GifColor;
using platform::testing::opaque;

const GifColor kRed{255, 0, 0};
const GifColor kGreen{0, 255, 0};
const GifColor kBlue{0, 0, 255};

// Takes coordinates inside the image only, as the index is not checked. In an image 3 wide, (2, 1)
// is pixel 1 * 3 + 2 = 5.
uint32_t pixelAt(const DecodedImage& image, int x, int y) { return image.pixels[y * image.width + x]; }

TEST(GifDecoder, DecodesPixelsRowByRow) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("a.gif");
  // The second row mirrors the first, so a decoder that repeated row 0 or swapped the rows would
  // put red where blue is expected.
  ASSERT_TRUE(writeGif(path, platform::testing::fullFrameGif(3, 2, {kRed, kGreen, kBlue}, {0, 1, 2, 2, 1, 0})));
  DecodedImage image;
  ASSERT_EQ(decodeGifFile(path, &image), GifDecodeStatus::ok);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(pixelAt(image, 0, 0), opaque(kRed));
  EXPECT_EQ(pixelAt(image, 1, 0), opaque(kGreen));
  EXPECT_EQ(pixelAt(image, 2, 0), opaque(kBlue));
  EXPECT_EQ(pixelAt(image, 0, 1), opaque(kBlue));
  EXPECT_EQ(pixelAt(image, 2, 1), opaque(kRed));
}

TEST(GifDecoder, InterlacedRowsLandInDisplayOrder) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("interlaced.gif");
  // Ten rows, each a different color, so a row sent in the wrong pass shows up in the wrong place.
  std::vector<GifColor> palette;
  std::vector<uint8_t> indices;
  // Each index goes in twice because the picture is two pixels wide. The red values run from 0 to
  // 180 and so fit in a byte.
  for (int row = 0; row < 10; ++row) {
    palette.push_back(GifColor{static_cast<uint8_t>(row * 20), 0, 0});
    indices.push_back(static_cast<uint8_t>(row));
    indices.push_back(static_cast<uint8_t>(row));
  }
  auto picture = platform::testing::fullFrameGif(2, 10, palette, indices);
  // The rows are now stored in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, while picture.indices stays
  // in display order.
  picture.interlaced = true;
  ASSERT_TRUE(writeGif(path, picture));
  DecodedImage image;
  ASSERT_EQ(decodeGifFile(path, &image), GifDecodeStatus::ok);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(pixelAt(image, 1, row), opaque(palette[row])) << "row " << row;
}

TEST(GifDecoder, TransparentIndexAndScreenOutsideTheFrameAreClear) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("t.gif");
  platform::testing::GifPicture picture;
  picture.width = 4;
  picture.height = 3;
  picture.palette = {kRed, kGreen};
  // The 2 x 2 frame covers columns 1 and 2 of rows 1 and 2 on the 4 x 3 screen. Its indices 0, 1,
  // 1, 0 put red at (1, 1) and (2, 2), and the transparent index at the other two places.
  picture.frameLeft = 1;
  picture.frameTop = 1;
  picture.frameWidth = 2;
  picture.frameHeight = 2;
  picture.indices = {0, 1, 1, 0};
  picture.transparentIndex = 1;
  ASSERT_TRUE(writeGif(path, picture));
  DecodedImage image;
  ASSERT_EQ(decodeGifFile(path, &image), GifDecodeStatus::ok);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(pixelAt(image, 0, 0), 0u);            // outside the frame
  EXPECT_EQ(pixelAt(image, 1, 1), opaque(kRed));  // frame's top-left
  EXPECT_EQ(pixelAt(image, 2, 1), 0u);            // transparent index
  EXPECT_EQ(pixelAt(image, 2, 2), opaque(kRed));
  EXPECT_EQ(pixelAt(image, 3, 2), 0u);
}

TEST(GifDecoder, BadFilesFailAndLeaveTheImageAlone) {
  platform::testing::TempDir dir;
  const std::string good = dir.file("good.gif");
  ASSERT_TRUE(writeGif(good, platform::testing::fullFrameGif(8, 8, {kRed, kBlue}, std::vector<uint8_t>(64, 1))));
  // The good file is read back whole so that the damaged ones below can be cut from real encoder
  // output.
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::string corrupt = bytes;
  // The six signature bytes come first, then the screen's width and height as two bytes each, at
  // offsets 6 to 9.
  corrupt[6] = corrupt[7] = corrupt[8] = corrupt[9] = 0;  // a logical screen of no size
  // The first 13 bytes are the signature (6) and the screen descriptor (7), and a palette of two
  // colors takes 2 * 3 = 6 more. The semicolon is the GIF trailer byte.
  std::string noFrame = bytes.substr(0, 13 + 6) + ";";    // header, screen, palette of two, trailer

  struct Case {
    const char* name;
    std::string path;
    GifDecodeStatus expected;
  } cases[] = {
      {"missing", dir.file("missing.gif"), GifDecodeStatus::unreadable},
      {"directory", dir.makeDirectory("folder.gif"), GifDecodeStatus::unreadable},
      {"empty", dir.write("empty.gif", ""), GifDecodeStatus::truncated},
      {"not a GIF", dir.write("text.gif", "plain text, not an image\n"), GifDecodeStatus::notGif},
      {"truncated", dir.write("short.gif", bytes.substr(0, bytes.size() - 8)), GifDecodeStatus::truncated},
      {"header only", dir.write("header.gif", bytes.substr(0, 13)), GifDecodeStatus::truncated},
      {"zero-sized screen", dir.write("zero.gif", corrupt), GifDecodeStatus::invalid},
      {"no frame", dir.write("noframe.gif", noFrame), GifDecodeStatus::invalid},
  };
  for (const Case& c : cases) {
    DecodedImage image;
    // A marker no decoded file here would give: it is still 77 afterwards only if the failed
    // decode left the image alone.
    image.width = 77;
    EXPECT_EQ(decodeGifFile(c.path, &image), c.expected) << c.name;
    EXPECT_EQ(image.width, 77) << c.name;
  }
}

TEST(GifDecoder, OversizedScreenIsRefusedBeforeAnythingIsAllocated) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("huge.gif");
  ASSERT_TRUE(writeGif(path, platform::testing::fullFrameGif(2, 2, {kRed, kBlue}, {0, 1, 1, 0})));
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  // Overwrites just the width and height that follow the signature. The frame itself stays 2 x 2,
  // so the refusal can come only from the screen size, which is above the decoder's limit of 32767
  // a side.
  file.seekp(6);
  const char size[] = {'\xff', '\xff', '\xff', '\xff'};  // 65535 x 65535
  file.write(size, 4);
  file.close();
  DecodedImage image;
  EXPECT_EQ(decodeGifFile(path, &image), GifDecodeStatus::invalid);
}

// A status picture is a few hundred bytes; a file beyond 16 MB is not read at all, whatever it begins with.
TEST(GifDecoder, FilesLargerThanAnyPictureAreRefusedUnread) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("padded.gif");
  ASSERT_TRUE(writeGif(path, platform::testing::fullFrameGif(2, 2, {kRed, kBlue}, {0, 1, 1, 0})));
  // The unpadded length, to which the file is cut back at the start of each round.
  const auto size = std::filesystem::file_size(path);
  struct Case {
    uintmax_t length;
    GifDecodeStatus status;
  } cases[] = {{16 << 20, GifDecodeStatus::ok}, {(16 << 20) + 1, GifDecodeStatus::invalid}};
  for (const Case& c : cases) {
    // Bytes after the picture's end are no part of it.
    std::filesystem::resize_file(path, size);
    // Appends just enough bytes to reach the wanted length. The temporary stream closes at the end
    // of the statement, so everything is on file before the decode.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(c.length - size, ';');
    DecodedImage image;
    EXPECT_EQ(decodeGifFile(path, &image), c.status) << c.length;
  }
}

TEST(CGImage, KeepsSizeAndIsCountedUntilReleased) {
  // Counts are compared with this reading, so objects that were already alive do not disturb the
  // test.
  const auto before = platform::driver::readLedger();
  DecodedImage pixels;
  pixels.width = 3;
  pixels.height = 2;
  // Six pixels for 3 x 2: createImage refuses a buffer whose size does not match the dimensions.
  pixels.pixels.assign(6, 0xFF00FF00u);
  CGImageRef image = platform::images::createImage(pixels);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 3u);
  EXPECT_EQ(CGImageGetHeight(image), 2u);
  EXPECT_EQ(CFGetTypeID(image), CGImageGetTypeID());
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()),
            std::vector<std::string>{"CGImage: +1"});
  // Retaining returns the same object and brings its count to 2, so the first release below leaves
  // it alive and the second one frees it.
  EXPECT_EQ(CGImageRetain(image), image);
  CGImageRelease(image);
  EXPECT_EQ(CGImageGetWidth(image), 3u);  // still alive: one reference left
  CGImageRelease(image);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

TEST(CGImage, NullAndOtherObjectsAreSafe) {
  EXPECT_EQ(CGImageGetWidth(nullptr), 0u);
  EXPECT_EQ(CGImageRetain(nullptr), nullptr);
  CGImageRelease(nullptr);
  CFStringRef notAnImage = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
  // A string passed off as an image: the type check must leave it alone, so its count stays at 1
  // and the CFRelease below is still the one that balances its creation.
  CGImageRelease(reinterpret_cast<CGImageRef>(const_cast<void*>(static_cast<const void*>(notAnImage))));
  EXPECT_EQ(CFGetRetainCount(notAnImage), 1);
  CFRelease(notAnImage);
  // Zero by zero with no pixels, for which no image is made.
  DecodedImage empty;
  EXPECT_EQ(platform::images::createImage(empty), nullptr);
}

}  // namespace
