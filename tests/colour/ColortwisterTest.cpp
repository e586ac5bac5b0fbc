// The colour twist: the seventeen presets, the scalings and their integers, exactness of the
// identity, the twist under the brush, and the grey conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "colour/Colortwister.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/LibraryTool.h"
#include "engine/Stroke.h"
#include "ipl/ipl.h"

namespace korvane {
namespace {

// One expected matrix pattern per preset: d on the diagonal of the three colour rows, o elsewhere
// in those rows, c in their fourth column, and the scaling the preset must set.
struct PresetCase {
  int code;
  double d, o, c;  // diagonal, other colour entries, constants of rows 0 to 2
  int scaling;
};

TEST(TwistPresets, EveryPresetFillsTheMatrixAndItsScaling) {
  constexpr double kThird = 0.3333333;
  const PresetCase simple[] = {
      {6, 1.1, -0.05, 0, 1}, {7, 1.4, -0.2, 0, 1}, {8, 255, -127, 0, 1}, {9, 1.1, 0, 0, 1},
      {10, 0.9, 0, 0, 0},    {11, 0.8, 0.1, 0, 0}, {12, 1.1, 0, -16, 1}, {13, 1.4, 0, -64, 1},
      {14, 1.8, 0, -128, 1}, {15, -2, 1, 0, 1},
  };
  for (const PresetCase& p : simple) {
    TTwistParams t;
    // Starts from a scaling that no simple preset uses, so a preset that failed to set it would be
    // caught.
    t.Scaling = 2;
    LoadTwistPreset(t, p.code);
    EXPECT_EQ(t.Scaling, p.scaling) << p.code;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // Row 3 is always (0, 0, 0, 1). In rows 0 to 2, column 3 holds the constant, the diagonal
        // holds d and the rest hold o. For example, code 12 gives row 1 as (0, 1.1, 0, -16).
        const double want = r == 3 ? (c == 3 ? 1 : 0) : (c == 3 ? p.c : (r == c ? p.d : p.o));
        EXPECT_DOUBLE_EQ(t.Values[static_cast<std::size_t>(4 * r + c)], want)
            << p.code << " (" << r << "," << c << ")";
      }
  }
  // The averages and the kills: the identity with one row replaced or one diagonal entry gone.
  for (int code = 0; code < 6; ++code) {
    TTwistParams t;
    // Scaling 1 before loading shows that codes 0 to 5 set it to 0 themselves.
    t.Scaling = 1;
    LoadTwistPreset(t, code);
    EXPECT_EQ(t.Scaling, 0) << code;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double want = r == c ? 1 : 0;
        // Codes 0 to 2 replace row `code` with thirds in the colour columns. Codes 3 to 5 zero
        // diagonal entry code - 3, so code 4 leaves row 1 as (0, 0, 0, 0).
        if (code < 3 && r == code && c < 3) want = kThird;
        if (code >= 3 && r == code - 3 && c == r) want = 0;
        EXPECT_DOUBLE_EQ(t.Values[static_cast<std::size_t>(4 * r + c)], want)
            << code << " (" << r << "," << c << ")";
      }
  }
  TTwistParams bw;
  LoadTwistPreset(bw, 16);
  EXPECT_EQ(bw.Scaling, 1);
  for (int k = 0; k < 16; ++k)
    EXPECT_DOUBLE_EQ(bw.Values[static_cast<std::size_t>(k)], k % 4 == 3 && k < 12 ? -255 : 1) << k;
  // Any other code: the identity, the scaling left alone.
  TTwistParams other;
  other.Scaling = 2;
  LoadTwistPreset(other, 17);
  EXPECT_EQ(other.Values, IdentityTwist().Values);
  EXPECT_EQ(other.Scaling, 2);
  EXPECT_STREQ(kTwistPresets[16].Caption, "Goto B&&W");
}

