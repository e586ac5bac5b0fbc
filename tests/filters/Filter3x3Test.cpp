// The 3x3 filter engine: the five rules on hand-computed neighbourhoods, the operations of
// ArithBool, borders, the whole image against the pixel form, the brush form, and the record's
// byte image.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Filter3x3.h"
#include "engine/Stroke.h"
#include "engine/UserFiles.h"
#include "support/StopAt.h"

namespace korvane {
namespace {

TEditorState Editor() {
  TEditorState editor;
  editor.SetDefaultColors();
  return editor;
}

TFilterRecord Record(std::array<std::int32_t, 9> coef, std::int32_t divisor, std::int32_t bias,
                     std::int32_t mode, bool wrap = false) {
  TFilterRecord r;
  std::copy(coef.begin(), coef.end(), r.Coef.begin());
  r.Divisor = divisor;
  r.Bias = bias;
  r.Mode = mode;
  r.Wrap = wrap ? 1 : 0;
  return r;
}

// A 3 x 3 picture whose pixels, in coefficient order, have the byte v[i] in every channel; the
// centre pixel filtered.
std::uint8_t Centre(const std::array<int, 9>& v, const TFilterRecord& record,
                    const TEditorState& editor, int channel = 0) {
  const std::ptrdiff_t stride = 12;  // 9 bytes and 3 of padding
  std::uint8_t image[3 * 12] = {};
  for (int i = 0; i < 9; ++i)
    for (int c = 0; c < 3; ++c)
      image[(2 - i / 3) * stride + 3 * (i % 3) + c] =
          static_cast<std::uint8_t>(v[static_cast<std::size_t>(i)]);
  const TFilter3x3 filter(record, editor, 3, 3, stride);
  std::uint8_t out[3];
  filter.Filter3x3(image, 1, 1, out);
  return out[channel];
}

struct RuleCase {
  const char* name;
  std::array<int, 9> v;
  TFilterRecord record;
  int expected;
};

TEST(Filter3x3Rules, HandComputedNeighbourhoods) {
  constexpr std::int32_t kBig = INT_MAX;
  const RuleCase cases[] = {
      {"linear mean", {1, 2, 3, 4, 5, 6, 7, 8, 9}, Record({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, 1), 5},
      // -15 / 2 truncates toward zero to -7; the bias lifts it to 3.
      {"negative sum truncates toward zero",
       {5, 0, 0, 0, 10, 0, 0, 0, 0},
       Record({-1, 0, 0, 0, -1, 0, 0, 0, 0}, 2, 10, 1),
       3},
      {"negative divisor",
       {0, 0, 0, 0, 10, 0, 0, 0, 0},
       Record({0, 0, 0, 0, 1, 0, 0, 0, 0}, -2, 20, 1),
       15},
      // 255 (2^31 - 1) twice overflows 32 bits; divided by 2^31 - 1 it is 510, held to 255.
      {"sums near 2^31",
       {255, 0, 0, 0, 255, 0, 0, 0, 0},
       Record({kBig, 0, 0, 0, kBig, 0, 0, 0, 0}, kBig, 0, 1),
       255},
      {"huge negative sum",
       {255, 255, 0, 0, 0, 0, 0, 0, 0},
       Record({-kBig, -kBig, 0, 0, 0, 0, 0, 0, 0}, kBig, 300, 1),
       0},
      // m = |10 / 2| = 5; 4 and 6 are both 1 away: the first wins.
      {"closest colour tie",
       {4, 6, 0, 0, 10, 0, 0, 0, 0},
       Record({0, 0, 0, 0, 1, 0, 0, 0, 0}, 2, 0, 2),
       4},
      {"closest colour bias",
       {10, 20, 30, 40, 50, 60, 70, 80, 90},
       Record({0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 7, 2),
       57},
      // C = 100; t: 20 30 ... ; ||t| - |C|| largest for t = 0 (index 1, 100): best = 100 - 0.
      {"difference sign",
       {20, 0, 40, 60, 50, 80, 90, 95, 99},
       Record({1, 1, 1, 1, 2, 1, 1, 1, 1}, 1, 0, 3),
       100},
      // C = -100; t = 200 at index 0: ||200| - 100| = 100 > 0: best = -100 - 200 = -300; /(-3) =
      // 100.
      {"difference negative",
       {200, 100, 100, 100, 100, 100, 100, 100, 100},
       Record({1, 1, 1, 1, -1, 1, 1, 1, 1}, -3, 0, 3),
       100},
      // min 1 (the first of two), max 9 (the first of seven): s = 65 - 10 = 55, w = 7, m = 7;
      // 9 - 7 is not above 7 - 1: the min.
      {"minmax picks min",
       {1, 1, 9, 9, 9, 9, 9, 9, 9},
       Record({1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 0, 4),
       1},
      // s = 17 - 10 = 7, w = 7, m = 1: 9 - 1 above 0: the max.
      {"minmax picks max",
       {1, 1, 1, 1, 1, 1, 1, 1, 9},
       Record({1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 0, 4),
       9},
      // Only the extremes weigh: w = 0 and m = s = 0; 9 - 0 > 0 - 1: max, divided by 2.
      {"minmax zero weight",
       {1, 5, 5, 5, 5, 5, 5, 5, 9},
       Record({1, 0, 0, 0, 0, 0, 0, 0, 1}, 2, 0, 4),
       4},
      // s and w far beyond 32 bits: m = 255, so the min.
      {"minmax huge weights",
       {0, 255, 255, 255, 255, 255, 255, 255, 255},
       Record({kBig, kBig, kBig, kBig, kBig, kBig, kBig, kBig, kBig}, 1, 0, 4),
       0},
      {"arithbool all zero gives the foreground",
       {9, 9, 9, 9, 9, 9, 9, 9, 9},
       Record({0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 5),
       200},
  };
  TEditorState editor = Editor();
  SetColorRecord(editor.ForeColor, RGBColor(100, 150, 200));  // blue byte 200
  for (const RuleCase& c : cases) EXPECT_EQ(Centre(c.v, c.record, editor), c.expected) << c.name;
}

struct OpCase {
  std::int64_t code;
  int a, b;
  int expected;
};

TEST(Filter3x3Rules, EveryOperationCode) {
  // Limits 10..200 (d = 190); the divisor colour's byte 4.
  const TFilterChannel ch{10, 200, 0, 4};
  const OpCase cases[] = {
      {0, 77, 5, 77},        {12, 77, 5, 77},        {INT_MAX, 77, 5, 77},  {INT_MIN, 77, 5, 77},
      {1, 0x0F, 0x3C, 0x33}, {-1, 0x0F, 0xC3, 0x33}, {2, 0x0F, 0x3C, 0x0C}, {3, 0x0F, 0x30, 0x3F},
      {4, 150, 100, 200},    {-4, 150, 250, 155},    {5, 20, 25, 10},       {5, 100, 30, 70},
      {6, 150, 100, 60},     {7, 20, 30, 180},       {-7, 20, 225, 180},    {8, 150, 100, 10},
      {9, 20, 30, 200},      {10, 20, 30, 150},      {11, 200, 7, 10},      {11, 99, 0, 99},
      {-11, 99, 255, 99},    {11, 57, 10, 10},       {11, 57, 20, 17},
  };
  for (const OpCase& c : cases)
    EXPECT_EQ(FilterOp(c.code, c.a, c.b, ch), c.expected) << c.code << " " << c.a << " " << c.b;
  // A zero divisor byte divides by 1; crossed limits give 0.
  EXPECT_EQ(FilterOp(10, 3, 5, TFilterChannel{0, 255, 0, 0}), 15);
  EXPECT_EQ(FilterOp(4, 3, 5, TFilterChannel{200, 100, 0, 0}), 0);
}

TEST(Filter3x3Rules, CrossedLimitsGiveZero) {
  TEditorState editor = Editor();
  SetColorRecord(editor.LowColor, RGBColor(0, 0, 200));
  SetColorRecord(editor.HighColor, RGBColor(255, 255, 100));  // blue crosses
  const TFilterRecord blur = Record({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, 1);
  EXPECT_EQ(Centre({150, 150, 150, 150, 150, 150, 150, 150, 150}, blur, editor, 0), 0);
  EXPECT_EQ(Centre({150, 150, 150, 150, 150, 150, 150, 150, 150}, blur, editor, 2), 150);
}

TEST(Filter3x3Table, LoadsTheEntriesAndRefusesOthers) {
  TFilterRecord r;
  r.Coef[20] = 5;
  ASSERT_TRUE(LoadPredefined3x3(r, 7));
  EXPECT_EQ((std::array<std::int32_t, 9>{r.Coef[0], r.Coef[1], r.Coef[2], r.Coef[3], r.Coef[4],
                                         r.Coef[5], r.Coef[6], r.Coef[7], r.Coef[8]}),
            (std::array<std::int32_t, 9>{-1, 0, 1, -2, 0, 2, -1, 0, 1}));
  EXPECT_EQ(r.Coef[20], 5);  // the 7x7 part stays
  const TFilterRecord before = r;
  EXPECT_FALSE(LoadPredefined3x3(r, 25));
  EXPECT_FALSE(LoadPredefined3x3(r, -1));
  EXPECT_EQ(r, before);
  EXPECT_STREQ(Predefined3x3()[24].Caption, "Metal Plate");
}

// A picture of `w` x `h` with pixel (x, memory row r) = f(x, r).
template <class F>
std::vector<std::uint8_t> Picture(int w, int h, std::ptrdiff_t stride, F f) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(stride) * h, 0xEE);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const std::array<std::uint8_t, 3> c = f(x, r);
      std::memcpy(&p[static_cast<std::size_t>(r * stride + 3 * x)], c.data(), 3);
    }
  return p;
}

TEST(Filter3x3Borders, UniformPicturesAndEdges) {
  const TEditorState editor = Editor();
  const auto uniform = Picture(4, 3, 12, [](int, int) {
    return std::array<std::uint8_t, 3>{90, 90, 90};
  });
  for (int index : {0, 1, 4}) {
    TFilterRecord r;
    LoadPredefined3x3(r, index);
    const TFilter3x3 f(r, editor, 4, 3, 12);
    std::uint8_t out[3];
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        f.Filter3x3(uniform.data(), x, y, out);
        EXPECT_EQ(out[1], index == 4 ? 128 : 90) << index << " at " << x << "," << y;
      }
  }
  // Sobel Edges Horizontal on 3 x 2: rows of 10 (memory row 0, the bottom) and 50.
  const auto rows = Picture(3, 2, 12, [](int, int r) {
    const std::uint8_t v = r == 0 ? 10 : 50;
    return std::array<std::uint8_t, 3>{v, v, v};
  });
  TFilterRecord sobel;
  LoadPredefined3x3(sobel, 6);
  std::uint8_t out[3];
  // Top row (memory row 1): above it the row repeats (50), below it 10: -4 * 50 + 4 * 10 < 0.
  TFilter3x3(sobel, editor, 3, 2, 12).Filter3x3(rows.data(), 0, 1, out);
  EXPECT_EQ(out[0], 0);
  // Bottom row: above 50, below repeats 10: 4 * 10 - 4 * 50 ... the sign the other way: -160.
  TFilter3x3(sobel, editor, 3, 2, 12).Filter3x3(rows.data(), 2, 0, out);
  EXPECT_EQ(out[0], 0);
  // Sobel with the rows reversed by the coefficients: 1 2 1 on the row below.
  TFilterRecord up = sobel;
  for (int i = 0; i < 9; ++i)
    up.Coef[static_cast<std::size_t>(i)] = -sobel.Coef[static_cast<std::size_t>(i)];
  TFilter3x3(up, editor, 3, 2, 12).Filter3x3(rows.data(), 1, 1, out);
  EXPECT_EQ(out[0], 160);  // 4 * 50 - 4 * 10
  // With Wrap the row above the top is the bottom row: 4 * 10 - 4 * 10 = 0 for the top row...
  up.Wrap = 1;
  TFilter3x3(up, editor, 3, 2, 12).Filter3x3(rows.data(), 1, 1, out);
  EXPECT_EQ(out[0], 0);
  // ...and for the bottom row the row below wraps to the top: 4 * 50 - 4 * 50.
  TFilter3x3(up, editor, 3, 2, 12).Filter3x3(rows.data(), 1, 0, out);
  EXPECT_EQ(out[0], 0);
  up.Wrap = 0;
  TFilter3x3(up, editor, 3, 2, 12).Filter3x3(rows.data(), 1, 0, out);
  EXPECT_EQ(out[0], 160);
}

// The row form, fast paths included, gives what the pixel form gives, for every rule, border
// rule, width and limits.
TEST(Filter3x3Rows, RowsMatchThePixelForm) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 300; ++trial) {
    // Narrow rows for the borders, wider ones for the vector paths (16 pixels at a time).
    const int w = trial % 4 < 2 ? 1 + trial % 9 : 16 + trial % 29, h = 1 + trial % 4;
    const std::ptrdiff_t stride = RowBytes(w, TPixelFormat::pf24bit);
    const auto image = Picture(w, h, stride, [&](int, int) {
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(byte(rng)),
                                         static_cast<std::uint8_t>(byte(rng)),
                                         static_cast<std::uint8_t>(byte(rng))};
    });
    TFilterRecord r;
    const int spread = trial % 3 == 0 ? INT_MAX : (trial % 3 == 1 ? 20 : 3);
    std::uniform_int_distribution<int> coef(-spread, spread);
    for (int i = 0; i < 9; ++i)
      r.Coef[static_cast<std::size_t>(i)] = trial % 5 == 4 ? coef(rng) % 13 : coef(rng);
    r.Divisor = std::uniform_int_distribution<int>(-5, 30)(rng);
    r.Bias = std::uniform_int_distribution<int>(-300, 300)(rng);
    r.Mode = trial % 6;  // 0: read as Linear
    r.Wrap = static_cast<std::uint8_t>(trial % 2);
    TEditorState editor = Editor();
    SetColorRecord(editor.LowColor, RGBColor(byte(rng) / 4, 0, 3));
    SetColorRecord(editor.HighColor, RGBColor(255, byte(rng), 250));
    SetColorRecord(editor.ForeColor, RGBColor(byte(rng), byte(rng), byte(rng)));
    SetColorRecord(editor.DivColor, RGBColor(byte(rng), 0, byte(rng)));
    const TFilter3x3 f(r, editor, w, h, stride);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(3 * w));
    for (int y = 0; y < h; ++y) {
      f.FilterRow(image.data(), y, row.data());
      for (int x = 0; x < w; ++x) {
        std::uint8_t px[3];
        f.Filter3x3(image.data(), x, y, px);
        ASSERT_EQ(0, std::memcmp(px, &row[static_cast<std::size_t>(3 * x)], 3))
            << "trial " << trial << " mode " << r.Mode << " at " << x << "," << y;
      }
    }
  }
}

