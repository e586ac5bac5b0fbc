// Porter-Duff compositing: hand-computed values for every operation, the guarantees the editor
// builds on (opacity 0 leaves B, opaque A over black gives A, PLUS saturates), aliasing and
// errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipl/ipl.h"
#include "support/IplImage.h"

namespace {

using korvane::test::AllBytes;
using korvane::test::Fill;
using korvane::test::Px;
using korvane::test::SetRoi;
using Image = korvane::test::IplTestImage;

// An image owning its pixels, every byte (row padding too) set to `fill`.
Image MakeImage(int w, int h, int channels = 3, int fill = 0) {
  // Forwards to the IplTestImage constructor. With the defaults it gives a three-channel image of
  // zeros. Destinations below pass a fill that no case expects, so any pixel the call fails to
  // write shows up.
  return Image(w, h, channels, fill);
}

// The status read through iplGetErrStatus persists from one call to the next. It is reset before
// each test so that ASSERT_EQ(..., IPL_StsOk) sees only that test's calls, and reset after it so
// the statuses the error cases leave behind do not reach the next test.
class CompositeFixture : public ::testing::Test {
 protected:
  void SetUp() override { iplSetErrStatus(IPL_StsOk); }
  void TearDown() override { iplSetErrStatus(IPL_StsOk); }
};

// --- values -------------------------------------------------------------------------------------

struct CompositeCase {
  // Becomes the suffix of the generated test name, so each entry needs a distinct name made of
  // letters and digits.
  const char* name;
  // One of the IPL_COMPOSITE_ operations, passed straight through as the compositing type.
  int type;
  // The colours fill every channel of A and B. alphaA and alphaB fill one-channel opacity images,
  // where 0 to 255 stands for 0 to 1.
  int a, alphaA, b, alphaB;
  // premul tells the call that A and B already hold colour times opacity. divide asks it to divide
  // the composited colour by the result opacity.
  bool premul, divide;
  // The value expected in every channel of dst and in alphaDst, at every pixel.
  int colour, opacity;
};

// Worked out from the formulas in exact fractions (none falls on a rounding tie), e.g. OVER of
// 200 at 128 on 100 at 64: 200 * 128/255 + 100 * 64/255 * 127/255 = 112.89 -> 113, opacity
// 128/255 + 64/255 * 127/255 = 0.627 -> 160.
const CompositeCase kCompositeCases[] = {
    {"OverHalf", IPL_COMPOSITE_OVER, 200, 128, 100, 64, false, false, 113, 160},
    {"InHalf", IPL_COMPOSITE_IN, 200, 128, 100, 64, false, false, 25, 32},
    {"OutHalf", IPL_COMPOSITE_OUT, 200, 128, 100, 64, false, false, 75, 96},
    {"AtopHalf", IPL_COMPOSITE_ATOP, 200, 128, 100, 64, false, false, 38, 64},
    {"XorHalf", IPL_COMPOSITE_XOR, 200, 128, 100, 64, false, false, 88, 128},
    {"PlusHalf", IPL_COMPOSITE_PLUS, 200, 128, 100, 64, false, false, 125, 192},
    {"OverOpaqueB", IPL_COMPOSITE_OVER, 40, 200, 220, 255, false, false, 79, 255},
    {"InOpaqueB", IPL_COMPOSITE_IN, 40, 200, 220, 255, false, false, 31, 200},
    {"OutOpaqueB", IPL_COMPOSITE_OUT, 40, 200, 220, 255, false, false, 0, 0},
    {"AtopOpaqueB", IPL_COMPOSITE_ATOP, 40, 200, 220, 255, false, false, 79, 255},
    {"XorOpaqueB", IPL_COMPOSITE_XOR, 40, 200, 220, 255, false, false, 47, 55},
    {"PlusOpaqueB", IPL_COMPOSITE_PLUS, 40, 200, 220, 255, false, false, 251, 255},
    {"OverDense", IPL_COMPOSITE_OVER, 250, 180, 230, 150, false, false, 216, 224},
    {"InDense", IPL_COMPOSITE_IN, 250, 180, 230, 150, false, false, 104, 106},
    {"OutDense", IPL_COMPOSITE_OUT, 250, 180, 230, 150, false, false, 73, 74},
    {"AtopDense", IPL_COMPOSITE_ATOP, 250, 180, 230, 150, false, false, 144, 150},
    {"XorDense", IPL_COMPOSITE_XOR, 250, 180, 230, 150, false, false, 112, 118},
    {"PlusDenseSaturates", IPL_COMPOSITE_PLUS, 250, 180, 230, 150, false, false, 255, 255},
    // Premultiplied: A * a is A itself, B * b is B.
    {"OverPremul", IPL_COMPOSITE_OVER, 100, 128, 50, 64, true, false, 125, 160},
    {"AtopPremul", IPL_COMPOSITE_ATOP, 100, 128, 50, 64, true, false, 50, 64},
    {"XorPremul", IPL_COMPOSITE_XOR, 100, 128, 50, 64, true, false, 100, 128},
    {"PlusPremul", IPL_COMPOSITE_PLUS, 100, 128, 50, 64, true, false, 150, 192},
    // Divided by the result opacity: back to unpremultiplied colour.
    {"OverDivide", IPL_COMPOSITE_OVER, 200, 128, 100, 64, false, true, 180, 160},
    {"InDivide", IPL_COMPOSITE_IN, 200, 128, 100, 64, false, true, 200, 32},
    {"XorDivide", IPL_COMPOSITE_XOR, 200, 128, 100, 64, false, true, 175, 128},
    {"PlusDivide", IPL_COMPOSITE_PLUS, 200, 128, 100, 64, false, true, 167, 192},
    {"OutDivideNothingLeft", IPL_COMPOSITE_OUT, 40, 200, 220, 255, false, true, 0, 0},
    {"OverPremulDivide", IPL_COMPOSITE_OVER, 100, 128, 30, 64, true, true, 183, 160},
    {"PlusPremulDivide", IPL_COMPOSITE_PLUS, 100, 128, 30, 64, true, true, 173, 192},
};

class IplCompositeValueTest : public CompositeFixture,
                              public ::testing::WithParamInterface<CompositeCase> {};

TEST_P(IplCompositeValueTest, MatchesHandComputedValues) {
  const CompositeCase& k = GetParam();
  Image a = MakeImage(3, 2, 3, k.a);
  Image b = MakeImage(3, 2, 3, k.b);
  Image alphaA = MakeImage(3, 2, 1, k.alphaA);
  Image alphaB = MakeImage(3, 2, 1, k.alphaB);
  // Destinations start at 7, which no case expects for either colour or opacity, so a pixel left
  // unwritten fails the check.
  Image dst = MakeImage(3, 2, 3, 7);
  Image alphaDst = MakeImage(3, 2, 1, 7);
  // All four opacity arguments are images here, so both source opacities come from alphaA and
  // alphaB.
  iplAlphaComposite(a.get(), b.get(), dst.get(), k.type, alphaA.get(), alphaB.get(), alphaDst.get(),
                    k.premul, k.divide);
  ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // A worked case: InHalf keeps only the part of A covered by B, 200 * 128/255 * 64/255 = 25.2
      // -> 25, with opacity 128 * 64/255 = 32.1 -> 32.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(dst.get(), x, y, c), k.colour) << x << ", " << y;
      ASSERT_EQ(Px(alphaDst.get(), x, y), k.opacity) << x << ", " << y;
    }
}

