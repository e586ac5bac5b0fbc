// The retouch brushes: every pixel a mode changes (against a short reference of the mode, at full,
// half and no capacity, over a path that goes back and forth), the grey and negative edge cases,
// restrictions ignored, Push dragging a piece up to every edge, Smudge carrying colour, and Undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "base/Color.h"
#include "base/Random.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "paint/Retouch.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

using Point = std::pair<int, int>;

// A small picture whose pixels all differ, painted with a solid brush.
struct Canvas {
  TDocument Doc;
  TEditorState Editor;

  Canvas(int width, int height, const std::function<TColor(int, int)>& colour) {
    EXPECT_TRUE(Doc.LoadOrCreate(width, height, 0));
    for (TDib* b : {&Doc.WorkBitmap(), &Doc.CleanBitmap()}) test::FillPixels(*b, colour);
    Editor.SetDefaultColors();
    Editor.Brush.BrushStyle = SolidBrush;
    Editor.Brush.SolidStamp = true;
    Editor.Brush.BrushSize = 3;
    Editor.Brush.FalloffStep = kSolidFalloffStep;
    Editor.Brush.Capacity = kFullCapacity;
    RandomSeed(3);
  }

  TColor Work(int x, int y) const { return test::ColorAt(Doc.WorkBitmap(), x, y); }
  TColor Clean(int x, int y) const { return test::ColorAt(Doc.CleanBitmap(), x, y); }
  std::vector<std::uint8_t> Pixels() const {
    const TDib& w = Doc.WorkBitmap();
    return {w.Rows(), w.Rows() + w.ByteSize()};
  }
};

TColor Varied(int x, int y) {
  return RGBColor((37 * x + 11 * y) % 256, (13 * x * y + 50) % 256, (5 * x + 29 * y + 7) % 256);
}

// A retouch stroke as the tool's press and moves make it: the colour picked at the press, the
// mode's routine and stamp.
struct RetouchStroke {
  TStroke Stroke;
  TPushStamp Push;

  RetouchStroke(Canvas& c, int mode, int x, int y) : Stroke(c.Doc, c.Editor) {
    TRetouchParams params;
    params.RetouchMode = mode;
    Stroke.Pixel = MakeRetouchRoutine(params, c.Editor, c.Doc);
    if (mode == RetouchPush) Stroke.Stamp = [this](TStroke& s) { Push.Step(s); };
    if (mode == RetouchSmudge) Stroke.Stamp = MakeSmudgeStamp(c.Editor);
    Stroke.EndActions = [this] { Push.Release(); };
    Stroke.BrushColor = c.Editor.ForeColor;
    PickRetouchColor(c.Doc, x, y, Stroke.BrushColor);
    Stroke.BeginStroke(x, y);
    if (mode == RetouchPush) Push.Grab(Stroke);
  }
  void Path(std::initializer_list<Point> points) {
    for (auto [x, y] : points) Stroke.ContinueStroke(x, y);
  }
};

// --- a short reference of each mode ---------------------------------------------------------

using Bytes = std::array<int, 3>;  // blue, green, red

Bytes BytesOf(TColor c) {
  return {BlueOf(c), GreenOf(c), RedOf(c)};
}
TColor ColorOf(const Bytes& b) {
  return RGBColor(b[2], b[1], b[0]);
}

using Picture = std::function<TColor(int, int)>;

// The 3x3 linear filter with repeated edges.
Bytes Filtered(const Picture& picture, int width, int height, int x, int y,
               const std::array<int, 9>& k, int divisor) {
  Bytes out{};
  for (int ch = 0; ch < 3; ++ch) {
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
      const int sx = std::clamp(x + i % 3 - 1, 0, width - 1);
      const int sy = std::clamp(y + i / 3 - 1, 0, height - 1);
      sum +=
          k[static_cast<std::size_t>(i)] * BytesOf(picture(sx, sy))[static_cast<std::size_t>(ch)];
    }
    out[static_cast<std::size_t>(ch)] = std::clamp(sum / divisor, 0, 255);
  }
  return out;
}

// The combining's factor of Equalize: sqrt(sum of c^2 / sum of w^2) in single precision.
float RootOfSquares(const Bytes& c, const Bytes& w) {
  float sc = 0, sw = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    sc += static_cast<float>(c[k] * c[k]);
    sw += static_cast<float>(w[k] * w[k]);
  }
  return sw == 0.0f ? 0.0f : std::sqrt(sc / sw);
}

