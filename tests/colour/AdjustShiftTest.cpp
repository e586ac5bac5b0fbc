// Adjust RGB and bit-shift combining: the per-pixel rules, and the whole-image sequence with its
// write-back, undo, progress and stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/Random.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "engine/Document.h"
#include "support/StopAt.h"
#include "support/TestPictures.h"

namespace korvane {
namespace {

using Px = std::array<int, 3>;  // blue, green, red

// The bytes keep Px order (blue, green, red). Each int is narrowed to uint8_t, so values outside
// 0..255 wrap.
std::array<std::uint8_t, 3> Bytes(const Px& p) {
  return {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
          static_cast<std::uint8_t>(p[2])};
}

Px Of(const std::uint8_t* p) { return {p[0], p[1], p[2]}; }

// The defaults are a divisor of 255 per channel, a Bump colour of 255, a multiplier of 1 and full
// 0..255 limits. Passing {} for a Px gives zeros, not these defaults: Settings({}, back) has
// divisor {0, 0, 0}.
TCombineSettings Settings(Px div = {255, 255, 255}, Px back = {255, 255, 255}, int bump = 1,
                          Px low = {0, 0, 0}, Px high = {255, 255, 255}) {
  TCombineSettings s;
  s.Div = Bytes(div);
  s.Back = Bytes(back);
  s.BumpMultiplier = bump;
  s.Low = Bytes(low);
  s.High = Bytes(high);
  return s;
}

// --- CombinePixel -------------------------------------------------------------------------

struct CombineCase {
  const char* name;
  int op;
  bool complement;
  int shift;
  // p is the image pixel, c the pixel combined with it and expect the bytes CombinePixel must
  // return.
  Px p, c, expect;
  // The Factor expected in the TColorRecord is 1 for most operations.
  float factor;
  TCombineSettings s;
};

// Several results can be traced by hand. XOR: 200 ^ 60 = 244. cADD and cSUB wrap by high - low,
// which is 255 with full limits: 260 - 255 = 5 and 100 - 150 + 255 = 205. Mean: (201 + 60) / 2
// truncates to 130. Multiply: 200 * 60 / 100 = 120. Complement then XOR: ~200 = 55, and 55 ^ 60 =
// 11.
TEST(CombinePixel, EveryOperationWithComplementShiftAndLimits) {
  const Px p{200, 100, 30}, c{60, 150, 250};
  const TCombineSettings plain = Settings();
  // For Equalize, the Factor is the square root of c's squared sum (60² + 150² + 250² = 88600)
  // over p's (200² + 100² + 30² = 50900), and the pixel bytes stay p. Burn's Factor is the
  // inverse.
  const float eq = std::sqrt(88600.0f / 50900.0f);
  const CombineCase cases[] = {
      {"Normal", 0, false, 0, p, c, c, 1, plain},
      {"Normal ignores complement", 0, true, 3, p, c, c, 1, plain},
      {"XOR", 1, false, 0, p, c, {244, 242, 228}, 1, plain},
      {"AND", 2, false, 0, p, c, {8, 4, 26}, 1, plain},
      {"OR", 3, false, 0, p, c, {252, 246, 254}, 1, plain},
      {"ADD clamps", 4, false, 0, p, c, {255, 250, 255}, 1, plain},
      {"SUB is the distance", 5, false, 0, p, c, {140, 50, 220}, 1, plain},
      {"cADD wraps", 6, false, 0, p, c, {5, 250, 25}, 1, plain},
      {"cSUB wraps", 7, false, 0, p, c, {140, 205, 35}, 1, plain},
      {"Higher", 8, false, 0, p, c, {200, 150, 250}, 1, plain},
      {"Lower", 9, false, 0, p, c, {60, 100, 30}, 1, plain},
      {"Mean truncates", 10, false, 0, {201, 100, 30}, c, {130, 125, 140}, 1, plain},
      {"MinMax takes C's larger maximum", 11, false, 0, p, c, {200, 100, 250}, 1, plain},
      {"MinMax takes C's smaller minimum", 11, false, 0, {200, 100, 30}, {20, 90, 50},
       {20, 100, 30}, 1, plain},
      {"Equalize", 13, false, 0, p, c, p, eq, plain},
      {"Equalize of black", 13, false, 0, {0, 0, 0}, c, {0, 0, 0}, 0, plain},
      {"Burn", 14, false, 0, p, c, p, 1.0f / eq, plain},
      {"Burn against black", 14, false, 0, p, {0, 0, 0}, p, 0, plain},
      {"sADD folds", 15, false, 0, p, c, {0, 250, 0}, 1, plain},
      {"sSUB folds", 16, false, 0, p, c, {140, 255, 255}, 1, plain},
      {"Multiply by the divisor", 17, false, 0, p, c, {120, 255, 29}, 1,
       Settings({100, 0, 255})},
      {"Multiply, divisor 0 counts as 1", 17, false, 0, {2, 3, 4}, {5, 6, 7}, {10, 18, 28}, 1,
       Settings({0, 0, 0})},
      {"Modulo", 18, false, 0, p, c, {20, 100, 30}, 1, plain},
      {"Modulo by 0 keeps w", 18, false, 0, p, {0, 7, 0}, {200, 2, 30}, 1, plain},
      {"A x B", 19, false, 0, {1, 2, 3}, {4, 5, 6}, {3, 0, 3}, 1, plain},
      {"A x B clamps", 19, false, 0, p, c, {0, 255, 0}, 1, plain},
      {"Intensity", 20, false, 0, p, c, c, 200.0f / 255.0f, plain},
      {"Bump", 21, false, 0, p, c, {0, 50, 150}, 1, Settings({}, {10, 100, 200})},
      {"Bump times 2", 21, false, 0, p, c, {0, 0, 100}, 1, Settings({}, {10, 100, 200}, 2)},
      {"Bump divided by 3", 21, false, 0, p, c, {0, 83, 183}, 1,
       Settings({}, {10, 100, 200}, -3)},
      {"Bump multiplier 0 counts as 1", 21, false, 0, p, c, {0, 50, 150}, 1,
       Settings({}, {10, 100, 200}, 0)},
      {"BumpColor", 22, false, 0, p, c, {150, 50, 0}, 1, plain},
      {"unknown code keeps w", 23, false, 0, p, c, p, 1, plain},
      {"complement before XOR", 1, true, 0, p, c, {11, 13, 27}, 1, plain},
      {"shift left loses high bits", 23, false, 1, p, c, {144, 200, 60}, 1, plain},
      {"shift right", 23, false, -2, p, c, {50, 25, 7}, 1, plain},
      {"complement, then shift", 23, true, 1, p, c, {110, 54, 194}, 1, plain},
      {"shift 8 clears", 3, false, 8, p, c, c, 1, plain},
      {"shift -8 clears", 3, false, -8, p, c, c, 1, plain},
      {"shift beyond 8 is 8", 3, true, 40, p, c, c, 1, plain},
      {"ADD within limits", 4, false, 0, {1, 2, 3}, {4, 5, 250}, {20, 20, 200}, 1,
       Settings({}, {}, 1, {20, 20, 20}, {200, 200, 200})},
      {"crossed limits give 0", 4, false, 0, {1, 2, 3}, {4, 5, 6}, {5, 7, 0}, 1,
       Settings({}, {}, 1, {0, 0, 100}, {255, 255, 50})},
      {"cADD wraps inside limits", 6, false, 0, {100, 0, 0}, {110, 0, 0}, {20, 190, 190}, 1,
       Settings({}, {}, 1, {10, 10, 10}, {200, 200, 200})},
  };
  for (const CombineCase& k : cases) {
    const auto pb = Bytes(k.p), cb = Bytes(k.c);
    // The shift and complement act on p before the operation. Unknown code 23 exposes them: 200 <<
    // 1 keeps only the low 8 bits, 144. A shift of 8 or more clears p, so OR then returns c.
    const TColorRecord r = CombinePixel(pb.data(), cb.data(), k.op, k.complement, k.shift, k.s);
    EXPECT_EQ(Of(r.PixelBytes.data()), k.expect) << k.name;
    EXPECT_FLOAT_EQ(r.Factor, k.factor) << k.name;
  }
}

// The Random operation returns either c or p whole. Over 64 draws from seed 3, both results turn
// up and nothing else does.
TEST(CombinePixel, RandomTakesEitherTheColourOrThePixel) {
  RandomSeed(3);
  const Px p{1, 2, 3}, c{7, 8, 9};
  const auto pb = Bytes(p), cb = Bytes(c);
  std::set<Px> seen;
  for (int k = 0; k < 64; ++k) {
    const TColorRecord r = CombinePixel(pb.data(), cb.data(), ShiftRandom, false, 0, Settings());
    seen.insert(Of(r.PixelBytes.data()));
  }
  EXPECT_EQ(seen, (std::set<Px>{p, c}));
}

// --- TRowCombiner: the row kernels against CombinePixel --------------------------------------

// Pixels that reach every path: random bytes, greys, two equal channels (ties for the first
// largest or smallest), and the ends 0 and 255.
std::vector<std::uint8_t> TrickyPixels(int width, std::uint64_t seed) {
  // A fixed seed makes the pixels the same on every run, so a failing x can be reproduced.
  RandomSeed(seed);
  std::vector<std::uint8_t> v(3 * static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = v.data() + 3 * x;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(RandomInt());
    // In about four of six pixels one case forces a tie or an extreme: all three channels equal,
    // one channel copied from another, one channel at 0 or 255, or blue and green together at 0 or
    // 255.
    switch (RandomMod(6)) {
      case 0: p[1] = p[2] = p[0]; break;
      case 1: p[RandomMod(3)] = p[(x + 1) % 3]; break;
      case 2: p[RandomMod(3)] = RandomMod(2) ? 255 : 0; break;
      case 3: p[0] = p[1] = static_cast<std::uint8_t>(RandomMod(2) ? 255 : 0); break;
      default: break;
    }
  }
  return v;
}

struct CombineSetup {
  const char* name;
  TCombineSettings s;
};

// Limits wide, narrowed, crossed (low above high, and equal) and one apart (cADD and cSUB then
// wrap more than once); divisors with 0; Bump multipliers that scale, divide, count as 1 or go
// beyond the 16-bit lanes.
std::vector<CombineSetup> CombineSetups() {
  // Passing 0 as the Bump multiplier counts as 1, and a negative one divides.
  return {
      {"plain", Settings()},
      {"narrowed", Settings({100, 0, 7}, {10, 100, 200}, 3, {20, 35, 50}, {230, 200, 180})},
      {"crossed", Settings({1, 255, 0}, {255, 0, 9}, -3, {100, 0, 60}, {50, 255, 60})},
      {"one apart", Settings({2, 3, 250}, {0, 255, 128}, 0, {100, 120, 0}, {101, 130, 1})},
      {"largest lane multiplier", Settings({}, {40, 50, 60}, 127, {5, 0, 0}, {250, 255, 255})},
      {"largest lane divisor", Settings({}, {40, 50, 60}, -127)},
      {"multiplier beyond the lanes", Settings({}, {40, 50, 60}, 200)},
      {"divisor beyond the lanes", Settings({}, {40, 50, 60}, -300)},
  };
}

// Every operation (and codes outside them), complement, every kind of shift, every setup, with
// per-pixel colours and with one colour, in both kernel builds.
TEST(RowCombiner, EveryOperationMatchesCombinePixel) {
  constexpr int kWidth = 75;  // two blocks of 32 pixels and a rest
  const std::vector<std::uint8_t> pixels = TrickyPixels(kWidth, 1), colours = TrickyPixels(kWidth, 2);
  // The single colours include greys, two equal channels and zero channels, which hit the "divisor
  // 0" and "modulo by 0" rules.
  const std::array<std::uint8_t, 3> oneColour[] = {
      {30, 90, 200}, {0, 0, 0}, {255, 255, 255}, {77, 77, 3}, {5, 200, 5}, {0, 7, 0}};
  std::vector<std::uint8_t> out(3 * kWidth);
  std::vector<float> factors(kWidth);
  // The expected result is recomputed per pixel with CombinePixel. The seed is reset to 9 first,
  // as it was before the row run, so Random draws the same numbers. Factors are compared only for
  // operations that CombineUsesFactor reports.
  const auto check = [&](const char* what, int op, bool complement, int shift,
                         const TCombineSettings& s, const std::uint8_t* colour) {
    RandomSeed(9);
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* c = colour ? colour : colours.data() + 3 * x;
      const TColorRecord r = CombinePixel(pixels.data() + 3 * x, c, op, complement, shift, s);
      ASSERT_EQ(Of(out.data() + 3 * x), Of(r.PixelBytes.data()))
          << what << " op " << op << " complement " << complement << " shift " << shift
          << " x " << x;
      if (CombineUsesFactor(op)) {
        ASSERT_EQ(factors[static_cast<std::size_t>(x)], r.Factor)
            << what << " op " << op << " x " << x;
      }
    }
  };
  // Both kernel builds, baseline and wide, must match CombinePixel bit for bit.
  for (bool baseline : {false, true}) {
    UseBaselineRowKernels(baseline);
    for (const CombineSetup& setup : CombineSetups()) {
      SCOPED_TRACE(std::string(setup.name) + (baseline ? ", baseline" : ", wide"));
      // The codes -1 and kShiftOperationCount lie outside the operations and must act like any
      // unknown code.
      for (int op = -1; op <= kShiftOperationCount; ++op)
        for (bool complement : {false, true})
          for (int shift : {-9, -8, -5, -1, 0, 1, 3, 8, 9}) {
            const TRowCombiner combiner(op, complement, shift, setup.s);
            RandomSeed(9);
            combiner.Row(pixels.data(), colours.data(), kWidth, out.data(), factors.data());
            check("pixel colours", op, complement, shift, setup.s, nullptr);
            for (const auto& colour : oneColour) {
              const TRowCombiner withColour(op, complement, shift, setup.s, colour.data());
              RandomSeed(9);
              withColour.RowWithColour(pixels.data(), kWidth, out.data(), factors.data());
              check("one colour", op, complement, shift, setup.s, colour.data());
            }
          }
    }
  }
  // The wide kernels are restored so that later tests do not run on the baseline build.
  UseBaselineRowKernels(false);
}

// Rows shorter than a block and rows of one pixel go through the same kernels.
TEST(RowCombiner, ShortRows) {
  const std::vector<std::uint8_t> pixels = TrickyPixels(33, 4), colours = TrickyPixels(33, 5);
  // Widths 1, 2, 31, 32 and 33 fall just under, at and just over one 32-pixel block.
  for (int width : {1, 2, 31, 32, 33})
    for (int op : {ShiftMinMax, ShiftCAdd, ShiftCross, ShiftBumpColor, ShiftEqualize}) {
      const TCombineSettings s = Settings();
      std::vector<std::uint8_t> out(3 * static_cast<std::size_t>(width));
      std::vector<float> factors(static_cast<std::size_t>(width));
      // This uses complement and a right shift of 2, so the prepared-pixel path runs in every
      // short row.
      TRowCombiner(op, true, -2, s).Row(pixels.data(), colours.data(), width, out.data(),
                                       factors.data());
      for (int x = 0; x < width; ++x) {
        const TColorRecord r =
            CombinePixel(pixels.data() + 3 * x, colours.data() + 3 * x, op, true, -2, s);
        ASSERT_EQ(Of(out.data() + 3 * x), Of(r.PixelBytes.data()))
            << "width " << width << " op " << op << " x " << x;
      }
    }
}

// --- Adjust ---------------------------------------------------------------------------------

struct AdjustCase {
  const char* name;
  int mode;
  bool fromMax;
  int red, green, blue;
  Px p, expect;
};

// The worked cases go like this. A current % of 50 adds 50 to 100, and 255 stays clamped at 255. A
// max % of -1 gives -2.55, which floors to -3. A current 10 % of 100 truncates to 9. Px is blue,
// green, red, while FromPercents takes red, green, blue.
TEST(AdjustColor, FiveModesWithTies) {
  const AdjustCase cases[] = {
      {"brightness, current %", 1, false, 50, 50, 50, {0, 100, 255}, {0, 150, 255}},
      {"brightness, max % 100 reaches the top", 1, true, 100, 100, 100, {0, 17, 254},
       {255, 255, 255}},
      {"-1 % of 255 floors to -3", 1, true, -1, -1, -1, {100, 100, 100}, {97, 97, 97}},
      {"10 % of 100 truncates to 9", 1, false, 0, 10, 0, {10, 100, 200}, {10, 109, 200}},
      {"current % keeps black", 1, false, 100, -100, 100, {0, 0, 0}, {0, 0, 0}},
      {"stretch pushes apart by halves", 2, true, 20, 20, 20, {10, 100, 200}, {0, 100, 225}},
      {"maximum", 3, true, -10, 50, 50, {10, 100, 200}, {10, 100, 174}},
      {"maximum, two strongest equal", 3, true, 50, 50, 50, {200, 10, 200}, {200, 10, 200}},
      {"medium", 4, false, 0, 10, 0, {10, 100, 200}, {10, 109, 200}},
      {"medium, two equal", 4, true, 50, 50, 50, {10, 10, 200}, {10, 10, 200}},
      {"minimum", 5, true, 0, 0, 50, {10, 200, 50}, {137, 200, 50}},
      {"minimum, two weakest equal", 5, true, 50, 50, 50, {10, 200, 10}, {10, 200, 10}},
      {"unknown mode", 9, true, 50, 50, 50, {10, 100, 200}, {10, 100, 200}},
  };
  const std::array<std::uint8_t, 3> lo{0, 0, 0}, hi{255, 255, 255};
  for (const AdjustCase& k : cases) {
    const TAdjuster a(TAdjustParams::FromPercents(k.mode, k.fromMax, k.red, k.green, k.blue), lo,
                      hi);
    const auto pb = Bytes(k.p);
    const TColorRecord r = AdjustColor(a, pb.data());
    EXPECT_EQ(Of(r.PixelBytes.data()), k.expect) << k.name;
    EXPECT_EQ(r.Factor, 1.0f);
  }
  // In the stretch, maximum, medium and minimum modes a grey has no single strongest, middle or
  // weakest channel, so it stays as it was.
  for (int mode = 2; mode <= 5; ++mode) {
    const TAdjuster a(TAdjustParams::FromPercents(mode, true, 40, -30, 70), lo, hi);
    for (int v : {0, 77, 255}) {
      const auto pb = Bytes({v, v, v});
      EXPECT_EQ(Of(AdjustColor(a, pb.data()).PixelBytes.data()), (Px{v, v, v}))
          << "grey " << v << ", mode " << mode;
    }
  }
}

// Px {5, 100, 10} is blue, green, red. Red + 255 clamps to its high limit 90, green - 255 clamps
// to its low limit 30, and blue with 0 % keeps 5.
TEST(AdjustColor, ResultStaysInTheColourLimits) {
  const TAdjuster a(TAdjustParams::FromPercents(1, true, 100, -100, 0), {0, 30, 40},
                    {255, 200, 90});
  const auto pb = Bytes({5, 100, 10});
  EXPECT_EQ(Of(AdjustColor(a, pb.data()).PixelBytes.data()), (Px{5, 30, 90}));
}

TEST(AdjustColor, RowsGiveThePixelResults) {
  RandomSeed(11);
  // 37 pixels is four blocks of eight and a rest of five.
  constexpr int kWidth = 37;  // blocks of eight pixels and a rest
  std::vector<std::uint8_t> src(3 * kWidth), row(3 * kWidth);
  for (auto& b : src) b = static_cast<std::uint8_t>(RandomInt());
  // Two bytes are set to 0 and 255 so that both ends are always present.
  src[0] = 0;
  src[1] = 255;
  struct Limits {
    std::array<std::uint8_t, 3> lo, hi;
  };
  // The second set of limits crosses on red, with low 90 above high 60.
  for (const Limits& l : {Limits{{0, 0, 0}, {255, 255, 255}}, Limits{{20, 0, 90}, {200, 255, 60}}})
    for (int mode = 1; mode <= 5; ++mode)
      for (bool fromMax : {true, false})
        for (int percent : {-100, -37, -1, 0, 1, 63, 100}) {
          // Green and blue get -percent / 2 and percent / 3, so the channels differ in sign and
          // size.
          const TAdjuster a(
              TAdjustParams::FromPercents(mode, fromMax, percent, -percent / 2, percent / 3),
              l.lo, l.hi);
          // Row has to give exactly what Color gives for each pixel of the row.
          a.Row(src.data(), row.data(), kWidth);
          for (int x = 0; x < kWidth; ++x) {
            std::uint8_t q[3];
            a.Color(src.data() + 3 * x, q);
            ASSERT_EQ(Of(row.data() + 3 * x), Of(q))
                << "mode " << mode << " max " << fromMax << " " << percent << "% x " << x;
          }
        }
}

// --- whole image ----------------------------------------------------------------------------

class WholeImage : public ::testing::Test {
 protected:
  // Each test starts from seed 5, the default colours, and a 7 x 5 ramp with its clean pixels
  // saved in original.
  void SetUp() override {
    RandomSeed(5);
    editor.SetDefaultColors();
    test::PaintSmallRamps(doc, 7, 5);
    original = Snapshot(doc.CleanPixels());
  }
  // The copy covers RowStride bytes per row, so row padding is compared too.
  std::vector<std::uint8_t> Snapshot(const std::uint8_t* base) const {
    return {base, base + static_cast<std::size_t>(doc.RowStride()) * doc.ImageHeight()};
  }
  Px Orig(int x, int r) const { return Of(original.data() + r * doc.RowStride() + 3 * x); }
  Px Work(int x, int r) const { return Of(doc.WorkPixels() + r * doc.RowStride() + 3 * x); }

