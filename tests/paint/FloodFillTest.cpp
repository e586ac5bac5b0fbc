// The flood fill through the shape path as the mouse routing runs it: the area it finds on small
// pictures drawn as text, what the restrictions refuse, one undo step, and the bare engine's box
// and memory on a picture whose area winds up and down.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "paint/Draw.h"
#include "paint/FloodFill.h"
#include "paint/Shape.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

constexpr TColor kRed = 0x000000FF;

// '.' mid gray, '#' black, 'a' 10 and 'b' 32 levels lighter, 'c' 32 darker.
TColor ColourOf(char c) {
  switch (c) {
    case '#':
      return RGBColor(0, 0, 0);
    case 'a':
      return RGBColor(138, 138, 138);
    case 'b':
      return RGBColor(160, 160, 160);
    case 'c':
      return RGBColor(96, 96, 96);
    default:
      return RGBColor(128, 128, 128);
  }
}

struct FillCase {
  const char* Name;
  std::vector<std::string> Picture;
  int X, Y;
  int Tolerance;
  bool Restricted;                  // only pixels brighter than 100 may be painted
  std::vector<std::string> Filled;  // 'x': painted red
};

void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.Name;
}

class FloodFillTable : public ::testing::TestWithParam<FillCase> {};

TEST_P(FloodFillTable, PaintsTheAreaAndNothingElse) {
  const FillCase& c = GetParam();
  // The picture's height is its number of rows and its width the length of the first row; every
  // row of Picture and Filled must be that long, or the indexing below runs past the strings.
  const int h = static_cast<int>(c.Picture.size());
  const int w = static_cast<int>(c.Picture[0].size());
  TDocument doc;
  TEditorState editor;
  ASSERT_TRUE(doc.LoadOrCreate(w, h, ColourOf('.')));
  editor.SetDefaultColors();
  SetColorRecord(editor.ForeColor, kRed);
  // With RestrictMaxAbove at epsilon 100, 'c' (96) is refused while '.', 'a' and 'b' may still be
  // painted.
  if (c.Restricted) {
    editor.Restrict.RestrictType = RestrictMaxAbove;
    editor.Restrict.RestrictEpsilon = 100;
  }
  // Writing both bitmaps makes the stroke start from the drawn picture with nothing pending, so
  // any later difference between them is the fill's.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (TDib* b : {&doc.WorkBitmap(), &doc.CleanBitmap()})
        test::SetColorAt(*b, x, y, ColourOf(c.Picture[y][x]));
  // The clean pixels as drawn, kept to check that Undo restores them byte for byte.
  const std::vector<std::uint8_t> before(doc.CleanPixels(),
                                         doc.CleanPixels() + doc.CleanBitmap().ByteSize());

  // Default parameters paint the foreground with the normal operation, so each filled pixel
  // becomes plain red.
  TDrawSetup setup = MakeDrawSetup({}, editor);
  TStroke stroke(doc, editor);
  stroke.Pixel = setup.Pixel;
  stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
  stroke.BrushColor = setup.BrushColor;
  stroke.FreeHand = false;
  // The press point is the fill's seed.
  stroke.BeginStroke(c.X, c.Y);
  TNoProgress none;
  // The release may land anywhere: the click's pixel is the seed.
  ApplyShape(stroke, ovFloodFill, w - 1, h - 1, {editor.ForeColor, editor.BackColor, c.Tolerance},
             none);
  // Ending the stroke commits it, which the comparison of work and clean below relies on.
  stroke.EndStroke(w - 1, h - 1);

  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A pixel is red only where Filled has 'x'; any other character means the pixel keeps its
      // drawn colour.
      const TColor expected = c.Filled[y][x] == 'x' ? kRed : ColourOf(c.Picture[y][x]);
      EXPECT_EQ(test::ColorAt(doc.WorkBitmap(), x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(
      std::memcmp(doc.WorkBitmap().Rows(), doc.CleanBitmap().Rows(), doc.WorkBitmap().ByteSize()),
      0);
  // One undo step brings the picture back.
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(std::memcmp(doc.CleanPixels(), before.data(), before.size()), 0);
}

// With '.' at 128, 'a' 138 and 'b' 160, the gray seed's distances are 10 to 'a' and 32 to 'b':
// tolerance 9 stops at 'a', 10 takes 'a', and 31 still stops short of 'b'. Seeded on 'a', both
// neighbours lie within 22. Black walls differ from gray by 128, above 255 - 129 = 126, and the
// fill moves only across edges, so the diagonal stops it. 'c' is within 40 of gray but refused by
// the restriction.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FloodFillTable,
    ::testing::Values(
        FillCase{"RingInside",
                 {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."},
                 3,
                 2,
                 0,
                 false,
                 {".......", ".......", "..xxx..", "..xxx..", ".......", "......."}},
        FillCase{"RingOutsideDoesNotLeakIn",
                 {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."},
                 0,
                 5,
                 0,
                 false,
                 {"xxxxxxx", "x.....x", "x.....x", "x.....x", "x.....x", "xxxxxxx"}},
        FillCase{"DiagonalGapIsNotCrossed",
                 {"..#...", ".#....", "#.....", "......"},
                 0,
                 0,
                 255 - 129,
                 false,
                 {"xx....", "x.....", "......", "......"}},
        FillCase{
            "ToleranceBelowTheStep", {"..aabb", "..aabb"}, 0, 0, 9, false, {"xx....", "xx...."}},
        FillCase{"ToleranceAtTheStep", {"..aabb", "..aabb"}, 0, 0, 10, false, {"xxxx..", "xxxx.."}},
        FillCase{"ToleranceJustBelowTheSecondStep",
                 {"..aabb", "..aabb"},
                 0,
                 0,
                 31,
                 false,
                 {"xxxx..", "xxxx.."}},
        FillCase{
            "ToleranceFromTheMiddle", {"..aabb", "..aabb"}, 2, 1, 22, false, {"xxxxxx", "xxxxxx"}},
        FillCase{"RestrictionRefusesDarkPixels",
                 {"..cc..", ".c..c.", "......"},
                 0,
                 0,
                 40,
                 true,
                 {"xx..xx", "x.xx.x", "xxxxxx"}},
        FillCase{"ReachesEveryBorder",
                 {"....", "....", "...."},
                 2,
                 1,
                 0,
                 false,
                 {"xxxx", "xxxx", "xxxx"}},
        FillCase{"WindsUpAndDown",
                 {".#...#...", ".#.#.#.#.", ".#.#.#.#.", "...#...#.", "########."},
                 0,
                 0,
                 0,
                 false,
                 {"x.xxx.xxx", "x.x.x.x.x", "x.x.x.x.x", "xxx.xxx.x", "........x"}},
        FillCase{"SeedOnAWallFillsTheWall",
                 {".#.", "###", ".#."},
                 1,
                 1,
                 0,
                 false,
                 {".x.", "xxx", ".x."}}));

// The bare engine: its box, and a seed outside the picture marks nothing.
TEST(FloodFillPlane, ReturnsTheBoxOfTheAreaInMemoryRows) {
  // A stride of 16 is one byte more than the 15 that five pixels need, so each row ends in a
  // padding byte.
  const int w = 5, h = 4;
  const std::ptrdiff_t stride = 16;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride * h), 50);
  std::vector<std::uint8_t> mask(pixels.size(), 0);
  // A wall down column 2 keeps the fill in columns 0..1.
  for (int r = 0; r < h; ++r) pixels[static_cast<std::size_t>(r * stride + 6)] = 200;
  // The mask has the same layout and stride as the pixels, and the fill marks each pixel's
  // StampPlane byte.
  const TFillPlanes planes{pixels.data(), mask.data(), w, h, stride};
  // The seed is column 0, row 3; the box is half-open, so {0, 4, 0, 2} covers rows 0..3 and
  // columns 0..1.
  EXPECT_EQ(FloodFillPlane(planes, 0, 3, 0), (TStampBox{0, 4, 0, 2}));
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(mask[static_cast<std::size_t>(r * stride + 3 * x + StampPlane)], x < 2 ? 255 : 0);
  // A column of -1 or a row equal to h is outside the picture and gives an empty box.
  EXPECT_TRUE(FloodFillPlane(planes, -1, 0, 0).Empty());
  EXPECT_TRUE(FloodFillPlane(planes, 0, h, 0).Empty());
}

// Against an obviously correct fill, a queue of every pixel: pictures of wide blotches in a few
// grey levels, so that long rows take the sixteen-pixel path and the areas wind.
TEST(FloodFillPlane, MatchesAPixelQueueOnBlotchyPictures) {
  const int w = 83, h = 47;
  // Three padding bytes end each row, so a fill that ignores the stride would read them.
  const std::ptrdiff_t stride = 3 * w + 3;
  // A fixed seed makes every run draw the same twelve pictures and seed points.
  RandomSeed(11);
  for (int picture = 0; picture < 12; ++picture) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride * h), 0);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        // Runs of 1..40 pixels of one of four levels, rows alike in places.
        const bool copyBelow = r > 0 && RandomMod(3) == 0;
        std::uint8_t* p = pixels.data() + r * stride + 3 * x;
        if (copyBelow) {
          std::memcpy(p, p - stride, 3);
        } else if (x > 0 && RandomMod(40) != 0) {
          std::memcpy(p, p - 3, 3);
        } else {
          // Levels are 60, 80, 100 or 120, with green one above the other two channels.
          const std::uint8_t level = static_cast<std::uint8_t>(60 + 20 * RandomMod(4));
          p[0] = level;
          p[1] = static_cast<std::uint8_t>(level + 1);
          p[2] = level;
        }
      }
    // At 0 only exact matches join; at 20 neighbouring levels join; at 45 levels two steps apart
    // (40) join but not three (60).
    for (const int tolerance : {0, 20, 45}) {
      const int col = RandomMod(w), row = RandomMod(h);
      std::vector<std::uint8_t> mask(pixels.size(), 0);
      const TStampBox box =
          FloodFillPlane({pixels.data(), mask.data(), w, h, stride}, col, row, tolerance);

      std::vector<std::uint8_t> expected(static_cast<std::size_t>(w * h), 0);
      const std::uint8_t* seed = pixels.data() + row * stride + 3 * col;
      // Each of the three channels must lie within the tolerance of the seed's, not of the
      // neighbouring pixel's.
      const auto fits = [&](int x, int r) {
        const std::uint8_t* p = pixels.data() + r * stride + 3 * x;
        for (int c = 0; c < 3; ++c)
          if (std::abs(p[c] - seed[c]) > tolerance) return false;
        return true;
      };
      std::deque<std::pair<int, int>> queue{std::pair{col, row}};
      // The seed is marked before it is queued, as every neighbour is, so no pixel enters the
      // queue twice.
      expected[static_cast<std::size_t>(row * w + col)] = 1;
      // The box starts inverted so the first pixel taken sets all four sides; the seed is always
      // taken, so it never stays inverted.
      TStampBox want{h, 0, w, 0};
      while (!queue.empty()) {
        const auto [x, r] = queue.front();
        queue.pop_front();
        want = {std::min(want.RowFrom, r), std::max(want.RowTo, r + 1), std::min(want.ColFrom, x),
                std::max(want.ColTo, x + 1)};
        // Only the four edge neighbours join an area; diagonal ones do not.
        for (const auto& [dx, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, nr = r + dr;
          if (nx < 0 || nr < 0 || nx >= w || nr >= h) continue;
          std::uint8_t& e = expected[static_cast<std::size_t>(nr * w + nx)];
          if (e || !fits(nx, nr)) continue;
          e = 1;
          queue.emplace_back(nx, nr);
        }
      }
      EXPECT_EQ(box, want) << picture << " " << tolerance;
      // ASSERT_EQ ends the test at the first wrong pixel instead of reporting every later one.
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(mask[static_cast<std::size_t>(r * stride + 3 * x + StampPlane)],
                    expected[static_cast<std::size_t>(r * w + x)] ? 255 : 0)
              << picture << " " << tolerance << " at " << x << "," << r;
    }
  }
}

}  // namespace
