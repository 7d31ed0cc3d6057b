// Draws the panel's two 32x32 status images into a bundle's Resources directory:
// Accounting-On.gif, a green disc with a white check mark, and Accounting-Off.gif, a grey disc with a
// white bar. Edges are smoothed by supersampling; the background is the GIF's transparent colour.
//
//   make_status_images RESOURCES_DIR
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis, per pixel

struct Color {
  int r, g, b;
};

// What covers the point (x, y): 0 background, 1 disc, 2 white mark.
using Shape = int (*)(double x, double y);

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

bool inDisc(double x, double y) {
  double dx = x - 16.0, dy = y - 16.0;
  return dx * dx + dy * dy <= 14.5 * 14.5;
}

int onShape(double x, double y) {
  if (!inDisc(x, y)) return 0;
  double d = std::fmin(distanceToSegment(x, y, 9.0, 16.5, 14.0, 21.5), distanceToSegment(x, y, 14.0, 21.5, 23.0, 11.0));
  return d <= 2.1 ? 2 : 1;
}

int offShape(double x, double y) {
  if (!inDisc(x, y)) return 0;
  return distanceToSegment(x, y, 10.0, 16.0, 22.0, 16.0) <= 2.1 ? 2 : 1;
}

// Renders the shape, builds the palette of the colours that occur and writes the GIF.
bool writeImage(const std::string& path, Shape shape, Color disc) {
  const Color background = {236, 236, 236};
  const Color mark = {255, 255, 255};
  std::map<int, int> paletteIndex;  // packed RGB -> index; 0 is the transparent background
  std::vector<Color> palette = {background};
  std::vector<GifByteType> pixels(kSize * kSize);

  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int counts[3] = {0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) counts[shape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)] += 1;
      if (counts[0] == kSamples * kSamples) {
        pixels[y * kSize + x] = 0;
        continue;
      }
      const int total = kSamples * kSamples;
      Color c = {(counts[0] * background.r + counts[1] * disc.r + counts[2] * mark.r + total / 2) / total,
                 (counts[0] * background.g + counts[1] * disc.g + counts[2] * mark.g + total / 2) / total,
                 (counts[0] * background.b + counts[1] * disc.b + counts[2] * mark.b + total / 2) / total};
      int packed = (c.r << 16) | (c.g << 8) | c.b;
      auto found = paletteIndex.find(packed);
      if (found == paletteIndex.end()) {
        if (palette.size() == 256) return false;
        found = paletteIndex.emplace(packed, static_cast<int>(palette.size())).first;
        palette.push_back(c);
      }
      pixels[y * kSize + x] = static_cast<GifByteType>(found->second);
    }
  }

  int bits = 1;
  while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (map == nullptr) return false;
  for (size_t i = 0; i < palette.size(); ++i)
    map->Colors[i] = GifColorType{static_cast<GifByteType>(palette[i].r), static_cast<GifByteType>(palette[i].g),
                                  static_cast<GifByteType>(palette[i].b)};

  // Opened here rather than by giflib, which would make the file readable by its owner only.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int error = 0;
  GifFileType* gif = fd < 0 ? nullptr : EGifOpenFileHandle(fd, &error);
  if (gif == nullptr) {
    if (fd >= 0) close(fd);
    GifFreeMapObject(map);
    return false;
  }
  EGifSetGifVersion(gif, true);  // the transparent colour needs GIF89a
  bool ok = EGifPutScreenDesc(gif, kSize, kSize, bits, 0, map) == GIF_OK;

  GraphicsControlBlock control = {};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.TransparentColor = 0;
  GifByteType extension[4];
  size_t extensionLength = EGifGCBToExtension(&control, extension);
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength), extension) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < kSize; ++y) ok = EGifPutLine(gif, &pixels[y * kSize], kSize) == GIF_OK;
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_status_images RESOURCES_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!writeImage(dir + "/Accounting-On.gif", onShape, Color{46, 158, 71}) ||
      !writeImage(dir + "/Accounting-Off.gif", offShape, Color{138, 138, 138})) {
    std::fprintf(stderr, "make_status_images: cannot write the images into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
