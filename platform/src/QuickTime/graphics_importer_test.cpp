// Conformance of graphics importers over GIF files, drawing into real ports.
#include <gtest/gtest.h>

#include <cairo.h>

#include "CoreGraphics/test_gif.h"
#include "QuickDraw/port_internal.h"
#include "driver/ledger.h"
#include "platform/QuickTime.h"
#include "test_support/test_files.h"

namespace {

using platform::testing::GifColor;
using platform::testing::opaque;

const GifColor kRed{255, 0, 0};
const GifColor kBlue{0, 0, 255};
const uint32_t kWhite = 0xFFFFFFFFu;

FSSpec specFor(const std::string& path) {
  FSRef ref{};
  FSSpec fsSpec{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  return fsSpec;
}

uint32_t pixel(GrafPtr port, int x, int y) {
  cairo_surface_t* surface = platform::drawing::portSurface(port);
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// An importer opened on a GIF file and an off-screen port, both gone when the test ends.
class ImporterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (importer) {
      EXPECT_EQ(CloseComponent(importer), noErr);
    }
    if (port) platform::drawing::disposeOffscreenPort(port);
    EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  }
  OSErr open(const platform::testing::GifPicture& gif) {
    const std::string path = dir.file("image.gif");
    EXPECT_TRUE(writeGif(path, gif));
    const FSSpec fsSpec = specFor(path);
    return GetGraphicsImporterForFileWithFlags(&fsSpec, &importer, kDontUseValidateToFindGraphicsImporter);
  }

  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  platform::testing::TempDir dir;
  ComponentInstance importer = nullptr;
  GrafPtr port = platform::drawing::createOffscreenPort(64, 48);
};

// Four wide, three high: red with a blue diagonal, so position and orientation both show.
platform::testing::GifPicture fourByThree() {
  return platform::testing::fullFrameGif(4, 3, {kRed, kBlue}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
}

TEST_F(ImporterTest, NaturalBoundsAreTheImagesSize) {
  ASSERT_EQ(open(fourByThree()), noErr);
  Rect bounds{-1, -1, -1, -1};
  ASSERT_EQ(GraphicsImportGetNaturalBounds(importer, &bounds), noErr);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.bottom, 3);
  EXPECT_EQ(bounds.right, 4);
}

TEST_F(ImporterTest, DrawPutsThePixelsAtTheDestinationAtNaturalSize) {
  ASSERT_EQ(open(fourByThree()), noErr);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, port, nullptr), noErr);
  const Rect destination{10, 20, 13, 24};
  ASSERT_EQ(GraphicsImportSetDestRect(importer, &destination), noErr);
  ASSERT_EQ(GraphicsImportDraw(importer), noErr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(port, 20 + x, 10 + y), opaque(x == y ? kBlue : kRed)) << x << "," << y;
  // Everything around it is as it was.
  EXPECT_EQ(pixel(port, 19, 10), kWhite);
  EXPECT_EQ(pixel(port, 24, 10), kWhite);
  EXPECT_EQ(pixel(port, 20, 9), kWhite);
  EXPECT_EQ(pixel(port, 20, 13), kWhite);
}

// What a port shows can be told: the picture's file by the corner it was drawn at, until that corner is
// erased or another picture is drawn there.
TEST_F(ImporterTest, APortTellsWhichPictureWasDrawnAtACorner) {
  ASSERT_EQ(open(fourByThree()), noErr);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, port, nullptr), noErr);
  const Rect destination{10, 20, 13, 24};
  ASSERT_EQ(GraphicsImportSetDestRect(importer, &destination), noErr);
  EXPECT_EQ(platform::drawing::pictureInPort(port, Point{10, 20}), "");
  ASSERT_EQ(GraphicsImportDraw(importer), noErr);
  EXPECT_EQ(platform::drawing::pictureInPort(port, Point{10, 20}), dir.file("image.gif"));
  EXPECT_EQ(platform::drawing::pictureInPort(port, Point{10, 21}), "");
  // Erasing beside it keeps it; erasing over its corner forgets it.
  platform::drawing::fillWhiteInPort(port, Rect{0, 0, 10, 64});
  EXPECT_EQ(platform::drawing::pictureInPort(port, Point{10, 20}), dir.file("image.gif"));
  platform::drawing::fillWhiteInPort(port, Rect{8, 18, 12, 22});
  EXPECT_EQ(platform::drawing::pictureInPort(port, Point{10, 20}), "");
}

TEST_F(ImporterTest, ALargerDestinationDoesNotScaleTheImage) {
  ASSERT_EQ(open(fourByThree()), noErr);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, port, nullptr), noErr);
  const Rect destination{5, 5, 40, 60};
  ASSERT_EQ(GraphicsImportSetDestRect(importer, &destination), noErr);
  Rect read{};
  ASSERT_EQ(GraphicsImportGetDestRect(importer, &read), noErr);
  EXPECT_TRUE(EqualRect(&read, &destination));
  ASSERT_EQ(GraphicsImportDraw(importer), noErr);
  EXPECT_EQ(pixel(port, 5, 5), opaque(kBlue));
  EXPECT_EQ(pixel(port, 8, 7), opaque(kRed));
  EXPECT_EQ(pixel(port, 9, 5), kWhite);
  EXPECT_EQ(pixel(port, 5, 8), kWhite);
}

