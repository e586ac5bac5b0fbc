#include "paint/FloodFill.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Document.h"

namespace korvane {

namespace {

// What waits to be looked at in a row: columns where a neighbouring row gained marks. While a
// single span of one neighbour put them there (Single), that span is known to be marked from end
// to end, which spares looking back at it.
struct TPending {
  int Lo = 0;
  int Hi = -1;
  int From = 0;  // the neighbouring row of a single span
  bool Single = false;
};

// The rows still to be looked at, each with a few column intervals (fronts far apart in one row
// stay apart; beyond that the nearest ones merge). A row waits at most once at a time, so the
// stack never holds more entries than rows.
class TRowWork {
 public:
  static constexpr int kSlots = 4;
  struct TRow {
    std::array<TPending, kSlots> Slots;
    int Count = 0;
  };

  explicit TRowWork(int rows) : rows_(static_cast<std::size_t>(rows)), count_(rows) {
    stack_.reserve(static_cast<std::size_t>(rows));
  }
  // Row `row` is to be looked at over [lo, hi], beside the span [lo, hi] of row `from`.
  void Note(int row, int lo, int hi, int from) {
    if (row < 0 || row >= count_ || lo > hi) return;
    TRow& r = rows_[static_cast<std::size_t>(row)];
    if (r.Count == 0) stack_.push_back(row);
    // Touching or overlapping columns join.
    for (int i = 0; i < r.Count; ++i) {
      TPending& p = r.Slots[static_cast<std::size_t>(i)];
      if (lo > p.Hi + 1 || hi < p.Lo - 1) continue;
      if (p.Lo == lo && p.Hi == hi && p.From == from) return;
      Join(p, lo, hi);
      return;
    }
    if (r.Count < kSlots) {
      r.Slots[static_cast<std::size_t>(r.Count++)] = {lo, hi, from, true};
      return;
    }
    int nearest = 0, gap = INT_MAX;
    for (int i = 0; i < r.Count; ++i) {
      const TPending& p = r.Slots[static_cast<std::size_t>(i)];
      const int g = lo > p.Hi ? lo - p.Hi : p.Lo - hi;
      if (g < gap) gap = g, nearest = i;
    }
    Join(r.Slots[static_cast<std::size_t>(nearest)], lo, hi);
  }
  bool Take(int& row, TRow& pending) {
    if (stack_.empty()) return false;
    row = stack_.back();
    stack_.pop_back();
    TRow& r = rows_[static_cast<std::size_t>(row)];
    pending = r;
    r.Count = 0;
    return true;
  }

 private:
  static void Join(TPending& p, int lo, int hi) {
    p.Lo = std::min(p.Lo, lo);
    p.Hi = std::max(p.Hi, hi);
    p.Single = false;
  }
  std::vector<TRow> rows_;
  std::vector<int> stack_;
  int count_;
};

// Sixteen pixels at a time: whether all of them lie within the tolerance and are unmarked.
constexpr int kChunk = 16;
constexpr int kChunkBytes = 3 * kChunk;
constexpr std::uint64_t kPixelBits = 0x249249249249ULL;  // bit 3 j for j < 16

struct TChunkTest {
  alignas(16) std::uint8_t Seed[kChunkBytes];
  alignas(16) std::uint8_t Stamp[kChunkBytes];  // 255 on the StampPlane bytes
  std::uint8_t Tolerance;

#if defined(__SSE2__)
  bool Fits(const std::uint8_t* p, const std::uint8_t* m) const {
    const __m128i tol = _mm_set1_epi8(static_cast<char>(Tolerance));
    __m128i bad = _mm_setzero_si128();
    for (int i = 0; i < kChunkBytes; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(Seed + i));
      const __m128i d = _mm_or_si128(_mm_subs_epu8(v, s), _mm_subs_epu8(s, v));
      const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
      const __m128i st = _mm_load_si128(reinterpret_cast<const __m128i*>(Stamp + i));
      bad = _mm_or_si128(bad, _mm_or_si128(_mm_subs_epu8(d, tol), _mm_and_si128(k, st)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) == 0xFFFF;
  }
  // Bit i set where byte i of the 48 is not 0.
  static std::uint64_t NonZero(const __m128i* v) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 3; ++i) {
      const auto zero =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], _mm_setzero_si128())));
      bits |= static_cast<std::uint64_t>(~zero & 0xFFFFu) << (16 * i);
    }
    return bits;
  }
  // Bit 3 j set for each pixel j that lies within the tolerance and is unmarked.
  std::uint64_t Open(const std::uint8_t* p, const std::uint8_t* m) const {
    const __m128i tol = _mm_set1_epi8(static_cast<char>(Tolerance));
    __m128i bad[3], marked[3];
    for (int i = 0; i < 3; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(Seed + 16 * i));
      bad[i] = _mm_subs_epu8(_mm_or_si128(_mm_subs_epu8(v, s), _mm_subs_epu8(s, v)), tol);
      marked[i] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 16 * i)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(Stamp + 16 * i)));
    }
    const std::uint64_t b = NonZero(bad);
    return ~(b | b >> 1 | b >> 2 | NonZero(marked) >> StampPlane) & kPixelBits;
  }
  // Bit 3 j set for each pixel j with a marked pixel above or below.
  std::uint64_t Beside(const std::uint8_t* below, const std::uint8_t* above) const {
    __m128i near[3];
    for (int i = 0; i < 3; ++i)
      near[i] = _mm_and_si128(
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 16 * i)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + 16 * i))),
          _mm_load_si128(reinterpret_cast<const __m128i*>(Stamp + 16 * i)));
    return NonZero(near) >> StampPlane;
  }
  void Mark(std::uint8_t* m) const {
    for (int i = 0; i < kChunkBytes; i += 16) {
      auto* q = reinterpret_cast<__m128i*>(m + i);
      _mm_storeu_si128(q,
                       _mm_or_si128(_mm_loadu_si128(q),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(Stamp + i))));
    }
  }
