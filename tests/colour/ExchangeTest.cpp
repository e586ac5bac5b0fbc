// Colour exchange: the seventeen per-pixel rules with ties and greys, the row kernels against
// them, the whole-image sequence with its restriction, variation and limits, the brush, the
// reduction and its undo, and the same bytes on one thread and three.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "base/Random.h"
#include "colour/Exchange.h"
#include "engine/Document.h"
#include "engine/Stroke.h"
#include "support/StopAt.h"
#include "support/TestPictures.h"

namespace korvane {
namespace {

using Px = std::array<int, 3>;  // blue, green, red

// Converts a triple to bytes in Px order (blue, green, red), the order ExchangeColor reads.
std::array<std::uint8_t, 3> Bytes(const Px& p) {
  return {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
          static_cast<std::uint8_t>(p[2])};
}
Px Of(const std::uint8_t* p) { return {p[0], p[1], p[2]}; }

// Foreground blue 40, green 100, red 210; background blue 90 (above the foreground's), green 60,
// red 20; cast blue 3, green 2, red 1.
TExchangeParams Params(int code) {
  TExchangeParams p;
  p.ExchangeCode = code;
  p.ForeColor = ColorRecordOf(RGBColor(210, 100, 40));
  p.BackColor = ColorRecordOf(RGBColor(20, 60, 90));
  p.CastColor = ColorRecordOf(RGBColor(1, 2, 3));
  return p;
}

// Runs one pixel through ExchangeColor and checks the record: Factor is 1, and Color agrees with
// PixelBytes, whose index 2 is red and index 0 is blue.
Px Exchanged(int code, const Px& p, const TRestriction& r = {}) {
  const auto b = Bytes(p);
  const TColorRecord c = ExchangeColor(Params(code), r, b.data());
  EXPECT_EQ(c.Factor, 1.0f);
  EXPECT_EQ(c.Color, RGBColor(c.PixelBytes[2], c.PixelBytes[1], c.PixelBytes[0]));
  return Of(c.PixelBytes.data());
}

// --- ExchangeColor --------------------------------------------------------------------------

TEST(ExchangeColor, EveryCodeOnDistinctTiedAndGreyPixels) {
  // There are four inputs: three distinct channels, the two lowest equal (blue and green), the two
  // highest equal (blue and red), and all equal.
  const Px distinct{30, 80, 150}, lowTie{50, 50, 200}, highTie{200, 90, 200}, grey{77, 77, 77};
  const Px fore{40, 100, 210}, back{90, 60, 20};
  struct Case {
    int code;
    Px distinct, lowTie, highTie, grey;
  };
  // Codes 1 to 3 swap a pair, 4 to 7 raise a pair or all three to their maximum, and 8 to 11 lower
  // them to their minimum, so grey is unchanged by all of these. For example, code 4 turns (30,
  // 80, 150) into (30, 150, 150).
  const Case cases[] = {
      {1, {30, 150, 80}, {50, 200, 50}, {200, 200, 90}, grey},   // red-green
      {2, {80, 30, 150}, {50, 50, 200}, {90, 200, 200}, grey},   // green-blue
      {3, {150, 80, 30}, {200, 50, 50}, {200, 90, 200}, grey},   // blue-red
      {4, {30, 150, 150}, {50, 200, 200}, {200, 200, 200}, grey},
      {5, {80, 80, 150}, {50, 50, 200}, {200, 200, 200}, grey},
      {6, {150, 80, 150}, {200, 50, 200}, {200, 90, 200}, grey},
      {7, {150, 150, 150}, {200, 200, 200}, {200, 200, 200}, grey},
      {8, {30, 80, 80}, {50, 50, 50}, {200, 90, 90}, grey},
      {9, {30, 30, 150}, {50, 50, 200}, {90, 90, 200}, grey},
      {10, {30, 80, 30}, {50, 50, 50}, {200, 90, 200}, grey},
      {11, {30, 30, 30}, {50, 50, 50}, {90, 90, 90}, grey},
      // The first of equal values: blue is the smallest of (50, 50, 200), blue the largest of
      // (200, 90, 200).
      {12, {150, 80, 30}, {200, 50, 50}, {90, 200, 200}, grey},
      {13, {150, 30, 80}, {200, 50, 50}, {200, 200, 90}, grey},  // red <- green <- blue <- red
      {14, fore, fore, fore, fore},
      {15, back, back, back, back},
      // Blue's range is empty (background above foreground): blue never changes.
      {16, {30, 2, 1}, {50, 50, 1}, {200, 2, 1}, {77, 2, 1}},
      // Blue: raised to 90, then lowered to 40, whatever it was.
      {17, {40, 80, 150}, {40, 60, 200}, {40, 90, 200}, {40, 77, 77}},
      {0, distinct, lowTie, highTie, grey},
      {18, distinct, lowTie, highTie, grey},
      {ExchangeReduction, distinct, lowTie, highTie, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    EXPECT_EQ(Exchanged(c.code, distinct), c.distinct);
    EXPECT_EQ(Exchanged(c.code, lowTie), c.lowTie);
    EXPECT_EQ(Exchanged(c.code, highTie), c.highTie);
    EXPECT_EQ(Exchanged(c.code, grey), c.grey);
  }
  // The first smallest of (90, 200, 90) is blue.
  EXPECT_EQ(Exchanged(ExchangeMinMax, {90, 200, 90}), (Px{200, 90, 90}));
}

// For every grey v, Cast replaces a channel with the cast byte only inside background..foreground,
// and Threshold clamps into that range. Worked for v = 50 in blue, green, red order: cast gives
// (50, 50, 1) and threshold gives (40, 60, 50).
TEST(ExchangeColor, BackgroundAboveForegroundInOneChannel) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    const Px p{v, v, v};
    const Px cast = Exchanged(ExchangeCast, p);
    EXPECT_EQ(cast[0], v);  // blue: 90 .. 40 holds nothing
    EXPECT_EQ(cast[1], v >= 60 && v <= 100 ? 2 : v);
    EXPECT_EQ(cast[2], v >= 20 && v <= 210 ? 1 : v);
    const Px held = Exchanged(ExchangeThreshold, p);
    EXPECT_EQ(held[0], 40);
    EXPECT_EQ(held[1], std::min(std::max(v, 60), 100));
    EXPECT_EQ(held[2], std::min(std::max(v, 20), 210));
  }
}

// RestrictMaxAbove with Epsilon 100 passes only pixels whose largest channel exceeds 100. So (30,
// 80, 100) is refused and keeps its bytes, while (30, 80, 101) becomes 101 throughout.
TEST(ExchangeColor, ARefusedPixelKeepsItsBytes) {
  TRestriction r;
  r.Type = RestrictMaxAbove;
  r.Epsilon = 100;
  EXPECT_EQ(Exchanged(ExchangeMaxAll, {30, 80, 100}, r), (Px{30, 80, 100}));
  EXPECT_EQ(Exchanged(ExchangeMaxAll, {30, 80, 101}, r), (Px{101, 101, 101}));
  EXPECT_EQ(Exchanged(ExchangeForeground, {1, 2, 3}, r), (Px{1, 2, 3}));
}

// --- rows -----------------------------------------------------------------------------------

// Random bytes with greys, pairs of equal channels and the ends 0 and 255.
std::vector<std::uint8_t> TrickyPixels(int width, std::uint64_t seed) {
  // Seeding with the width gives each width the same pixels on every run.
  RandomSeed(seed);
  std::vector<std::uint8_t> v(3 * static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = v.data() + 3 * x;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(RandomInt());
    // Five of the seven draws force a grey, an equal pair, or one channel at 0 or 255; the other
    // two leave the pixel random.
    switch (RandomMod(7)) {
      case 0: p[1] = p[2] = p[0]; break;
      case 1: p[1] = p[0]; break;
      case 2: p[2] = p[1]; break;
      case 3: p[2] = p[0]; break;
      case 4: p[RandomMod(3)] = static_cast<std::uint8_t>(RandomMod(2) * 255); break;
      default: break;
    }
  }
  return v;
}

// Row must match the single-pixel Color for every code and for both kernel sets, at widths just
// below, at and above 32 and 64, and at a few others.
TEST(ExchangeRow, EveryCodeAndWidthGivesThePixelResults) {
  for (bool baseline : {false, true}) {
    UseBaselineRowKernels(baseline);
    for (int width : {1, 2, 10, 31, 32, 33, 34, 63, 64, 65, 97, 130}) {
      const auto src = TrickyPixels(width, static_cast<std::uint64_t>(width));
      std::vector<std::uint8_t> row(src.size());
      for (int code = 0; code <= 18; ++code) {
        const TExchanger ex(Params(code), {});
        ex.Row(src.data(), row.data(), width);
        for (int x = 0; x < width; ++x) {
          std::uint8_t q[3];
          ex.Color(src.data() + 3 * x, q);
          ASSERT_EQ(Of(row.data() + 3 * x), Of(q))
              << "code " << code << " width " << width << " x " << x << " baseline " << baseline;
        }
      }
    }
  }
  // Restores the shared kernel setting so later tests do not inherit the baseline kernels.
  UseBaselineRowKernels(false);
}

// RedMax with Epsilon 3 must refuse some pixels but not all, so both outcomes are seen within one
// Row call.
TEST(ExchangeRow, RefusedPixelsKeepTheirBytes) {
  constexpr int kWidth = 70;
  const auto src = TrickyPixels(kWidth, 4);
  std::vector<std::uint8_t> row(src.size());
  TRestriction r;
  r.Type = RestrictRedMax;
  r.Epsilon = 3;
  const TExchanger ex(Params(ExchangeCircular), r);
  ex.Row(src.data(), row.data(), kWidth);
  int refused = 0;
  for (int x = 0; x < kWidth; ++x) {
    const std::uint8_t* p = src.data() + 3 * x;
    const bool passes = RestrictionTest(r, p);
    refused += !passes;
    // A passing pixel must get the single-pixel circular result, and a refused one must keep its
    // bytes.
    EXPECT_EQ(Of(row.data() + 3 * x), passes ? Exchanged(ExchangeCircular, Of(p)) : Of(p)) << x;
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, kWidth);
}

// --- whole image ----------------------------------------------------------------------------

class WholeExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    RandomSeed(5);
    editor.SetDefaultColors();
    Paint(9, 6);
  }
  void Paint(int width, int height) {
    test::PaintSmallRamps(doc, width, height);
    // The clean bytes are saved right after painting, as the reference the tests compare against
    // and that Undo must restore.
    original = Snapshot(doc.CleanPixels());
  }
  std::vector<std::uint8_t> Snapshot(const std::uint8_t* base) const {
    // Copies RowStride times height bytes, so any padding at the row ends is compared too.
    return {base, base + static_cast<std::size_t>(doc.RowStride()) * doc.ImageHeight()};
  }
  Px Orig(int x, int r) const { return Of(original.data() + r * doc.RowStride() + 3 * x); }
  Px Work(int x, int r) const { return Of(doc.WorkPixels() + r * doc.RowStride() + 3 * x); }
  TApplyOutcome Apply(int code, IProgress& p) { return ApplyExchange(doc, editor, Params(code), p); }
  TApplyOutcome Apply(int code) { return Apply(code, progress); }
  std::set<Px> Colours() const {
    std::set<Px> s;
    for (int r = 0; r < doc.ImageHeight(); ++r)
      for (int x = 0; x < doc.ImageWidth(); ++x) s.insert(Work(x, r));
    return s;
  }

  TEditorState editor;
  TDocument doc;
  std::vector<std::uint8_t> original;
  TNoProgress progress;
};