// Every ArithBool code, alone and mixed with the others, in rows wide enough for the vector path,
// under full, narrow and crossed limits.
TEST(Filter3x3Rows, EveryOperationCodeMatchesThePixelForm) {
  const int w = 40, h = 3;
  const std::ptrdiff_t stride = RowBytes(w, TPixelFormat::pf24bit);
  std::mt19937 rng(7);
  const auto image = Picture(w, h, stride, [&](int, int) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(rng()),
                                       static_cast<std::uint8_t>(rng()),
                                       static_cast<std::uint8_t>(rng())};
  });
  std::vector<TEditorState> setups(3, Editor());
  SetColorRecord(setups[1].LowColor, RGBColor(10, 40, 90));
  SetColorRecord(setups[1].HighColor, RGBColor(200, 41, 250));
  SetColorRecord(setups[1].DivColor, RGBColor(3, 0, 255));
  SetColorRecord(setups[1].ForeColor, RGBColor(17, 128, 255));
  SetColorRecord(setups[2].LowColor, RGBColor(200, 5, 5));
  SetColorRecord(setups[2].HighColor, RGBColor(100, 5, 254));  // red crosses, green is flat
  std::vector<std::int64_t> codes;
  for (int c = -12; c <= 12; ++c) codes.push_back(c);
  codes.push_back(INT_MIN);
  codes.push_back(INT_MAX);
  for (const TEditorState& editor : setups)
    for (std::int64_t code : codes)
      for (int mixed = 0; mixed < 2; ++mixed) {
        TFilterRecord r = Record({}, mixed ? 3 : 1, mixed ? -20 : 0, FilterArithBool, mixed);
        for (int i = 0; i < 9; ++i)
          r.Coef[static_cast<std::size_t>(i)] =
              static_cast<std::int32_t>(mixed && i % 2 ? (i * 5 + code) % 12 : code);
        const TFilter3x3 f(r, editor, w, h, stride);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(3 * w));
        for (int y = 0; y < h; ++y) {
          f.FilterRow(image.data(), y, row.data());
          for (int x = 0; x < w; ++x) {
            std::uint8_t px[3];
            f.Filter3x3(image.data(), x, y, px);
            ASSERT_EQ(0, std::memcmp(px, &row[static_cast<std::size_t>(3 * x)], 3))
                << "code " << code << (mixed ? " mixed" : "") << " at " << x << "," << y;
          }
        }
      }
}

