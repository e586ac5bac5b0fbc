/*
 * Turns a bitmap region into packed 32-bit pixels for the view by nearest-sample stretching.
 * Rectangles that leave the bitmap or the area are rejected whole. The source column of each
 * output column is computed once, and 1-bit bitmaps get a two-entry colour table. Rows are then
 * filled on this thread, or split into bands across threads when the part is large. A row that
 * maps to the same source row as the one above is copied instead of recomputed.
 */
#include "view/ViewRender.h"

#include <cstring>
#include <vector>

#include "base/Parallel.h"

namespace korvane {

namespace {

// Opaque alpha in the top byte, then red, green and blue, matching the 0xFFRRGGBB layout.
inline std::uint32_t Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | b;
}

}  // namespace

void RenderStretched(const TDib& bitmap, const TRectI& src, int dstWidth, int dstHeight,
                     const TRectI& part, std::uint32_t* dst, int dstStride) {
  // Nothing is written for an empty bitmap or empty rectangles, so dst keeps its contents.
  if (bitmap.Empty() || src.Width <= 0 || src.Height <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return;
  // A source rectangle reaching outside the bitmap is refused, not clipped.
  if (src.X < 0 || src.Y < 0 || src.X + src.Width > bitmap.Width() ||
      src.Y + src.Height > bitmap.Height())
    return;
  if (part.X < 0 || part.Y < 0 || part.Width <= 0 || part.Height <= 0 ||
      part.X + part.Width > dstWidth || part.Y + part.Height > dstHeight)
    return;
  const bool mono = bitmap.PixelFormat() == TPixelFormat::pf1bit;
  const int width = part.Width;
  std::vector<int> columns(static_cast<std::size_t>(width));
  // 64-bit product so large sizes do not overflow, e.g. area column 5, src.Width 400 and dstWidth
  // 1000 give src.X + 2.
  for (int i = 0; i < width; ++i)
    columns[static_cast<std::size_t>(i)] =
        src.X + static_cast<int>(static_cast<std::int64_t>(part.X + i) * src.Width / dstWidth);
  // Palette entries 0 and 1 are packed once, for the 1-bit lookups.
  const std::uint32_t palette[2] = {
      Pack(RedOf(bitmap.Palette()[0]), GreenOf(bitmap.Palette()[0]), BlueOf(bitmap.Palette()[0])),
      Pack(RedOf(bitmap.Palette()[1]), GreenOf(bitmap.Palette()[1]), BlueOf(bitmap.Palette()[1]))};
  // With equal widths the columns are consecutive, so a pointer walk replaces the table.
  const bool oneToOne = src.Width == dstWidth;

  const auto renderRows = [&](int from, int to) {
    // Local to each call, so each band computes its first row; a copy never reaches into a row
    // that another band owns.
    int previousRow = -1;
    for (int j = from; j < to; ++j) {
      std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(j) * dstStride;
      const int row = src.Y + static_cast<int>(static_cast<std::int64_t>(part.Y + j) *
                                               src.Height / dstHeight);
      if (row == previousRow) {
        // Enlarged rows repeat: copy the one just drawn.
        std::memcpy(out, out - dstStride, static_cast<std::size_t>(width) * 4);
        continue;
      }
      previousRow = row;
      const std::uint8_t* line = bitmap.ScanLine(row);
      // One bit per pixel, leftmost pixel in the high bit: x>>3 picks the byte and 7-(x&7) the
      // bit.
      if (mono) {
        for (int i = 0; i < width; ++i) {
          const int x = columns[static_cast<std::size_t>(i)];
          out[i] = palette[(line[x >> 3] >> (7 - (x & 7))) & 1];
        }
      } else if (oneToOne) {
        const std::uint8_t* p = line + 3 * columns[0];
        // Three bytes per pixel, blue first, so p[2] is red.
        for (int i = 0; i < width; ++i, p += 3) out[i] = Pack(p[2], p[1], p[0]);
      } else {
        for (int i = 0; i < width; ++i) {
          const std::uint8_t* p = line + 3 * columns[static_cast<std::size_t>(i)];
          out[i] = Pack(p[2], p[1], p[0]);
        }
      }
    }
  };
  // A large area is drawn on every core; a small one is not worth waking them.
  constexpr std::int64_t kParallelPixels = 1 << 18;
  // 1 << 18 is 262144 pixels, e.g. a 512x512 part. ParallelBands gets the row count and
  // renderRows, which takes a half-open row range.
  if (static_cast<std::int64_t>(width) * part.Height < kParallelPixels)
    renderRows(0, part.Height);
  else
    ParallelBands(part.Height, renderRows);
}

}  // namespace korvane