// Circular maps (b, g, r) to (r, b, g), so (1, 2, 3) becomes (3, 1, 2). Three applications restore
// the picture, and each one is a separate undo step.
TEST_F(WholeExchange, CircularThreeTimesGivesThePictureBackAndUndoTakesOneBack) {
  ASSERT_EQ(Apply(ExchangeCircular), TApplyOutcome::Completed);
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      const Px o = Orig(x, r);
      ASSERT_EQ(Work(x, r), (Px{o[2], o[0], o[1]})) << x << "," << r;
    }
  const auto once = Snapshot(doc.CleanPixels());
  ASSERT_EQ(Apply(ExchangeCircular), TApplyOutcome::Completed);
  ASSERT_EQ(Apply(ExchangeCircular), TApplyOutcome::Completed);
  EXPECT_EQ(Snapshot(doc.CleanPixels()), original);
  EXPECT_EQ(Snapshot(doc.WorkPixels()), original);
  // Two undos go back over the third and second applications, leaving the picture as it was after
  // the first.
  ASSERT_TRUE(doc.Undo());
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(Snapshot(doc.CleanPixels()), once);
}

// A refused pixel keeps its colour, yet the variation and the limits reach it; an allowed one
// gets the exchange through the same write-back.
TEST_F(WholeExchange, ARefusedPixelStillGetsVariationAndLimits) {
  // Pixels with red above 200 are refused. Variation 20 and the green floor of 90 still apply to
  // every pixel.
  editor.Restrict.RestrictType = RestrictRange;
  editor.Restrict.RestrictHigh = RGBColor(200, 255, 255);  // red above 200 refused: the left part
  editor.WriteBack.PixelVary = 20;
  SetColorRecord(editor.LowColor, RGBColor(0, 90, 0));  // green at least 90
  // Adds one offset to each channel, then applies the limits: green at least 90, the others
  // 0..255. For example, wanted (100, 100, 100) with v = -15 gives (85, 90, 85).
  const auto limited = [](int v, int k, int offset) {
    return std::clamp(v + offset, k == 1 ? 90 : 0, 255);
  };
  // Seeded so the same random offsets can be drawn again below.
  RandomSeed(17);
  ASSERT_EQ(Apply(ExchangeMaxAll), TApplyOutcome::Completed);
  const auto exchanged = Snapshot(doc.WorkPixels());
  int refused = 0, moved = 0;
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      const Px o = Orig(x, r), w = Work(x, r);
      const bool passes = o[2] <= 200;
      const Px wanted = passes ? Px{std::max({o[0], o[1], o[2]}), std::max({o[0], o[1], o[2]}),
                                    std::max({o[0], o[1], o[2]})}
                               : o;
      // One offset v in -19..20 for the three channels, then the limits.
      bool found = false;
      // The offset each pixel received is not known, so all 40 values from -19 to 20 are tried
      // until one matches.
      for (int v = -19; v <= 20 && !found; ++v)
        found = w == Px{limited(wanted[0], 0, v), limited(wanted[1], 1, v),
                        limited(wanted[2], 2, v)};
      EXPECT_TRUE(found) << x << "," << r << (passes ? " allowed" : " refused");
      if (!passes) {
        ++refused;
        moved += w != o;
      }
    }
  // More than five pixels must be refused, and more than half of them must still differ from the
  // original.
  EXPECT_GT(refused, 5);
  EXPECT_GT(moved, refused / 2) << "variation and limits reach refused pixels";

  // From the same seed an exchange that changes nothing gives the refused pixels the same bytes.
  ASSERT_TRUE(doc.Undo());
  // Same seed and code 0, which leaves colours unchanged. Refused pixels skip the exchange either
  // way, so they must receive exactly the bytes they got from Max RGB.
  RandomSeed(17);
  ASSERT_EQ(Apply(0), TApplyOutcome::Completed);
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      const Px o = Orig(x, r);
      if (o[2] <= 200) continue;
      const std::size_t at = static_cast<std::size_t>(r * doc.RowStride() + 3 * x);
      EXPECT_EQ(Work(x, r), Of(exchanged.data() + at)) << x << "," << r;
    }
}