// The pixel a stamp of full strength leaves at (x, y) of `picture` with capacity `cap` and picked
// colour p.
TColor Expected(const Picture& picture, int width, int height, int mode, int x, int y, TColor p,
                std::int32_t cap) {
  const Bytes cb = BytesOf(picture(x, y)), pb = BytesOf(p);
  const int mx = std::max({cb[0], cb[1], cb[2]});
  const std::int64_t w = (std::int64_t{256} * cap) >> 8;
  const auto blend = [&](const Bytes& target, float factor) {
    Bytes out{};
    for (std::size_t k = 0; k < 3; ++k) {
      std::int64_t a = (target[k] * w) >> 22;
      if (factor != 1.0f) a = static_cast<std::int64_t>(static_cast<double>(a) * factor);
      out[k] =
          static_cast<int>(std::clamp<std::int64_t>(a + ((cb[k] * ((1 << 22) - w)) >> 22), 0, 255));
    }
    return ColorOf(out);
  };
  const auto each = [&](auto f) {
    Bytes out{};
    for (std::size_t k = 0; k < 3; ++k) out[k] = f(cb[k], pb[k]);
    return out;
  };
  const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  // The colour-stretch step: half of 255 added to the strongest, taken from the weakest.
  const auto stretch = [&](int sign) {
    Bytes out = cb;
    const auto hi = std::max_element(cb.begin(), cb.end()) - cb.begin();
    const auto lo = std::min_element(cb.begin(), cb.end()) - cb.begin();
    if (hi == lo) return out;
    const std::int64_t half = (std::int64_t{255} * sign * cap) >> 1;
    out[static_cast<std::size_t>(hi)] =
        clamp(cb[static_cast<std::size_t>(hi)] + static_cast<int>(half >> 22));
    out[static_cast<std::size_t>(lo)] =
        clamp(cb[static_cast<std::size_t>(lo)] + static_cast<int>((-half) >> 22));
    return out;
  };
  const int amount = static_cast<int>((std::int64_t{255} * cap) >> 22);
  switch (mode) {
    case RetouchSoften:
      return blend(Filtered(picture, width, height, x, y, {1, 1, 1, 1, 9, 1, 1, 1, 1}, 17), 1);
    case RetouchSharpen:
      return blend(Filtered(picture, width, height, x, y, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4),
                   1);
    case RetouchLighten:
      return blend(each([&](int v, int) { return clamp(v + amount); }), 1);
    case RetouchDarken:
      return blend(each([&](int v, int) {
                     return clamp(v + static_cast<int>((-std::int64_t{255} * cap) >> 22));
                   }),
                   1);
    case RetouchHigher:
      return blend(each([](int v, int q) { return std::max(v, q); }), 1);
    case RetouchLower:
      return blend(each([](int v, int q) { return std::min(v, q); }), 1);
    case RetouchSpread:
      return blend(pb, 1);
    case RetouchStretch:
      return blend(stretch(1), 1);
    case RetouchSqueez:
      return blend(stretch(-1), 1);
    case RetouchEqualize:
      return blend(cb, RootOfSquares(pb, cb));
    case RetouchBurn:
      return blend(cb, RootOfSquares(cb, pb));
    case RetouchGray: {
      Bytes out{};
      for (std::size_t k = 0; k < 3; ++k)
        out[k] = static_cast<int>(
            (((1 << 22) - std::int64_t{cap}) * cb[k] + std::int64_t{mx} * cap) >> 22);
      return ColorOf(out);
    }
    case RetouchNegative: {
      Bytes out{};
      for (std::size_t k = 0; k < 3; ++k)
        out[k] = static_cast<int>(
            (std::int64_t{cap} * (255 - cb[k]) + cb[k] * ((1 << 22) - std::int64_t{cap})) >> 22);
      return ColorOf(out);
    }
    case RetouchIntensity:
      return blend(pb, static_cast<float>(mx) / 255.0f);
    case RetouchBump:
      return picture(x, y);  // its own colour in one rounded sum: as it was
    default:
      return picture(x, y);
  }
}

// The pixels the path's stamps cover, found by a routine that only records them.
std::set<Point> Footprint(int width, int height, const TEditorState& editor, Point press,
                          std::initializer_list<Point> path) {
  Canvas c(width, height, Varied);
  c.Editor = editor;
  std::set<Point> covered;
  TStroke stroke(c.Doc, c.Editor);
  stroke.Pixel = [&](TWriteBack& wb) { covered.insert({wb.CurX, height - 1 - wb.CurY}); };
  stroke.BeginStroke(press.first, press.second);
  for (auto [x, y] : path) stroke.ContinueStroke(x, y);
  stroke.EndStroke(press.first, press.second);
  return covered;
}

