#include "imageio/Orientation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Dib.h"
#include "base/Parallel.h"

namespace korvane {

namespace {

// Where the upright pixel (x, y) comes from: sx = ax x + bx y + cx, sy = ay x + by y + cy, all
// counted from the top left of the stored picture.
struct TMapping {
  int ax, bx, cx, ay, by, cy;
};

TMapping MappingOf(int orientation, int width, int height) {
  const int w = width - 1, h = height - 1;
  switch (orientation) {
    case 2:
      return {-1, 0, w, 0, 1, 0};
    case 3:
      return {-1, 0, w, 0, -1, h};
    case 4:
      return {1, 0, 0, 0, -1, h};
    case 5:
      return {0, 1, 0, 1, 0, 0};
    case 6:
      return {0, 1, 0, -1, 0, h};
    case 7:
      return {0, -1, w, -1, 0, h};
    case 8:
      return {0, -1, w, 1, 0, 0};
    default:
      return {1, 0, 0, 0, 1, 0};
  }
}

bool BitAt(const TDib& picture, int x, int y) {
  return (picture.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void Orient1Bit(const TDib& source, const TMapping& m, TDib& target) {
  for (int y = 0; y < target.Height(); ++y) {
    std::uint8_t* row = target.ScanLine(y);
    for (int x = 0; x < target.Width(); ++x)
      if (BitAt(source, m.ax * x + m.bx * y + m.cx, m.ay * x + m.by * y + m.cy))
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
  }
}

// Tiles of a few dozen columns keep both pictures' lines in the cache when the turn reads the
// source down its columns.
void Orient24Bit(const TDib& source, const TMapping& m, TDib& target) {
  constexpr int kTile = 64;
  // A step of one stored row upwards in the picture is a step of one memory row down.
  const std::ptrdiff_t stride = source.Stride();
  const std::ptrdiff_t stepX = 3 * m.ax - stride * m.ay;
  const int width = target.Width();
  ParallelBands(target.Height(), [&](int from, int to) {
    for (int x0 = 0; x0 < width; x0 += kTile) {
      const int x1 = std::min(width, x0 + kTile);
      for (int y = from; y < to; ++y) {
        const std::uint8_t* in =
            source.ScanLine(m.ay * x0 + m.by * y + m.cy) + 3 * (m.ax * x0 + m.bx * y + m.cx);
        std::uint8_t* out = target.ScanLine(y) + 3 * x0;
        for (int x = x0; x < x1; ++x, in += stepX, out += 3) std::memcpy(out, in, 3);
      }
    }
  });
}

}  // namespace

TStatus OrientUpright(TDib& picture, int orientation) {
  if (picture.Empty() || orientation < 2 || orientation > 8) return TStatus::Ok();
  const bool swap = OrientationSwapsSides(orientation);
  TDib turned;
  if (TStatus s = turned.SetSize(swap ? picture.Height() : picture.Width(),
                                 swap ? picture.Width() : picture.Height(), picture.PixelFormat());
      !s)
    return s;
  turned.SetPalette(picture.Palette());
  const TMapping m = MappingOf(orientation, picture.Width(), picture.Height());
  if (picture.PixelFormat() == TPixelFormat::pf1bit)
    Orient1Bit(picture, m, turned);
  else
    Orient24Bit(picture, m, turned);
  picture = std::move(turned);
  return TStatus::Ok();
}

}  // namespace korvane