class WholeImage : public ::testing::Test {
 protected:
  void SetUp() override {
    editor = Editor();
    ASSERT_TRUE(doc.LoadOrCreate(23, 17, clBlack));
    std::mt19937 rng(5);
    for (int r = 0; r < 17; ++r)
      for (int i = 0; i < 69; ++i) doc.WorkBitmap().Row(r)[i] = static_cast<std::uint8_t>(rng());
    doc.CommitWork();
    original.assign(doc.CleanPixels(), doc.CleanPixels() + doc.CleanBitmap().ByteSize());
  }
  // What the pixel form gives on the original picture.
  std::array<std::uint8_t, 3> Expected(const TFilterRecord& r, int x, int row) const {
    const TFilter3x3 f(r, editor, 23, 17, doc.RowStride());
    std::array<std::uint8_t, 3> out{};
    f.Filter3x3(original.data(), x, row, out.data());
    return out;
  }
  const std::uint8_t* Work(int x, int row) const {
    return doc.WorkPixels() + row * doc.RowStride() + 3 * x;
  }
  TDocument doc;
  TEditorState editor;
  std::vector<std::uint8_t> original;
  TNoProgress progress;
};

TEST_F(WholeImage, EveryRowSeesItsNeighboursAsTheyWere) {
  for (int index : {0, 10, 13, 17, 24}) {
    TFilterRecord r;
    LoadPredefined3x3(r, index);
    ASSERT_EQ(ApplyFilter3x3(doc, editor, r, progress), TApplyOutcome::Completed);
    for (int row = 0; row < 17; ++row)
      for (int x = 0; x < 23; ++x)
        ASSERT_EQ(0, std::memcmp(Work(x, row), Expected(r, x, row).data(), 3)) << index;
    ASSERT_TRUE(doc.Undo());
    ASSERT_EQ(0, std::memcmp(doc.CleanPixels(), original.data(), original.size()));
  }
}