// The expected values show rows 0 to 2 done when the stop comes. Those rows are kept and
// committed, and the remaining rows keep the original bytes.
TEST_F(WholeExchange, StopKeepsAndCommitsTheRowsDone) {
  test::StopAt stop(2);
  ASSERT_EQ(Apply(ExchangeMinAll, stop), TApplyOutcome::Stopped);
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      const Px o = Orig(x, r);
      const int m = std::min({o[0], o[1], o[2]});
      EXPECT_EQ(Work(x, r), r <= 2 ? (Px{m, m, m}) : o) << x << "," << r;
    }
  EXPECT_EQ(Snapshot(doc.CleanPixels()), Snapshot(doc.WorkPixels()));
}

// Both the per-pixel path and the reduction report NoDocument on an empty document.
TEST_F(WholeExchange, NothingWithoutADocument) {
  TDocument empty;
  EXPECT_EQ(ApplyExchange(empty, editor, Params(ExchangeRedGreen), progress),
            TApplyOutcome::NoDocument);
  EXPECT_EQ(ApplyExchange(empty, editor, Params(ExchangeReduction), progress),
            TApplyOutcome::NoDocument);
}

TEST_F(WholeExchange, ReductionLeavesAtMostNColoursAndUndoRestores) {
  Paint(64, 48);  // 3072 colours
  ASSERT_GT(Colours().size(), 1000u);
  for (int n : {256, 8, 3}) {
    SCOPED_TRACE(n);
    TExchangeParams p = Params(ExchangeReduction);
    p.PaletteSize = n;
    ASSERT_EQ(ApplyExchange(doc, editor, p, progress), TApplyOutcome::Completed);
    // The picture must end with between n / 2 and n colours. With integer division, n = 3 allows 1
    // to 3.
    EXPECT_LE(Colours().size(), static_cast<std::size_t>(n));
    EXPECT_GE(Colours().size(), static_cast<std::size_t>(n) / 2);
    EXPECT_EQ(Snapshot(doc.CleanPixels()), Snapshot(doc.WorkPixels()));
    // Each reduction is one undo step, restoring both copies before the next palette size is
    // tried.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Snapshot(doc.CleanPixels()), original);
    EXPECT_EQ(Snapshot(doc.WorkPixels()), original);
  }
  TExchangeParams two = Params(ExchangeReduction);
  two.PaletteSize = 2;
  ASSERT_EQ(ApplyExchange(doc, editor, two, progress), TApplyOutcome::Completed);
  // On this picture, two colours come out as exactly black and white.
  EXPECT_EQ(Colours(), (std::set<Px>{{0, 0, 0}, {255, 255, 255}}));
}