  TEditorState editor;
  TDocument doc;
  std::vector<std::uint8_t> original;
  TNoProgress progress;
};

// An offset of +3 moves content right and an offset of -2 takes each row from two rows below, both
// wrapping: Work(x, r) = Orig((x - 3) mod 7, (r + 2) mod 5).
TEST_F(WholeImage, NormalShiftMovesContentWithWrapping) {
  TShiftParams s;
  s.ShiftOffsetX = 3;
  s.ShiftOffsetY = -2;
  s.ShiftComplement = true;  // no effect on Normal
  s.ShiftBits = 2;
  ASSERT_EQ(ApplyShift(doc, editor, s, progress), TApplyOutcome::Completed);
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(Work(x, r), Orig((x - 3 + 7) % 7, (r + 2) % 5)) << x << "," << r;
  // Work and clean agree, so the result was committed.
  EXPECT_EQ(Snapshot(doc.CleanPixels()), Snapshot(doc.WorkPixels()));
}

TEST_F(WholeImage, ShiftSourceWrapsLargeOffsets) {
  // With offset 1, x = 0 reads from x = 6 in row 0.
  EXPECT_EQ(ShiftSource(doc, 1, 0, 0, 0), doc.CleanPixels() + 3 * 6);
  // Offsets of -7001 and 5001 at x 6, row 0 reduce to x (6 + 7001) mod 7 = 0 and row -5001 mod 5 =
  // 4.
  EXPECT_EQ(ShiftSource(doc, -7 * 1000 - 1, 5 * 1000 + 1, 6, 0),
            doc.CleanPixels() + 4 * doc.RowStride());
}

// XOR combines each pixel with the original one to its left, wrapping at x = 0.
TEST_F(WholeImage, CombiningShiftUsesThePixelAndTheShiftedPixel) {
  TShiftParams s;
  s.ShiftOffsetX = 1;
  s.ShiftOperation = ShiftXor;
  ASSERT_EQ(ApplyShift(doc, editor, s, progress), TApplyOutcome::Completed);
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 7; ++x) {
      const Px a = Orig(x, r), b = Orig((x + 6) % 7, r);
      EXPECT_EQ(Work(x, r), (Px{a[0] ^ b[0], a[1] ^ b[1], a[2] ^ b[2]})) << x << "," << r;
    }
}

