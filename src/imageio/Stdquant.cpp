/*
 * Builds colour palettes for palette output and turns colour bitmaps into black-and-white ones.
 * TVxQuantizer reads every pixel through ForEachPixel into MedianCut's histogram of 5-bit cells.
 * If no more cells are occupied than colours are allowed, it first tries KeepExactColours;
 * otherwise MedianCut::Run splits the colour cube into boxes. Each box's pixel mean becomes a
 * palette entry, and its index is written into table_ for every cell of the box. The one-bit side
 * is separate: MakeBlackWhite copies a 1-bit bitmap, else tries ReduceToTwoColors, else dithers
 * each row with OrderedDitherRow.
 */
#include "imageio/Stdquant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace korvane {

namespace {

// Each channel keeps its top 5 bits, which gives 32 levels an axis and 32768 cells.
constexpr int kSide = 32;
constexpr int kCells = kSide * kSide * kSide;

// Axis 0 is red, 1 green, 2 blue, as the cell index orders them.
constexpr int Cell(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// lo and hi are cell ranges on each axis, hist counts the box's pixels in each slice along each
// axis, and mean and error are in cell units, as Stats fills them.
struct Box {
  int lo[3] = {0, 0, 0};
  int hi[3] = {kSide, kSide, kSide};  // exclusive
  std::int64_t count = 0;
  std::int64_t hist[3][kSide] = {};
  double mean[3] = {0, 0, 0};
  double error = 0;
};

// Calls fn(red, green, blue) for every pixel, rows from the top, while it returns true.
template <class Fn>
void ForEachPixel(const TDib& bitmap, Fn fn) {
  const int width = bitmap.Width();
  const bool mono = bitmap.PixelFormat() == TPixelFormat::pf1bit;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      if (mono) {
        // A 1-bit row holds its pixels most significant bit first, and the bit selects one of the
        // two palette colours.
        const TColor c = bitmap.Palette()[(row[x >> 3] >> (7 - (x & 7))) & 1];
        if (!fn(RedOf(c), GreenOf(c), BlueOf(c))) return;
      } else if (!fn(row[3 * x + 2], row[3 * x + 1], row[3 * x])) {
        return;
      }
    }
  }
}

class MedianCut {
 public:
  explicit MedianCut(const TDib& bitmap) : cells_(kCells, 0), sums_(3 * kCells, 0) {
    ForEachPixel(bitmap, [this](int r, int g, int b) {
      // The 8-bit colour (200, 100, 50) falls in cell (25, 12, 6), which is 25 * 1024 + 12 * 32 +
      // 6 = 25990.
      const int cell = Cell(r >> 3, g >> 3, b >> 3);
      ++cells_[static_cast<std::size_t>(cell)];
      std::uint64_t* sum = &sums_[3 * static_cast<std::size_t>(cell)];
      sum[0] += static_cast<unsigned>(r);
      sum[1] += static_cast<unsigned>(g);
      sum[2] += static_cast<unsigned>(b);
      return true;
    });
    // The total pixel count is kept so that Stats can express each box's error as a share of the
    // whole picture.
    pixels_ = static_cast<double>(bitmap.Width()) * bitmap.Height();
  }

  // Cells holding at least one pixel: a lower bound of the distinct colours.
  int Occupied() const {
    // Two distinct colours can share a cell, so when this count exceeds the allowed colours, exact
    // colours cannot fit.
    return static_cast<int>(std::count_if(cells_.begin(), cells_.end(), [](std::uint32_t n) { return n != 0; }));
  }