// Checks the fixed-point conversion. Each scaling multiplies by its own factor, results beyond int
// saturate to INT_MIN or INT_MAX, and NaN becomes 0.
TEST(TwistIntegers, ScalingsAndValuesBeyondThem) {
  TTwistParams t;
  t.Values[0] = 1;
  t.Values[1] = 1.5;
  t.Values[2] = -300;
  t.Values[3] = 1e300;
  t.Values[4] = -1e300;
  t.Values[5] = std::nan("");
  t.Values[6] = -0.5;
  // Row s holds the integers for scaling s. Scaling 1 maps 1.0 to 8388608 and 1.5 to 12582912.
  // Scaling 0 maps 1.0 to 2147483645, so 1.5 saturates. Scaling 2 truncates toward zero, so 1.5
  // gives 1 and -0.5 gives 0.
  const int want[3][7] = {{2147483645, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, -1073741822},
                          {8388608, 12582912, INT_MIN, INT_MAX, INT_MIN, 0, -4194304},
                          {1, 1, -300, INT_MAX, INT_MIN, 0, 0}};
  for (int s = 0; s < 3; ++s) {
    t.Scaling = s;
    const std::array<int, 16> data = TwistIntegers(t);
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(data[static_cast<std::size_t>(k)], want[s][k]) << s << "," << k;
  }
}

// Fixture with a 256 by 3 picture whose channels hold every byte value. It is committed, so the
// clean copy and the saved original match the work picture.
class TwistPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.SetDefaultColors();
    ASSERT_TRUE(doc.LoadOrCreate(256, 3, clBlack));
    // Every value in every channel, each channel ramping its own way.
    for (int x = 0; x < 256; ++x)
      for (int r = 0; r < 3; ++r) {
        // Channel 0 ramps up, channel 1 ramps down, and channel 2 steps by 7 with a per-row
        // offset, so each channel takes every value along a row.
        std::uint8_t* p = doc.WorkBitmap().Row(r) + 3 * x;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(255 - x);
        p[2] = static_cast<std::uint8_t>((x * 7 + r) & 255);
      }
    doc.CommitWork();
    // Saved before any operation, so tests can compare against it after Apply has rewritten the
    // work bitmap.
    original.assign(doc.CleanPixels(), doc.CleanPixels() + doc.CleanBitmap().ByteSize());
  }
  TApplyOutcome Apply(const TTwistParams& t) {
    // Runs the twist through the library operation path; the lambda holds its own copy of t.
    return ApplyLibraryOperation(doc, editor, progress,
                                 [t](IplImage* s, IplImage* d) { ApplyTwist(t, s, d); }, {});
  }
  const std::uint8_t* Work(int x, int row) const { return doc.WorkBitmap().Row(row) + 3 * x; }
  const std::uint8_t* Was(int x, int row) const {
    // Indexes the saved copy by RowStride, the same way the bitmap lays out its rows.
    return original.data() + row * doc.RowStride() + 3 * x;
  }
  TDocument doc;
  TEditorState editor;
  std::vector<std::uint8_t> original;
  TNoProgress progress;
};

// The tab's start, under each scaling, gives every value back.
TEST_F(TwistPicture, TheIdentityChangesNothing) {
  // The identity must give every byte back under all three scalings, not just approximately.
  for (int s = 0; s < 3; ++s) {
    TTwistParams t = IdentityTwist();
    t.Scaling = s;
    ASSERT_EQ(Apply(t), TApplyOutcome::Completed);
    ASSERT_EQ(0, std::memcmp(doc.WorkPixels(), original.data(), original.size())) << s;
  }
}