// After the adjust and the shift, the undo copy holds the adjusted image. One undo brings back
// exactly that in both the clean and the work pixels.
TEST_F(WholeImage, ApplyThenUndoRestoresExactly) {
  ASSERT_EQ(ApplyAdjust(doc, editor, TAdjustParams::FromPercents(1, true, 30, -20, 10), progress),
            TApplyOutcome::Completed);
  EXPECT_NE(Snapshot(doc.CleanPixels()), original);
  TShiftParams s;
  s.ShiftOffsetX = 2;
  ASSERT_EQ(ApplyShift(doc, editor, s, progress), TApplyOutcome::Completed);
  const std::vector<std::uint8_t> adjusted = Snapshot(doc.UndoPixels());
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(Snapshot(doc.CleanPixels()), adjusted);
  EXPECT_EQ(Snapshot(doc.WorkPixels()), adjusted);

  // LoadOrCreate starts a fresh 7 x 5 document. Copying original into work and committing makes it
  // the clean image again before the second apply.
  ASSERT_TRUE(doc.LoadOrCreate(7, 5, clBlack));
  std::memcpy(doc.WorkPixels(), original.data(), original.size());
  doc.CommitWork();
  ASSERT_EQ(ApplyAdjust(doc, editor, TAdjustParams::FromPercents(3, false, 60, 60, 60), progress),
            TApplyOutcome::Completed);
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(Snapshot(doc.WorkPixels()), original);
  EXPECT_EQ(Snapshot(doc.CleanPixels()), original);
}

