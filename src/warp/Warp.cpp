/*
 * Computes the brush warps. Each destination pixel gets a source position in memory rows, counted
 * from the bottom (row = MaxY - y), and columns. The pixel is then sampled from the source by a
 * nearest-neighbour or bilinear read, with an optional blend against its old value. WarpImage
 * checks the drag and the sizes, then picks the translate, ripple, radial or twirl family by tag.
 * Each family builds a region and a row-position function and hands them to RunRegion, which
 * samples row by row, in parallel bands unless source and destination share pixels. RunWarp takes
 * the undo copy, warps Clean into Work, then copies the written rows back into Clean.
 */
#include "warp/Warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "engine/Writeback.h"

namespace korvane {

namespace {

constexpr double kPi = std::numbers::pi;

// A source position clamped into 0..hi; what is not >= 0, NaN included, becomes 0.
inline double ClampPosition(double v, double hi) {
  // NaN fails v >= 0, so it becomes 0 rather than reaching the int conversions in Sample.
  if (!(v >= 0)) return 0;
  return v > hi ? hi : v;
}

// A region bound: truncated, clamped into 0..hi before it becomes an int.
inline int Bound(double v, int hi) {
  // With hi 10: 4.9 gives 4, 10 and 12.7 give 10, and -3 gives 0. hi is the exclusive end, so a
  // clamped bound still fits a half-open region.
  if (!(v >= 0)) return 0;
  return v >= hi ? hi : static_cast<int>(v);
}

// Memory rows and columns, half-open.
struct TRegion {
  int RowFrom = 0;
  int RowTo = 0;
  int ColFrom = 0;
  int ColTo = 0;
  bool Empty() const { return RowFrom >= RowTo || ColFrom >= ColTo; }
};

TRegion WholeImage(const TWarpSource& s) { return {0, s.Height, 0, s.Width}; }

TRegion Around(const TWarpSource& s, double rowFrom, double rowTo, double colFrom,
               double colTo) {
  return {Bound(rowFrom, s.Height), Bound(rowTo, s.Height), Bound(colFrom, s.Width),
          Bound(colTo, s.Width)};
}

// Whether the write-back gives the sampled value itself.
bool Plain(const TWarpWriteBack& wb) {
  // When true, Sample skips the channel test, the blend and the limit clamp.
  return wb.Transparency <= 0 && wb.ChannelOn == std::array{true, true, true} &&
         wb.Low == std::array<std::uint8_t, 3>{0, 0, 0} &&
         wb.High == std::array<std::uint8_t, 3>{255, 255, 255};
}

template <bool kAntialias, bool kPlain>
inline void Sample(const TWarpSource& s, std::uint8_t* d, double r, double c) {
  c = ClampPosition(c, s.Width - 1);
  r = ClampPosition(r, s.Height - 1);
  const TWarpWriteBack& wb = s.WriteBack;
  // t weights the destination's existing value and keep weights the sampled one; together they
  // make up TransparencyScale.
  const std::int64_t t = std::clamp(wb.Transparency, 0, TransparencyScale);
  const std::int64_t keep = TransparencyScale - t;
  if constexpr (!kAntialias) {
    const int x = static_cast<int>(c);
    const int y = static_cast<int>(r);
    // Both are >= 0, so this is only row 0, column 0: a position landing there, including one
    // clamped there, leaves the destination pixel unchanged.
    if (x + y == 0) return;
    const std::uint8_t* p = s.Rows + y * s.Stride + 3 * x;
    for (int k = 0; k < 3; ++k) {
      if constexpr (kPlain) {
        d[k] = p[k];
      } else {
        if (!wb.ChannelOn[static_cast<std::size_t>(k)]) continue;
        d[k] = ClampToLimits((p[k] * keep + d[k] * t) >> TransparencyShift,
                             wb.Low[static_cast<std::size_t>(k)],
                             wb.High[static_cast<std::size_t>(k)]);
      }
    }
  } else {
    // Both are >= 0 here: truncation is the floor.
    const int x0 = static_cast<int>(c);
    const int y0 = static_cast<int>(r);
    const int ceilRow = static_cast<int>(std::ceil(r));
    const double fx = c - x0;
    const double fy = r - y0;
    // At the last column the right neighbour is the column itself; fx is then 0, because c was
    // clamped to Width - 1.
    const int x1 = x0 + 1 == s.Width ? x0 : x0 + 1;
    // Rows use ceil, so a whole-number r reads a single row with fy 0. Example: r 7.0 and c 3.25
    // give 0.75 of column 3 plus 0.25 of column 4 on row 7, truncated rather than rounded.
    const int y1 = ceilRow == s.Height ? y0 : ceilRow;
    const std::uint8_t* low = s.Rows + y0 * s.Stride;
    const std::uint8_t* high = s.Rows + y1 * s.Stride;
    const std::uint8_t* s00 = low + 3 * x0;
    const std::uint8_t* s01 = low + 3 * x1;
    const std::uint8_t* s10 = high + 3 * x0;
    const std::uint8_t* s11 = high + 3 * x1;
    for (int k = 0; k < 3; ++k) {
      if constexpr (!kPlain)
        if (!wb.ChannelOn[static_cast<std::size_t>(k)]) continue;
      const double h = (1 - fx) * s00[k] + fx * s01[k];
      const double l = (1 - fx) * s10[k] + fx * s11[k];
      const int v = static_cast<int>((1 - fy) * h + fy * l);
      if constexpr (kPlain) {
        d[k] = static_cast<std::uint8_t>(v);
      } else {
        d[k] = ClampToLimits((d[k] * t + v * keep) >> TransparencyShift,
                             wb.Low[static_cast<std::size_t>(k)],
                             wb.High[static_cast<std::size_t>(k)]);
      }
    }
  }
}

// Samples columns [from, to) of one destination row from the row's positions (indexed from
// `from`); `write`, when given, says which pixels are written at all. In column order, so that
// an in-place smear reads what it moved before.
template <bool kAntialias, bool kPlain>
void SampleRowOf(const TWarpSource& s, std::uint8_t* row, int from, int to, const double* r,
                 const double* c, const std::uint8_t* write) {
  for (int j = from; j < to; ++j) {
    const int n = j - from;
    if (write && !write[n]) continue;
    Sample<kAntialias, kPlain>(s, row + 3 * j, r[n], c[n]);
  }
}

// Picks one of the four instantiations per call, so the per-pixel loop has no runtime test for
// antialiasing or Plain.
void SampleRow(const TWarpSource& s, bool plain, std::uint8_t* row, int from, int to,
               const double* r, const double* c, const std::uint8_t* write) {
  if (s.Antialias) {
    if (plain)
      SampleRowOf<true, true>(s, row, from, to, r, c, write);
    else
      SampleRowOf<true, false>(s, row, from, to, r, c, write);
  } else {
    if (plain)
      SampleRowOf<false, true>(s, row, from, to, r, c, write);
    else
      SampleRowOf<false, false>(s, row, from, to, r, c, write);
  }
}

// Fills the source positions of memory row i, columns [from, to), and, for the twirls, which of
// them are written.
using TRowPositions =
    std::function<void(int i, int from, int to, double* r, double* c, std::uint8_t* write)>;

// Runs a warp over its region: positions then samples, row by row. Different bitmaps go in bands
// on every core; one bitmap (the in-place smear) in row order on this thread.
TWarpOutcome RunRegion(const TWarpSource& s, TDib& dest, TRegion region, IProgress& progress,
                       bool masked, const TRowPositions& positions) {
  // An empty region becomes zero rows at RowFrom with zero columns, so the outcome names no rows
  // and no buffer is sized from a negative width.
  if (region.Empty()) region = {region.RowFrom, region.RowFrom, 0, 0};
  TWarpOutcome outcome{true, region.RowFrom, region.RowTo};
  const int rows = region.RowTo - region.RowFrom;
  const auto n = static_cast<std::size_t>(region.ColTo - region.ColFrom);
  std::uint8_t* base = dest.Rows();
  const std::ptrdiff_t stride = dest.Stride();
  const bool plain = Plain(s.WriteBack);
  struct TBuffers {
    std::vector<double> r, c;
    std::vector<std::uint8_t> write;
  };
  const auto runRows = [&](int from, int to, TBuffers& b) {
    for (int k = from; k < to; ++k) {
      const int i = region.RowFrom + k;
      std::uint8_t* write = masked ? b.write.data() : nullptr;
      positions(i, region.ColFrom, region.ColTo, b.r.data(), b.c.data(), write);
      SampleRow(s, plain, base + i * stride, region.ColFrom, region.ColTo, b.r.data(),
                b.c.data(), write);
    }
  };
  const auto buffers = [&] {
    return TBuffers{std::vector<double>(n), std::vector<double>(n),
                    std::vector<std::uint8_t>(masked ? n : 0)};
  };
  int done = 0;
  // Source and destination share pixels here, so rows run in order on one thread and a row reads
  // the rows already moved. ReportProgress returning true stops after the current row; the final
  // report is made only when every row ran.
  if (s.Rows == base) {
    TBuffers b = buffers();
    for (; done < rows;) {
      runRows(done, done + 1, b);
      if (progress.ReportProgress(done++, rows)) break;
    }
    if (done == rows) progress.ReportProgress(rows, rows);
  } else {
    // Each band makes its own buffers, so bands share only the read-only source and write disjoint
    // destination rows. The returned row count decides Completed.
    done = ForEachBand(rows, progress, [&](int from, int to) {
      TBuffers b = buffers();
      runRows(from, to, b);
    });
  }
  outcome.Completed = done == rows;
  return outcome;
}

struct TDrag {
  double x1, y1, x2, y2;  // image points, y down
  double dx, dr;          // dr counts memory rows: y1 - y2
  double row1, row2;      // row(y1), row(y2)
  bool Still() const { return dx == 0 && dr == 0; }
};

TDrag DragOf(const TWarpParams& p, const TWarpSource& s) {
  TDrag d{};
  d.x1 = p.Press.x;
  d.y1 = p.Press.y;
  d.x2 = p.Release.x;
  d.y2 = p.Release.y;
  d.dx = d.x2 - d.x1;
  // Memory rows grow as y falls. Example: press y 30 and release y 10 in a 100-row picture give
  // row1 69, row2 89 and dr 20, which equals row2 - row1.
  d.dr = d.y1 - d.y2;
  const double maxY = s.Height - 1;
  d.row1 = maxY - d.y1;
  d.row2 = maxY - d.y2;
  return d;
}

TWarpOutcome Nothing() { return {}; }

}  // namespace

TWarpWriteBack TWarpWriteBack::From(const TEditorState& editor) {
  TWarpWriteBack wb;
  wb.Transparency = std::clamp(editor.WriteBack.Transparency, 0, TransparencyScale);
  wb.ChannelOn = editor.WriteBack.ChannelOn;
  for (std::size_t k = 0; k < 3; ++k) {
    wb.Low[k] = editor.LowColor.PixelBytes[k];
    wb.High[k] = editor.HighColor.PixelBytes[k];
  }
  return wb;
}

double TWarpParams::Factor() const {
  // Example: Strength 50, within kWarpStrength's range, with BaseFactor 2 gives 1.0.
  return kWarpStrength.Clamp(Strength) * static_cast<double>(BaseFactor) * 0.01;
}

// Keeps the bitmap's row pointer, so the bitmap must outlive every use of the source.
TWarpSource TWarpSource::Of(const TDib& bitmap, const TWarpWriteBack& writeBack, bool antialias) {
  return {bitmap.Rows(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), writeBack, antialias};
}

void SampleWarped(const TWarpSource& source, std::uint8_t* d, double r, double c) {
  const bool plain = Plain(source.WriteBack);
  if (source.Antialias) {
    if (plain)
      Sample<true, true>(source, d, r, c);
    else
      Sample<true, false>(source, d, r, c);
  } else {
    if (plain)
      Sample<false, true>(source, d, r, c);
    else
      Sample<false, false>(source, d, r, c);
  }
}

TWarpOutcome TranslateWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                           IProgress& progress) {
  const TWarpSource s = TWarpSource::Of(source, p.WriteBack, p.Antialias);
  const TDrag g = DragOf(p, s);
  if (g.Still()) return Nothing();
  // Taper distances below, above, left and right of the release point.
  double hB, hA, wL, wR;
  TRegion region;
  // Move (kind 0) tapers to zero at the picture's edges around the release point. Smear and smudge
  // taper within a radius of the drag length times Factor, over a square around the release point.
  if (kind == 0) {
    hB = std::abs(g.row2);
    hA = std::abs(s.Height - g.row2);
    wL = std::abs(g.x2);
    wR = std::abs(s.Width - g.x2);
    region = WholeImage(s);
  } else {
    const double r = std::sqrt(g.dx * g.dx + g.dr * g.dr) * p.Factor();
    hB = hA = wL = wR = r;
    const double reach = std::ceil(r);
    region = Around(s, g.row2 - reach, g.row2 + reach, g.x2 - reach, g.x2 + reach);
  }
  // A distance of 0 is never divided by: no pixel of the region lies beyond that border.
  std::vector<double> fxOf(static_cast<std::size_t>(std::max(0, region.ColTo - region.ColFrom)));
  for (int j = region.ColFrom; j < region.ColTo; ++j) {
    // fx falls linearly from 1 at the release column to 0 at the taper distance. Example: width
    // 100 and release x 60 give wL 60, so column 30 gets fx (60 - 30) / 60 = 0.5.
    const double fx = j < g.x2 ? (wL - std::abs(g.x2 - j)) / wL : (wR - std::abs(j - g.x2)) / wR;
    fxOf[static_cast<std::size_t>(j - region.ColFrom)] = std::max(fx, 0.0);
  }
  return RunRegion(s, dest, region, progress, false,
                   [&](int i, int from, int to, double* r, double* c, std::uint8_t*) {
                     double fy = i < g.row2 ? (hB - std::abs(g.row2 - i)) / hB
                                            : (hA - std::abs(i - g.row2)) / hA;
                     fy = std::max(fy, 0.0);
                     for (int j = from; j < to; ++j) {
                       const auto n = static_cast<std::size_t>(j - from);
                       // Each pixel reads from its own position minus the drag scaled by fx·fy, so
                       // the release point itself reads exactly from the press point.
                       r[n] = i - g.dr * fxOf[n] * fy;
                       c[n] = j - g.dx * fxOf[n] * fy;
                     }
                   });
}