// The name generator turns each case's name into the suffix, e.g.
// Operations/IplCompositeValueTest.MatchesHandComputedValues/OverHalf.
INSTANTIATE_TEST_SUITE_P(Operations, IplCompositeValueTest, ::testing::ValuesIn(kCompositeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// --- what callers rely on -----------------------------------------------------------------------

class IplCompositeTest : public CompositeFixture {};

// IN and OUT are left out because, with A fully transparent, both give nothing rather than B.
// alphaB is null and the expected result is B itself, so the expectation treats a missing alphaB
// as opaque.
TEST_F(IplCompositeTest, TransparentALeavesOpaqueB) {
  for (const int type :
       {IPL_COMPOSITE_OVER, IPL_COMPOSITE_PLUS, IPL_COMPOSITE_ATOP, IPL_COMPOSITE_XOR}) {
    SCOPED_TRACE(type);
    Image a = MakeImage(256, 1, 3);
    Fill(a.get(), [](int x, int, int c) { return (x * 7 + c * 50) % 256; });
    Image b = MakeImage(256, 1, 3);
    // Across the 256 columns each channel of B takes every byte value once, so a rounding slip at
    // any level would show.
    Fill(b.get(), [](int x, int, int c) { return (x + c * 30) % 256; });
    Image clear = MakeImage(256, 1, 1, 0);
    Image dst = MakeImage(256, 1, 3, 9);
    // clear is all zeros, so A's opacity is 0 at every pixel.
    iplAlphaComposite(a.get(), b.get(), dst.get(), type, clear.get(), nullptr, nullptr, false,
                      false);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(dst.get(), x, 0, c), Px(b.get(), x, 0, c)) << x;
  }
}

// XOR and OUT are left out because with A opaque over a B that counts as opaque, both cancel A.
// Running both values of givenAlpha checks that a null alphaA gives the same result as an all-255
// opacity image.
TEST_F(IplCompositeTest, OpaqueAOverBlackGivesA) {
  for (const int type :
       {IPL_COMPOSITE_OVER, IPL_COMPOSITE_PLUS, IPL_COMPOSITE_ATOP, IPL_COMPOSITE_IN}) {
    for (const bool givenAlpha : {false, true}) {
      SCOPED_TRACE(std::to_string(type) + (givenAlpha ? " with opacity image" : " without"));
      Image a = MakeImage(256, 1, 3);
      Fill(a.get(), [](int x, int, int c) { return (x + c * 80) % 256; });
      Image black = MakeImage(256, 1, 3, 0);
      Image opaque = MakeImage(256, 1, 1, 255);
      Image dst = MakeImage(256, 1, 3, 9);
      iplAlphaComposite(a.get(), black.get(), dst.get(), type, givenAlpha ? opaque.get() : nullptr,
                        nullptr, nullptr, false, false);
      ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
      for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(dst.get(), x, 0, c), Px(a.get(), x, 0, c)) << x;
    }
  }
}

