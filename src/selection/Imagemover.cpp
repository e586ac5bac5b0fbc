/*
 * Moves, scales, turns and pastes a piece of the picture with the mouse, and carries out the copy,
 * clear, paste-into and crop commands on a marked area. A drag starts with BeginPieceDrag or
 * BeginPaste, which take the undo copy and lift the piece into the mover state. Each MoverDrag
 * puts Clean back over the previous Preview box on Work and renders the piece at its new place;
 * MoverRelease renders it once more, marks it and copies the changed box from Work to Clean.
 * TRender maps each destination pixel back onto the piece through a TPieceMap and blends the
 * sample over Clean into Work by its alpha and the transparency. Boxes count memory rows with row
 * 0 at the bottom, while mouse points and returned rects count from the top.
 */
#include "selection/Imagemover.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "base/Color.h"
#include "base/Parallel.h"
#include "colour/Bitshift.h"
#include "engine/Document.h"
#include "engine/EditorState.h"

namespace korvane {

namespace {

// Where each destination pixel of the piece's box reads the piece: the pixel centre (X + 0.5,
// row + 0.5) maps to the piece point (sx, sy), the piece's pixel i covering [i, i + 1).
struct TPieceMap {
  // sx = ax * X + bx * R + cx and sy = ay * X + by * R + cy, with the half pixel folded into cx
  // and cy, so the map is evaluated at whole X and R.
  double ax = 1, bx = 0, cx = 0;
  double ay = 0, by = 1, cy = 0;
  bool Translation = true;  // sx - 0.5 and sy - 0.5 are integers: a plain copy
  int dx = 0, dy = 0;       // the translation's integer offset (piece = image - offset)
};

// Clips a box to the picture; a box left with no area comes back as {} rather than with crossed
// bounds.
TStampBox Intersect(const TStampBox& a, int width, int height) {
  TStampBox r{std::max(a.RowFrom, 0), std::min(a.RowTo, height), std::max(a.ColFrom, 0),
              std::min(a.ColTo, width)};
  if (r.Empty()) return {};
  return r;
}

// The smallest box holding both; an empty side is ignored, so a union with an empty Preview is the
// other box.
TStampBox Union(const TStampBox& a, const TStampBox& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.RowFrom, b.RowFrom), std::max(a.RowTo, b.RowTo),
          std::min(a.ColFrom, b.ColFrom), std::max(a.ColTo, b.ColTo)};
}

// Turns memory rows into a rect counted from the top: rows [70, 90) of a 100-row picture become y
// 10 with height 20.
TRectI ImageRect(const TStampBox& box, int height) {
  if (box.Empty()) return {};
  return {box.ColFrom, height - box.RowTo, box.ColTo - box.ColFrom, box.RowTo - box.RowFrom};
}

bool IsResize(int mode) { return mode == MoverResize; }
bool IsRotate(int mode) { return mode == MoverRotate; }
bool IsPaste(int mode) { return mode == MoverPaste || mode == MoverPasteBct; }

// Resize scales by the ratio of the piece's size to its current size, rotate turns back about the
// piece's centre, and every other mode, paste included, is a whole-pixel translation by PiecePos.
TPieceMap MapOf(const TMoverState& s) {
  TPieceMap m;
  const double w = s.PieceSize.w, h = s.PieceSize.h;
  if (IsResize(s.MoverMode)) {
    m.Translation = false;
    m.ax = w / s.PieceSizeNow.w;
    m.by = h / s.PieceSizeNow.h;
    // sx = (X + 0.5 - PiecePos.x) * ax: a 10-pixel piece stretched to 20 at x 100 reads piece
    // point 0.25 at X = 100 and 9.75 at X = 119.
    m.cx = (0.5 - s.PiecePos.x) * m.ax;
    m.cy = (0.5 - s.PiecePos.y) * m.by;
  } else if (IsRotate(s.MoverMode)) {
    // The piece turns about its own centre, which stays where it was picked up.
    m.Translation = false;
    // The inverse turn: (sx - w / 2, sy - h / 2) is the destination's offset from PieceCentre
    // turned by -t, so the piece shows turned by +t with rows counted upward. At 90 degrees the
    // pixel one right of the centre reads the piece point one row below its middle.
    const double t = s.RotateAngle * std::numbers::pi / 180.0;
    const double c = std::cos(t), sn = std::sin(t);
    const double ox = 0.5 - s.PieceCentre.x, oy = 0.5 - s.PieceCentre.y;
    m.ax = c;
    m.bx = sn;
    m.cx = c * ox + sn * oy + w * 0.5;
    m.ay = -sn;
    m.by = c;
    m.cy = -sn * ox + c * oy + h * 0.5;
  } else {
    // dx and dy are whole pixels, so Rows copies piece column X - dx of piece row R - dy without
    // sampling.
    m.dx = s.PiecePos.x;
    m.dy = s.PiecePos.y;
    m.cx = 0.5 - s.PiecePos.x;
    m.cy = 0.5 - s.PiecePos.y;
  }
  return m;
}

