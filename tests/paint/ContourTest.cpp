// The contour engine: the seven edge styles on a picture with step edges, the gain, the plane
// copy and its maximum, clearing, the threshold, and what the edge image may not touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Dib.h"
#include "engine/Contour.h"
#include "engine/Document.h"
#include "ipl/ipl.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

constexpr int kSide = 64;
constexpr int kSquareFrom = 24, kSquareTo = 40;  // the bright square, half-open

// A dark picture with a bright square: two horizontal and two vertical step edges.
struct Picture {
  TDocument Doc;
  TContourState State;

  Picture() {
    EXPECT_TRUE(Doc.LoadOrCreate(kSide, kSide, RGBColor(40, 40, 40)));
    for (TDib* b : {&Doc.WorkBitmap(), &Doc.CleanBitmap(), &Doc.UndoBitmap()})
      test::FillPixels(*b, [](int x, int y) {
        const bool in = x >= kSquareFrom && x < kSquareTo && y >= kSquareFrom && y < kSquareTo;
        return in ? RGBColor(200, 180, 210) : RGBColor(40, 50, 30);
      });
  }
  int Plane(int x, int y) const { return Doc.MaskBitmap().ScanLine(y)[3 * x + ContourPlane]; }
  // How far (x, y) lies from the nearest step edge.
  static int EdgeDistance(int x, int y) {
    const bool inX = x >= kSquareFrom && x < kSquareTo, inY = y >= kSquareFrom && y < kSquareTo;
    const int dx = std::min(std::abs(x - kSquareFrom), std::abs(x - kSquareTo));
    const int dy = std::min(std::abs(y - kSquareFrom), std::abs(y - kSquareTo));
    if (inX && inY) return std::min(dx, dy);
    if (inX) return dy;
    if (inY) return dx;
    return std::max(dx, dy);
  }
  std::vector<std::uint8_t> Bytes(const TDib& b) const {
    return {b.Rows(), b.Rows() + b.ByteSize()};
  }
};

class ContourStyles : public testing::TestWithParam<int> {};

TEST_P(ContourStyles, EdgesLitFlatAreasDark) {
  Picture p;
  const auto clean = p.Bytes(p.Doc.CleanBitmap());
  const auto undo = p.Bytes(p.Doc.UndoBitmap());
  ASSERT_TRUE(CreateContour(p.Doc, p.State, GetParam(), 100));
  int edgeMost = 0, largest = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int v = p.Plane(x, y);
      largest = std::max(largest, v);
      // The plane is the blue byte of the edge image the view shows.
      ASSERT_EQ(v, p.Doc.WorkBitmap().ScanLine(y)[3 * x]) << x << "," << y;
      const int d = Picture::EdgeDistance(x, y);
      const int border = std::min({x, y, kSide - 1 - x, kSide - 1 - y});
      if (d <= 2) edgeMost = std::max(edgeMost, v);
      if (d >= 8 && border >= 8) {
        ASSERT_EQ(v, 0) << "flat area at " << x << "," << y;
      }
    }
  EXPECT_GT(edgeMost, 0);
  EXPECT_EQ(p.State.ContourMax, largest);
  EXPECT_TRUE(p.State.ContourExists);
  // The committed picture and the undo copy are never the edge image's scratch.
  EXPECT_EQ(p.Bytes(p.Doc.CleanBitmap()), clean);
  EXPECT_EQ(p.Bytes(p.Doc.UndoBitmap()), undo);
}

INSTANTIATE_TEST_SUITE_P(AllSeven, ContourStyles, testing::Range(1, kContourStyleCount + 1));

TEST(Contour, GrayZeroGivesNoContour) {
  Picture p;
  ASSERT_TRUE(CreateContour(p.Doc, p.State, ContourSobelH, 0));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(p.Plane(x, y), 0);
  EXPECT_EQ(p.State.ContourMax, 0);
}