TWarpOutcome RippleWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                        IProgress& progress) {
  const TWarpSource s = TWarpSource::Of(source, p.WriteBack, p.Antialias);
  const TDrag g = DragOf(p, s);
  if (g.Still()) return Nothing();
  const double f = p.Factor();
  const double length = std::sqrt(g.dx * g.dx + g.dr * g.dr);
  // One wave period is 2πt, twice the drag length, and the row origin w lies half the drag length
  // past the press row. Example: a drag of 31.4 gives t about 10 and w = trunc(row1 + 15.7).
  double t = length / kPi;
  const double w = std::trunc(g.row1 + t * kPi / 2);
  const bool horizontal = std::abs(g.dx) > std::abs(g.dr);
  TRegion region = WholeImage(s);
  // The long ripple sets the period to the picture's larger side instead of the drag length.
  if (kind == 1) t = std::max(s.Width, s.Height) / (2 * kPi);
  // Kinds 2 and 3 bound the wave to a box around the press column. The box's rows depend on the
  // direction, which counts as horizontal when the column move exceeds the row move.
  if (kind == 2) {
    if (horizontal) {
      const double half = std::ceil(t * kPi);
      region = Around(s, w - half, w, g.x1 - half, g.x1 + half);
    } else {
      const double half = std::ceil(t * kPi / 2);
      region = Around(s, w - std::ceil(3 * t * kPi / 2), w + half, g.x1 - half, g.x1 + half);
    }
  } else if (kind == 3) {
    if (horizontal) {
      const double half = std::ceil(t * kPi);
      region = Around(s, w - std::ceil(2 * t * kPi), w + half, g.x1 - half, g.x1 + half);
    } else {
      const double half = std::ceil(3 * t * kPi / 2);
      region = Around(s, w - half, w + std::ceil(t * kPi / 2), g.x1 - half, g.x1 + half);
    }
  }
  // The wave of a column and of a row, each once.
  const auto wave = [horizontal](double a) { return horizontal ? std::sin(a) : std::cos(a); };
  std::vector<double> across(static_cast<std::size_t>(std::max(0, region.ColTo - region.ColFrom)));
  for (int j = region.ColFrom; j < region.ColTo; ++j)
    across[static_cast<std::size_t>(j - region.ColFrom)] = wave((j - g.x1) / t);
  const double rowPull = g.dr * f;
  const double colPull = g.dx * f;
  return RunRegion(s, dest, region, progress, false,
                   [&](int i, int from, int to, double* r, double* c, std::uint8_t*) {
                     const double d = wave((i - w) / t);
                     for (int j = from; j < to; ++j) {
                       const auto n = static_cast<std::size_t>(j - from);
                       const double e = across[n];
                       // The offset is the drag times Factor times both waves, so it vanishes
                       // wherever either wave crosses zero.
                       r[n] = i - rowPull * e * d;
                       c[n] = j - colPull * e * d;
                     }
                   });
}