// Cubic weights (a = -0.75) for 32 sub-pixel steps, in 11-bit fixed point summing to 2048.
constexpr int kSteps = 32;
static_assert(kSteps == 1 << 5);
constexpr int kWeightBits = 11;
// The cubic convolution kernel at the four taps around a point t of the way from tap 1 to tap 2.
// At t = 0 the weights are {0, 2048, 0, 0}; at t = 0.5 they are {-192, 1216, 1216, -192}.
struct TCubicTable {
  std::array<std::array<int, 4>, kSteps> W{};
  TCubicTable() {
    const double a = -0.75;
    for (int i = 0; i < kSteps; ++i) {
      const double t = static_cast<double>(i) / kSteps;
      const std::array<double, 4> d = {1 + t, t, 1 - t, 2 - t};
      std::array<double, 4> f{};
      for (int k = 0; k < 4; ++k) {
        const double x = d[static_cast<std::size_t>(k)];
        // The first piece covers distances up to 1, the second those between 1 and 2; the kernel
        // is 1 at distance 0 and 0 at distances 1 and 2.
        f[static_cast<std::size_t>(k)] =
            x <= 1 ? ((a + 2) * x - (a + 3)) * x * x + 1 : ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
      }
      int sum = 0;
      for (int k = 0; k < 4; ++k) {
        W[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
            static_cast<int>(std::lround(f[static_cast<std::size_t>(k)] * (1 << kWeightBits)));
        sum += W[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
      }
      // Rounding can leave the four weights a unit off 2048; the rest goes to the tap at or just
      // left of the point, so a flat area keeps its value exactly.
      W[static_cast<std::size_t>(i)][1] += (1 << kWeightBits) - sum;  // exact unity
    }
  }
};
// Built once, on first use; a function-local static is initialised only once even when several
// render bands reach it together.
const TCubicTable& Cubic() {
  static const TCubicTable table;
  return table;
}

// Cubic weights go negative, so a sum can fall below 0 or pass 255 near a sharp edge.
std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The alpha after the transparency (percent).
std::array<std::uint8_t, 256> WeakenTable(int transparency) {
  // alpha * (100 - transparency) / 100, truncated: at 25 percent an alpha of 255 becomes 191.
  std::array<std::uint8_t, 256> t{};
  for (int a = 0; a < 256; ++a)
    t[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>((100 - transparency) * a / 100);
  return t;
}


// Everything a render reads, fixed for the whole box.
struct TRender {
  // Pointers into the caller's state and document; a TRender lives for one Render call.
  const TMoverState* s;
  TDocument* doc;
  TPieceMap map;
  bool cubic;
  bool writeMarking;
  std::array<std::uint8_t, 256> weaken;  // the alpha after the transparency

  // One destination pixel from the piece: false when the piece does not cover it.
  bool Sample(int X, int R, std::uint8_t* bgr, int& alpha) const {
    // The piece point this pixel centre maps to, in piece pixels, x from the left and y upward.
    const double sx = map.ax * X + map.bx * R + map.cx;
    const double sy = map.ay * X + map.by * R + map.cy;
    const TDib& img = s->PieceImage;
    const TDib& msk = s->PieceMask;
    const int w = img.Width(), h = img.Height();
    if (!cubic) {
      // Nearest neighbour: the pixel containing the point, or nothing when the point lies off the
      // piece.
      if (!(sx >= 0 && sy >= 0 && sx < w && sy < h)) return false;
      const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);  // floor: not negative
      const std::uint8_t* p = img.Row(iy) + 3 * ix;
      bgr[0] = p[0];
      bgr[1] = p[1];
      bgr[2] = p[2];
      alpha = msk.Row(iy)[3 * ix];
      return true;
    }
    // ux and uy put pixel centres at whole numbers, so tap ix is the pixel whose centre is at or
    // before the point.
    const double ux = sx - 0.5, uy = sy - 0.5;
    // Outside these bounds, sx below -1.5 or from w + 1.5, no tap with a nonzero weight lands on
    // the piece, so Work keeps what it holds there.
    if (!(ux > -2 && uy > -2 && ux < w + 1 && uy < h + 1)) return false;
    // The position in 1/32 pixels: a step that rounds up to the next pixel is that pixel's step 0.
    // u > -2, so the offset keeps the truncation a floor.
    constexpr int kBias = 4 * kSteps;
    // Rounded to the nearest 1/32: ux = 3.99 gives qx = 128, so ix = 4 at step 0; ux = -0.25 gives
    // qx = -8, so ix = -1 at step 24.
    const int qx = static_cast<int>(ux * kSteps + 0.5 + kBias) - kBias;
    const int qy = static_cast<int>(uy * kSteps + 0.5 + kBias) - kBias;
    // The shift is a floor even for a negative q, as the step mask below assumes.
    const int ix = qx >> 5, iy = qy >> 5;  // kSteps = 32
    const auto& wx = Cubic().W[static_cast<std::size_t>(qx & (kSteps - 1))];
    const auto& wy = Cubic().W[static_cast<std::size_t>(qy & (kSteps - 1))];
    int sum[4] = {0, 0, 0, 0};
    const bool inside = ix >= 1 && iy >= 1 && ix + 2 < w && iy + 2 < h;
    if (inside) {
      // All sixteen taps on the piece: no clamping.
      const std::ptrdiff_t stride = img.Stride();
      const std::uint8_t* p = img.Row(iy - 1) + 3 * (ix - 1);
      const std::uint8_t* m = msk.Row(iy - 1) + 3 * (ix - 1);
      const int w0 = wx[0], w1 = wx[1], w2 = wx[2], w3 = wx[3];
      for (int j = 0; j < 4; ++j, p += stride, m += stride) {
        const int wt = wy[static_cast<std::size_t>(j)];
        sum[0] += (p[0] * w0 + p[3] * w1 + p[6] * w2 + p[9] * w3) * wt;
        sum[1] += (p[1] * w0 + p[4] * w1 + p[7] * w2 + p[10] * w3) * wt;
        sum[2] += (p[2] * w0 + p[5] * w1 + p[8] * w2 + p[11] * w3) * wt;
        sum[3] += (m[0] * w0 + m[3] * w1 + m[6] * w2 + m[9] * w3) * wt;
      }
      // Each sum carries two 11-bit weights, so it is shifted by 22 with half a unit added for
      // rounding.
      constexpr int shift = 2 * kWeightBits;
      constexpr int half = 1 << (shift - 1);
      for (int k = 0; k < 3; ++k) bgr[k] = Clamp8((sum[k] + half) >> shift);
      alpha = Clamp8((sum[3] + half) >> shift);
      return true;
    }
    // Near the edge the colours take the nearest edge pixel, while taps off the piece add nothing
    // to the alpha, so the border fades out through the alpha instead of the colours being pulled
    // toward zero.
    for (int j = 0; j < 4; ++j) {
      const int yy = iy - 1 + j;
      const bool rowIn = yy >= 0 && yy < h;
      const int cy = std::clamp(yy, 0, h - 1);
      const std::uint8_t* prow = img.Row(cy);
      const std::uint8_t* mrow = msk.Row(cy);
      int row[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const int xx = ix - 1 + i;
        const int cx = inside ? xx : std::clamp(xx, 0, w - 1);
        const int wt = wx[static_cast<std::size_t>(i)];
        const std::uint8_t* p = prow + 3 * cx;
        row[0] += p[0] * wt;
        row[1] += p[1] * wt;
        row[2] += p[2] * wt;
        if (inside || (rowIn && xx >= 0 && xx < w)) row[3] += mrow[3 * cx] * wt;
      }
      const int wt = wy[static_cast<std::size_t>(j)];
      for (int k = 0; k < 4; ++k) sum[k] += row[k] * wt;
    }
    constexpr int shift = 2 * kWeightBits;
    constexpr int half = 1 << (shift - 1);
    for (int k = 0; k < 3; ++k) bgr[k] = Clamp8((sum[k] + half) >> shift);
    alpha = Clamp8((sum[3] + half) >> shift);
    return true;
  }

  // Narrows [from, to) of row R to the columns whose source point can reach the piece (one
  // pixel to spare each side); the per-pixel test decides the rest.
  void Reach(int R, int& from, int& to) const {
    // The same bounds Sample tests: 0 and size for nearest neighbour, -1.5 and size + 1.5 for
    // cubic.
    const double margin = cubic ? 1.5 : 0.0;
    double lo = from, hi = to;
    const auto keep = [&](double a, double k, double size) {
      const double l = -margin, h = size + margin;  // l <= a * X + k < h
      // Without dependence on X the whole row is in or out; for resize and for a zero turn ay is
      // 0, so each row tests sy alone.
      if (a == 0) {
        if (k < l || k >= h) hi = lo;
        return;
      }
      // The X range where a * X + k lies in [l, h); a negative a reverses it, hence the swap. With
      // ax = 0.5, k = -49.75 and a 10-pixel piece by nearest neighbour this is [99.5, 119.5), kept
      // as [98, 121).
      double x0 = (l - k) / a, x1 = (h - k) / a;
      if (x0 > x1) std::swap(x0, x1);
      // One spare column each side absorbs rounding in the division; lo starts at `from` and hi at
      // `to`, so the range never leaves the box.
      lo = std::max(lo, std::floor(x0) - 1);
      hi = std::min(hi, std::ceil(x1) + 1);
    };
    keep(map.ax, map.bx * R + map.cx, s->PieceImage.Width());
    keep(map.ay, map.by * R + map.cy, s->PieceImage.Height());
    if (hi <= lo) {
      to = from;
      return;
    }
    from = static_cast<int>(lo);
    to = static_cast<int>(hi);
  }

  // Renders memory rows [rowFrom, rowTo) of `box`; bands on separate threads write disjoint rows
  // of Work and the mask and only read the piece and Clean.
  void Rows(const TStampBox& box, int rowFrom, int rowTo) const {
    const int stride = doc->RowStride();
    for (int R = rowFrom; R < rowTo; ++R) {
      std::uint8_t* work = doc->WorkPixels() + static_cast<std::ptrdiff_t>(R) * stride;
      const std::uint8_t* clean = doc->CleanPixels() + static_cast<std::ptrdiff_t>(R) * stride;
      std::uint8_t* mask = doc->MaskPixels() + static_cast<std::ptrdiff_t>(R) * stride;
      if (map.Translation) {
        // A plain move: each piece row lands on one image row.
        const std::uint8_t* prow = s->PieceImage.Row(R - map.dy);
        const std::uint8_t* mrow = s->PieceMask.Row(R - map.dy);
        // No bounds test: in translation the box is the piece's own rectangle clipped to the
        // picture, so X - dx and R - dy stay on the piece.
        for (int X = box.ColFrom; X < box.ColTo; ++X) {
          const int px = 3 * (X - map.dx);
          Mix(prow + px, mrow[px], clean + 3 * X, work + 3 * X, mask + 3 * X);
        }
        continue;
      }
      // Other modes visit only the columns that can reach the piece.
      int from = box.ColFrom, to = box.ColTo;
      Reach(R, from, to);
      for (int X = from; X < to; ++X) {
        std::uint8_t bgr[3];
        int alpha = 0;
        if (!Sample(X, R, bgr, alpha)) continue;
        Mix(bgr, alpha, clean + 3 * X, work + 3 * X, mask + 3 * X);
      }
    }
  }

  // Writes `a` over the Clean pixel `b` into Work, so renders never build on one another; the
  // marking planes get the raw alpha, the blend the alpha weakened by the transparency.
  void Mix(const std::uint8_t* a, int alpha, const std::uint8_t* b, std::uint8_t* out,
           std::uint8_t* mask) const {
    if (writeMarking) {
      mask[AppliedPlane] = static_cast<std::uint8_t>(alpha);
      mask[StampPlane] = static_cast<std::uint8_t>(alpha);
    }
    const int al = weaken[static_cast<std::size_t>(alpha)];
    for (int k = 0; k < 3; ++k) out[k] = OverByte(a[k], b[k], static_cast<std::uint32_t>(al));
  }
};

// The caller picks `cubic`: drags preview with nearest neighbour, and the release of a resize or
// turn uses cubic.
void Render(TDocument& doc, const TMoverState& s, const TStampBox& box, bool cubic,
            bool writeMarking) {
  if (box.Empty()) return;
  const TRender r{&s, &doc, MapOf(s), cubic, writeMarking, WeakenTable(s.Transparency)};
  ParallelBands(box.RowTo - box.RowFrom, [&](int from, int to) {
    r.Rows(box, box.RowFrom + from, box.RowFrom + to);
  });
}

// Copies a box between two picture buffers laid out with the same row stride, one row at a time.
void CopyBox(const std::uint8_t* from, std::uint8_t* to, int stride, const TStampBox& box) {
  if (box.Empty()) return;
  const std::size_t bytes = static_cast<std::size_t>(3) * (box.ColTo - box.ColFrom);
  for (int R = box.RowFrom; R < box.RowTo; ++R) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(R) * stride + 3 * box.ColFrom;
    std::memcpy(to + at, from + at, bytes);
  }
}

// Takes a preview back off Work by copying Clean over its box.
void CopyCleanToWork(TDocument& doc, const TStampBox& box) {
  CopyBox(doc.CleanPixels(), doc.WorkPixels(), doc.RowStride(), box);
}

void ClearPlanes(TDocument& doc, const TStampBox& box) {
  if (!box.Empty()) ClearStrokePlanes(doc.MaskBitmap(), box);
}

// A pasted picture's alpha in byte 0: `mask`'s (when it fits) or opaque, and with `bct` pixels
// within `tolerance` of `back` transparent in proportion to their distance.
TStatus PasteAlpha(const TDib& picture, const TDib* mask, bool bct, int tolerance,
                   const TColorRecord& back, TDib& alpha) {
  // A mask of another size is ignored as if none were given, and the picture is then opaque.
  if (mask && (mask->Width() != picture.Width() || mask->Height() != picture.Height()))
    mask = nullptr;
  const int w = picture.Width(), h = picture.Height();
  if (TStatus st = alpha.SetSize(w, h); !st) return st;
  // At least 1, since it divides below.
  tolerance = std::max(tolerance, 1);
  ParallelBands(h, [&](int from, int to) {
    for (int r = from; r < to; ++r) {
      const std::uint8_t* p = picture.Row(r);
      const std::uint8_t* m = mask ? mask->Row(r) : nullptr;
      std::uint8_t* a = alpha.Row(r);
      for (int c = 0; c < w; ++c) {
        int v = m ? m[3 * c] : 255;
        if (bct) {
          int d = 0;
          for (int k = 0; k < 3; ++k)
            d = std::max(d, std::abs(p[3 * c + k] - back.PixelBytes[static_cast<std::size_t>(k)]));
          // d is the largest channel difference from `back`; within tolerance the alpha scales by
          // d / tolerance, so `back` itself turns fully transparent and, with tolerance 40, a
          // distance of 20 keeps 127 of 255.
          if (d <= tolerance) v = v * (d * 255 / tolerance) / 255;
        }
        a[3 * c] = static_cast<std::uint8_t>(v);
      }
    }
  });
  return TStatus::Ok();
}

// `row(R)` for every memory row of `box`, in bands over the cores.
template <class F>
void BoxRows(const TStampBox& box, const F& row) {
  if (box.Empty()) return;
  ParallelBands(box.RowTo - box.RowFrom, [&](int from, int to) {
    for (int R = box.RowFrom + from; R < box.RowFrom + to; ++R) row(R);
  });
}

// b[i] := a[i] over b[i] by the strength in byte 0 of each pixel of `mask`, for `bytes` bytes.
// The strengths are spread over all three bytes of a pixel first, so that the mix runs byte for
// byte in vector lanes.
void MixRowOver(const std::uint8_t* __restrict a, std::uint8_t* __restrict b,
                const std::uint8_t* __restrict mask, std::size_t bytes) {
  // One scratch row per thread, reused across calls, since the bands of one call run on several
  // threads at once.
  thread_local std::vector<std::uint8_t> spread;
  spread.resize(bytes);
  std::uint8_t* __restrict s = spread.data();
  // Each pixel's strength is repeated over its three bytes so the blend loop needs no per-pixel
  // step.
  for (std::size_t i = 0; i < bytes; i += 3) s[i] = s[i + 1] = s[i + 2] = mask[i + AppliedPlane];
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint32_t x = a[i] * std::uint32_t{s[i]} + b[i] * (255u - s[i]) + 128u;
    // x / 255 rounded, without a division: a = 200, b = 0, s = 255 gives x = 51128 and a result of
    // 200; s = 0 leaves b.
    b[i] = static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
  }
}