using test::StopAt;

// StopAt(1) stops at the report for row 1, which is the second report. Rows 0 and 1 are shifted
// and committed, the rest keep their original pixels, and the undo copy is still the image from
// before.
TEST_F(WholeImage, StopKeepsAndCommitsTheRowsDone) {
  StopAt stop(1);
  TShiftParams s;
  s.ShiftOffsetX = 1;
  ASSERT_EQ(ApplyShift(doc, editor, s, stop), TApplyOutcome::Stopped);
  EXPECT_EQ(stop.Reports, 2);
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(Work(x, r), r <= 1 ? Orig((x + 6) % 7, r) : Orig(x, r)) << x << "," << r;
  EXPECT_EQ(Snapshot(doc.CleanPixels()), Snapshot(doc.WorkPixels()));
  EXPECT_EQ(Snapshot(doc.UndoPixels()), original);

  // Stopping at the first report still keeps row 0 turned black by -100 % of max, while row 1 is
  // left untouched.
  StopAt first(0);
  ASSERT_EQ(ApplyAdjust(doc, editor, TAdjustParams::FromPercents(1, true, -100, -100, -100), first),
            TApplyOutcome::Stopped);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(Work(x, 0), (Px{0, 0, 0}));
  EXPECT_NE(Work(0, 1), (Px{0, 0, 0}));
}