struct ModeCase {
  int Mode;
  int CapacityPercent;
};

class RetouchModes : public ::testing::TestWithParam<ModeCase> {};

// Over a path that returns over itself twice, every covered pixel is the mode's colour computed
// once from the picture as it was, and nothing else changes: strength never accumulates, and at
// capacity 0 nothing changes at all.
TEST_P(RetouchModes, EveryCoveredPixelIsTheModeOfThePictureAsItWas) {
  const auto [mode, percent] = GetParam();
  constexpr int kW = 24, kH = 16;
  Canvas c(kW, kH, Varied);
  c.Editor.Brush.Capacity = CapacityFromPercent(percent);
  const Point press{10, 8};
  const auto path = {Point{13, 8}, Point{10, 8}, Point{13, 8}};
  const std::set<Point> covered = Footprint(kW, kH, c.Editor, press, path);
  ASSERT_FALSE(covered.empty());
  const TColor picked = c.Clean(press.first, press.second);
  RetouchStroke r(c, mode, press.first, press.second);
  r.Path(path);
  r.Stroke.EndStroke(13, 8);
  int changed = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const TColor want = covered.contains({x, y}) ? Expected(Varied, kW, kH, mode, x, y, picked,
                                                              c.Editor.Brush.Capacity)
                                                   : Varied(x, y);
      ASSERT_EQ(c.Work(x, y), want) << "mode " << mode << " at " << x << "," << y;
      changed += c.Work(x, y) != Varied(x, y);
    }
  // Bump without the brush's bump or any variation leaves the picture as it was.
  if (percent == 0 || mode == RetouchBump) {
    EXPECT_EQ(changed, 0);
  } else {
    EXPECT_GT(changed, 0);
  }
}

// The graded default brush gives every weight between none and full: stroke after stroke, Bump
// without the brush's bump and variation takes no level off any channel; with the bump on it
// does change the picture.
TEST(Retouch, BumpLeavesThePictureAsItWasStrokeAfterStroke) {
  for (int percent : {100, 63, 50}) {
    Canvas c(40, 24, Varied);
    c.Editor.Brush = BrushSettings{};
    c.Editor.Brush.Capacity = CapacityFromPercent(percent);
    const auto before = c.Pixels();
    for (int stroke = 1; stroke <= 5; ++stroke) {
      RetouchStroke r(c, RetouchBump, 5, 12);
      r.Path({{20, 8}, {34, 16}});
      r.Stroke.EndStroke(34, 16);
      ASSERT_EQ(c.Pixels(), before) << percent << "% stroke " << stroke;
    }
    c.Editor.Brush.BumpStamp = true;
    RetouchStroke bumped(c, RetouchBump, 5, 12);
    bumped.Path({{20, 8}, {34, 16}});
    bumped.Stroke.EndStroke(34, 16);
    EXPECT_NE(c.Pixels(), before) << percent;
  }
}

std::vector<ModeCase> AllModes() {
  std::vector<ModeCase> cases;
  for (int mode = RetouchSoften; mode <= RetouchBump; ++mode)
    for (int percent : {100, 50, 0}) cases.push_back({mode, percent});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Modes1To15, RetouchModes, ::testing::ValuesIn(AllModes()),
    [](const ::testing::TestParamInfo<ModeCase>& param) {
      return std::string(kRetouchCaptions[static_cast<std::size_t>(param.param.Mode - 1)]) + "_" +
             std::to_string(param.param.CapacityPercent);
    });

// Capacity 0 is below the brush dialog's range; the engine leaves the picture as it was.
TEST(Retouch, CapacityZeroChangesNothingButPush) {
  for (int mode = RetouchSoften; mode <= RetouchSmudge; ++mode) {
    Canvas c(24, 16, Varied);
    c.Editor.Brush.Capacity = 0;
    const auto before = c.Pixels();
    RetouchStroke r(c, mode, 6, 8);
    r.Path({{12, 8}, {18, 9}});
    r.Stroke.EndStroke(18, 9);
    if (mode == RetouchPush)
      EXPECT_NE(c.Pixels(), before);
    else
      EXPECT_EQ(c.Pixels(), before) << kRetouchCaptions[static_cast<std::size_t>(mode - 1)];
  }
}