// `count` pixels of one colour.
void FillPixels(std::uint8_t* p, int count, const TColorRecord& c) {
  for (int x = 0; x < count; ++x, p += 3) {
    p[0] = c.PixelBytes[0];
    p[1] = c.PixelBytes[1];
    p[2] = c.PixelBytes[2];
  }
}

// The buffer ready for a copy of (w, h): kept when it has that size already (no new pages to
// touch), else made aside and swapped in.
TStatus PrepareBuffer(TMoverState& s, int w, int h) {
  // A new buffer is made into locals, so a failed allocation leaves the old one in place.
  const auto fits = [w, h](const TDib& b) { return b.Width() == w && b.Height() == h; };
  if (fits(s.BufferImage) && fits(s.BufferMask)) return TStatus::Ok();
  TDib image, mask;
  if (TStatus st = image.SetSize(w, h); !st) return st;
  if (TStatus st = mask.SetSize(w, h); !st) return st;
  s.BufferImage = std::move(image);
  s.BufferMask = std::move(mask);
  return TStatus::Ok();
}

// One memory row of the box into the buffer: the pixels, and the mask pixels whose byte 0 is
// the strength (the other planes ride along unread).
void CopyRowToBuffer(const TDocument& doc, const TMarkedArea& area, TMoverState& s, int R) {
  const TStampBox& b = area.Box;
  const std::size_t bytes = static_cast<std::size_t>(3) * (b.ColTo - b.ColFrom);
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(R) * doc.RowStride() + 3 * b.ColFrom;
  std::memcpy(s.BufferImage.Row(R - b.RowFrom), doc.CleanPixels() + at, bytes);
  // A selection takes every pixel at full strength; a marking copies the mask bytes as they are.
  if (area.Selection)
    std::memset(s.BufferMask.Row(R - b.RowFrom), 255, bytes);
  else
    std::memcpy(s.BufferMask.Row(R - b.RowFrom), doc.MaskPixels() + at, bytes);
}