// Transparency 0 and no variation: a switched-off channel still stays as it was.
TEST_F(WholeImage, SwitchedOffChannelsStay) {
  editor.WriteBack.ChannelOn = {true, false, true};
  TFilterRecord r;
  LoadPredefined3x3(r, 4);  // Emboss Horizontal
  ASSERT_EQ(ApplyFilter3x3(doc, editor, r, progress), TApplyOutcome::Completed);
  for (int row = 0; row < 17; ++row)
    for (int x = 0; x < 23; ++x) {
      EXPECT_EQ(Work(x, row)[1],
                original[static_cast<std::size_t>(row * doc.RowStride() + 3 * x + 1)]);
      EXPECT_EQ(Work(x, row)[0], Expected(r, x, row)[0]);
    }
}

TEST_F(WholeImage, EscapeKeepsTheRowsDone) {
  TFilterRecord r;
  LoadPredefined3x3(r, 1);
  test::StopAt stop(4);
  ASSERT_EQ(ApplyFilter3x3(doc, editor, r, stop), TApplyOutcome::Stopped);
  for (int row = 0; row < 17; ++row) {
    const bool done = row <= 4;
    const std::uint8_t* was = original.data() + row * doc.RowStride();
    for (int x = 0; x < 23; ++x) {
      const std::array<std::uint8_t, 3> want =
          done ? Expected(r, x, row)
               : std::array<std::uint8_t, 3>{was[3 * x], was[3 * x + 1], was[3 * x + 2]};
      ASSERT_EQ(0, std::memcmp(doc.CleanPixels() + row * doc.RowStride() + 3 * x, want.data(), 3))
          << row << "," << x;
    }
  }
}