TEST_F(ImporterTest, TransparentPixelsLeaveThePortAsItWas) {
  auto gif = fourByThree();
  gif.transparentIndex = 0;  // the red
  ASSERT_EQ(open(gif), noErr);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, port, nullptr), noErr);
  ASSERT_EQ(GraphicsImportDraw(importer), noErr);  // the destination starts as the natural bounds
  EXPECT_EQ(pixel(port, 0, 0), opaque(kBlue));
  EXPECT_EQ(pixel(port, 1, 0), kWhite);
  EXPECT_EQ(pixel(port, 2, 2), opaque(kBlue));
}

TEST_F(ImporterTest, DrawingPastThePortsEdgeIsClippedByThePort) {
  ASSERT_EQ(open(fourByThree()), noErr);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, port, nullptr), noErr);
  const Rect destination{46, 62, 49, 66};
  ASSERT_EQ(GraphicsImportSetDestRect(importer, &destination), noErr);
  EXPECT_EQ(GraphicsImportDraw(importer), noErr);
  EXPECT_EQ(pixel(port, 62, 46), opaque(kBlue));
  EXPECT_EQ(pixel(port, 63, 47), opaque(kBlue));
}

TEST_F(ImporterTest, NullPortMeansTheCurrentPort) {
  ASSERT_EQ(open(fourByThree()), noErr);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(port);
  EXPECT_EQ(GraphicsImportSetGWorld(importer, nullptr, nullptr), noErr);
  SetPort(saved);
  ASSERT_EQ(GraphicsImportDraw(importer), noErr);
  EXPECT_EQ(pixel(port, 0, 0), opaque(kBlue));
}

TEST_F(ImporterTest, DrawWithoutAPortIsAnError) {
  ASSERT_EQ(open(fourByThree()), noErr);
  EXPECT_NE(GraphicsImportDraw(importer), noErr);
  GrafPtr gone = platform::drawing::createOffscreenPort(8, 8);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, gone, nullptr), noErr);
  platform::drawing::disposeOffscreenPort(gone);
  EXPECT_NE(GraphicsImportDraw(importer), noErr);
}

TEST_F(ImporterTest, FilesThatAreNoReadableImageFailToOpen) {
  ASSERT_TRUE(writeGif(dir.file("good.gif"), fourByThree()));
  std::ifstream in(dir.file("good.gif"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string paths[] = {
      dir.write("text.gif", "not an image at all"),
      dir.write("truncated.gif", bytes.substr(0, bytes.size() / 2)),
      dir.write("empty.gif", ""),
      dir.makeDirectory("folder.gif"),
  };
  for (const std::string& path : paths) {
    const FSSpec fsSpec = specFor(path);
    ComponentInstance opened = reinterpret_cast<ComponentInstance>(0x1);
    EXPECT_NE(GetGraphicsImporterForFileWithFlags(&fsSpec, &opened, 1), noErr) << path;
    EXPECT_EQ(opened, nullptr) << path;
  }
  FSSpec missing{};
  ASSERT_EQ(FSMakeFSSpec(0, specFor(dir.file("good.gif")).parID, reinterpret_cast<const unsigned char*>("\x04none"),
                         &missing),
            fnfErr);
  ComponentInstance opened = nullptr;
  EXPECT_NE(GetGraphicsImporterForFileWithFlags(&missing, &opened, 1), noErr);
  EXPECT_NE(GetGraphicsImporterForFileWithFlags(nullptr, &opened, 1), noErr);
  EXPECT_EQ(opened, nullptr);
}

TEST_F(ImporterTest, ClosedOrInventedImportersAreErrors) {
  ASSERT_EQ(open(fourByThree()), noErr);
  ASSERT_EQ(CloseComponent(importer), noErr);
  ComponentInstance stale = importer;
  importer = nullptr;
  Rect bounds{};
  EXPECT_NE(GraphicsImportGetNaturalBounds(stale, &bounds), noErr);
  EXPECT_NE(GraphicsImportSetGWorld(stale, port, nullptr), noErr);
  EXPECT_NE(GraphicsImportSetDestRect(stale, &bounds), noErr);
  EXPECT_NE(GraphicsImportDraw(stale), noErr);
  EXPECT_NE(CloseComponent(stale), noErr);
  EXPECT_NE(CloseComponent(nullptr), noErr);
  EXPECT_NE(GraphicsImportDraw(nullptr), noErr);
}

TEST_F(ImporterTest, OpenImporterIsCountedAsAComponent) {
  ASSERT_EQ(open(fourByThree()), noErr);
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()),
            std::vector<std::string>{"Component: +1"});
}

}  // namespace