// `picture` as the whole document: tried at its size before the undo copy is taken, so that a
// size the memory cannot hold changes nothing.
TStatus InstallPicture(TDocument& doc, const TDib& picture) {
  // A trial allocation of three bitmaps of the new size, freed at the end of this block, before
  // anything changes; the undo copy is taken only after it succeeds.
  const int w = picture.Width(), h = picture.Height();
  {
    TDib work, clean, mask;
    for (TDib* b : {&work, &clean, &mask})
      if (TStatus st = b->SetSize(w, h); !st) return st;
  }
  if (!doc.SaveUndo()) return TStatus::Error(kUndoNoMemory);
  if (TStatus st = doc.ResizeDocument(w, h, true); !st) return st;
  DrawBitmap(picture, doc.WorkBitmap());
  doc.CommitWork();
  return TStatus::Ok();
}

// The undo step of a command that changes only `b`: with the history it keeps just the box's
// tiles, so that a small box costs in proportion; with one level it is the whole undo copy.
bool BeginBoxStep(TDocument& doc, const TStampBox& b) {
  // The rect passed here holds memory rows, RowFrom as its y, unlike the rects ImageRect makes.
  if (!doc.BeginStep()) return false;
  doc.PreserveClean(TRectI{b.ColFrom, b.RowFrom, b.ColTo - b.ColFrom, b.RowTo - b.RowFrom});
  return true;
}