  // The mean of the 8-bit colours of the box's pixels, half to even.
  TRGB Mean(const Box& box) const {
    // The sums are taken from the 8-bit totals, not the cell coordinates, so palette entries are
    // not rounded to 5 bits. Two pixels with red 200 and 203 average 201.5, which rounds to 202.
    std::uint64_t sum[3] = {0, 0, 0};
    std::uint64_t count = 0;
    for (int r = box.lo[0]; r < box.hi[0]; ++r)
      for (int g = box.lo[1]; g < box.hi[1]; ++g)
        for (int b = box.lo[2]; b < box.hi[2]; ++b) {
          const std::size_t cell = static_cast<std::size_t>(Cell(r, g, b));
          count += cells_[cell];
          for (int k = 0; k < 3; ++k) sum[k] += sums_[3 * cell + static_cast<std::size_t>(k)];
        }
    // A box with no pixels yields black.
    if (count == 0) return TRGB{};
    const auto mean = [count](std::uint64_t v) {
      return static_cast<std::uint8_t>(RoundEven(static_cast<double>(v) / static_cast<double>(count)));
    };
    return TRGB{mean(sum[2]), mean(sum[1]), mean(sum[0])};
  }

  // The box with the largest error is split each round. This stops when `colors` boxes exist or
  // when no box has a positive error.
  std::vector<Box> Run(int colors) {
    std::vector<Box> boxes(1);
    Recount(boxes[0]);
    Stats(boxes[0]);
    while (static_cast<int>(boxes.size()) < colors) {
      std::size_t pick = 0;
      for (std::size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].error > boxes[pick].error) pick = i;
      if (!(boxes[pick].error > 0)) break;
      Box bestLow, bestHigh;
      bool found = false;
      double bestSum = 0;
      // Of the axes that can be cut, the one whose two halves have the smallest summed error wins.
      for (int axis = 0; axis < 3; ++axis) {
        Box low, high;
        if (!Split(boxes[pick], axis, low, high)) continue;
        const double sum = low.error + high.error;
        if (!found || sum < bestSum) {
          found = true;
          bestSum = sum;
          bestLow = low;
          bestHigh = high;
        }
      }
      // Setting the error to zero keeps this box from being picked again, so the loop always ends.
      if (!found) {
        boxes[pick].error = 0;
        continue;
      }
      // The lower half takes the old slot and the upper half is appended, which keeps earlier
      // indices stable.
      boxes[pick] = bestLow;
      boxes.push_back(bestHigh);
    }
    return boxes;
  }

 private:
  // The three per-axis histograms and the count are rebuilt from cells_ over the box's current
  // ranges.
  void Recount(Box& box) const {
    std::memset(box.hist, 0, sizeof box.hist);
    box.count = 0;
    for (int r = box.lo[0]; r < box.hi[0]; ++r)
      for (int g = box.lo[1]; g < box.hi[1]; ++g)
        for (int b = box.lo[2]; b < box.hi[2]; ++b) {
          const std::uint32_t n = cells_[Cell(r, g, b)];
          if (!n) continue;
          box.hist[0][r] += n;
          box.hist[1][g] += n;
          box.hist[2][b] += n;
          box.count += n;
        }
  }

  // Each axis range is narrowed to its first and last non-empty slices. An empty box collapses to
  // lo == hi.
  static void Shrink(Box& box) {
    for (int axis = 0; axis < 3; ++axis) {
      int lo = box.lo[axis], hi = box.hi[axis];
      while (lo < hi && box.hist[axis][lo] == 0) ++lo;
      while (hi > lo && box.hist[axis][hi - 1] == 0) --hi;
      box.lo[axis] = lo;
      box.hi[axis] = hi;
    }
  }

  // For each axis the sum of squared deviations is sum2 - m² n. Pixels at red 0 and 2 give sum 2,
  // sum2 4, m 1 and a deviation of 2.
  void Stats(Box& box) const {
    box.error = 0;
    if (box.count == 0) return;
    const double n = static_cast<double>(box.count);
    for (int axis = 0; axis < 3; ++axis) {
      double sum = 0, sum2 = 0;
      for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
        const double h = static_cast<double>(box.hist[axis][v]);
        sum += v * h;
        sum2 += static_cast<double>(v) * v * h;
      }
      const double m = sum / n;
      box.mean[axis] = m;
      box.error += sum2 - m * m * n;
    }
    box.error /= pixels_;
  }

  // Candidate cuts lie between the rounded midpoints of lo and the mean and of the mean and hi.
  // Each score is s / (n - s) times (m - t)², where s is the pixels up to the cut and t is their
  // value-weighted sum over n.
  bool Split(const Box& box, int axis, Box& low, Box& high) const {
    const int lo = box.lo[axis], hi = box.hi[axis];
    if (hi <= lo + 1) return false;
    const std::int64_t n = box.count;
    const double m = box.mean[axis];
    // For lo 0, hi 4 and mean 1.5, start is RoundEven(0.75) = 1 and end is RoundEven(2.75) = 3.
    // For mean 31 and hi 32, 31.5 rounds to 32 and is clamped to 31.
    const int start = RoundEven((lo + m) / 2);
    // The rounded midpoint can land on hi itself, one past the histogram.
    const int end = std::min(RoundEven((m + hi) / 2), hi - 1);
    std::int64_t s = 0;
    for (int v = lo; v < start; ++v) s += box.hist[axis][v];
    double t = 0, best = -1;
    int cut = start;
    std::int64_t lower = n;
    for (int e = start; e <= end; ++e) {
      s += box.hist[axis][e];
      // Once every pixel lies at or below e, the upper half would be empty and n - s would be
      // zero.
      if (s == n) break;
      t += static_cast<double>(box.hist[axis][e]) * e / static_cast<double>(n);
      const double score =
          static_cast<double>(s) / static_cast<double>(n - s) * (m - t) * (m - t);
      if (score > best) {
        cut = e;
        lower = s;
        best = score;
      }
    }
    // A cut that leaves one side empty is refused, as is the case where the loop never recorded a
    // score.
    if (lower == 0 || lower == n) return false;
    low = box;
    high = box;
    // The lower half keeps slices up to and including cut, and the upper half starts right after
    // it.
    low.hi[axis] = cut + 1;
    high.lo[axis] = cut + 1;
    for (Box* half : {&low, &high}) {
      Recount(*half);
      Shrink(*half);
      Stats(*half);
    }
    // After shrinking, a half may still prove empty, in which case Run tries another axis.
    return low.count > 0 && high.count > 0;
  }

  // Pixel count per cell, indexed by Cell.
  std::vector<std::uint32_t> cells_;
  std::vector<std::uint64_t> sums_;  // red, green and blue totals of each cell
  double pixels_ = 0;
};

// Matrix entry at row (x mod 8), column (y mod 8).
constexpr std::uint8_t kDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// Reads three bytes in blue, green, red order.
TColor PixelColor(const std::uint8_t* bgr) { return RGBColor(bgr[2], bgr[1], bgr[0]); }

}  // namespace

TVxQuantizer::TVxQuantizer(const TDib& bitmap, TRGB* palette, int colors)
    : table_(kCells, 0) {
  // An index must fit below kShared in table_, so at most kCells colours are allowed.
  colors = std::clamp(colors, 1, kCells);
  // With no pixels the palette is one black entry, and the zero-filled table_ maps every colour to
  // it.
  if (bitmap.Empty()) {
    count_ = 1;
    palette[0] = TRGB{};
    return;
  }
  MedianCut cut(bitmap);
  // When exact colours are kept, count_ and table_ are already complete, so no median cut is
  // needed.
  if (cut.Occupied() <= colors && KeepExactColours(bitmap, palette, colors)) return;
  const std::vector<Box> boxes = cut.Run(colors);
  count_ = static_cast<int>(boxes.size());
  for (int i = 0; i < count_; ++i) {
    const Box& box = boxes[static_cast<std::size_t>(i)];
    palette[i] = cut.Mean(box);
    // Only the cells inside a final box are written. Any cell outside every box keeps the 0 table_
    // was made with.
    for (int r = box.lo[0]; r < box.hi[0]; ++r)
      for (int g = box.lo[1]; g < box.hi[1]; ++g)
        for (int b = box.lo[2]; b < box.hi[2]; ++b)
          table_[static_cast<std::size_t>(Cell(r, g, b))] = static_cast<std::uint16_t>(i);
  }
}

// Collects the picture's distinct 24-bit colours in order of first appearance, stopping as soon as
// one more than `colors` is seen. It returns false in that case, leaving count_ and table_
// untouched.
bool TVxQuantizer::KeepExactColours(const TDib& bitmap, TRGB* palette, int colors) {
  // Shared lists must stay addressable below kShared.
  constexpr int kMaxExact = 256;
  // With at most 256 colours every index fits the 8 low bits of a shared_ item.
  if (colors > kMaxExact) return false;
  // Open addressing over 24-bit colours plus one (0 is a free slot); far from full at 256.
  std::array<std::uint32_t, 1024> slots{};
  std::vector<std::uint32_t> found;
  std::uint32_t last = 0;
  ForEachPixel(bitmap, [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Adding 1 keeps black from looking like a free slot: black becomes key 1.
    const std::uint32_t key = (r << 16 | g << 8 | b) + 1;
    // A run of equal pixels skips the hash probe.
    if (key == last) return true;
    last = key;
    // The high 10 bits of the 32-bit product pick a slot in 0 to 1023, and a collision moves
    // linearly to the next slot, wrapping at 1024.
    std::size_t i = (key * 2654435761u) >> 22;
    while (slots[i] != 0 && slots[i] != key) i = (i + 1) & (slots.size() - 1);
    if (slots[i] == key) return true;
    slots[i] = key;
    found.push_back(key - 1);
    // Returning false stops ForEachPixel once the colour count exceeds `colors`.
    return static_cast<int>(found.size()) <= colors;
  });
  if (static_cast<int>(found.size()) > colors) return false;

  count_ = static_cast<int>(found.size());
  // (cell, index) pairs in cell order, so that colours sharing a cell stand together.
  std::vector<std::pair<int, int>> byCell;
  for (int i = 0; i < count_; ++i) {
    const std::uint32_t c = found[static_cast<std::size_t>(i)];
    palette[i] = TRGB{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                      static_cast<std::uint8_t>(c >> 16)};
    // The cell is taken from the top 5 bits of each channel of the 24-bit colour, in the same way
    // IndexOf does.
    byCell.emplace_back(Cell(static_cast<int>(c >> 19), static_cast<int>((c >> 11) & 31),
                             static_cast<int>((c >> 3) & 31)),
                        i);
  }
  // Pairs sort by cell, then by index, so the members of a shared list keep palette order.
  std::sort(byCell.begin(), byCell.end());
  for (std::size_t k = 0; k < byCell.size();) {
    std::size_t end = k + 1;
    while (end < byCell.size() && byCell[end].first == byCell[k].first) ++end;
    const std::size_t cell = static_cast<std::size_t>(byCell[k].first);
    // A cell holding one colour stores the index directly, and IndexOf returns it without a
    // search.
    if (end - k == 1) {
      table_[cell] = static_cast<std::uint16_t>(byCell[k].second);
    } else {
      // The entry holds the list's offset with the kShared bit set. The list is a count followed
      // by one item per colour.
      table_[cell] = static_cast<std::uint16_t>(kShared | shared_.size());
      shared_.push_back(static_cast<std::uint32_t>(end - k));
      for (; k < end; ++k)
        shared_.push_back(found[static_cast<std::size_t>(byCell[k].second)] << 8 |
                          static_cast<std::uint32_t>(byCell[k].second));
    }
    k = end;
  }
  return true;
}

int TVxQuantizer::SharedIndex(std::uint16_t entry, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b) const {
  // Clearing kShared leaves the offset of the count in shared_.
  const std::size_t at = entry & ~kShared;
  const std::uint32_t colour = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
  int best = 0;
  long bestDistance = -1;
  for (std::size_t k = 1; k <= shared_[at]; ++k) {
    const std::uint32_t item = shared_[at + k];
    const std::uint32_t c = item >> 8;
    if (c == colour) return static_cast<int>(item & 0xFF);
    // A colour not in the picture gets the nearest of the cell's.
    const long dr = static_cast<long>(c >> 16) - r, dg = static_cast<long>((c >> 8) & 0xFF) - g,
               db = static_cast<long>(c & 0xFF) - b;
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison lets the first colour in the list win a tie.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(item & 0xFF);
    }
  }
  return best;
}

TVxQuantizer::~TVxQuantizer() = default;

// Rounds half to even. White gives 25245, which is 252 with remainder 45, so 252. Red 150 gives
// 3150, whose remainder is exactly 50, so odd 31 rounds up to 32.
int ColorLightness(TColor color) {
  const int n = 21 * RedOf(color) + 71 * GreenOf(color) + 7 * BlueOf(color);
  int q = n / 100;
  const int rem = n % 100;
  if (rem > 50 || (rem == 50 && (q & 1))) ++q;
  return q;
}

void OrderedDitherRow(const std::uint8_t* bgr, std::uint8_t* bits, int width, int y) {
  // Bits are only ever set below, so the row is cleared first, padding included.
  std::memset(bits, 0, static_cast<std::size_t>((width + 7) / 8));
  const std::uint8_t* column = nullptr;
  for (int x = 0; x < width; ++x, bgr += 3) {
    column = kDither[x & 7];
    // Truncated lightness divided by 4 lies in 0 to 63, the range of the matrix thresholds.
    const int level = (21 * bgr[2] + 71 * bgr[1] + 7 * bgr[0]) / 100 / 4;
    // A pixel becomes 1, which is white, when its level exceeds the threshold for its x and y.
    if (level > column[y & 7]) bits[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  }
}

// Outside 1-bit input the source is read as 24-bit, three bytes a pixel.
bool ReduceToTwoColors(const TDib& source, TDib& target) {
  if (source.Empty()) return false;
  if (source.PixelFormat() == TPixelFormat::pf1bit) return target.Assign(source).ok();
  const int width = source.Width(), height = source.Height();
  TColor first = 0, second = 0;
  int distinct = 0;
  // The outer condition stops the scan once a third colour has broken the inner loop.
  for (int y = 0; y < height && distinct <= 2; ++y) {
    const std::uint8_t* px = source.ScanLine(y);
    for (int x = 0; x < width; ++x, px += 3) {
      const TColor c = PixelColor(px);
      if (distinct == 0) {
        first = c;
        distinct = 1;
      } else if (c != first && (distinct == 1 || c != second)) {
        if (distinct == 2) {
          distinct = 3;
          break;
        }
        second = c;
        distinct = 2;
      }
    }
  }
  // Three colours or more are left to the caller's dither.
  if (distinct > 2) return false;
  TDib out;
  if (!out.SetSize(width, height, TPixelFormat::pf1bit)) return false;
  // Index 0 is the darker colour; a lone colour is paired with white (white with black), so that
  // a blank page stays blank instead of being dithered.
  bool invert = false;
  // Order the two colours so the darker one is palette entry 0.
  std::array<TColor, 2> palette{first, second};
  if (distinct == 1) {
    if (first == clWhite) {
      palette = {clBlack, clWhite};
      invert = true;
    } else {
      palette = {first, clWhite};
    }
  } else if (ColorLightness(second) < ColorLightness(first)) {
    palette = {second, first};
    invert = true;
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* px = source.ScanLine(y);
    std::uint8_t* bits = out.ScanLine(y);
    for (int x = 0; x < width; ++x, px += 3) {
      // A pixel's bit is 1 when it differs from `first`, flipped when `first` ended up as entry 1.
      // Only the 1 bits are set.
      const bool one = (PixelColor(px) != first) != invert;
      if (one) bits[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  out.SetPalette(palette);
  target = std::move(out);
  return true;
}

// The three steps are tried in order: copy a 1-bit bitmap, reduce to two colours, then dither.
TStatus MakeBlackWhite(const TDib& source, TDib& target) {
  if (source.Empty()) return TStatus::Error("There is no image.");
  if (source.PixelFormat() == TPixelFormat::pf1bit) return target.Assign(source);
  if (ReduceToTwoColors(source, target)) return TStatus::Ok();
  TDib out;
  // A failed allocation returns SetSize's status unchanged.
  if (TStatus s = out.SetSize(source.Width(), source.Height(), TPixelFormat::pf1bit); !s) return s;
  for (int y = 0; y < source.Height(); ++y)
    OrderedDitherRow(source.ScanLine(y), out.ScanLine(y), source.Width(), y);
  out.SetPalette({clBlack, clWhite});
  target = std::move(out);
  return TStatus::Ok();
}

}  // namespace korvane
