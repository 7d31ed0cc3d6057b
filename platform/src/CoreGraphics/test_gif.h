// Writing small GIF files for the image tests, with giflib's encoder.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

struct GifColor {
  uint8_t red, green, blue;
};

// indices must hold at least frameWidth * frameHeight entries, since writeGif reads that many
// without checking.
struct GifPicture {
  int width = 0;  // the logical screen
  int height = 0;
  std::vector<GifColor> palette;  // padded to a power of two on writing
  // The first frame: its place on the screen and its palette indices, row by row.
  int frameLeft = 0;
  int frameTop = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  std::vector<uint8_t> indices;
  // A negative index means no transparency, and no graphics control extension is written.
  int transparentIndex = -1;
  bool interlaced = false;
};

// A picture whose frame covers the whole screen.
inline GifPicture fullFrameGif(int width, int height, std::vector<GifColor> palette, std::vector<uint8_t> indices) {
  GifPicture picture;
  picture.width = picture.frameWidth = width;
  picture.height = picture.frameHeight = height;
  picture.palette = std::move(palette);
  picture.indices = std::move(indices);
  return picture;
}

// Once a step fails, ok stays false and the later writes are skipped, but the palette is still
// freed and the file still closed.
inline bool writeGif(const std::string& path, const GifPicture& picture) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  // GIF palettes hold a power of two colors, at least 2: three colors are padded to 4 and ten to
  // 16, with black.
  int colors = 2;
  while (colors < static_cast<int>(picture.palette.size())) colors *= 2;
  std::vector<GifColorType> entries(colors, GifColorType{0, 0, 0});
  for (size_t i = 0; i < picture.palette.size(); ++i)
    entries[i] = GifColorType{picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
  ColorMapObject* map = GifMakeMapObject(colors, entries.data());
  bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK;
  // The graphics control extension applies to the image that follows it, so it has to be written
  // before the image descriptor.
  if (ok && picture.transparentIndex >= 0) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = picture.transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
  }
  // With no palette of its own, the frame uses the screen's.
  ok = ok && EGifPutImageDesc(gif, picture.frameLeft, picture.frameTop, picture.frameWidth, picture.frameHeight,
                              picture.interlaced, nullptr) == GIF_OK;
  // giflib takes a writable row, so each one is copied out of the const picture first.
  std::vector<GifPixelType> row(picture.frameWidth);
  auto putRow = [&](int y) {
    for (int x = 0; x < picture.frameWidth; ++x)
      row[x] = picture.indices[static_cast<size_t>(y) * picture.frameWidth + x];
    return EGifPutLine(gif, row.data(), picture.frameWidth) == GIF_OK;
  };
  if (!picture.interlaced) {
    for (int y = 0; ok && y < picture.frameHeight; ++y) ok = putRow(y);
  } else {
    // giflib only marks the frame as interlaced, so the rows must be sent in pass order here. Ten
    // rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int start[] = {0, 4, 2, 1};
    static const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; ok && y < picture.frameHeight; y += step[pass]) ok = putRow(y);
  }
  if (map) GifFreeMapObject(map);
  // The close comes before ok in the condition, so it runs even after a failed write.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  return ok;
}

// The ARGB32 pixel a palette color gives when opaque.
inline uint32_t opaque(GifColor color) {
  // At full alpha, premultiplied and plain colors are the same: pure red gives 0xFFFF0000.
  return 0xFF000000u | (uint32_t(color.red) << 16) | (uint32_t(color.green) << 8) | color.blue;
}

}  // namespace platform::testing