TWarpOutcome RadialWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                        IProgress& progress) {
  const TWarpSource s = TWarpSource::Of(source, p.WriteBack, p.Antialias);
  const TDrag g = DragOf(p, s);
  if (g.Still()) return Nothing();
  const double f = p.Factor();
  const double length = std::sqrt(g.dx * g.dx + g.dr * g.dr);
  TRegion region = WholeImage(s);
  // Splash (kind 0) covers the whole picture, and its amplitude falls as b grows with distance.
  // Blob and blub use e = 2·length/π, so cos(v / e) runs from 1 at the press point to 0 at
  // distance length, which also bounds their box. Example: length 20 gives e of about 12.7 and a
  // pull of about 0.71 at distance 10.
  double e = length / kPi;
  if (kind != 0) {
    e = length * 2 / kPi;
    const double reach = std::ceil(e * kPi / 2);
    region = Around(s, g.row1 - reach, g.row1 + reach, g.x1 - reach, g.x1 + reach);
  }
  // Kind 1 reads from nearer the press point and kind 2 from farther away; kind 0 does not use
  // sign.
  const double sign = kind == 1 ? 1.0 : -1.0;
  return RunRegion(s, dest, region, progress, false,
                   [&](int i, int from, int to, double* r, double* c, std::uint8_t*) {
                     const double di = i - g.row1;
                     for (int j = from; j < to; ++j) {
                       const auto n = static_cast<std::size_t>(j - from);
                       const double dj = j - g.x1;
                       const double v = std::sqrt(dj * dj + di * di);
                       double pull;
                       if (kind == 0) {
                         const double b = v / (e * kPi) + 1;
                         pull = std::cos(v * b / e) / b;
                       } else {
                         pull = v > length ? 0.0 : sign * std::cos(v / e);
                       }
                       r[n] = i - pull * f * di;
                       c[n] = j - pull * f * dj;
                     }
                   });
}