// With transparency the reduced picture is mixed into the picture as it was.
TEST_F(WholeExchange, ReductionGoesThroughTheCommitRule) {
  // At half transparency, each expected byte is (original + reduced) / 2 in integer arithmetic, so
  // 100 and 255 give 177.
  editor.WriteBack.Transparency = TransparencyScale / 2;
  TExchangeParams two = Params(ExchangeReduction);
  two.PaletteSize = 2;
  ASSERT_EQ(ApplyExchange(doc, editor, two, progress), TApplyOutcome::Completed);
  std::vector<std::uint8_t> dithered;
  {
    // The reduction without transparency is computed on a separate document from the same original
    // bytes, with default editor settings.
    TDocument plain;
    ASSERT_TRUE(plain.LoadOrCreate(doc.ImageWidth(), doc.ImageHeight(), clBlack));
    std::memcpy(plain.WorkPixels(), original.data(), original.size());
    plain.CommitWork();
    TEditorState e;
    e.SetDefaultColors();
    ASSERT_EQ(ApplyExchange(plain, e, two, progress), TApplyOutcome::Completed);
    dithered = Snapshot(plain.CleanPixels());
  }
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      const std::size_t at = static_cast<std::size_t>(r * doc.RowStride() + 3 * x);
      for (int k = 0; k < 3; ++k) {
        const int o = original[at + k], d = dithered[at + k];
        EXPECT_EQ(doc.WorkPixels()[at + k], (o + d) / 2) << x << "," << r << " " << k;
      }
    }
  EXPECT_EQ(Snapshot(doc.CleanPixels()), Snapshot(doc.WorkPixels()));
}