// The table is the layer's colour twist with the diagonal the gain makes.
TEST(Contour, GainTableIsTheDiagonalTwist) {
  for (int percent : {0, 1, 20, 33, 50, 99, 100}) {
    const auto table = ContourGainTable(percent);
    const double gain = percent * 0.99999999 * 0.01;
    const int d = static_cast<int>(gain * 2147483648.0 * 0.999999999);
    const int twist[16] = {d, 0, 0, 0, 0, d, 0, 0, 0, 0, d, 0, 0, 0, 0, 0};
    TIplHeader image = CreateImageHeader(256, 1);
    iplAllocateImage(image.get(), 0, 0);
    for (int v = 0; v < 256; ++v)
      for (int c = 0; c < 3; ++c) image->imageData[3 * v + c] = static_cast<std::uint8_t>(v);
    IplColorTwist* t = iplCreateColorTwist(twist, 31);
    iplApplyColorTwist(image.get(), image.get(), t, 0);
    iplDeleteColorTwist(t);
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(table[static_cast<std::size_t>(v)], image->imageData[3 * v]) << percent << " " << v;
    iplDeallocate(image.release(), IPL_IMAGE_ALL);
  }
  EXPECT_EQ(ContourGainTable(100)[255], 255);
  EXPECT_EQ(ContourGainTable(33)[100], 33);
}

struct ThresholdCase {
  int Max;
  double Tolerance;
  int Expected;
};

TEST(Contour, ThresholdTruncates) {
  for (const ThresholdCase& c : {ThresholdCase{255, 20, 51}, ThresholdCase{200, 20, 40},
                                 ThresholdCase{99, 33, 32}, ThresholdCase{255, 0, 0},
                                 ThresholdCase{255, 100, 255}})
    EXPECT_EQ(ContourThresholdOf(c.Max, c.Tolerance), c.Expected) << c.Max << " " << c.Tolerance;
}

// "OK" before any "Create" takes the maximum a clear leaves: 255.
TEST(Contour, OkBeforeCreateGivesFiftyOne) {
  TContourState state;
  StoreContourSettings(state, true, kContourTolerance.Default);
  EXPECT_EQ(state.ContourThreshold, 51);
  EXPECT_TRUE(state.ContourClip);
  EXPECT_FALSE(state.Clips());  // no contour yet
  StoreContourSettings(state, false, 500);
  EXPECT_EQ(state.ContourTolerance, 100);
  EXPECT_EQ(state.ContourThreshold, 255);
}

TEST(Contour, ClearEmptiesPlaneAndState) {
  Picture p;
  ASSERT_TRUE(CreateContour(p.Doc, p.State, ContourGaussLaplace, 100));
  StoreContourSettings(p.State, true, 20);
  EXPECT_STREQ(ContourStatusText(p.State), "Contour: CLIP");
  UseContourAsStamp(p.Doc, p.State);
  EXPECT_TRUE(p.State.InUse);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      ASSERT_EQ(p.Doc.MaskBitmap().ScanLine(y)[3 * x + StampPlane], p.Plane(x, y));
  ClearContour(p.Doc, p.State);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ASSERT_EQ(p.Plane(x, y), 0);
  EXPECT_FALSE(p.State.ContourExists);
  EXPECT_FALSE(p.State.ContourClip);
  EXPECT_FALSE(p.State.InUse);
  EXPECT_EQ(p.State.ContourMax, 255);
  EXPECT_EQ(p.State.ContourThreshold, 255);
  EXPECT_STREQ(ContourStatusText(p.State), "Contour: OFF");
  p.State.ContourExists = true;
  EXPECT_STREQ(ContourStatusText(p.State), "Contour: ON");
}

TEST(Contour, NothingWithoutDocument) {
  TDocument doc;
  TContourState state;
  EXPECT_FALSE(CreateContour(doc, state, ContourSobelH, 33));
  EXPECT_FALSE(state.ContourExists);
  state.ContourThreshold = 7;
  ClearContour(doc, state);  // the state still clears
  EXPECT_EQ(state.ContourThreshold, 255);
}

// Out-of-range styles are held to 1..7 rather than refused.
TEST(Contour, StyleHeldToRange) {
  Picture a, b;
  ASSERT_TRUE(CreateContour(a.Doc, a.State, 0, 100));
  ASSERT_TRUE(CreateContour(b.Doc, b.State, ContourSobelH, 100));
  EXPECT_EQ(a.Bytes(a.Doc.MaskBitmap()), b.Bytes(b.Doc.MaskBitmap()));
}

}  // namespace