// Without a loaded document, both applies return NoDocument before any parameters are read.
TEST_F(WholeImage, NothingWithoutADocument) {
  TDocument empty;
  EXPECT_EQ(ApplyAdjust(empty, editor, {}, progress), TApplyOutcome::NoDocument);
  EXPECT_EQ(ApplyShift(empty, editor, {}, progress), TApplyOutcome::NoDocument);
}

// Every write-back setting against WriteImagePixel itself, pixel by pixel.
TEST_F(WholeImage, WriteBackMatchesWriteImagePixel) {
  struct Setup {
    const char* name;
    int transparency;  // percent
    std::array<bool, 3> channels;
    int restrictType;
    TColor low, high;
    int op;
  };
  const Setup setups[] = {
      {"plain", 0, {true, true, true}, 0, clBlack, clWhite, ShiftXor},
      {"narrow limits", 0, {true, true, true}, 0, RGBColor(30, 60, 20), RGBColor(220, 200, 90),
       ShiftAdd},
      {"transparency", 35, {true, true, true}, 0, clBlack, clWhite, ShiftSub},
      {"blue off", 0, {false, true, true}, 0, clBlack, clWhite, ShiftOr},
      {"restricted", 20, {true, true, true}, RestrictMaxAbove, clBlack, clWhite, ShiftMean},
      {"factor", 10, {true, true, true}, 0, clBlack, RGBColor(250, 250, 250), ShiftEqualize},
      {"intensity", 0, {true, true, true}, 0, clBlack, clWhite, ShiftIntensity},
  };
  for (const Setup& k : setups) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(doc.LoadOrCreate(7, 5, clBlack));
    std::memcpy(doc.WorkPixels(), original.data(), original.size());
    doc.CommitWork();
    // Each setup copies the fixture's editor, so its settings start from the defaults.
    TEditorState e = editor;
    e.WriteBack.Transparency = TWriteBackSettings::TransparencyFromPercent(k.transparency);
    e.WriteBack.ChannelOn = k.channels;
    e.Restrict.RestrictType = k.restrictType;
    e.Restrict.RestrictEpsilon = 200;
    SetColorRecord(e.LowColor, k.low);
    SetColorRecord(e.HighColor, k.high);
    TShiftParams s;
    s.ShiftOffsetX = 2;
    s.ShiftOffsetY = 1;
    s.ShiftOperation = k.op;
    ASSERT_EQ(ApplyShift(doc, e, s, progress), TApplyOutcome::Completed);

    const TWriteBack wb(e);
    const TCombineSettings cs = TCombineSettings::From(e);
    int changed = 0;
    for (int r = 0; r < 5; ++r)
      for (int x = 0; x < 7; ++x) {
        auto p = Bytes(Orig(x, r));
        // Offset (2, 1) takes the colour from x - 2 and r - 1, which wrap to (x + 5) % 7 and (r +
        // 4) % 5.
        const auto c = Bytes(Orig((x + 5) % 7, (r + 4) % 5));
        // Pixels that fail the restriction test keep their original value.
        if (!RestrictionTest(wb.Restriction(), p.data())) {
          EXPECT_EQ(Work(x, r), Orig(x, r));
          continue;
        }
        wb.WriteImagePixel(p.data(), e.WriteBack.Transparency,
                           CombinePixel(p.data(), c.data(), k.op, false, 0, cs));
        EXPECT_EQ(Work(x, r), Of(p.data())) << x << "," << r;
        changed += Work(x, r) != Orig(x, r);
      }
    // Each setup must change at least one pixel, so no setup passes by doing nothing.
    EXPECT_GT(changed, 0);
  }
}

