// Where the view puts the bitmap, and what the stretched render shows.
#include <gtest/gtest.h>

#include <vector>

#include "base/Dib.h"
#include "view/ViewGeometry.h"
#include "support/Pixels.h"
#include "view/ViewRender.h"

namespace korvane {
namespace {

// Builds a geometry whose outer size equals the client size and runs Layout. Tests that change the
// origin call Layout again where SourceRect must follow it.
TViewGeometry Geometry(int zoom, int bw, int bh, int cw, int ch, bool center = false) {
  TViewGeometry g;
  g.Zoom = zoom;
  g.BitmapWidth = bw;
  g.BitmapHeight = bh;
  g.ClientWidth = g.OuterWidth = cw;
  g.ClientHeight = g.OuterHeight = ch;
  g.Center = center;
  g.Layout();
  return g;
}

TEST(ViewGeometry, ConversionsRoundHalfToEven) {
  struct Case {
    int zoom, screen, bitmap;
  };
  for (const Case c : {Case{100, 7, 7}, Case{200, 3, 2}, Case{200, 5, 2}, Case{200, 7, 4},
                       Case{50, 3, 6}, Case{300, 4, 1}, Case{150, 3, 2}}) {
    const TViewGeometry g = Geometry(c.zoom, 100, 100, 50, 50);
    EXPECT_EQ(g.XScr2Bmp(c.screen), c.bitmap) << "zoom " << c.zoom << " x " << c.screen;
    EXPECT_EQ(g.YScr2Bmp(c.screen), c.bitmap);
  }
  const TViewGeometry g = Geometry(200, 100, 100, 50, 50);
  EXPECT_EQ(g.XBmp2Scr(3), 6);
  EXPECT_EQ(Geometry(100, 10, 10, 50, 50).XBmp2Scr(9), 9);
}

// The origin is added before dividing: at 200 % with ViewX 10, screen 0 is (0 + 10) / 2 = 5.
// Centring places a 100 × 40 picture (400 − 100) / 2 = 150 and (300 − 40) / 2 = 130 in, so screen
// 140 is bitmap −10.
TEST(ViewGeometry, OriginAndCentringShiftTheConversion) {
  TViewGeometry g = Geometry(200, 100, 100, 50, 50);
  g.ViewX = 10;
  EXPECT_EQ(g.XScr2Bmp(0), 5);
  EXPECT_EQ(g.XBmp2Scr(5), 0);
  // A small image centred in a large client: left of it lies at negative bitmap x.
  const TViewGeometry c = Geometry(100, 100, 40, 400, 300, true);
  EXPECT_EQ(c.OffsetX(), 150);
  EXPECT_EQ(c.OffsetY(), 130);
  EXPECT_EQ(c.XScr2Bmp(140), -10);
  EXPECT_EQ(c.XBmp2Scr(0), 150);
}

// The scroll maximum is the zoomed size less the client: 1500 − 500 = 1000 across and 150 − 100 =
// 50 down. ClampView returns true here, where it moved the origin.
TEST(ViewGeometry, MaximaAndLayout) {
  int mx = -1, my = -1;
  // A 300 x 200 image in a 400 x 300 client fits: no scrolling.
  TViewGeometry fits = Geometry(100, 300, 200, 400, 300);
  fits.GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  fits.ViewX = 50;
  EXPECT_TRUE(fits.ClampView());
  EXPECT_EQ(fits.ViewX, 0);
  // 1000 wide at 150 % in a 500-pixel client: 1500 zoomed, 1000 to scroll.
  const TViewGeometry wide = Geometry(150, 1000, 100, 500, 100);
  wide.GetMaxViewXY(mx, my);
  EXPECT_EQ(wide.ZoomedWidth(), 1500);
  EXPECT_EQ(wide.DrawnWidth(), 500);
  EXPECT_EQ(mx, 1000);
  EXPECT_EQ(my, 50);
  // Below one zoomed pixel there is nothing to scroll.
  Geometry(1, 40, 40, 10, 10).GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 0);
}

TEST(ViewGeometry, SourceRectStaysInsideTheBitmap) {
  // At 300 % an origin of (180, 150) starts at bitmap (60, 50). The 120 × 90 client covers 40 × 30
  // pixels, ending exactly on the 100-pixel right edge.
  TViewGeometry g = Geometry(300, 100, 80, 120, 90);
  g.ViewX = 180;
  g.ViewY = 150;
  g.Layout();
  const TRectI s = g.SourceRect();
  EXPECT_EQ(s.X, 60);
  EXPECT_EQ(s.Y, 50);
  EXPECT_EQ(s.Width, 40);
  EXPECT_EQ(s.Height, 30);
  for (int zoom : {7, 33, 99, 101, 333, 1600}) {
    TViewGeometry z = Geometry(zoom, 37, 23, 101, 67);
    int mx = 0, my = 0;
    z.GetMaxViewXY(mx, my);
    z.ViewX = mx;
    z.ViewY = my;
    z.Layout();
    const TRectI r = z.SourceRect();
    EXPECT_GE(r.X, 0);
    EXPECT_LE(r.X + r.Width, 37) << zoom;
    EXPECT_LE(r.Y + r.Height, 23) << zoom;
  }
}

// A 4 x 2 bitmap, pixel (x, y from the top) coloured red = 10x + y, blue = 200.
TDib Checker() {
  TDib b;
  EXPECT_TRUE(b.SetSize(4, 2));
  test::FillPixels(b, [](int x, int y) { return RGBColor(10 * x + y, 0, 200); });
  return b;
}

// Reads the red byte, bits 16 to 23, of the word at column i, row j, in a buffer stride words
// wide.
int RedAt(const std::vector<std::uint32_t>& buf, int stride, int i, int j) {
  return static_cast<int>((buf[static_cast<std::size_t>(j * stride + i)] >> 16) & 255);
}

// Stretching writes only the area rectangle, starting at the buffer's first word. Doubling repeats
// each pixel 2 × 2, so (7, 3) shows source (3, 1), red 31; halving keeps source columns 0 and 2.
TEST(ViewRender, EnlargementRepeatsAndReductionDrops) {
  const TDib b = Checker();
  std::vector<std::uint32_t> big(8 * 4);
  RenderStretched(b, {0, 0, 4, 2}, 8, 4, {0, 0, 8, 4}, big.data(), 8);
  EXPECT_EQ(big[0], 0xFF0000C8u);  // red 0, blue 200, opaque
  EXPECT_EQ(RedAt(big, 8, 1, 1), 0);
  EXPECT_EQ(RedAt(big, 8, 2, 0), 10);
  EXPECT_EQ(RedAt(big, 8, 7, 3), 31);  // the bottom row of the picture, shown last

  std::vector<std::uint32_t> small(2);
  RenderStretched(b, {0, 0, 4, 2}, 2, 1, {0, 0, 2, 1}, small.data(), 2);
  EXPECT_EQ(RedAt(small, 2, 0, 0), 0);
  EXPECT_EQ(RedAt(small, 2, 1, 0), 20);
}

TEST(ViewRender, PartOfTheAreaMatchesTheWhole) {
  const TDib b = Checker();
  std::vector<std::uint32_t> whole(12 * 6), part(5 * 3, 0);
  RenderStretched(b, {1, 0, 3, 2}, 12, 6, {0, 0, 12, 6}, whole.data(), 12);
  // part holds area (6, 2, 5 × 3) of the same 12 × 6 stretch, so its (i, j) equals whole's (i + 6,
  // j + 2).
  RenderStretched(b, {1, 0, 3, 2}, 12, 6, {6, 2, 5, 3}, part.data(), 5);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(part[static_cast<std::size_t>(j * 5 + i)],
                whole[static_cast<std::size_t>((j + 2) * 12 + i + 6)]);
}

TEST(ViewRender, RefusesRectanglesOutsideTheBitmap) {
  const TDib b = Checker();
  std::vector<std::uint32_t> out(4, 7);
  // The first call's source runs to x = 5 in a 4-wide bitmap, and the second's area reaches row 3
  // of a 2-high output. The first word keeping its fill of 7 shows neither call drew there.
  RenderStretched(b, {2, 0, 3, 2}, 2, 2, {0, 0, 2, 2}, out.data(), 2);
  RenderStretched(b, {0, 0, 4, 2}, 2, 2, {1, 1, 2, 2}, out.data(), 2);
  EXPECT_EQ(out[0], 7u);
}

}  // namespace
}  // namespace korvane