// Frees the piece and empties Preview; called whenever a drag ends.
void DropPiece(TMoverState& s) {
  s.PieceImage.Release();
  s.PieceMask.Release();
  s.Preview = {};
}

// The piece's position, size or angle at mouse point (x, y).
void Follow(TMoverState& s, int x, int y, int height) {
  // DragOffset counts mouse pixels from the press, y growing downward.
  s.DragOffset = {x - s.DragStart.x, y - s.DragStart.y};
  const int dx = s.DragOffset.x, dy = s.DragOffset.y;
  if (IsResize(s.MoverMode)) {
    // Grows or shrinks symmetrically about the centre; a side never falls below 2.
    const std::int64_t nw = static_cast<std::int64_t>(s.PieceSize.w) + 2LL * dx;
    const std::int64_t nh = static_cast<std::int64_t>(s.PieceSize.h) + 2LL * dy;
    // The offset is doubled because the piece grows on both sides of its centre: 5 pixels right on
    // a 20-wide piece gives 30. 64 bits and the kFarPoint cap keep a far drag from overflowing
    // int.
    s.PieceSizeNow = {nw < 1 ? 2 : static_cast<int>(std::min<std::int64_t>(nw, kFarPoint)),
                      nh < 1 ? 2 : static_cast<int>(std::min<std::int64_t>(nh, kFarPoint))};
    // Re-centres on PieceCentre: centre 105 and width 30 put PiecePos.x at 90.
    s.PiecePos = {static_cast<int>(std::floor(s.PieceCentre.x - s.PieceSizeNow.w * 0.5)),
                  static_cast<int>(std::floor(s.PieceCentre.y - s.PieceSizeNow.h * 0.5))};
  } else if (IsRotate(s.MoverMode)) {
    // The angle of the mouse about the centre, anticlockwise as seen.
    const double ax = x - std::trunc(s.PieceCentre.x);
    // The mouse y becomes a memory row so the angle is measured with rows upward, as MapOf
    // expects. It is the mouse's direction from the centre, not a change since the press.
    const double ay = ((height - 1) - y) - std::trunc(s.PieceCentre.y);
    s.RotateAngle = ax == 0 && ay == 0 ? 0 : std::atan2(ay, ax) * 180.0 / std::numbers::pi;
  } else {
    // Rows grow upward, so moving the mouse down lowers PiecePos.y.
    s.PiecePos = {s.PieceOrigin.x + dx, s.PieceOrigin.y - dy};
  }
}

}  // namespace

// Renders the current piece into Work without touching the mask, by nearest neighbour or cubic as
// asked, and returns the clipped box it drew.
TStampBox RenderPiece(TDocument& doc, const TMoverState& state, bool cubic) {
  if (!state.Dragging() || !doc.HasDocument()) return {};
  const TStampBox box = Intersect(PieceTargetBox(state), doc.ImageWidth(), doc.ImageHeight());
  Render(doc, state, box, cubic, false);
  return box;
}

// For a turn, a square of half side RotateHalf about the centre, holding the piece at any angle;
// otherwise the piece rectangle at PiecePos with its current size.
TStampBox PieceTargetBox(const TMoverState& s) {
  if (IsRotate(s.MoverMode)) {
    const double r = s.RotateHalf;
    return {static_cast<int>(std::floor(s.PieceCentre.y - r)),
            static_cast<int>(std::ceil(s.PieceCentre.y + r)),
            static_cast<int>(std::floor(s.PieceCentre.x - r)),
            static_cast<int>(std::ceil(s.PieceCentre.x + r))};
  }
  const TSizeI size = IsResize(s.MoverMode) ? s.PieceSizeNow : s.PieceSize;
  return {s.PiecePos.y, s.PiecePos.y + size.h, s.PiecePos.x, s.PiecePos.x + size.w};
}

// Forgets the marking box and any piece; the picture and the mask are left as they are.
void ResetMover(TMoverState& state, int width, int height) {
  state.StrokeBox = EmptyStrokeBox(width, height);
  DropPiece(state);
}

// Converts a rectangle with y from the top into memory rows: with height 100, y 10 to 30 becomes
// rows [70, 90). The corners may come in either order and are clamped to the picture.
TStampBox SelectionToBox(int x1, int y1, int x2, int y2, int width, int height) {
  const int c0 = std::clamp(std::min(x1, x2), 0, width);
  const int c1 = std::clamp(std::max(x1, x2), 0, width);
  const int y0 = std::clamp(std::min(y1, y2), 0, height);
  const int yb = std::clamp(std::max(y1, y2), 0, height);
  TStampBox box{height - yb, height - y0, c0, c1};
  if (box.Empty()) return EmptyStrokeBox(width, height);
  return box;
}

// Where the write-back admits a pixel, writes the clean pixel combined with white by ShiftXor
// under the editor's combine settings.
PixelRoutine MakeMarkerRoutine(const TEditorState& editor) {
  const TCombineSettings settings = TCombineSettings::From(editor);
  return [settings](TWriteBack& wb) {
    if (!wb.Admits()) return;
    static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
    wb.BrushColor = CombinePixel(wb.CurClean, kWhite, ShiftXor, false, 1, settings);
    wb.WriteBrushPixel();
  };
}

// Finds the bounding box of every mask pixel whose applied plane is nonzero, row by row, and takes
// it as StrokeBox and PieceSize; with nothing marked StrokeBox is EmptyStrokeBox.
void FinishMarking(TDocument& doc, TMoverState& state) {
  const int w = doc.ImageWidth(), h = doc.ImageHeight(), stride = doc.RowStride();
  TStampBox box = EmptyStrokeBox(w, h);
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* m = doc.MaskPixels() + static_cast<std::ptrdiff_t>(r) * stride;
    int first = 0, last = w - 1;
    while (first < w && m[3 * first + AppliedPlane] == 0) ++first;
    if (first == w) continue;
    while (m[3 * last + AppliedPlane] == 0) --last;
    // The backward scan above stops because `first` already found a marked pixel in this row.
    box = Union(box, TStampBox{r, r + 1, first, last + 1});
  }
  state.StrokeBox = box.Empty() ? EmptyStrokeBox(w, h) : box;
  state.PieceSize = {std::max(0, state.StrokeBox.ColTo - state.StrokeBox.ColFrom),
                     std::max(0, state.StrokeBox.RowTo - state.StrokeBox.RowFrom)};
  doc.CopyPlane(doc.MaskPixels(), doc.MaskPixels(), AppliedPlane, StampPlane);
}