// PLUS adds and saturates per channel; its opacity stops at 255.
TEST_F(IplCompositeTest, PlusSaturates) {
  // Pixel 0 overflows (200 + 100 = 300 -> 255). Pixel 1 stays in range (10 + c + 20 + c = 30 +
  // 2c), so saturation acts per pixel and per channel.
  Image a = MakeImage(2, 1, 3);
  Fill(a.get(), [](int x, int, int c) { return x == 0 ? 200 : 10 + c; });
  Image b = MakeImage(2, 1, 3);
  Fill(b.get(), [](int x, int, int c) { return x == 0 ? 100 : 20 + c; });
  Image alphaA = MakeImage(2, 1, 1, 128);
  Image alphaDst = MakeImage(2, 1, 1, 0);
  Image dst = MakeImage(2, 1, 3);
  // There are no source opacity images, so both sources count as opaque and the result opacity 1 +
  // 1 stops at 255.
  iplAlphaComposite(a.get(), b.get(), dst.get(), IPL_COMPOSITE_PLUS, nullptr, nullptr,
                    alphaDst.get(), false, false);
  ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Px(dst.get(), 0, 0, c), 255);
    EXPECT_EQ(Px(dst.get(), 1, 0, c), 30 + 2 * c);
  }
  EXPECT_EQ(Px(alphaDst.get(), 0, 0), 255);
  // With alphaA at 128 the opacity sum is 128/255 + 1, still above 1, so pixel 1's opacity stays
  // 255.
  iplAlphaComposite(a.get(), b.get(), dst.get(), IPL_COMPOSITE_PLUS, alphaA.get(), nullptr,
                    alphaDst.get(), false, false);
  EXPECT_EQ(Px(alphaDst.get(), 1, 0), 255);
}