// The reduction is stopped partway. Unlike the per-pixel path, it keeps nothing: both copies and
// the modified flag stay as they were.
TEST_F(WholeExchange, AStoppedReductionLeavesThePictureAsItWas) {
  Paint(40, 30);
  test::StopAt stop(3);
  TExchangeParams p = Params(ExchangeReduction);
  p.PaletteSize = 4;
  const bool wasModified = doc.Modified();
  ASSERT_EQ(ApplyExchange(doc, editor, p, stop), TApplyOutcome::Stopped);
  EXPECT_EQ(Snapshot(doc.CleanPixels()), original);
  EXPECT_EQ(Snapshot(doc.WorkPixels()), original);
  EXPECT_EQ(doc.Modified(), wasModified);
}

// --- brush ----------------------------------------------------------------------------------

TEST_F(WholeExchange, TheBrushChangesOnlyStampedPixels) {
  // The stroke runs along row 20 from x 10 to 30 in steps of 2, with the Max RGB routine.
  Paint(60, 40);
  editor.Brush.Capacity = TransparencyScale;
  TStroke stroke(doc, editor);
  stroke.Pixel = MakeExchangeRoutine(Params(ExchangeMaxAll), editor);
  stroke.BeginStroke(10, 20);
  for (int x = 12; x <= 30; x += 2) stroke.ContinueStroke(x, 20);
  // Before the end the applied plane shows every pixel a stamp reached.
  std::vector<std::uint8_t> reached(static_cast<std::size_t>(60 * 40));
  // The applied plane is copied now because the check below uses it after EndStroke. Every changed
  // pixel must have been reached by a stamp.
  for (int r = 0; r < 40; ++r)
    for (int x = 0; x < 60; ++x)
      reached[static_cast<std::size_t>(r * 60 + x)] =
          doc.MaskPixels()[r * doc.RowStride() + 3 * x + AppliedPlane];
  stroke.EndStroke(30, 20);
  int changed = 0;
  for (int r = 0; r < 40; ++r)
    for (int x = 0; x < 60; ++x) {
      const Px o = Orig(x, r), w = Work(x, r);
      if (w == o) continue;
      ++changed;
      EXPECT_GT(reached[static_cast<std::size_t>(r * 60 + x)], 0) << x << "," << r;
      // Toward the maximum; a partial weight may floor a channel already there by 1.
      const int most = std::max({o[0], o[1], o[2]});
      for (int k = 0; k < 3; ++k) {
        // Each channel may fall by at most 1 and never exceed the pixel's largest channel. So a
        // pixel (30, 80, 150) ends with every channel between its own value less one and 150.
        EXPECT_GE(w[k] + 1, o[k]) << x << "," << r;
        EXPECT_LE(w[k], most) << x << "," << r;
      }
    }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(Snapshot(doc.CleanPixels()), Snapshot(doc.WorkPixels()));
}