TEST(Retouch, GrayTurnsPureRedWhiteAndNegativeKeepsToTheLimits) {
  Canvas red(12, 12, [](int, int) { return RGBColor(255, 0, 0); });
  RetouchStroke gray(red, RetouchGray, 3, 6);
  gray.Path({{8, 6}});
  EXPECT_EQ(red.Work(5, 6), RGBColor(255, 255, 255));

  Canvas c(12, 12, [](int x, int y) { return RGBColor(20 * x, 10 * y, 250); });
  SetColorRecord(c.Editor.LowColor, RGBColor(30, 30, 30));
  SetColorRecord(c.Editor.HighColor, RGBColor(200, 200, 200));
  RetouchStroke negative(c, RetouchNegative, 3, 6);
  negative.Path({{8, 6}});
  for (int x : {4, 5, 6}) {
    const auto limited = [](int v) { return std::clamp(255 - v, 30, 200); };
    EXPECT_EQ(c.Work(x, 6), RGBColor(limited(20 * x), limited(60), limited(250))) << x;
  }
}

// The restriction that refuses every pixel of the picture holds the draw tools back, not these.
TEST(Retouch, RestrictionsAreIgnored) {
  for (int mode : {RetouchSoften, RetouchLighten, RetouchHigher, RetouchGray, RetouchNegative}) {
    Canvas c(20, 12, Varied);
    c.Editor.Restrict.RestrictType = RestrictRange;
    c.Editor.Restrict.RestrictLow = RGBColor(0, 0, 0);
    c.Editor.Restrict.RestrictHigh = RGBColor(0, 0, 0);
    RetouchStroke r(c, mode, 5, 6);
    r.Path({{12, 6}});
    EXPECT_EQ(c.Work(8, 6), Expected(Varied, 20, 12, mode, 8, 6, Varied(5, 6), kFullCapacity))
        << mode;
    EXPECT_NE(c.Work(8, 6), Varied(8, 6)) << mode;
  }
}

TEST(Retouch, DivideBy255RoundsToNearest) {
  for (std::uint32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(DivideBy255(x), (x + 127) / 255) << x;
}

// --- Push ------------------------------------------------------------------------------------

constexpr int kPushW = 40, kPushH = 30;
TColor Unique(int x, int y) {
  return RGBColor(6 * x, 8 * y, 99);
}

struct PushCase {
  Point From, To;
};

class PushDrag : public ::testing::TestWithParam<PushCase> {};

// The disc grabbed at the press lands where the drag ends, cut at whichever edge it crosses;
// far from the path nothing changes.
TEST_P(PushDrag, MovesTheGrabbedDiscByTheDrag) {
  const auto [from, to] = GetParam();
  Canvas c(kPushW, kPushH, Unique);
  c.Editor.Brush.BrushSize = 7;
  RetouchStroke r(c, RetouchPush, from.first, from.second);
  r.Path({to});
  // The last whole pixel of distance along the drag, to the nearest pixel.
  const double length = std::hypot(to.first - from.first, to.second - from.second);
  const double reach = std::trunc(length) / length;
  const int dx = static_cast<int>(std::lround((to.first - from.first) * reach));
  const int dy = static_cast<int>(std::lround((to.second - from.second) * reach));
  const Point end{from.first + dx, from.second + dy};
  int checked = 0;
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) {
      const int x = end.first + i, y = end.second + j;
      if (x < 0 || y < 0 || x >= kPushW || y >= kPushH) continue;
      EXPECT_EQ(c.Work(x, y), Unique(x - dx, y - dy)) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 0);
  // Beyond the disc and its path the picture is as it was.
  for (int y = 0; y < kPushH; ++y)
    for (int x = 0; x < kPushW; ++x) {
      const bool nearPath = std::abs(y - from.second) <= 5 + std::abs(dy) &&
                            std::abs(x - from.first) <= 5 + std::abs(dx) &&
                            std::abs(y - to.second) <= 5 + std::abs(dy) &&
                            std::abs(x - to.first) <= 5 + std::abs(dx);
      if (!nearPath) {
        ASSERT_EQ(c.Work(x, y), Unique(x, y)) << x << "," << y;
      }
    }
  r.Stroke.EndStroke(to.first, to.second);
  EXPECT_EQ(c.Clean(to.first, to.second), c.Work(to.first, to.second));
}