// Under the brush only stamped pixels change, each from the clean neighbourhood.
TEST_F(WholeImage, TheBrushFiltersOnlyWhereItStamps) {
  TFilterRecord r;
  LoadPredefined3x3(r, 2);  // Sharpen
  editor.Brush.BrushStyle = SolidBrush;
  editor.Brush.SolidStamp = true;
  editor.Brush.BrushSize = 3;
  TStroke stroke(doc, editor);
  stroke.Pixel = MakeFilter3x3Routine(r, editor, doc);
  stroke.BeginStroke(5, 8);
  stroke.ContinueStroke(15, 8);
  stroke.EndStroke(15, 8);
  int changed = 0;
  for (int row = 0; row < 17; ++row)
    for (int x = 0; x < 23; ++x) {
      const std::uint8_t* was = original.data() + row * doc.RowStride() + 3 * x;
      if (std::memcmp(Work(x, row), was, 3) == 0) continue;
      ++changed;
      EXPECT_EQ(0, std::memcmp(Work(x, row), Expected(r, x, row).data(), 3)) << x << "," << row;
      EXPECT_LE(std::abs(16 - row - 8), 3) << x << "," << row;
    }
  EXPECT_GT(changed, 20);
}

TEST(FilterRecordBytes, LittleEndianAtTheirOffsetsAndBack) {
  TFilterRecord r;
  for (int i = 0; i < 49; ++i) r.Coef[static_cast<std::size_t>(i)] = i - 24;
  r.Working = {7, 8, 9};
  r.Divisor = 0x01020304;
  r.Bias = -2;
  r.Mode = 5;
  r.Zero220 = 0;
  r.Applied = 9;
  r.AnchorX = 3;
  r.AnchorY = 6;
  r.Wrap = 1;
  r.Spare = {0xAA, 0xBB, 0xCC};
  const auto bytes = FilterRecordBytes(r);
  EXPECT_EQ(bytes[0], 0xE8);  // -24
  EXPECT_EQ(bytes[3], 0xFF);
  EXPECT_EQ(bytes[196], 7);
  EXPECT_EQ(bytes[208], 0x04);
  EXPECT_EQ(bytes[211], 0x01);
  EXPECT_EQ(bytes[212], 0xFE);
  EXPECT_EQ(bytes[216], 5);
  EXPECT_EQ(bytes[224], 9);
  EXPECT_EQ(bytes[228], 3);
  EXPECT_EQ(bytes[232], 6);
  EXPECT_EQ(bytes[236], 1);
  EXPECT_EQ(bytes[239], 0xCC);
  EXPECT_EQ(FilterRecordFromBytes(bytes), r);
}

