// Conformance of drawing ports: the current port, erasing, and the rectangle helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "QuickDraw/port_internal.h"

using platform::drawing::createOffscreenPort;
using platform::drawing::disposeOffscreenPort;
using platform::drawing::portSurface;

namespace {

// Checks ports by drawing with cairo or the QuickDraw calls and then reading single pixels from
// the raster's memory. The fixture supplies one 40 by 30 off-screen port and clears the current
// port afterwards, because that setting is shared by the whole process. Erase tests that look for
// a change paint the port black first, since a new port is white already. The rectangle tests need
// no port.
UInt32 pixelAt(GrafPtr port, int x, int y) {
  cairo_surface_t* surface = portSurface(port);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Stride is in bytes and a pixel takes 4. In a 40-wide port with a stride of 160, pixel (10, 5)
  // lies at 5 * 160 + 10 * 4 = 840.
  return *reinterpret_cast<const UInt32*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
}

// Blackens the whole raster without using the current port, creating the raster if need be. After
// this EraseRect has real pixels to fill and no longer returns early.
void paintBlack(GrafPtr port) {
  cairo_t* cr = cairo_create(portSurface(port));
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(portSurface(port));
}

class Ports : public ::testing::Test {
 protected:
  void SetUp() override { port = createOffscreenPort(40, 30); }
  void TearDown() override {
    SetPort(nullptr);
    disposeOffscreenPort(port);
  }
  GrafPtr port = nullptr;
};

TEST_F(Ports, OffscreenPortIsARasterOfItsSize) {
  cairo_surface_t* surface = portSurface(port);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 40);
  EXPECT_EQ(cairo_image_surface_get_height(surface), 30);
  EXPECT_EQ(pixelAt(port, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(portSurface(nullptr), nullptr);
  // The address of a local int is a pointer no port has. Ports are looked up by pointer value, so
  // it is refused without being read as a port.
  int invented = 0;
  EXPECT_EQ(portSurface(reinterpret_cast<GrafPtr>(&invented)), nullptr);
}

TEST_F(Ports, SetPortKeepsTheCurrentPort) {
  SetPort(port);
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_EQ(current, port);
  int invented = 0;
  SetPort(reinterpret_cast<GrafPtr>(&invented));  // unknown: changes nothing
  GetPort(&current);
  EXPECT_EQ(current, port);
  SetPort(nullptr);
  GetPort(&current);
  EXPECT_EQ(current, nullptr);
  GetPort(nullptr);
}

TEST_F(Ports, EraseRectFillsOnlyTheRectangleOfTheCurrentPort) {
  paintBlack(port);
  SetPort(port);
  // Fields run top, left, bottom, right: rows 5 to 14 and columns 10 to 29, with bottom and right
  // excluded.
  Rect r = {5, 10, 15, 30};
  EraseRect(&r);
  EXPECT_EQ(pixelAt(port, 10, 5), 0xFFFFFFFFu);
  EXPECT_EQ(pixelAt(port, 29, 14), 0xFFFFFFFFu);
  // Column 30 and row 15 are the first ones outside, next to the last pixel inside at (29, 14).
  EXPECT_NE(pixelAt(port, 30, 14), 0xFFFFFFFFu);
  EXPECT_NE(pixelAt(port, 10, 15), 0xFFFFFFFFu);
  EraseRect(nullptr);
}

TEST_F(Ports, EraseRectWithoutACurrentPortDoesNothing) {
  paintBlack(port);
  SetPort(nullptr);
  Rect r = {0, 0, 30, 40};
  EraseRect(&r);
  EXPECT_NE(pixelAt(port, 5, 5), 0xFFFFFFFFu);
}

// A port's raster is made when it is first needed; whenever that is, the port reads white to its last
// pixel, erased before or not, and a raster made once is the one drawing keeps using.
TEST_F(Ports, APortNotDrawnIntoYetIsWhiteToItsLastPixel) {
  SetPort(port);
  Rect all = {0, 0, 30, 40};
  // The port has no raster yet, so this returns without making one; the next line does.
  EraseRect(&all);
  cairo_surface_t* surface = portSurface(port);
  ASSERT_NE(surface, nullptr);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(pixelAt(port, x, y), 0xFFFFFFFFu) << x << "," << y;
  }
  paintBlack(port);
  EXPECT_EQ(portSurface(port), surface);
  EXPECT_NE(pixelAt(port, 39, 29), 0xFFFFFFFFu);
  // A port without area still gets a surface, so callers can take null to mean failure.
  GrafPtr empty = createOffscreenPort(0, 0);
  EXPECT_NE(portSurface(empty), nullptr);
  disposeOffscreenPort(empty);
}

TEST_F(Ports, DisposingTheCurrentPortLeavesNoCurrentPort) {
  GrafPtr other = createOffscreenPort(4, 4);
  SetPort(other);
  disposeOffscreenPort(other);
  // Starts as a live port, so reading null proves that GetPort wrote it.
  GrafPtr current = port;
  GetPort(&current);
  EXPECT_EQ(current, nullptr);
  disposeOffscreenPort(other);  // already gone: nothing happens
}

// Extensions lay rectangles out in records and data tags, so the record keeps the platform's 8 bytes.
TEST(Rectangles, RectIsFourSInt16sTopLeftBottomRight) {
  static_assert(sizeof(Rect) == 8);
  const Rect r = {1, 2, 3, 4};
  // Four different values, so any swap of fields in memory would show.
  SInt16 sides[4];
  std::memcpy(sides, &r, sizeof sides);
  EXPECT_EQ(sides[0], r.top);
  EXPECT_EQ(sides[1], r.left);
  EXPECT_EQ(sides[2], r.bottom);
  EXPECT_EQ(sides[3], r.right);
}

TEST(Rectangles, HelpersWorkInQuickDrawOrder) {
  Rect r;
  SetRect(&r, 20, 10, 60, 40);  // left, top, right, bottom
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.bottom, 40);
  EXPECT_EQ(r.right, 60);
  // Left and right move by -5, to 15 and 55; top and bottom move by 7, to 17 and 47.
  OffsetRect(&r, -5, 7);
  Rect expected = {17, 15, 47, 55};
  EXPECT_TRUE(EqualRect(&r, &expected));
  EXPECT_FALSE(EqualRect(&r, nullptr));

  struct Case {
    Rect rect;
    bool empty;
  };
  // In turn: one pixel, no height, bottom above top, and no width.
  const Case cases[] = {{{0, 0, 1, 1}, false}, {{0, 0, 0, 5}, true}, {{5, 5, 4, 9}, true}, {{0, 3, 2, 3}, true}};
  for (const Case& c : cases) EXPECT_EQ(EmptyRect(&c.rect) != 0, c.empty);
  EXPECT_TRUE(EmptyRect(nullptr));
}

}  // namespace