// Opacity is byte 0 of each pixel of the opacity images, whatever their other channels hold;
// alphaDst gets the result opacity in all of its channels.
TEST_F(IplCompositeTest, OpacityIsTheFirstChannelAndAlphaDstGetsEveryChannel) {
  Image a = MakeImage(2, 2, 3, 200);
  Image b = MakeImage(2, 2, 3, 100);
  // The channels beyond the first hold 7 here and 250 in alphaB, values that would change the
  // result if they were read. alphaDst starts at 1 in all four channels, so each channel must be
  // overwritten. The expected 113 and 160 are the OverHalf values.
  Image alphaA = MakeImage(2, 2, 3);
  Fill(alphaA.get(), [](int, int, int c) { return c == 0 ? 128 : 7; });
  Image alphaB = MakeImage(2, 2, 4);
  Fill(alphaB.get(), [](int, int, int c) { return c == 0 ? 64 : 250; });
  Image alphaDst = MakeImage(2, 2, 4, 1);
  Image dst = MakeImage(2, 2, 3);
  iplAlphaComposite(a.get(), b.get(), dst.get(), IPL_COMPOSITE_OVER, alphaA.get(), alphaB.get(),
                    alphaDst.get(), false, false);
  ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(dst.get(), x, y, c), 113);
      for (int c = 0; c < 4; ++c) EXPECT_EQ(Px(alphaDst.get(), x, y, c), 160);
    }
}

// Per-pixel opacities and colours, composited in place into B (the editor's WorkImage) or into
// A, must give what a separate destination gets.
TEST_F(IplCompositeTest, DestinationMayBeASource) {
  const auto colourA = [](int x, int y, int c) { return (40 * x + 70 * y + 30 * c) % 256; };
  const auto colourB = [](int x, int y, int c) { return (200 - 20 * x + 35 * y + 11 * c) % 256; };
  // (90 x + 50 y) mod 256 differs at each of the 12 pixels, e.g. 0 at (0, 0) and 14 at (3, 0).
  const auto opacity = [](int x, int y, int) { return (90 * x + 50 * y) % 256; };
  for (const int type : {IPL_COMPOSITE_PLUS, IPL_COMPOSITE_OVER, IPL_COMPOSITE_XOR}) {
    SCOPED_TRACE(type);
    Image a = MakeImage(4, 3);
    Fill(a.get(), colourA);
    Image b = MakeImage(4, 3);
    Fill(b.get(), colourB);
    Image alphaA = MakeImage(4, 3, 1);
    Fill(alphaA.get(), opacity);
    // The separate destination is computed first, while a and b are still untouched.
    Image expected = MakeImage(4, 3);
    iplAlphaComposite(a.get(), b.get(), expected.get(), type, alphaA.get(), nullptr, nullptr, false,
                      false);

    // Into B: each output pixel overwrites the B pixel it was computed from.
    iplAlphaComposite(a.get(), b.get(), b.get(), type, alphaA.get(), nullptr, nullptr, false,
                      false);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(AllBytes(b.get()), AllBytes(expected.get())) << "into B";

    // The previous call overwrote B, so B is restored before compositing into A. a has not been
    // written yet.
    Fill(b.get(), colourB);
    iplAlphaComposite(a.get(), b.get(), a.get(), type, alphaA.get(), nullptr, nullptr, false,
                      false);
    ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
    EXPECT_EQ(AllBytes(a.get()), AllBytes(expected.get())) << "into A";
  }
}

// A destination region one pixel along from A's region in the same image: writing it must not
// feed already-composited pixels back in as A.
TEST_F(IplCompositeTest, OverlappingShiftedRegions) {
  Image image = MakeImage(5, 1);
  Fill(image.get(), [](int x, int, int c) { return 40 * x + c; });
  Image b = MakeImage(4, 1, 3, 10);
  Image alphaA = MakeImage(4, 1, 1, 128);
  // dst is a second header over image's pixels, so the two regions set below share memory.
  Image dst = image.Alias();
  SetRoi(image.get(), 0, 0, 4, 1);
  // dst's region starts at column 1, so result pixel x comes from A at x - 1. If column x - 1 had
  // already been overwritten, the result would change.
  SetRoi(dst.get(), 1, 0, 4, 1);
  iplAlphaComposite(image.get(), b.get(), dst.get(), IPL_COMPOSITE_PLUS, alphaA.get(), nullptr,
                    nullptr, false, false);
  ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
  for (int c = 0; c < 3; ++c) {
    // Column 0 lies outside dst's region and keeps its filled value 40 * 0 + c. Px reads in
    // whole-image coordinates.
    EXPECT_EQ(Px(dst.get(), 0, 0, c), c);
    for (int x = 1; x < 5; ++x) {
      // A at x - 1 times 128/255, plus B.
      const int a = 40 * (x - 1) + c;
      // The integer form rounds half up. For x = 2, c = 0, A is 40: (40 * 32640 + 650250 + 32512)
      // / 65025 = 30, i.e. 20.08 + 10 rounded.
      EXPECT_EQ(Px(dst.get(), x, 0, c), (a * 128 * 255 + 10 * 255 * 255 + 65025 / 2) / 65025) << x;
    }
  }
}