// Every operation over a picture wider than a block, its rows split where the offset wraps,
// directly and through limits and transparency, against CombinePixel and WriteImagePixel.
TEST(WholeShift, EveryOperationMatchesThePixelRules) {
  // 70 pixels span two 32-pixel blocks and a rest. Offset 5 splits each row where the source
  // wraps.
  constexpr int kWidth = 70, kHeight = 3, kOffsetX = 5, kOffsetY = 1;
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(kWidth, kHeight, clBlack));
  const std::vector<std::uint8_t> noise = TrickyPixels(kWidth * kHeight, 6);
  const std::size_t rowBytes = 3 * kWidth;
  // Rows are copied one at a time because RowStride may be larger than the 3 * width bytes of
  // pixel data.
  const auto reload = [&] {
    for (int r = 0; r < kHeight; ++r)
      std::memcpy(doc.WorkPixels() + r * doc.RowStride(), noise.data() + r * rowBytes, rowBytes);
    doc.CommitWork();
  };
  const auto at = [&](const std::uint8_t* base, int x, int r) {
    return base + r * doc.RowStride() + 3 * x;
  };
  struct Setup {
    const char* name;
    int transparency;  // percent
    TColor low, high;
  };
  TNoProgress progress;
  for (const Setup& k : {Setup{"direct", 0, clBlack, clWhite},
                         Setup{"limits and transparency", 30, RGBColor(20, 30, 40),
                               RGBColor(230, 220, 210)}}) {
    TEditorState editor;
    editor.SetDefaultColors();
    editor.WriteBack.Transparency = TWriteBackSettings::TransparencyFromPercent(k.transparency);
    SetColorRecord(editor.LowColor, k.low);
    SetColorRecord(editor.HighColor, k.high);
    editor.BumpMultiplier = 2;
    const TWriteBack wb(editor);
    const TCombineSettings cs = TCombineSettings::From(editor);
    for (int op = 0; op < kShiftOperationCount; ++op) {
      SCOPED_TRACE(std::string(k.name) + ", operation " + kShiftOperationCaptions[op]);
      reload();
      std::vector<std::uint8_t> before(doc.CleanPixels(), doc.CleanPixels() + doc.CleanBitmap().ByteSize());
      TShiftParams s;
      s.ShiftOffsetX = kOffsetX;
      s.ShiftOffsetY = kOffsetY;
      s.ShiftOperation = op;
      // Complement is set for odd codes and the bit shift cycles through -2..2, so together the
      // operations cover both.
      s.ShiftComplement = op % 2 == 1;
      s.ShiftBits = op % 5 - 2;
      ASSERT_EQ(ApplyShift(doc, editor, s, progress), TApplyOutcome::Completed);
      for (int r = 0; r < kHeight; ++r)
        for (int x = 0; x < kWidth; ++x) {
          const std::uint8_t* p = at(before.data(), x, r);
          const std::uint8_t* c = at(before.data(), (x - kOffsetX + kWidth) % kWidth,
                                     (r - kOffsetY + kHeight) % kHeight);
          const TColorRecord combined =
              CombinePixel(p, c, op, s.ShiftComplement, s.ShiftBits, cs);
          if (op == ShiftRandom) {
            // The numbers come from the bands' streams: the pixel as prepared or the colour.
            TColorRecord kept = CombinePixel(p, c, -1, s.ShiftComplement, s.ShiftBits, cs);
            TColorRecord took = kept;
            std::memcpy(took.PixelBytes.data(), c, 3);
            std::uint8_t a[3], b[3];
            std::memcpy(a, p, 3);
            std::memcpy(b, p, 3);
            wb.WriteImagePixel(a, editor.WriteBack.Transparency, kept);
            wb.WriteImagePixel(b, editor.WriteBack.Transparency, took);
            const Px got = Of(at(doc.WorkPixels(), x, r));
            ASSERT_TRUE(got == Of(a) || got == Of(b)) << x << "," << r;
            continue;
          }
          std::uint8_t expected[3];
          std::memcpy(expected, p, 3);
          wb.WriteImagePixel(expected, editor.WriteBack.Transparency, combined);
          ASSERT_EQ(Of(at(doc.WorkPixels(), x, r)), Of(expected)) << x << "," << r;
        }
      // Every operation commits its result.
      EXPECT_EQ(std::memcmp(doc.WorkPixels(), doc.CleanPixels(), doc.CleanBitmap().ByteSize()), 0);
    }
  }
}