TWarpOutcome TwirlWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                       IProgress& progress) {
  const TWarpSource s = TWarpSource::Of(source, p.WriteBack, p.Antialias);
  const TDrag g = DragOf(p, s);
  TSegmentInfo segment;
  // The angle is treated as degrees: the turn below converts it with π/180.
  MeasureSegment(segment, g.x1, g.y1, g.x2, g.y2);
  const double length = segment.Length;
  const double angle = segment.Angle;
  // The farthest corner.
  const double farX = g.x1 <= s.Width / 2.0 ? s.Width - 1 - g.x1 : g.x1;
  const double farY = g.y1 <= s.Height / 2.0 ? s.Height - 1 - g.y1 : g.y1;
  const double far = std::sqrt(farX * farX + farY * farY);
  TRegion region = WholeImage(s);
  double reach, steps;
  // The inside twirl (kind 0) turns within the drag length, over a square around the press point.
  // The outside (1) and full (2) twirls reach the farthest corner; the outside one spreads its
  // turn only over the ring beyond the drag length.
  if (kind == 0) {
    reach = std::ceil(length);
    steps = reach;
    region = Around(s, g.row1 - reach, g.row1 + reach, g.x1 - reach, g.x1 + reach);
  } else {
    reach = std::ceil(far);
    steps = kind == 1 ? std::ceil(far - length) : reach;
  }
  // With no steps to turn over, no pixel has a positive share of the turn: nothing is written.
  if (!(steps > 0)) return Nothing();
  // A pixel turns by share · step, that is angle · share / steps. Example, inside twirl: length 10
  // and angle 90 give step 9, so a pixel at distance 4 has share 6 and turns 54 degrees.
  const double step = angle / steps;
  const double inner = std::ceil(length);
  const double outsideShare = std::ceil(far - length);
  const double maxY = s.Height - 1;
  return RunRegion(s, dest, region, progress, true,
                   [&](int i, int from, int to, double* r, double* c, std::uint8_t* write) {
                     // y is the pixel's image row (y down), and up is positive above the press
                     // point, which gives the rotation an upward y axis.
                     const double y = s.Height - 1 - i;
                     const double up = g.y1 - y;
                     for (int j = from; j < to; ++j) {
                       const auto n = static_cast<std::size_t>(j - from);
                       const double across = j - g.x1;
                       const double distance = std::sqrt(across * across + up * up);
                       double share = reach - distance;
                       // Within the drag length the outside twirl turns by the full angle, since
                       // outsideShare equals its steps.
                       if (kind == 1 && distance <= inner) share = outsideShare;
                       // Pixels with no positive share are masked out, so SampleRow leaves them
                       // untouched.
                       write[n] = share > 0;
                       if (!(share > 0)) continue;
                       // RotateEndPoint's turn of (j, y) about P.
                       const double turn = -(share * step) * kPi / 180.0;
                       const double cs = std::cos(turn);
                       const double sn = std::sin(turn);
                       const double px = g.x1 + cs * across - sn * up;
                       const double py = g.y1 - (up * cs + across * sn);
                       r[n] = maxY - py;
                       c[n] = px;
                     }
                   });
}

