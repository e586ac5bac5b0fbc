// The brush warps on a small gradient whose pixel at memory row i, column j is blue 4j + 1,
// green 5i + 2, red 90, so a sampled colour tells where it came from. Expected values are worked
// out by hand from the drag (see each case); the rest checks the write-back, the row 0, column 0
// rule, far points, the in-place smear, threads, Escape and Undo.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/WritebackSettings.h"
#include "support/Pixels.h"
#include "support/StopAt.h"
#include "support/TestPictures.h"
#include "warp/Warp.h"

namespace korvane {
namespace {

constexpr int kW = 45;
constexpr int kH = 30;  // MaxY 29: image y is memory row 29 - y

using Rgb = std::array<int, 3>;  // blue, green, red

Rgb Gradient(int i, int j) { return {4 * j + 1, 5 * i + 2, 90}; }

void PaintGradient(TDocument& doc) {
  ASSERT_TRUE(doc.LoadOrCreate(kW, kH, clBlack));
  for (int i = 0; i < kH; ++i)
    for (int j = 0; j < kW; ++j) {
      const Rgb c = Gradient(i, j);
      std::uint8_t* p = doc.WorkBitmap().Row(i) + 3 * j;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(c[static_cast<std::size_t>(k)]);
    }
  doc.CommitWork();
}

Rgb At(const TDib& b, int i, int j) {
  const std::uint8_t* p = b.Row(i) + 3 * j;
  return {p[0], p[1], p[2]};
}

TWarpParams Drag(int tag, TPoint press, TPoint release, bool antialias) {
  TWarpParams p;
  p.Tag = tag;
  p.Strength = WarpButton(tag).Strength.Default;
  p.BaseFactor = WarpButton(tag).BaseFactor != 0 ? WarpButton(tag).BaseFactor : kWarpPiFactor;
  p.Antialias = antialias;
  p.Press = press;
  p.Release = release;
  return p;
}

TEST(WarpParams, ButtonsDeclareTheirStrengthAndFactor) {
  const std::array<int, kWarpButtonCount> strengths{100, 200, 110, 100, 100, 100, 100,
                                                    100, 100, 100, 100, 100, 100, 100};
  for (int tag = 1; tag <= kWarpButtonCount; ++tag) {
    const TWarpButton& b = WarpButton(tag);
    EXPECT_EQ(b.Strength.Default, strengths[static_cast<std::size_t>(tag - 1)]) << tag;
    EXPECT_EQ(b.Strength.Min, 1);
    EXPECT_EQ(b.Strength.Max, 200);
    const float factor = tag <= wtSmudge ? 1.0f : tag <= wtBlub ? 0.31830987f : 0.0f;
    EXPECT_EQ(b.BaseFactor, factor) << tag;
  }
  TWarpParams p;
  p.BaseFactor = kWarpPiFactor;
  p.Strength = 100;
  EXPECT_DOUBLE_EQ(p.Factor(), static_cast<double>(0.31830987f));
  p.Strength = 0;  // clamped to 1
  EXPECT_DOUBLE_EQ(p.Factor(), static_cast<double>(0.31830987f) * 0.01);
  p.Strength = 900;  // clamped to 200
  EXPECT_DOUBLE_EQ(p.Factor(), static_cast<double>(0.31830987f) * 2);
}

struct KindCase {
  std::string name;
  TWarpParams params;
  int row, col;  // the probed destination pixel (memory row, column)
  Rgb expected;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class WarpKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(WarpKinds, ProbedPixelGetsTheHandComputedSource) {
  const KindCase& c = GetParam();
  TDocument doc;
  PaintGradient(doc);
  TNoProgress progress;
  ASSERT_EQ(RunWarp(doc, c.params, progress), TApplyOutcome::Completed);
  EXPECT_EQ(At(doc.WorkBitmap(), c.row, c.col), c.expected);
  EXPECT_EQ(test::BitmapBytes(doc.WorkBitmap()), test::BitmapBytes(doc.CleanBitmap()));
}

// P = (20, 15) is memory row 14, column 20, whose colour is Gradient(14, 20) = {81, 72, 90}.
constexpr TPoint kP{20, 15};

INSTANTIATE_TEST_SUITE_P(
    HandComputed, WarpKinds,
    ::testing::Values(
        // Move to (25, 12): dx 5, dr 3, release row 17; to the right the taper is 20 columns.
        KindCase{"MoveReleaseGetsPress", Drag(wtMove, kP, {25, 12}, false), 17, 25, {81, 72, 90}},
        KindCase{"MoveReleaseGetsPressAntialiased", Drag(wtMove, kP, {25, 12}, true), 17, 25,
                 {81, 72, 90}},
        // Ten columns right of the release fx = 1/2: source (15.5, 32.5).
        KindCase{"MoveHalfTaperTruncated", Drag(wtMove, kP, {25, 12}, false), 17, 35,
                 Gradient(15, 32)},
        KindCase{"MoveHalfTaperInterpolated", Drag(wtMove, kP, {25, 12}, true), 17, 35,
                 {131, 79, 90}},
        // The left border: fx = 0, the pixel samples itself.
        KindCase{"MoveLeftBorderStays", Drag(wtMove, kP, {25, 12}, false), 17, 0,
                 Gradient(17, 0)},
        // Released on the image's corners: the taper toward that border is 0, nothing beyond.
        KindCase{"MoveReleasedBottomLeft", Drag(wtMove, kP, {0, 29}, false), 0, 0, {81, 72, 90}},
        KindCase{"MoveReleasedTopRight", Drag(wtMove, kP, {44, 0}, true), 29, 44, {81, 72, 90}},
        // Without antialias a source truncating to row 0, column 0 leaves the pixel as it is.
        KindCase{"RowZeroColumnZeroKept", Drag(wtMove, {0, 29}, {5, 26}, false), 3, 5,
                 Gradient(3, 5)},
        KindCase{"RowZeroColumnZeroInterpolated", Drag(wtMove, {0, 29}, {5, 26}, true), 3, 5,
                 Gradient(0, 0)},
        // Smear to (23, 11): length 5, F 2, R 10 around release row 18, columns 13..32.
        KindCase{"SmearReleaseGetsPress", Drag(wtSmear, kP, {23, 11}, false), 18, 23,
                 {81, 72, 90}},
        KindCase{"SmearHalfway", Drag(wtSmear, kP, {23, 11}, false), 18, 28, Gradient(16, 26)},
        KindCase{"SmearRegionEndUnchanged", Drag(wtSmear, kP, {23, 11}, false), 18, 33,
                 Gradient(18, 33)},
        KindCase{"SmearLeftOfRegionUnchanged", Drag(wtSmear, kP, {23, 11}, false), 18, 12,
                 Gradient(18, 12)},
        // Smudge: F 1.1, the same pull with a smaller region.
        KindCase{"SmudgeReleaseGetsPress", Drag(wtSmudge, kP, {23, 11}, true), 18, 23,
                 {81, 72, 90}},
        // Baloon dragged up by 4: t = 4/pi, wave row w = 16, rows 10..17, columns 18..21; at
        // the centre the source is row 16 - 4F = 14.73.
        KindCase{"BaloonCentre", Drag(wtBaloon, kP, {20, 11}, false), 16, 20, Gradient(14, 20)},
        KindCase{"BaloonRegionTop", Drag(wtBaloon, kP, {20, 11}, false), 12, 20,
                 Gradient(13, 20)},
        KindCase{"BaloonAboveRegion", Drag(wtBaloon, kP, {20, 11}, false), 18, 20,
                 Gradient(18, 20)},
        KindCase{"BaloonRightOfRegion", Drag(wtBaloon, kP, {20, 11}, false), 16, 22,
                 Gradient(16, 22)},
        // Ripples dragged right by 4: sines of (j - 20) / t and (i - 16) / t.
        KindCase{"RipplesAtPress", Drag(wtRipples, kP, {24, 15}, false), 14, 20, Gradient(14, 20)},
        KindCase{"RipplesCrest", Drag(wtRipples, kP, {24, 15}, false), 14, 22, Gradient(14, 23)},
        KindCase{"RipplesFarLeft", Drag(wtRipples, kP, {24, 15}, false), 14, 14, Gradient(14, 15)},
        // Blob and Blub dragged right by 4: f = +-cos(v / e), e = 8/pi. Two columns right of
        // the centre f = +-0.707: Blob samples 21.55 (nearer: it swells), Blub 22.45 (shrinks).
        KindCase{"BlobSwells", Drag(wtBlob, kP, {24, 15}, true), 14, 22, {87, 72, 90}},
        KindCase{"BlubShrinks", Drag(wtBlub, kP, {24, 15}, true), 14, 22, {90, 72, 90}},
        KindCase{"BlobBeyondRadius", Drag(wtBlob, kP, {24, 15}, true), 14, 24, Gradient(14, 24)},
        KindCase{"BlobBelowCentre", Drag(wtBlob, kP, {24, 15}, false), 16, 20, Gradient(15, 20)},
        KindCase{"BlubBelowCentre", Drag(wtBlub, kP, {24, 15}, false), 16, 20, Gradient(16, 20)},
        KindCase{"Splash", Drag(wtSplash, kP, {24, 15}, true), 14, 22, {90, 72, 90}},
        // Dragged straight down by 4 (angle -90): within L, "Outside twirl" turns by -90
        // exactly, so the pixel right of P gets the one above it, the one above gets the left.
        KindCase{"OutsideTwirlRightGetsAbove", Drag(wtOutsideTwirl, kP, {20, 19}, true), 14, 23,
                 Gradient(17, 20)},
        KindCase{"OutsideTwirlAboveGetsLeft", Drag(wtOutsideTwirl, kP, {20, 19}, true), 16, 20,
                 Gradient(14, 18)},
        // "Inside twirl": V 4, one pixel right of P turns by 3 x -22.5 = -67.5 degrees: source
        // (row 14.92, column 20.38).
        KindCase{"InsideTwirlTruncated", Drag(wtInsideTwirl, kP, {20, 19}, false), 14, 21,
                 Gradient(14, 20)},
        KindCase{"InsideTwirlInterpolated", Drag(wtInsideTwirl, kP, {20, 19}, true), 14, 21,
                 {82, 76, 90}},
        KindCase{"InsideTwirlBeyondLength", Drag(wtInsideTwirl, kP, {20, 19}, true), 14, 24,
                 Gradient(14, 24)}),
    [](const auto& param) { return param.param.name; });

TEST(WarpImage, TwirlsDraggedRightChangeNothing) {
  for (int tag : {wtInsideTwirl, wtOutsideTwirl, wtFullTwirl})
    for (bool aa : {false, true}) {
      TDocument doc;
      PaintGradient(doc);
      const auto before = test::BitmapBytes(doc.CleanBitmap());
      TNoProgress progress;
      RunWarp(doc, Drag(tag, kP, {31, 15}, aa), progress);
      EXPECT_EQ(test::BitmapBytes(doc.WorkBitmap()), before) << tag << aa;
    }
}

TEST(WarpImage, FullTransparencyAndStillDragsChangeNothing) {
  for (int tag = wtMove; tag <= wtFullTwirl; ++tag)
    for (bool aa : {false, true}) {
      TDocument doc;
      PaintGradient(doc);
      const auto before = test::BitmapBytes(doc.CleanBitmap());
      TNoProgress progress;
      TWarpParams p = Drag(tag, kP, {26, 19}, aa);
      p.WriteBack.Transparency = TransparencyScale;
      EXPECT_EQ(RunWarp(doc, p, progress), TApplyOutcome::Completed);
      EXPECT_EQ(test::BitmapBytes(doc.WorkBitmap()), before) << tag << aa;
      // A drag of no length only restores and commits, even with narrowed limits.
      p = Drag(tag, kP, kP, aa);
      p.WriteBack.Low = {50, 50, 50};
      p.WriteBack.High = {60, 60, 60};
      EXPECT_EQ(RunWarp(doc, p, progress), TApplyOutcome::Completed);
      EXPECT_EQ(test::BitmapBytes(doc.WorkBitmap()), before) << tag << aa;
      EXPECT_EQ(test::BitmapBytes(doc.CleanBitmap()), before) << tag << aa;
    }
}

TEST(WarpImage, WriteBackTransparencyChannelsAndLimits) {
  struct Case {
    const char* name;
    TWarpWriteBack wb;
    bool antialias;
    int row, col;
    Rgb expected;
  };
  TWarpWriteBack half;
  half.Transparency = TransparencyScale / 2;
  TWarpWriteBack greenOff;
  greenOff.ChannelOn = {true, false, true};
  TWarpWriteBack narrow;
  narrow.Low = {50, 50, 50};
  narrow.High = {100, 100, 200};
  TWarpWriteBack shut;  // low not below high: that channel becomes 0
  shut.Low = {0, 80, 0};
  shut.High = {255, 80, 255};
  const Case cases[] = {
      // The release pixel {101, 87, 90} mixed half and half with the press pixel {81, 72, 90}.
      {"Half", half, false, 17, 25, {91, 79, 90}},
      {"HalfInterpolated", half, true, 17, 25, {91, 79, 90}},
      {"GreenOff", greenOff, false, 17, 25, {81, 87, 90}},
      {"GreenOffInterpolated", greenOff, true, 17, 35, {131, 87, 90}},
      {"Narrow", narrow, true, 17, 35, {100, 79, 90}},
      {"NarrowTruncated", narrow, false, 17, 25, {81, 72, 90}},
      {"Shut", shut, false, 17, 25, {81, 0, 90}},
  };
  for (const Case& c : cases) {
    TDocument doc;
    PaintGradient(doc);
    TWarpParams p = Drag(wtMove, kP, {25, 12}, c.antialias);
    p.WriteBack = c.wb;
    TNoProgress progress;
    RunWarp(doc, p, progress);
    EXPECT_EQ(At(doc.WorkBitmap(), c.row, c.col), c.expected) << c.name;
  }
}

TEST(WarpImage, WriteBackIsTakenFromTheEditor) {
  TEditorState editor;
  editor.SetDefaultColors();
  editor.WriteBack.Transparency = 1234;
  editor.WriteBack.ChannelOn = {false, true, true};
  editor.LowColor.PixelBytes = {1, 2, 3, 0};
  editor.HighColor.PixelBytes = {200, 210, 220, 0};
  const TWarpWriteBack wb = TWarpWriteBack::From(editor);
  EXPECT_EQ(wb.Transparency, 1234);
  EXPECT_EQ(wb.ChannelOn, (std::array{false, true, true}));
  EXPECT_EQ(wb.Low, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(wb.High, (std::array<std::uint8_t, 3>{200, 210, 220}));
}

TEST(SampleWarped, PositionsOutsideThePictureAreClamped) {
  TDocument doc;
  PaintGradient(doc);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double r, c;
    bool antialias;
    Rgb expected;
  };
  const Case cases[] = {
      {nan, nan, true, Gradient(0, 0)},        {inf, inf, true, Gradient(29, 44)},
      {-inf, 7.5, true, {31, 2, 90}},          {1e300, -1e300, false, Gradient(29, 0)},
      {29.0, 44.0, true, Gradient(29, 44)},    {28.5, 44.0, true, {177, 144, 90}},
      {nan, 0.9, false, {0, 0, 0}},  // truncates to row 0, column 0: left as it is
  };
  for (const Case& c : cases) {
    const TWarpSource s = TWarpSource::Of(doc.CleanBitmap(), {}, c.antialias);
    std::array<std::uint8_t, 3> d{0, 0, 0};
    SampleWarped(s, d.data(), c.r, c.c);
    EXPECT_EQ((Rgb{d[0], d[1], d[2]}), c.expected) << c.r << " " << c.c;
  }
}

TEST(WarpImage, FarPointsStayInThePicture) {
  const TPoint points[] = {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {-1000000, 15}, {20, 1 << 29}};
  for (int tag = wtMove; tag <= wtFullTwirl; ++tag)
    for (const TPoint& far : points) {
      TDocument doc;
      PaintGradient(doc);
      TNoProgress progress;
      EXPECT_EQ(RunWarp(doc, Drag(tag, kP, far, true), progress), TApplyOutcome::Completed);
      EXPECT_EQ(RunWarp(doc, Drag(tag, far, kP, false), progress), TApplyOutcome::Completed);
    }
}

// The smear as the retouch tool runs it: one bitmap, rows then columns in order, so later pixels
// sample the ones moved before them.
TEST(SmudgeWarp, InPlaceEqualsTheSequentialReference) {
  for (bool aa : {false, true}) {
    TDocument doc;
    PaintGradient(doc);
    TDib reference;
    ASSERT_TRUE(reference.Assign(doc.CleanBitmap()));
    const TPoint press{18, 17}, release{22, 13};  // dx 4, dr 4
    const double dx = 4, dr = 4, row2 = 29 - 13, x2 = 22;
    const double r = std::sqrt(dx * dx + dr * dr) * 2.0;
    const TWarpSource s = TWarpSource::Of(reference, {}, aa);
    for (int i = static_cast<int>(row2 - std::ceil(r)); i < row2 + std::ceil(r); ++i)
      for (int j = static_cast<int>(x2 - std::ceil(r)); j < x2 + std::ceil(r); ++j) {
        if (i < 0 || j < 0 || i >= kH || j >= kW) continue;
        const double fy = std::max(0.0, (r - std::abs(row2 - i)) / r);
        const double fx = std::max(0.0, (r - std::abs(x2 - j)) / r);
        SampleWarped(s, reference.Row(i) + 3 * j, i - dr * fx * fy, j - dx * fx * fy);
      }
    SmudgeWarp(doc.CleanBitmap(), press, release, aa, {});
    EXPECT_EQ(test::BitmapBytes(doc.CleanBitmap()), test::BitmapBytes(reference)) << aa;

    // Into a second bitmap the result differs: the in-place pixels did read moved ones.
    TDocument apart;
    PaintGradient(apart);
    TWarpParams p = Drag(wtSmear, press, release, aa);
    TNoProgress progress;
    RunWarp(apart, p, progress);
    EXPECT_NE(test::BitmapBytes(apart.WorkBitmap()), test::BitmapBytes(reference)) << aa;
  }
}


TEST(WarpImage, ThreeThreadsGiveOneThreadsBytes) {
  const int threadsBefore = ThreadCount();
  for (int tag = wtMove; tag <= wtFullTwirl; ++tag)
    for (bool aa : {false, true}) {
      std::vector<std::uint8_t> results[2];
      for (int run = 0; run < 2; ++run) {
        SetThreadCount(run == 0 ? 1 : 3);
        TDocument doc;
        test::PaintManyBands(doc);
        TWarpParams p = Drag(tag, {120, 160}, {161, 131}, aa);
        p.WriteBack.Transparency = TransparencyScale / 3;
        p.WriteBack.High = {250, 240, 255};
        TNoProgress progress;
        ASSERT_EQ(RunWarp(doc, p, progress), TApplyOutcome::Completed);
        results[run] = test::BitmapBytes(doc.CleanBitmap());
      }
      EXPECT_EQ(results[0], results[1]) << tag << aa;
    }
  SetThreadCount(threadsBefore);
}

TEST(RunWarp, EscapeKeepsTheRowsDoneAndUndoRestores) {
  TDocument doc;
  test::PaintManyBands(doc);
  const auto before = test::BitmapBytes(doc.CleanBitmap());
  const std::size_t stride = static_cast<std::size_t>(doc.RowStride());
  TWarpParams p = Drag(wtFullTwirl, {120, 160}, {161, 131}, true);
  TWarpParams ripple = Drag(wtRipples, {120, 160}, {130, 150}, true);
  for (const TWarpParams& params : {p, ripple}) {
    test::StopAt stop(100);
    ASSERT_EQ(RunWarp(doc, params, stop), TApplyOutcome::Stopped);
    const auto after = test::BitmapBytes(doc.CleanBitmap());
    EXPECT_EQ(after, test::BitmapBytes(doc.WorkBitmap()));
    // The rows from the first on up to the stop changed; those past the band in hand did not.
    EXPECT_NE(std::memcmp(after.data(), before.data(), 100 * stride), 0);
    const std::size_t kept = 120 * stride;
    EXPECT_EQ(std::memcmp(after.data() + kept, before.data() + kept, after.size() - kept), 0);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(test::BitmapBytes(doc.CleanBitmap()), before);
    EXPECT_EQ(test::BitmapBytes(doc.WorkBitmap()), before);
  }
}

TEST(RunWarp, NoDocumentDoesNothing) {
  TDocument doc;
  TNoProgress progress;
  EXPECT_EQ(RunWarp(doc, Drag(wtSmear, kP, {23, 11}, true), progress), TApplyOutcome::NoDocument);
}

}  // namespace
}  // namespace korvane