// Lifts the marked box from Clean as the piece. The piece bitmaps are allocated before the
// document is touched, so a failed allocation leaves everything as it was.
bool BeginPieceDrag(TDocument& doc, TMoverState& s, int x, int y, bool opaque) {
  if (!doc.HasDocument()) return false;
  const TStampBox box = Intersect(s.StrokeBox, doc.ImageWidth(), doc.ImageHeight());
  if (box.Empty()) return false;
  const int w = box.ColTo - box.ColFrom, h = box.RowTo - box.RowFrom;
  TDib image, mask;
  if (!image.SetSize(w, h) || !mask.SetSize(w, h)) return false;
  // Work goes back to Clean first, so a marking shown on it by ShowMarking does not stay under the
  // drag.
  doc.RestoreWork();
  if (!doc.SaveUndo()) return false;
  const int stride = doc.RowStride();
  for (int r = 0; r < h; ++r) {
    const std::ptrdiff_t at =
        static_cast<std::ptrdiff_t>(box.RowFrom + r) * stride + 3 * box.ColFrom;
    std::memcpy(image.Row(r), doc.CleanPixels() + at, static_cast<std::size_t>(3) * w);
    const std::uint8_t* m = doc.MaskPixels() + at;
    std::uint8_t* pm = mask.Row(r);
    // An opaque piece ignores the marking's strength; otherwise a partly marked pixel moves only
    // in part.
    for (int c = 0; c < w; ++c) pm[3 * c] = opaque ? 255 : m[3 * c + AppliedPlane];
  }
  s.PieceImage = std::move(image);
  s.PieceMask = std::move(mask);
  s.StrokeBox = box;
  s.DragStart = {x, y};
  s.DragOffset = {0, 0};
  s.PieceSize = s.PieceSizeNow = {w, h};
  s.PieceOrigin = s.PiecePos = {box.ColFrom, box.RowFrom};
  // The point the piece is resized and turned about; it stays fixed for the whole drag.
  s.PieceCentre = {box.ColFrom + w * 0.5, box.RowFrom + h * 0.5};
  // Half the diagonal with a tenth to spare: a 30 x 40 piece gives 27.5.
  s.RotateHalf = std::hypot(w, h) * 0.5 * 1.1;
  s.RotateAngle = 0;
  // An empty Preview makes the first MoverDrag restore nothing.
  s.Preview = {};
  return true;
}

// Starts a paste drag with `picture` centred on the mouse; only a non-empty 24-bit picture is
// taken.
bool BeginPaste(TDocument& doc, TMoverState& s, int x, int y, const TDib& picture,
                const TDib* mask, bool bct, int tolerance, const TColorRecord& back) {
  if (!doc.HasDocument() || picture.Empty() || picture.BitsPerPixel() != 24) return false;
  const int w = picture.Width(), h = picture.Height();
  TDib image, alpha;
  // Both steps come before RestoreWork and SaveUndo, so a failure leaves the document as it was.
  if (!image.Assign(picture) || !PasteAlpha(image, mask, bct, tolerance, back, alpha))
    return false;
  doc.RestoreWork();
  if (!doc.SaveUndo()) return false;
  s.PieceImage = std::move(image);
  s.PieceMask = std::move(alpha);
  s.DragStart = {x, y};
  s.DragOffset = {0, 0};
  s.PieceSize = s.PieceSizeNow = {w, h};
  // The mouse row from the bottom: a 40 x 20 picture dropped at (100, 10) in a 200-row picture
  // gets PiecePos (80, 179).
  const int row = (doc.ImageHeight() - 1) - y;
  s.PieceOrigin = s.PiecePos = {static_cast<int>(std::floor(x - w * 0.5)),
                                static_cast<int>(std::floor(row - h * 0.5))};
  s.PieceCentre = {s.PiecePos.x + w * 0.5, s.PiecePos.y + h * 0.5};
  s.RotateHalf = 0;
  s.RotateAngle = 0;
  // The piece shows at once where it was dropped.
  s.Preview = Intersect(PieceTargetBox(s), doc.ImageWidth(), doc.ImageHeight());
  Render(doc, s, s.Preview, false, false);
  return true;
}

// Clean goes back over the old Preview on Work, the piece follows the mouse and is rendered by
// nearest neighbour; the returned rect, counted from the top, covers both places for repainting.
TRectI MoverDrag(TDocument& doc, TMoverState& s, int x, int y) {
  if (!s.Dragging() || !doc.HasDocument()) return {};
  const TStampBox old = s.Preview;
  CopyCleanToWork(doc, old);
  Follow(s, x, y, doc.ImageHeight());
  s.Preview = Intersect(PieceTargetBox(s), doc.ImageWidth(), doc.ImageHeight());
  Render(doc, s, s.Preview, false, false);
  return ImageRect(Union(old, s.Preview), doc.ImageHeight());
}

// Ends a drag. The final render uses cubic for resize and turn and writes the marking planes; only
// then is the changed box copied from Work to Clean. `shadow` gets the new marking box, and the
// box it returns is committed with the target; otherwise the piece's old place keeps its pixels.
void MoverRelease(TDocument& doc, TMoverState& s, int x, int y, bool showMarking,
                  const std::function<TStampBox(const TStampBox&)>& shadow) {
  if (!s.Dragging() || !doc.HasDocument()) return;
  CopyCleanToWork(doc, s.Preview);
  Follow(s, x, y, doc.ImageHeight());
  const TStampBox target = Intersect(PieceTargetBox(s), doc.ImageWidth(), doc.ImageHeight());
  const bool paste = IsPaste(s.MoverMode);
  if (target.Empty()) {
    // Dropped wholly outside: the picture and the marking stay as they were.
    DropPiece(s);
    if (showMarking && !paste) ShowMarking(doc, s.StrokeBox);
    return;
  }
  // The old place loses its marking before the new place is marked.
  if (!paste) ClearPlanes(doc, s.StrokeBox);
  TStampBox shadowed;
  const bool cubic = IsResize(s.MoverMode) || IsRotate(s.MoverMode);
  Render(doc, s, target, cubic, true);
  if (paste) {
    // A pasted piece is not left marked.
    doc.ClearMaskPlanes(true, false, true);
    s.StrokeBox = EmptyStrokeBox(doc.ImageWidth(), doc.ImageHeight());
  } else {
    s.StrokeBox = target;
    s.PieceSize = {target.ColTo - target.ColFrom, target.RowTo - target.RowFrom};
    if (shadow) shadowed = shadow(s.StrokeBox);
  }
  // Work and Clean differ only there.
  CopyBox(doc.WorkPixels(), doc.CleanPixels(), doc.RowStride(),
          Intersect(Union(target, shadowed), doc.ImageWidth(), doc.ImageHeight()));
  DropPiece(s);
  // The marking is shown only after the commit, so its XOR stays on Work and never reaches Clean.
  if (showMarking && !paste) ShowMarking(doc, s.StrokeBox);
}