// --- brush forms ----------------------------------------------------------------------------

TEST_F(WholeImage, BrushFormsSkipPixelsAlreadyAsStrong) {
  // Full capacity means the brush strength comes only from the stamp plane.
  editor.Brush.Capacity = TransparencyScale;
  TWriteBack wb(editor, doc);
  const PixelRoutine adjust =
      MakeAdjustRoutine(TAdjustParams::FromPercents(1, true, -100, -100, -100), editor);
  wb.SetCursor(2, 1);
  // The applied plane (200) is already stronger than this stamp (100), so the pixel is skipped.
  wb.CurMask[AppliedPlane] = 200;
  wb.CurMask[StampPlane] = 100;
  adjust(wb);
  EXPECT_EQ(Work(2, 1), Orig(2, 1));
  wb.CurMask[AppliedPlane] = 0;
  // With nothing applied yet, a full stamp writes black and raises the applied plane to 255.
  wb.CurMask[StampPlane] = 255;
  adjust(wb);
  EXPECT_EQ(Work(2, 1), (Px{0, 0, 0}));
  EXPECT_EQ(wb.CurMask[AppliedPlane], 255);
}

// At cursor (6, 0) with offset (-1, 1), the source is x (6 + 1) mod 7 = 0 and row (0 - 1) mod 5 =
// 4. Only the work pixel is written: the clean pixels and CurClean stay as they were.
TEST_F(WholeImage, ShiftBrushWritesTheShiftedPixel) {
  editor.Brush.Capacity = TransparencyScale;
  TWriteBack wb(editor, doc);
  TShiftParams s;
  s.ShiftOffsetX = -1;
  s.ShiftOffsetY = 1;
  const PixelRoutine shift = MakeShiftRoutine(s, editor, doc);
  wb.SetCursor(6, 0);
  const std::uint8_t* here = wb.CurClean;
  wb.CurMask[StampPlane] = 255;
  shift(wb);
  EXPECT_EQ(Work(6, 0), Orig(0, 4));
  EXPECT_EQ(wb.CurClean, here);
  EXPECT_EQ(Of(doc.CleanPixels()), Orig(0, 0));
}

}  // namespace
}  // namespace korvane