INSTANTIATE_TEST_SUITE_P(UpToEveryEdge, PushDrag,
                         ::testing::Values(PushCase{{20, 15}, {26, 15}},
                                           PushCase{{20, 15}, {39, 15}},
                                           PushCase{{20, 15}, {0, 15}}, PushCase{{20, 15}, {20, 0}},
                                           PushCase{{20, 15}, {20, 29}},
                                           PushCase{{20, 15}, {38, 1}},
                                           PushCase{{20, 15}, {1, 28}}));

// "Over" with the disc's own alpha: a soft brush on a flat grey leaves it grey, however far the
// piece is dragged.
TEST(Push, DraggingGreyOverGreyLeavesGrey) {
  Canvas c(60, 40, [](int, int) { return RGBColor(128, 128, 128); });
  c.Editor.Brush.BrushStyle = NeonBrush;
  c.Editor.Brush.SolidStamp = false;
  c.Editor.Brush.BrushSize = 15;
  c.Editor.Brush.FalloffStep = ComputeFalloffStep(15, 100);
  const auto before = c.Pixels();
  RetouchStroke r(c, RetouchPush, 10, 20);
  r.Path({{25, 20}, {50, 22}, {59, 39}});
  r.Stroke.EndStroke(59, 39);
  EXPECT_EQ(c.Pixels(), before);
}

// A piece grabbed outside the picture, or dragged wholly out of it, writes nothing.
TEST(Push, OutsideThePictureDoesNothing) {
  Canvas c(30, 20, Unique);
  const auto before = c.Pixels();
  RetouchStroke outside(c, RetouchPush, -50, -50);
  EXPECT_FALSE(outside.Push.Grabbed());
  outside.Path({{10, 10}, {20, 10}});
  outside.Stroke.EndStroke(20, 10);
  EXPECT_EQ(c.Pixels(), before);

  RetouchStroke away(c, RetouchPush, 10, 10);
  away.Path({{10000, 10}, {-10000, -10000}});
  away.Stroke.EndStroke(0, 0);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(c.Work(x, 19), Unique(x, 19));
}

// --- Smudge ----------------------------------------------------------------------------------

// Red dragged into blue: the end of the stroke turns red, what lies beyond the brush is as it was
// although the smear reached it in the clean copy meanwhile.
TEST(Smudge, CarriesColourAlongTheStrokeAndNothingBeyondTheBrush) {
  Canvas c(60, 30, [](int x, int) { return x < 20 ? RGBColor(255, 0, 0) : RGBColor(0, 0, 255); });
  c.Editor.Brush.BrushSize = 5;
  RetouchStroke r(c, RetouchSmudge, 15, 15);
  r.Path({{25, 15}});
  EXPECT_GT(RedOf(c.Work(25, 15)), 200);
  EXPECT_NE(c.Clean(25, 25), c.Work(25, 25));  // smeared in the clean copy, not painted
  r.Stroke.EndStroke(25, 15);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      if (std::abs(y - 15) > 4) {
        ASSERT_EQ(c.Work(x, y), c.Clean(x, y));
      }
  EXPECT_EQ(c.Work(25, 25), RGBColor(0, 0, 255));
  EXPECT_EQ(c.Work(10, 5), RGBColor(255, 0, 0));
}

// --- Undo ------------------------------------------------------------------------------------

class RetouchUndo : public ::testing::TestWithParam<int> {};

TEST_P(RetouchUndo, RestoresTheImageByteForByte) {
  for (int mode : {RetouchSoften, RetouchSpread, RetouchGray, RetouchPush, RetouchSmudge}) {
    Canvas c(150, 100, Unique);
    c.Doc.SetUndoLimits(GetParam(), std::int64_t{1} << 28);
    c.Editor.Brush.BrushSize = 9;
    const auto before = c.Pixels();
    RetouchStroke r(c, mode, 20, 50);
    r.Path({{60, 50}, {100, 70}, {140, 90}});
    r.Stroke.EndStroke(140, 90);
    ASSERT_NE(c.Pixels(), before) << mode;
    ASSERT_TRUE(c.Doc.Undo().ok()) << mode;
    EXPECT_EQ(c.Pixels(), before) << mode;
    const TDib& clean = c.Doc.CleanBitmap();
    EXPECT_EQ(0, std::memcmp(clean.Rows(), before.data(), before.size())) << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(OneLevelAndHistory, RetouchUndo, ::testing::Values(1, 10));

}  // namespace