// XORs Work with the applied plane: a fully marked pixel is inverted, an unmarked one kept, and
// showing it twice restores Work.
void ShowMarking(TDocument& doc, const TStampBox& box) {
  const TStampBox b = Intersect(box, doc.ImageWidth(), doc.ImageHeight());
  if (b.Empty()) return;
  const int stride = doc.RowStride();
  for (int R = b.RowFrom; R < b.RowTo; ++R) {
    std::uint8_t* work = doc.WorkPixels() + static_cast<std::ptrdiff_t>(R) * stride;
    const std::uint8_t* mask = doc.MaskPixels() + static_cast<std::ptrdiff_t>(R) * stride;
    for (int X = b.ColFrom; X < b.ColTo; ++X) {
      const std::uint8_t a = mask[3 * X + AppliedPlane];
      for (int k = 0; k < 3; ++k) work[3 * X + k] ^= a;
    }
  }
}

// The selection when one is given, else the marking's box, clipped to the picture.
TMarkedArea CommandArea(const TDocument& doc, const TMoverState& state,
                        const TStampBox* selection) {
  TMarkedArea area;
  area.Selection = selection != nullptr;
  area.Box = Intersect(selection ? *selection : state.StrokeBox, doc.ImageWidth(),
                       doc.ImageHeight());
  return area;
}

// The picture over `back` by byte 0 of each mask pixel, built aside and moved into `out` only on
// success; without a fitting mask it is a plain copy.
TStatus Flatten(const TDib& picture, const TDib* mask, const TColorRecord& back, TDib& out) {
  if (mask && (mask->Width() != picture.Width() || mask->Height() != picture.Height()))
    mask = nullptr;
  const int w = picture.Width(), h = picture.Height();
  TDib result;
  if (TStatus st = result.SetSize(w, h); !st) return st;
  ParallelBands(h, [&](int from, int to) {
    for (int r = from; r < to; ++r) {
      const std::uint8_t* p = picture.Row(r);
      std::uint8_t* o = result.Row(r);
      if (!mask) {
        std::memcpy(o, p, static_cast<std::size_t>(3) * w);
        continue;
      }
      const std::uint8_t* m = mask->Row(r);
      for (int c = 0; c < 3 * w; c += 3)
        for (int k = 0; k < 3; ++k)
          o[c + k] = OverByte(p[c + k], back.PixelBytes[static_cast<std::size_t>(k)], m[c]);
    }
  });
  out = std::move(result);
  return TStatus::Ok();
}

// A selection copies the box as it is; a marking puts each pixel over `back` by its strength, so
// unmarked pixels of the box come out as `back`.
TStatus CopyMarked(const TDocument& doc, const TMarkedArea& area, const TColorRecord& back,
                   TDib& picture) {
  const TStampBox& b = area.Box;
  if (!doc.HasDocument() || b.Empty()) return TStatus::Error("Nothing is marked");
  const int w = b.ColTo - b.ColFrom;
  TDib out;
  if (TStatus st = out.SetSize(w, b.RowTo - b.RowFrom); !st) return st;
  const int stride = doc.RowStride();
  BoxRows(b, [&](int R) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(R) * stride + 3 * b.ColFrom;
    const std::uint8_t* c = doc.CleanPixels() + at;
    const std::uint8_t* m = doc.MaskPixels() + at;
    std::uint8_t* o = out.Row(R - b.RowFrom);
    if (area.Selection) {
      std::memcpy(o, c, static_cast<std::size_t>(3) * w);
      return;
    }
    for (int x = 0; x < 3 * w; x += 3)
      for (int k = 0; k < 3; ++k)
        o[x + k] = OverByte(c[x + k], back.PixelBytes[static_cast<std::size_t>(k)],
                            m[x + AppliedPlane]);
  });
  picture = std::move(out);
  return TStatus::Ok();
}

// Fills the mover's buffer with the area's pixels and strengths, reusing the buffer when its size
// already matches.
TStatus CopyToBuffer(const TDocument& doc, const TMarkedArea& area, TMoverState& state) {
  const TStampBox& b = area.Box;
  if (!doc.HasDocument() || b.Empty()) return TStatus::Error("Nothing is marked");
  if (TStatus st = PrepareBuffer(state, b.ColTo - b.ColFrom, b.RowTo - b.RowFrom); !st) return st;
  BoxRows(b, [&](int R) { CopyRowToBuffer(doc, area, state, R); });
  return TStatus::Ok();
}

// Replaces the area with `back`, optionally copying it to the buffer first. The buffer is prepared
// before the undo step, so a failed allocation records no step.
bool ClearMarked(TDocument& doc, const TMarkedArea& area, const TColorRecord& back,
                 TMoverState* toBuffer) {
  const TStampBox& b = area.Box;
  if (!doc.HasDocument() || b.Empty()) return false;
  if (toBuffer && !PrepareBuffer(*toBuffer, b.ColTo - b.ColFrom, b.RowTo - b.RowFrom))
    return false;
  if (!BeginBoxStep(doc, b)) return false;
  const int w = b.ColTo - b.ColFrom, stride = doc.RowStride();
  const std::size_t bytes = static_cast<std::size_t>(3) * w;
  std::vector<std::uint8_t> backRow(bytes);
  FillPixels(backRow.data(), w, back);
  BoxRows(b, [&](int R) {
    // Each row goes to the buffer before it is overwritten below.
    if (toBuffer) CopyRowToBuffer(doc, area, *toBuffer, R);
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(R) * stride + 3 * b.ColFrom;
    std::uint8_t* c = doc.CleanPixels() + at;
    std::uint8_t* wk = doc.WorkPixels() + at;
    if (area.Selection)
      std::memcpy(c, backRow.data(), bytes);
    else
      MixRowOver(backRow.data(), c, doc.MaskPixels() + at, bytes);
    // Work gets the finished row, so Work and Clean hold the same result.
    std::memcpy(wk, c, bytes);
  });
  return true;
}