// Every image's region from its own first pixel; nothing outside dst's region changes.
TEST_F(IplCompositeTest, RegionsMeasureFromTheirFirstPixel) {
  Image a = MakeImage(4, 4, 3);
  // Only the one pixel that each region covers is non-zero. Reading any image at the wrong offset
  // would give 0 there instead of 200, 100 or 128.
  Fill(a.get(), [](int x, int y, int) { return x == 2 && y == 1 ? 200 : 0; });
  SetRoi(a.get(), 2, 1, 1, 1);
  Image b = MakeImage(3, 3, 3);
  Fill(b.get(), [](int x, int y, int) { return x == 0 && y == 2 ? 100 : 0; });
  SetRoi(b.get(), 0, 2, 1, 1);
  Image alphaA = MakeImage(2, 2, 1);
  Px(alphaA.get(), 1, 1) = 128;
  SetRoi(alphaA.get(), 1, 1, 1, 1);
  Image dst = MakeImage(3, 2, 3, 9);
  SetRoi(dst.get(), 1, 0, 1, 1);
  // B has no opacity image and counts as opaque, so it contributes 100 * (1 - 128/255).
  iplAlphaComposite(a.get(), b.get(), dst.get(), IPL_COMPOSITE_OVER, alphaA.get(), nullptr, nullptr,
                    false, false);
  ASSERT_EQ(iplGetErrStatus(), IPL_StsOk);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) {
        // 200 * 128/255 + 100 * 127/255 = 150.2
        const int expected = x == 1 && y == 0 ? 150 : 9;
        EXPECT_EQ(Px(dst.get(), x, y, c), expected) << x << ", " << y;
      }
}

// --- errors -------------------------------------------------------------------------------------

struct CompositeImages {
  IplImage* a;
  IplImage* b;
  IplImage* dst;
  IplImage* alpha;
  IplImage* alphaDst;
  // One channel, where A, B and dst have three.
  IplImage* gray;
  // 2 x 2, where the other images are 3 x 3.
  IplImage* small;
};

struct CompositeErrorCase {
  const char* name;
  IPLStatus status;
  // Receives the images of the current run, which are created afresh for each parameter, so a
  // region set inside a case does not carry over.
  std::function<void(const CompositeImages&)> call;
};

// Always passes no opacity image for B, and premul and divide as false, so each case varies only
// the arguments it names.
void Composite(IplImage* a, IplImage* b, IplImage* dst, int type, IplImage* alphaA = nullptr,
               IplImage* alphaDst = nullptr) {
  iplAlphaComposite(a, b, dst, type, alphaA, nullptr, alphaDst, false, false);
}