TEST_F(TwistPicture, KillRedAndTheAverages) {
  TTwistParams t;
  // Preset 5 zeroes the diagonal entry of row 2, so channel 2 becomes 0 while channels 0 and 1
  // keep their bytes.
  LoadTwistPreset(t, 5);
  ASSERT_EQ(Apply(t), TApplyOutcome::Completed);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(Work(x, 1)[0], Was(x, 1)[0]);
    EXPECT_EQ(Work(x, 1)[1], Was(x, 1)[1]);
    EXPECT_EQ(Work(x, 1)[2], 0);
  }
  // Undo brings the original back, so the next preset's average is taken from untouched pixels.
  ASSERT_TRUE(doc.Undo());
  LoadTwistPreset(t, 0);  // blue becomes the average, the others stay
  ASSERT_EQ(Apply(t), TApplyOutcome::Completed);
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t* w = Was(x, 2);
    const double mean = 0.3333333 * (w[0] + w[1] + w[2]);
    // The tolerance is half a unit around the mean. At x = 0 the row holds (0, 255, 2), the mean
    // is about 85.67, and only 86 passes.
    EXPECT_NEAR(Work(x, 2)[0], mean, 0.5 + 1e-6) << x;
    EXPECT_EQ(Work(x, 2)[1], w[1]);
    EXPECT_EQ(Work(x, 2)[2], w[2]);
  }
}

// A one-pixel solid stamp dragged along row 1 from x 10 to 200 must change pixels on that row
// only.
TEST_F(TwistPicture, UnderTheBrushOnlyStampedPixelsChange) {
  TTwistParams t;
  LoadTwistPreset(t, 15);  // Rotate
  editor.Brush.BrushStyle = SolidBrush;
  editor.Brush.SolidStamp = true;
  editor.Brush.BrushSize = 1;
  // The stroke's pixel routine reads the scratch copy, so the copy is filled from the clean
  // picture before the stroke and released after it.
  ASSERT_TRUE(doc.CloneCleanIntoScratch());
  TStroke stroke(doc, editor);
  stroke.Pixel = ScratchPixelRoutine(doc);
  stroke.ProcessedCopy = [t](IplImage* s, IplImage* d) { ApplyTwist(t, s, d); };
  stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
  stroke.BeginStroke(10, 1);
  stroke.ContinueStroke(200, 1);
  stroke.EndStroke(200, 1);
  doc.ReleaseScratchPixels();
  // Rows 0 and 2 lie off the one-pixel path and must stay byte for byte as they were.
  for (int row : {0, 2}) EXPECT_EQ(0, std::memcmp(Work(0, row), Was(0, row), 3 * 256)) << row;
  int changed = 0;
  for (int x = 0; x < 256; ++x) changed += std::memcmp(Work(x, 1), Was(x, 1), 3) != 0;
  // Positions 10 to 200 span 191 pixels, and more than 150 of them must differ.
  EXPECT_GT(changed, 150);
  // x = 5 lies before the stroke's start at 10, so it stays untouched.
  EXPECT_EQ(0, std::memcmp(Work(5, 1), Was(5, 1), 3));
}

// At position 100 each pixel gets the sum of its three bytes, capped at 255: 180, then 350 capped
// to 255, then 60. At position 0 everything is black.
TEST(GrayTwist, WeightsOfTheSum) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(3, 1, clBlack));
  const std::uint8_t pixels[3][3] = {{90, 60, 30}, {200, 100, 50}, {10, 20, 30}};
  const auto run = [&](int position) {
    // Each run resets the row, because GrayTwist rewrites the work image in place.
    std::memcpy(doc.WorkBitmap().Row(0), pixels, 9);
    GrayTwist(position, doc.WorkImage());
    std::vector<int> out;
    for (int i = 0; i < 9; ++i) out.push_back(doc.WorkBitmap().Row(0)[i]);
    return out;
  };
  EXPECT_EQ(run(33), (std::vector<int>{59, 59, 59, 115, 115, 115, 20, 20, 20}));
  EXPECT_EQ(run(0), std::vector<int>(9, 0));
  EXPECT_EQ(run(100), (std::vector<int>{180, 180, 180, 255, 255, 255, 60, 60, 60}));
}

}  // namespace
}  // namespace korvane