// Fills everything outside the area with `back`; for a marking the box's own pixels also move
// toward `back` as their strength falls, then the marking is shown again on Work.
bool ClearOutside(TDocument& doc, const TMarkedArea& area, const TColorRecord& back) {
  const TStampBox& b = area.Box;
  if (!doc.HasDocument() || b.Empty()) return false;
  if (!doc.SaveUndo()) return false;
  const int width = doc.ImageWidth(), stride = doc.RowStride();
  const std::size_t rowBytes = static_cast<std::size_t>(3) * width;
  std::vector<std::uint8_t> backRow(rowBytes);
  FillPixels(backRow.data(), width, back);
  ParallelBands(doc.ImageHeight(), [&](int from, int to) {
    for (int R = from; R < to; ++R) {
      std::uint8_t* c = doc.CleanPixels() + static_cast<std::ptrdiff_t>(R) * stride;
      std::uint8_t* wk = doc.WorkPixels() + static_cast<std::ptrdiff_t>(R) * stride;
      const std::uint8_t* m = doc.MaskPixels() + static_cast<std::ptrdiff_t>(R) * stride;
      if (R < b.RowFrom || R >= b.RowTo) {
        std::memcpy(c, backRow.data(), rowBytes);
        std::memcpy(wk, backRow.data(), rowBytes);
        continue;
      }
      // Rows crossing the box: the columns left and right of it become `back`.
      std::memcpy(c, backRow.data(), static_cast<std::size_t>(3) * b.ColFrom);
      std::memcpy(c + 3 * b.ColTo, backRow.data(), static_cast<std::size_t>(3) * (width - b.ColTo));
      if (!area.Selection)
        for (int x = 3 * b.ColFrom; x < 3 * b.ColTo; x += 3)
          for (int k = 0; k < 3; ++k)
            c[x + k] = OverByte(c[x + k], back.PixelBytes[static_cast<std::size_t>(k)],
                                m[x + AppliedPlane]);
      std::memcpy(wk, c, rowBytes);
    }
  });
  if (!area.Selection) ShowMarking(doc, b);
  return true;
}

// Super-sampling only when the picture shrinks in both directions; otherwise cubic.
bool PasteIntoSuperSamples(int w, int h, int w0, int h0) { return w < w0 && h < h0; }

// Stretches `picture`, and `mask` when it fits, to the area's box and blends it over Clean by
// alpha and transparency. Every step that can fail comes before BeginBoxStep, so a failure leaves
// no undo step and no change.
bool PasteInto(TDocument& doc, const TMarkedArea& area, const TDib& picture, const TDib* mask,
               int transparency, bool bct, int tolerance, const TColorRecord& back) {
  const TStampBox& b = area.Box;
  if (!doc.HasDocument() || b.Empty() || picture.Empty() || picture.BitsPerPixel() != 24)
    return false;
  if (mask && (mask->Width() != picture.Width() || mask->Height() != picture.Height()))
    mask = nullptr;
  const int w = b.ColTo - b.ColFrom, h = b.RowTo - b.RowFrom;
  const int w0 = picture.Width(), h0 = picture.Height();
  const int inter = PasteIntoSuperSamples(w, h, w0, h0) ? IPL_INTER_SUPER : IPL_INTER_CUBIC;
  // The layer only reads its sources.
  const auto stretch = [&](const TDib& from, TDib& to) {
    if (!to.SetSize(w, h)) return false;
    TIplHeader src = CreateImageHeader(w0, h0, const_cast<std::uint8_t*>(from.Rows()));
    TIplHeader dst = CreateImageHeader(w, h, to.Rows());
    if (!src || !dst) return false;
    iplResize(src.get(), dst.get(), w, w0, h, h0, inter);
    return iplGetErrStatus() == IPL_StsOk;
  };
  TDib piece, pieceMask, alpha;
  if (!stretch(picture, piece)) return false;
  if (mask && !stretch(*mask, pieceMask)) return false;
  if (!PasteAlpha(piece, mask ? &pieceMask : nullptr, bct, tolerance, back, alpha)) return false;
  if (!BeginBoxStep(doc, b)) return false;
  const auto weaken = WeakenTable(transparency);
  const int stride = doc.RowStride();
  BoxRows(b, [&](int R) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(R) * stride + 3 * b.ColFrom;
    std::uint8_t* c = doc.CleanPixels() + at;
    std::uint8_t* wk = doc.WorkPixels() + at;
    const std::uint8_t* p = piece.Row(R - b.RowFrom);
    const std::uint8_t* m = alpha.Row(R - b.RowFrom);
    for (int x = 0; x < 3 * w; x += 3) {
      // The alpha from PasteAlpha, background keying included, weakened by the transparency.
      const std::uint8_t a = weaken[m[x]];
      for (int k = 0; k < 3; ++k) {
        c[x + k] = OverByte(p[x + k], c[x + k], a);
        wk[x + k] = c[x + k];
      }
    }
  });
  return true;
}

// The document becomes just the marked area, as CopyMarked builds it.
TStatus CropToMarked(TDocument& doc, const TMarkedArea& area, const TColorRecord& back) {
  TDib picture;
  if (TStatus st = CopyMarked(doc, area, back, picture); !st) return st;
  return InstallPicture(doc, picture);
}

// The whole document becomes `picture` flattened over `back`.
TStatus ReplaceWithPicture(TDocument& doc, const TDib& picture, const TDib* mask,
                           const TColorRecord& back) {
  if (!doc.HasDocument() || picture.Empty()) return TStatus::Error("Nothing to paste");
  TDib flat;
  if (TStatus st = Flatten(picture, mask, back, flat); !st) return st;
  return InstallPicture(doc, flat);
}

}  // namespace korvane