// Each case breaks one argument and otherwise passes valid images. NullDestination, for instance,
// still supplies alpha and alphaDst, so the status can only come from the null pointer.
const CompositeErrorCase kCompositeErrorCases[] = {
    {"NullA", IPL_StsNullPtr,
     [](const CompositeImages& m) { Composite(nullptr, m.b, m.dst, IPL_COMPOSITE_OVER); }},
    {"NullB", IPL_StsNullPtr,
     [](const CompositeImages& m) { Composite(m.a, nullptr, m.dst, IPL_COMPOSITE_OVER); }},
    {"NullDestination", IPL_StsNullPtr,
     [](const CompositeImages& m) {
       Composite(m.a, m.b, nullptr, IPL_COMPOSITE_OVER, m.alpha, m.alphaDst);
     }},
    {"TypeBelowRange", IPL_StsBadArg,
     [](const CompositeImages& m) { Composite(m.a, m.b, m.dst, -1, m.alpha, m.alphaDst); }},
    {"TypeAboveRange", IPL_StsBadArg,
     [](const CompositeImages& m) { Composite(m.a, m.b, m.dst, 6, m.alpha, m.alphaDst); }},
    {"ChannelMismatch", IPL_StsBadArg,
     [](const CompositeImages& m) {
       // gray has one channel against three in A and dst.
       Composite(m.a, m.gray, m.dst, IPL_COMPOSITE_OVER, m.alpha, m.alphaDst);
     }},
    {"SourceRegionSmaller", IPL_StsBadArg,
     [](const CompositeImages& m) {
       // B's region becomes 2 x 3 while A and dst stay 3 x 3.
       SetRoi(m.b, 0, 0, 2, 3);
       Composite(m.a, m.b, m.dst, IPL_COMPOSITE_PLUS, m.alpha, m.alphaDst);
     }},
    {"OpacityImageSmaller", IPL_StsBadArg,
     [](const CompositeImages& m) {
       // small is 2 x 2 against 3 x 3 regions.
       Composite(m.a, m.b, m.dst, IPL_COMPOSITE_PLUS, m.small, m.alphaDst);
     }},
    {"AlphaDestinationSmaller", IPL_StsBadArg,
     [](const CompositeImages& m) {
       Composite(m.a, m.b, m.dst, IPL_COMPOSITE_PLUS, m.alpha, m.small);
     }},
    {"RegionOutsideImage", IPL_StsBadArg,
     [](const CompositeImages& m) {
       // Columns 2 and 3 of a 3-wide image: the region ends one column past the edge.
       SetRoi(m.a, 2, 0, 2, 3);
       Composite(m.a, m.b, m.dst, IPL_COMPOSITE_PLUS, m.alpha, m.alphaDst);
     }},
    {"OpacityRegionOutsideImage", IPL_StsBadArg,
     [](const CompositeImages& m) {
       // Rows 1 to 3 of a 3-high image.
       SetRoi(m.alpha, 0, 1, 3, 3);
       Composite(m.a, m.b, m.dst, IPL_COMPOSITE_PLUS, m.alpha, m.alphaDst);
     }},
};

class IplCompositeErrorTest : public CompositeFixture,
                              public ::testing::WithParamInterface<CompositeErrorCase> {};

TEST_P(IplCompositeErrorTest, SetsStatusAndTouchesNothing) {
  Image a = MakeImage(3, 3, 3, 200);
  Image b = MakeImage(3, 3, 3, 100);
  Image dst = MakeImage(3, 3, 3, 9);
  Image alpha = MakeImage(3, 3, 1, 128);
  Image alphaDst = MakeImage(3, 3, 1, 9);
  Image gray = MakeImage(3, 3, 1, 50);
  Image small = MakeImage(2, 2, 1, 128);
  // Snapshots taken before the call. A failed call must leave both destinations byte for byte as
  // they were.
  const std::vector<unsigned char> dstBefore = AllBytes(dst.get());
  const std::vector<unsigned char> alphaDstBefore = AllBytes(alphaDst.get());
  GetParam().call(
      {a.get(), b.get(), dst.get(), alpha.get(), alphaDst.get(), gray.get(), small.get()});
  EXPECT_EQ(iplGetErrStatus(), GetParam().status);
  // Every failure also sets a non-empty message.
  EXPECT_STRNE(iplGetErrMessage(), "");
  EXPECT_EQ(AllBytes(dst.get()), dstBefore);
  EXPECT_EQ(AllBytes(alphaDst.get()), alphaDstBefore);
}

INSTANTIATE_TEST_SUITE_P(Calls, IplCompositeErrorTest, ::testing::ValuesIn(kCompositeErrorCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(IplCompositeTest, EmptyRegionIsANoOp) {
  Image a = MakeImage(3, 3, 3, 200);
  Image b = MakeImage(3, 3, 3, 100);
  Image dst = MakeImage(3, 3, 3, 9);
  // All three regions are 2 x 0 at different offsets. The sizes agree, so there is no size error,
  // and there is no pixel to write.
  SetRoi(a.get(), 1, 1, 2, 0);
  SetRoi(b.get(), 0, 0, 2, 0);
  SetRoi(dst.get(), 0, 2, 2, 0);
  const std::vector<unsigned char> before = AllBytes(dst.get());
  // No opacity images are passed, so only the empty regions keep the call from writing.
  Composite(a.get(), b.get(), dst.get(), IPL_COMPOSITE_PLUS);
  EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
  EXPECT_EQ(AllBytes(dst.get()), before);
}

}  // namespace