// Drives one pixel through a TWriteBack. With 200 already applied and a stamp of 100, Foreground
// leaves (2, 1) as it was. With nothing applied and a stamp of 255, it becomes (40, 100, 210) in
// blue, green, red order.
TEST_F(WholeExchange, TheBrushSkipsPixelsAlreadyAsStrong) {
  editor.Brush.Capacity = TransparencyScale;
  TWriteBack wb(editor, doc);
  const PixelRoutine exchange = MakeExchangeRoutine(Params(ExchangeForeground), editor);
  wb.SetCursor(2, 1);
  wb.CurMask[AppliedPlane] = 200;
  wb.CurMask[StampPlane] = 100;
  exchange(wb);
  EXPECT_EQ(Work(2, 1), Orig(2, 1));
  wb.CurMask[AppliedPlane] = 0;
  wb.CurMask[StampPlane] = 255;
  exchange(wb);
  EXPECT_EQ(Work(2, 1), (Px{40, 100, 210}));
}

// --- threads --------------------------------------------------------------------------------

class ExchangeThreads : public ::testing::TestWithParam<int> {
 protected:
  // Resets the shared thread count after each case, so later tests do not inherit 1 or 3 threads.
  void TearDown() override { SetThreadCount(0); }

  // Each run builds the same banded picture with the same seed, variation and restriction, so only
  // the thread count differs between the two results.
  std::vector<std::uint8_t> Run(int threads, int vary, bool restricted) {
    SetThreadCount(threads);
    TDocument doc;
    test::PaintManyBands(doc);
    TEditorState editor;
    editor.SetDefaultColors();
    editor.WriteBack.PixelVary = vary;
    if (restricted) editor.Restrict.RestrictType = RestrictRandom;
    RandomSeed(99);
    TNoProgress progress;
    TExchangeParams p = Params(GetParam());
    p.PaletteSize = 16;
    // Any outcome but NoUndo is accepted; the work bytes are then returned for comparison.
    EXPECT_NE(ApplyExchange(doc, editor, p, progress), TApplyOutcome::NoUndo);
    return {doc.WorkPixels(), doc.WorkPixels() + doc.WorkBitmap().ByteSize()};
  }
};

// With variation 25 and a random restriction, every random draw must land on the same pixel
// whether one thread or three do the work.
TEST_P(ExchangeThreads, OneThreadAndThreeGiveTheSameBytes) {
  for (int vary : {0, 25})
    for (bool restricted : {false, true}) {
      SCOPED_TRACE(std::to_string(vary) + (restricted ? " restricted" : ""));
      EXPECT_EQ(Run(3, vary, restricted), Run(1, vary, restricted));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, ExchangeThreads,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, ExchangeReduction));

}  // namespace
}  // namespace korvane
