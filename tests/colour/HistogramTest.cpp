// The histogram tab's engine: the nine curves against hand values, the counts and the
// luminance-like line, the equalizations, and the whole-picture Apply with its undo.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "colour/Iplhistogram.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/LibraryTool.h"
#include "support/IplImage.h"

namespace korvane {
namespace {

using test::IplTestImage;
using test::Px;

constexpr std::array<int, 7> kLevels = {0, 1, 100, 127, 128, 200, 255};

struct CurveCase {
  int mode;
  std::array<int, 7> want;  // at kLevels
};

TEST(HistoCurves, NineCurvesAtHandPickedLevels) {
  // Worked out with exact fractions, truncated toward zero.
  const CurveCase cases[] = {
      {HistoStrLow, {0, 0, 39, 63, 64, 156, 255}},
      {HistoStrHigh, {0, 1, 160, 190, 191, 243, 255}},
      {HistoStrLog, {0, 31, 213, 223, 224, 244, 255}},
      {HistoStrLH, {0, 2, 122, 128, 128, 168, 255}},
      {HistoStrHL, {0, 0, 78, 127, 128, 231, 255}},
      {HistoStrMed, {0, 3, 243, 255, 255, 173, 0}},
      {HistoStrLHB, {255, 251, 11, 0, 0, 81, 255}},
  };
  const TLutTable identity = InitLut();
  for (const CurveCase& c : cases) {
    const auto curve = HistoCurve({c.mode, 2}, identity);
    for (std::size_t k = 0; k < kLevels.size(); ++k)
      EXPECT_EQ(curve[static_cast<std::size_t>(kLevels[k])], c.want[k])
          << "mode " << c.mode << " at " << kLevels[k];
  }
}

TEST(HistoCurves, GroupingAndTheUserTable) {
  const TLutTable identity = InitLut();
  const auto two = HistoCurve({HistoStrReduce, 2}, identity);
  EXPECT_EQ(two[1], 0);
  EXPECT_EQ(two[127], 126);
  EXPECT_EQ(two[128], 128);
  EXPECT_EQ(two[255], 254);
  const auto wide = HistoCurve({HistoStrReduce, 255}, identity);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(wide[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(wide[255], 255);
  // The interval holds to 2..255.
  EXPECT_EQ(HistoCurve({HistoStrReduce, 0}, identity), two);
  EXPECT_EQ(HistoCurve({HistoStrReduce, 999}, identity), wide);

  TLutTable user{};
  for (int i = 0; i < 256; ++i) user[static_cast<std::size_t>(i)] = 255 - i;
  const auto negative = HistoCurve({HistoStrUser, 2}, user);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(negative[static_cast<std::size_t>(i)], 255 - i);
}

// A 3 x 2 picture, channels in memory order (blue, green, red).
IplTestImage SmallPicture() {
  IplTestImage image(3, 2, 3);
  const int pixels[6][3] = {{10, 20, 30}, {10, 20, 40}, {10, 50, 40},
                            {0, 20, 40},  {10, 20, 30}, {255, 255, 255}};
  for (int k = 0; k < 6; ++k)
    for (int c = 0; c < 3; ++c) Px(image.get(), k % 3, k / 3, c) = static_cast<std::uint8_t>(pixels[k][c]);
  return image;
}

TEST(HistoCounts, ChannelsAndTheLuminanceLikeLine) {
  IplTestImage image = SmallPicture();
  THistoTables tables;
  ASSERT_TRUE(ComputeHistogram(image.get(), tables));
  EXPECT_EQ(tables.HistoBlue.Value[10], 4);
  EXPECT_EQ(tables.HistoBlue.Value[0], 1);
  EXPECT_EQ(tables.HistoGreen.Value[20], 4);
  EXPECT_EQ(tables.HistoRed.Value[40], 3);
  EXPECT_EQ(tables.HistoRed.Value[30], 2);
  for (const THistoLut* t : {&tables.HistoRed, &tables.HistoGreen, &tables.HistoBlue})
    EXPECT_EQ(std::accumulate(t->Value.begin(), t->Value.end(), 0), 6);
  // Not a luminance of pixels: the mean of the largest and smallest count at each level.
  EXPECT_EQ(tables.HistoLum.Value[10], (4 + 0) / 2);
  EXPECT_EQ(tables.HistoLum.Value[20], (4 + 0) / 2);
  EXPECT_EQ(tables.HistoLum.Value[40], (3 + 0) / 2);
  EXPECT_EQ(tables.HistoLum.Value[255], 1);
  EXPECT_EQ(tables.HistoLum.Value[0], 0);
  EXPECT_EQ(tables.HistoLum.Value[50], 0);
  // Keys 0..256, one a level; the luminance table carries factors of 1.
  EXPECT_EQ(tables.HistoLum.Key[256], 256);
  IplLUT lum = tables.HistoLum.Lut();
  EXPECT_EQ(lum.num, 257);
  ASSERT_NE(lum.factor, nullptr);
  EXPECT_EQ(lum.factor[17], 1);
  EXPECT_EQ(tables.HistoRed.Lut().factor, nullptr);
}

TEST(HistoCounts, ALayerErrorKeepsTheTables) {
  THistoTables tables;
  tables.HistoRed.Value[5] = 7;
  EXPECT_FALSE(ComputeHistogram(nullptr, tables));
  EXPECT_EQ(tables.HistoRed.Value[5], 7);
}

// Levels per channel after equalizing `mode` on a picture of the given channel levels.
TEST(HistoEqualize, MonotonePerChannelAndSpreadsATwoLevelPicture) {
  // Left half dark (100, 110, 120), right half a little brighter (104, 114, 124).
  IplTestImage image(64, 8, 3);
  test::Fill(image.get(), [](int x, int, int c) { return 100 + 10 * c + (x >= 32 ? 4 : 0); });
  THistoTables tables;
  ASSERT_TRUE(ComputeHistogram(image.get(), tables));
  for (const int mode : {HistoEqLum, HistoEqChan, HistoEqAver}) {
    SCOPED_TRACE(mode);
    IplTestImage out(64, 8, 3);
    ApplyStretch(PrepareStretch({mode, 2}, tables, InitLut()), image.get(), out.get());
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    for (int c = 0; c < 3; ++c) {
      const int dark = Px(out.get(), 0, 0, c), bright = Px(out.get(), 63, 0, c);
      // Four levels apart before. Each channel's own histogram has only the two levels: they go
      // to a quarter and three quarters of the range. The shared lines hold all six levels.
      EXPECT_GE(bright - dark, mode == HistoEqChan ? 120 : 40) << c;
    }
  }
  // Monotone: a ramp of every level stays in order on every channel.
  IplTestImage ramp(256, 1, 3);
  test::Fill(ramp.get(), [](int x, int, int c) { return (x * (c + 1)) % 256; });
  ASSERT_TRUE(ComputeHistogram(ramp.get(), tables));
  for (const int mode : {HistoEqLum, HistoEqChan, HistoEqAver}) {
    const THistoStretch stretch = PrepareStretch({mode, 2}, tables, InitLut());
    IplTestImage levels(256, 1, 3);
    test::Fill(levels.get(), [](int x, int, int) { return x; });
    IplTestImage out(256, 1, 3);
    ApplyStretch(stretch, levels.get(), out.get());
    for (int c = 0; c < 3; ++c)
      for (int x = 1; x < 256; ++x)
        ASSERT_LE(Px(out.get(), x - 1, 0, c), Px(out.get(), x, 0, c)) << mode << " " << c << " " << x;
  }
}

TEST(HistoApply, ACurveOverThePictureAndUndo) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(40, 300, clBlack));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 40; ++x) {
      std::uint8_t* p = doc.WorkBitmap().ScanLine(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 200;
    }
  doc.CommitWork();
  TEditorState editor;
  editor.SetDefaultColors();
  TNoProgress progress;
  const THistoStretch stretch = PrepareStretch({HistoStrHigh, 2}, THistoTables{}, InitLut());
  const auto curve = HistoCurve({HistoStrHigh, 2}, InitLut());
  ASSERT_EQ(ApplyLibraryOperation(doc, editor, progress,
                                  [&](IplImage* s, IplImage* d) { ApplyStretch(stretch, s, d); },
                                  {}),
            TApplyOutcome::Completed);
  for (int y = 0; y < 300; y += 37)
    for (int x = 0; x < 40; x += 7) {
      const std::uint8_t* p = doc.WorkBitmap().ScanLine(y) + 3 * x;
      ASSERT_EQ(p[0], curve[static_cast<std::size_t>(x)]);
      ASSERT_EQ(p[1], curve[static_cast<std::size_t>(y % 256)]);
      ASSERT_EQ(p[2], curve[200]);
    }
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.WorkBitmap().ScanLine(5)[3 * 6 + 2], 200);
  EXPECT_EQ(doc.WorkBitmap().ScanLine(5)[3 * 6], 6);
}

}  // namespace
}  // namespace korvane