// A ".F33" file: the description framed to 30 bytes, then the record.
TEST(FilterRecordBytes, UserFileLayout) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvane-f33-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TFilterRecord r;
  LoadPredefined3x3(r, 4);
  r.Applied = 9;
  r.Wrap = 1;
  const auto bytes = FilterRecordBytes(r);
  ASSERT_TRUE(WriteUserFile(dir.string(), "MyFile", "Relief", ".F33", bytes));
  std::ifstream in(dir / "MyFile.F33", std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(file.size(), 270u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 30), "Relief" + std::string(24, ' '));
  EXPECT_EQ(file[30], 0xFF);  // Coef[0] = -1
  EXPECT_EQ(file[238], 1);    // Divisor
  EXPECT_EQ(file[242], 128);  // Bias
  EXPECT_EQ(file[246], 1);    // Mode
  EXPECT_EQ(file[254], 9);    // offset 224
  EXPECT_EQ(file[266], 1);    // Wrap
  // A file shorter than its record replaces nothing.
  std::filesystem::resize_file(dir / "MyFile.F33", 200);
  std::vector<std::uint8_t> payload(3, 7);
  ReadUserFile(dir.string(), "MyFile.F33", ".F33", true, &payload);
  EXPECT_EQ(payload, std::vector<std::uint8_t>(3, 7));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvane
