#include "CoreGraphics/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "internal/file_bytes.h"

namespace platform::images {
namespace {

// A port's coordinates are 16-bit, and a bound on the area keeps a forged header from costing gigabytes.
constexpr int kMaxSide = 32767;
constexpr long kMaxArea = 16L * 1024 * 1024;

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

GifDecodeStatus statusForGifError(int error) {
  switch (error) {
    case D_GIF_ERR_OPEN_FAILED:
    case D_GIF_ERR_NOT_READABLE:
      return GifDecodeStatus::unreadable;
    case D_GIF_ERR_NOT_GIF_FILE:
      return GifDecodeStatus::notGif;
    // The descriptors fail only when their bytes are not there.
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
    case D_GIF_ERR_NO_SCRN_DSCR:
    case D_GIF_ERR_NO_IMAG_DSCR:
    // giflib gives no code at all when the global palette is cut short.
    case 0:
      return GifDecodeStatus::truncated;
    default:
      return GifDecodeStatus::invalid;
  }
}

// Reads the frame's rows into indices (width * height), in display order whatever the interlacing.
bool readFrameRows(GifFileType* gif, int width, int height, bool interlaced, std::vector<GifPixelType>* indices) {
  indices->assign(static_cast<size_t>(width) * height, 0);
  auto readRow = [&](int row) {
    return DGifGetLine(gif, indices->data() + static_cast<size_t>(row) * width, width) == GIF_OK;
  };
  if (!interlaced) {
    for (int row = 0; row < height; ++row)
      if (!readRow(row)) return false;
    return true;
  }
  // Interlaced frames send every eighth row first, then fill in the gaps in three more passes.
  static const int start[] = {0, 4, 2, 1};
  static const int step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int row = start[pass]; row < height; row += step[pass])
      if (!readRow(row)) return false;
  return true;
}

// The file's bytes as giflib reads them, from the front.
struct MemoryInput {
  std::string bytes;
  size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const size_t count = std::min(static_cast<size_t>(std::max(wanted, 0)), input->bytes.size() - input->at);
  std::memcpy(out, input->bytes.data() + input->at, count);
  input->at += count;
  return static_cast<int>(count);
}

}  // namespace

GifDecodeStatus decodeGifFile(const std::string& path, DecodedImage* image) {
  if (!image) return GifDecodeStatus::invalid;
  // Read whole and bounded first: giflib would read on through a file of any size, and wait on a pipe.
  MemoryInput input;
  if (!internal::readFileBytes(path, internal::kMaxImageFileBytes, &input.bytes))
    return internal::isRegularFileLargerThan(path, internal::kMaxImageFileBytes) ? GifDecodeStatus::invalid
                                                                                 : GifDecodeStatus::unreadable;

  int error = 0;
  GifFile gif(DGifOpen(&input, readFromMemory, &error));
  if (!gif) return statusForGifError(error);

  const int screenWidth = gif->SWidth;
  const int screenHeight = gif->SHeight;
  if (screenWidth <= 0 || screenHeight <= 0 || screenWidth > kMaxSide || screenHeight > kMaxSide ||
      static_cast<long>(screenWidth) * screenHeight > kMaxArea)
    return GifDecodeStatus::invalid;

  int transparentIndex = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return statusForGifError(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return GifDecodeStatus::invalid;  // a GIF without any frame
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return statusForGifError(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparentIndex = control.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return statusForGifError(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) != GIF_OK) return statusForGifError(gif->Error);
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colors || !colors->Colors || frame.Width <= 0 || frame.Height <= 0) return GifDecodeStatus::invalid;
    if (static_cast<long>(frame.Width) * frame.Height > kMaxArea) return GifDecodeStatus::invalid;

    std::vector<GifPixelType> indices;
    if (!readFrameRows(gif.get(), frame.Width, frame.Height, frame.Interlace, &indices))
      return statusForGifError(gif->Error);

    // The screen outside the frame, and the frame's transparent pixels, show what lies beneath.
    DecodedImage decoded;
    decoded.width = screenWidth;
    decoded.height = screenHeight;
    decoded.pixels.assign(static_cast<size_t>(screenWidth) * screenHeight, 0);
    for (int row = 0; row < frame.Height; ++row) {
      const int y = frame.Top + row;
      if (y >= screenHeight) break;
      for (int column = 0; column < frame.Width; ++column) {
        const int x = frame.Left + column;
        if (x >= screenWidth) break;
        const int index = indices[static_cast<size_t>(row) * frame.Width + column];
        if (index == transparentIndex || index >= colors->ColorCount) continue;
        const GifColorType& color = colors->Colors[index];
        decoded.pixels[static_cast<size_t>(y) * screenWidth + x] =
            0xFF000000u | (uint32_t(color.Red) << 16) | (uint32_t(color.Green) << 8) | uint32_t(color.Blue);
      }
    }
    *image = std::move(decoded);
    return GifDecodeStatus::ok;
  }
}

}  // namespace platform::images