TWarpOutcome WarpImage(const TDib& source, TDib& dest, const TWarpParams& p, IProgress& progress) {
  // Press equal to release, an empty source or differing sizes write nothing.
  if (p.Press == p.Release || source.Empty() || source.Width() != dest.Width() ||
      source.Height() != dest.Height())
    return Nothing();
  switch (p.Tag) {
    case wtMove:
    case wtSmear:
    // kind is the tag's distance from its group's first tag; each family tells its variants apart
    // by it.
    case wtSmudge: return TranslateWarp(p.Tag - wtMove, source, dest, p, progress);
    case wtRipples:
    case wtLongRipple:
    case wtBaloon:
    case wtDoubleB: return RippleWarp(p.Tag - wtRipples, source, dest, p, progress);
    case wtSplash:
    case wtBlob:
    case wtBlub: return RadialWarp(p.Tag - wtSplash, source, dest, p, progress);
    case wtInsideTwirl:
    case wtOutsideTwirl:
    case wtFullTwirl: return TwirlWarp(p.Tag - wtInsideTwirl, source, dest, p, progress);
    default: return Nothing();
  }
}

TApplyOutcome RunWarp(TDocument& doc, const TWarpParams& p, IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  // The undo copy comes before the warp, so a stopped warp, or one that writes nothing, still
  // leaves an undo step.
  if (!doc.SaveUndo()) return TApplyOutcome::NoUndo;
  const TWarpOutcome outcome = WarpImage(doc.CleanBitmap(), doc.WorkBitmap(), p, progress);
  // Work equals Clean outside the rows the warp wrote: committing those is the whole commit.
  if (outcome.RowTo > outcome.RowFrom) {
    const std::ptrdiff_t stride = doc.RowStride();
    // Clean and Work share RowStride, so their row offsets match. A stopped warp copies its whole
    // region, and rows it never reached still hold Clean's values in Work.
    std::memcpy(doc.CleanPixels() + outcome.RowFrom * stride,
                doc.WorkPixels() + outcome.RowFrom * stride,
                static_cast<std::size_t>((outcome.RowTo - outcome.RowFrom) * stride));
  }
  return outcome.Completed ? TApplyOutcome::Completed : TApplyOutcome::Stopped;
}

void SmudgeWarp(TDib& bitmap, TPoint press, TPoint release, bool antialias,
                const TWarpWriteBack& writeBack) {
  TWarpParams p;
  p.Tag = wtSmear;
  p.Strength = 200;
  p.BaseFactor = kWarpUnitFactor;
  p.Antialias = antialias;
  p.Press = press;
  p.Release = release;
  p.WriteBack = writeBack;
  // Transparency 0 makes the sampled value replace the pixel; the channel and limit settings still
  // apply.
  p.WriteBack.Transparency = 0;
  TNoProgress quiet;
  if (press == release || bitmap.Empty()) return;
  // One bitmap as both source and destination sends RunRegion down its ordered single-thread path.
  // Kind 1 is the smear's radius-limited translate.
  TranslateWarp(1, bitmap, bitmap, p, quiet);
}

}  // namespace korvane
