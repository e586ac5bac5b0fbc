// The user's tone curve: its buttons, a line drawn over the chart, and its ".LUT" bytes.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "engine/LutCurve.h"

using namespace korvane;

namespace {

// A chart whose axis starts at client column 10, two columns a value, and whose rows count down
// from 255 at the top row 0.
double XValue(int client) {
  return (client - 10) * 0.5;
}
double YValue(int client) {
  return 255 - client;
}

TLutTable Filled(std::int32_t value) {
  TLutTable table{};
  table.fill(value);
  return table;
}

}  // namespace

TEST(LutCurve, StartsAsTheIdentity) {
  const TLutTable table = InitLut();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
}

TEST(LutCurve, EachButtonOnAFlatCurve) {
  struct Case {
    int tag;
    std::int32_t (*expected)(int i);
  };
  const Case cases[] = {
      {LutDefault, [](int i) { return i; }},
      {LutClearAll, [](int) { return 0; }},
      {LutClearLeft, [](int i) { return i < 128 ? 0 : 100; }},
      {LutClearRight, [](int i) { return i < 128 ? 100 : 0; }},
      {LutInvert, [](int) { return 155; }},
      {5, [](int) { return 100; }},
      {-1, [](int) { return 100; }},
  };
  for (const Case& c : cases) {
    TLutTable table = Filled(100);
    ApplyLutButton(table, c.tag);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(table[i], c.expected(i)) << "tag " << c.tag << " i " << i;
  }
}

TEST(LutCurve, InvertAfterDefaultIsTheNegative) {
  TLutTable table = Filled(3);
  ApplyLutButton(table, LutDefault);
  ApplyLutButton(table, LutInvert);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 255 - i);
}

// Each case: the line, then the entries it must set; every other entry keeps 7.
TEST(LutCurve, LinesSetTheColumnsOnTheAxis) {
  struct Case {
    const char* name;
    TPoint start, end;
    std::map<int, std::int32_t> set;
  };
  const Case cases[] = {
      // Client 10 is value 0.0: entry 0 can be drawn. Columns 10..20 are values 0, 0.5, .. 5.
      {"from the left edge",
       {10, 55},
       {20, 55},
       {{0, 200}, {1, 200}, {2, 200}, {3, 200}, {4, 200}, {5, 200}}},
      {"the same drawn backwards",
       {20, 55},
       {10, 55},
       {{0, 200}, {1, 200}, {2, 200}, {3, 200}, {4, 200}, {5, 200}}},
      // Values -5 .. -0.5: all left of the axis, none lands on entry 0.
      {"left of the axis", {0, 0}, {9, 90}, {}},
      // Only 255 and 255.5 (columns 520, 521) are on the axis; later columns are past it.
      {"past the right end", {520, 100}, {530, 100}, {{255, 155}}},
      // Rows above the top are over 255, rows below the bottom under 0.
      {"above the top", {10, -20}, {14, -20}, {{0, 255}, {1, 255}, {2, 255}}},
      {"below the bottom", {10, 300}, {14, 300}, {{0, 0}, {1, 0}, {2, 0}}},
      // Rising by 10 rows a column: entry k is last written by column 2k + 1, row 10(2k + 1).
      {"steep", {10, 0}, {15, 50}, {{0, 245}, {1, 225}, {2, 205}}},
      {"vertical", {30, 0}, {30, 200}, {}},
  };
  for (const Case& c : cases) {
    TLutTable table = Filled(7);
    DrawLutLine(table, c.start, c.end, XValue, YValue);
    for (int i = 0; i < 256; ++i) {
      const auto it = c.set.find(i);
      ASSERT_EQ(table[i], it == c.set.end() ? 7 : it->second) << c.name << ", entry " << i;
    }
  }
}

TEST(LutCurve, AFallingLineOverTheWholeWidthIsTheNegative) {
  TLutTable table = InitLut();
  DrawLutLine(table, {10, 0}, {520, 255}, XValue, YValue);
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[100], 155);
  EXPECT_EQ(table[255], 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 255 - i) << i;
}

TEST(LutCurve, YValuesAreCutTowardZero) {
  struct Case {
    double y;
    std::int32_t entry;
  };
  for (const Case c :
       {Case{100.9, 100}, Case{-0.9, 0}, Case{254.99, 254}, Case{1e300, 255}, Case{-1e300, 0}}) {
    TLutTable table = Filled(7);
    DrawLutLine(table, {10, 0}, {11, 0}, XValue, [&](int) { return c.y; });
    EXPECT_EQ(table[0], c.entry) << c.y;
    EXPECT_EQ(table[1], 7);
  }
}

TEST(LutCurve, BytesRoundTripLittleEndian) {
  TLutTable table = InitLut();
  table[1] = 0x12;
  table[2] = 0xFF;
  const std::vector<std::uint8_t> bytes = LutTableBytes(table);
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 12)),
            (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0xFF, 0, 0, 0}));
  EXPECT_EQ(LutTableFromBytes(std::span<const std::uint8_t, 1024>(bytes.data(), 1024)), table);
}

TEST(LutCurve, LoadingHoldsEntriesTo0Through255) {
  TLutTable table = InitLut();
  table[0] = -5;
  table[1] = 256;
  table[2] = INT_MIN;
  table[3] = INT_MAX;
  table[4] = 0x100000FF;  // a low byte in range must not pass for the value
  const std::vector<std::uint8_t> bytes = LutTableBytes(table);
  const TLutTable loaded =
      LutTableFromBytes(std::span<const std::uint8_t, 1024>(bytes.data(), 1024));
  EXPECT_EQ(loaded[0], 0);
  EXPECT_EQ(loaded[1], 255);
  EXPECT_EQ(loaded[2], 0);
  EXPECT_EQ(loaded[3], 255);
  EXPECT_EQ(loaded[4], 255);
  for (int i = 5; i < 256; ++i) ASSERT_EQ(loaded[i], i);
}