#else
  bool Fits(const std::uint8_t* p, const std::uint8_t* m) const {
    std::uint8_t bad = 0;
    for (int i = 0; i < kChunkBytes; ++i) {
      const int d = std::abs(p[i] - Seed[i]);
      bad |= static_cast<std::uint8_t>(d > Tolerance) | static_cast<std::uint8_t>(m[i] & Stamp[i]);
    }
    return bad == 0;
  }
  std::uint64_t Open(const std::uint8_t* p, const std::uint8_t* m) const {
    std::uint64_t bits = 0;
    for (int j = 0; j < kChunk; ++j) {
      bool fits = !m[3 * j + StampPlane];
      for (int c = 0; c < 3; ++c) fits = fits && std::abs(p[3 * j + c] - Seed[c]) <= Tolerance;
      if (fits) bits |= std::uint64_t{1} << (3 * j);
    }
    return bits;
  }
  std::uint64_t Beside(const std::uint8_t* below, const std::uint8_t* above) const {
    std::uint64_t bits = 0;
    for (int j = 0; j < kChunk; ++j)
      if (below[3 * j + StampPlane] | above[3 * j + StampPlane])
        bits |= std::uint64_t{1} << (3 * j);
    return bits;
  }
  void Mark(std::uint8_t* m) const {
    for (int i = 0; i < kChunkBytes; ++i) m[i] |= Stamp[i];
  }
#endif
};

}  // namespace

TStampBox FloodFillPlane(const TFillPlanes& planes, int col, int row, int tolerance) {
  const int w = planes.Width, h = planes.Height;
  if (col < 0 || row < 0 || col >= w || row >= h || !planes.Pixels || !planes.Mask) return {};
  const int tol = kFillTolerance.Clamp(tolerance);
  const std::uint8_t* seed = planes.Pixels + row * planes.Stride + 3 * col;
  // Per channel, which values lie within the tolerance.
  std::uint8_t near[3][256];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) near[c][v] = std::abs(v - seed[c]) <= tol;
  TChunkTest chunk{};
  for (int i = 0; i < kChunkBytes; ++i) {
    chunk.Seed[i] = seed[i % 3];
    chunk.Stamp[i] = i % 3 == StampPlane ? 255 : 0;
  }
  chunk.Tolerance = static_cast<std::uint8_t>(tol);
  const auto fits = [&near](const std::uint8_t* p) {
    return (near[0][p[0]] & near[1][p[1]] & near[2][p[2]]) != 0;
  };
  const auto pixelRow = [&](int r) { return planes.Pixels + r * planes.Stride; };
  const auto maskRow = [&](int r) { return planes.Mask + r * planes.Stride; };

  TStampBox box{h, 0, w, 0};
  TRowWork work(h);
  // Marks the span through column x of row r (x fits and is not marked); returns its first and
  // last columns.
  const auto span = [&](int r, int x) {
    const std::uint8_t* p = pixelRow(r);
    std::uint8_t* m = maskRow(r);
    m[3 * x + StampPlane] = 255;
    // Pixel by pixel first, as most spans are short; sixteen at a time once one runs long.
    int left = x;
    while (left > 0 && !m[3 * (left - 1) + StampPlane] && fits(p + 3 * (left - 1))) {
      m[3 * --left + StampPlane] = 255;
      if (x - left != 8) continue;
      while (left >= kChunk && chunk.Fits(p + 3 * (left - kChunk), m + 3 * (left - kChunk))) {
        left -= kChunk;
        chunk.Mark(m + 3 * left);
      }
    }
    int right = x;
    while (right + 1 < w && !m[3 * (right + 1) + StampPlane] && fits(p + 3 * (right + 1))) {
      m[3 * ++right + StampPlane] = 255;
      if (right - x != 8) continue;
      while (right + kChunk < w && chunk.Fits(p + 3 * (right + 1), m + 3 * (right + 1))) {
        chunk.Mark(m + 3 * (right + 1));
        right += kChunk;
      }
    }
    return std::pair{left, right};
  };
  const auto grow = [&box](int r, int left, int right) {
    box.RowFrom = std::min(box.RowFrom, r);
    box.RowTo = std::max(box.RowTo, r + 1);
    box.ColFrom = std::min(box.ColFrom, left);
    box.ColTo = std::max(box.ColTo, right + 1);
  };

  {
    const auto [left, right] = span(row, col);
    grow(row, left, right);
    work.Note(row - 1, left, right, row);
    work.Note(row + 1, left, right, row);
  }
  int r = 0;
  TRowWork::TRow waiting;
  while (work.Take(r, waiting)) {
    const std::uint8_t* p = pixelRow(r);
    const std::uint8_t* mask = maskRow(r);
    // A missing neighbour stands in as the other one.
    const std::uint8_t* below = r > 0 ? maskRow(r - 1) : (r + 1 < h ? maskRow(r + 1) : mask);
    const std::uint8_t* above = r + 1 < h ? maskRow(r + 1) : below;
    for (int i = 0; i < waiting.Count; ++i) {
      const TPending& pending = waiting.Slots[static_cast<std::size_t>(i)];
      // With a single span beside it, every column lies next to a mark, and the span's own row
      // needs a look only where a new span reaches past it. Otherwise the columns may cover
      // gaps between spans: only a pixel next to a mark belongs.
      const bool single = pending.Single;
      int lo = INT_MAX, hi = -1;
      const auto take = [&](int x) {
        const auto [left, right] = span(r, x);
        if (single) {
          grow(r, left, right);
          work.Note(2 * r - pending.From, left, right, r);
          work.Note(pending.From, left, std::min(right, pending.Lo - 1), r);
          work.Note(pending.From, std::max(left, pending.Hi + 1), right, r);
        } else {
          lo = std::min(lo, left);
          hi = std::max(hi, right);
        }
        return right;
      };
      // A chunk at a time, only its open pixels are looked at.
      int x = pending.Lo;
      while (x + kChunk <= pending.Hi + 1) {
        std::uint64_t bits = chunk.Open(p + 3 * x, mask + 3 * x);
        if (!single && bits) {
          // The runs of open pixels that hold a candidate, grown inside the chunk; those that
          // stop short of both ends are whole spans and are marked here, the others by span.
          const std::uint64_t open = bits;
          std::uint64_t runs = bits & chunk.Beside(below + 3 * x, above + 3 * x);
          for (std::uint64_t grown = 0; grown != runs;) {
            grown = runs;
            runs |= ((runs << 3) | (runs >> 3)) & open;
          }
          // Bits 3 j of the run through pixel `from`, walking by `step` pixels.
          const auto runAt = [runs](int from, int step) {
            std::uint64_t run = 0;
            for (int j = from; j >= 0 && j < kChunk && (runs >> (3 * j) & 1); j += step)
              run |= std::uint64_t{1} << (3 * j);
            return run;
          };
          const std::uint64_t inner = runs & ~runAt(0, 1) & ~runAt(kChunk - 1, -1);
          for (std::uint64_t b = inner; b; b &= b - 1) {
            const int at = x + std::countr_zero(b) / 3;
            std::uint8_t* m = planes.Mask + r * planes.Stride + 3 * at + StampPlane;
            *m = 255;
            lo = std::min(lo, at);
            hi = std::max(hi, at);
          }
          bits = runs & ~inner;
        } else if (!single) {
          bits = 0;
        }
        int next = x + kChunk;
        while (bits) {
          const int at = x + std::countr_zero(bits) / 3;
          const int end = take(at);
          if (end >= x + kChunk - 1) {
            next = end + 1;
            break;
          }
          bits &= ~((std::uint64_t{1} << (3 * (end - x + 1))) - 1);
        }
        x = next;
      }
      for (; x <= pending.Hi; ++x) {
        if (mask[3 * x + StampPlane] || !fits(p + 3 * x)) continue;
        if (!single && !(below[3 * x + StampPlane] | above[3 * x + StampPlane])) continue;
        x = take(x);
      }
      if (hi < 0) continue;
      grow(r, lo, hi);
      work.Note(r - 1, lo, hi, r);
      work.Note(r + 1, lo, hi, r);
    }
  }
  return box;
}

void FloodFillShape(TStroke& stroke, int x, int y, int tolerance) {
  if (!stroke.Open()) return;
  TDocument& doc = stroke.Document();
  const int w = doc.ImageWidth(), h = doc.ImageHeight();
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  const TFillPlanes planes{doc.CleanPixels(), doc.MaskPixels(), w, h, doc.RowStride()};
  const TStampBox box = FloodFillPlane(planes, x, h - 1 - y, tolerance);
  if (box.Empty()) return;
  stroke.WriteBack().BrushColor = stroke.BrushColor;
  stroke.StampBox = box;
  GrowBox(stroke.StrokeBox, box);
  stroke.ProcessBox(box);
  stroke.ApplyStampBox();
}

}  // namespace korvane
