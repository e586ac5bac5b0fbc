// Whole-image geometry against where each pixel must land: mirror, flip and negative undone by
// themselves, turns clockwise as seen about a centre counted from the bottom, canvas positions
// and margins, refused sizes that leave everything as it was, one undo step each, and the same
// bytes on one thread and on all.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "selection/Geometry.h"
#include "support/Pixels.h"
#include "support/StopAt.h"
#include "support/TestPictures.h"

using namespace korvane;
using test::ColorAt;
using test::SetColorAt;

namespace {

// Every pixel of the committed picture, with its size.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<TColor> Pixels;
  // Row-major index y * Width + x, which matches the order in which Picture pushes the pixels.
  TColor At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
  // The defaulted equality compares the width, the height and every pixel, so a change of size
  // alone makes two pictures differ.
  friend bool operator==(const TPicture&, const TPicture&) = default;
};

TPicture Picture(const TDib& bitmap) {
  TPicture p{bitmap.Width(), bitmap.Height(), {}};
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) p.Pixels.push_back(ColorAt(bitmap, x, y));
  return p;
}

// Reads the committed picture, not the WorkBitmap that may carry on-screen markings.
TPicture Clean(const TDocument& doc) { return Picture(doc.CleanBitmap()); }

// A picture whose every pixel differs from every other: (x, y) as seen.
TColor Distinct(int x, int y) { return RGBColor(x * 9 + 1, y * 11 + 2, (x * 5 + y * 3) & 0xFF); }

// The paint goes into WorkBitmap and is then committed, so the clean and the shown picture both
// hold the distinct pattern.
void PaintDistinct(TDocument& doc, int width, int height) {
  ASSERT_TRUE(doc.LoadOrCreate(width, height, clBlack));
  test::FillPixels(doc.WorkBitmap(), Distinct);
  doc.CommitWork();
}

using TCommand = std::function<TGeometryResult(TDocument&, IProgress&)>;

// TNoProgress is handed to the command, so the command runs to its end.
TGeometryResult Apply(TDocument& doc, const TCommand& command) {
  TNoProgress progress;
  return command(doc, progress);
}

// Binds a geometry function and a copy of its parameters into a TCommand, so a case can be applied
// several times with the same values.
template <class Params>
TCommand Command(TGeometryResult (*fn)(TDocument&, const Params&, IProgress&), Params params) {
  return [fn, params](TDocument& doc, IProgress& progress) { return fn(doc, params, progress); };
}

// The committed and shown picture agree, and Undo brings back `before`.
void ExpectShownAndUndone(TDocument& doc, const TPicture& before) {
  // Right after a command, the shown picture must equal the committed one.
  EXPECT_EQ(Picture(doc.WorkBitmap()), Clean(doc));
  ASSERT_TRUE(doc.CanUndo());
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(Clean(doc), before);
  EXPECT_EQ(Picture(doc.WorkBitmap()), before);
}

struct TSelfInverse {
  const char* Name;
  TCommand Command;
  // Gives the colour expected at (x, y) after one application, read from the picture as it was
  // before.
  std::function<TColor(const TPicture&, int x, int y)> Expected;
};

// Each command is checked pixel by pixel once, then undone in one step, then applied twice, which
// must restore the picture. Negative XORs the low 24 bits, flipping the three colour bytes.
TEST(Geometry, MirrorFlipNegativeLandEachPixelAndTwiceRestore) {
  const TSelfInverse cases[] = {
      {"Mirror", Command(&MirrorImage, TMirrorParams{}),
       [](const TPicture& p, int x, int y) { return p.At(p.Width - 1 - x, y); }},
      {"Flip", Command(&FlipImage, TFlipParams{}),
       [](const TPicture& p, int x, int y) { return p.At(x, p.Height - 1 - y); }},
      {"Negative", Command(&NegativeImage, TNegativeParams{}),
       [](const TPicture& p, int x, int y) { return p.At(x, y) ^ 0x00FFFFFF; }},
  };
  for (const TSelfInverse& c : cases) {
    SCOPED_TRACE(c.Name);
    TDocument doc;
    // Many bands, an odd width (row padding) and an odd height (the middle row of a flip).
    test::PaintManyBands(doc);
    const TPicture before = Clean(doc);
    ASSERT_EQ(Apply(doc, c.Command).Outcome, TApplyOutcome::Completed);
    const TPicture once = Clean(doc);
    for (int y = 0; y < once.Height; ++y)
      for (int x = 0; x < once.Width; ++x)
        ASSERT_EQ(once.At(x, y), c.Expected(before, x, y)) << x << ", " << y;
    ExpectShownAndUndone(doc, before);
    ASSERT_EQ(Apply(doc, c.Command).Outcome, TApplyOutcome::Completed);
    ASSERT_EQ(Apply(doc, c.Command).Outcome, TApplyOutcome::Completed);
    EXPECT_EQ(Clean(doc), before);
  }
}

// Pixel (2, 1) is changed on WorkBitmap only. Negative must then yield the committed colour
// inverted there. An 8 x 6 canvas at position 0 puts the picture at offset (0, 0), so that pixel
// keeps its committed colour.
TEST(Geometry, NegativeAndCanvasReadTheCommittedPictureNotTheMarkingOnScreen) {
  for (const TCommand& command :
       {Command(&NegativeImage, TNegativeParams{}),
        Command(&EnlargeCanvas, TEnlargeParams{.Width = 8, .Height = 6, .Position = 0})}) {
    TDocument doc;
    PaintDistinct(doc, 6, 4);
    const TPicture before = Clean(doc);
    // The mover's marking lives on WorkBitmap only.
    SetColorAt(doc.WorkBitmap(), 2, 1, RGBColor(1, 2, 3));
    ASSERT_EQ(Apply(doc, command).Outcome, TApplyOutcome::Completed);
    // Only the canvas command changes the width to 8, so a width of 6 means the negative ran.
    const TColor expected =
        doc.ImageWidth() == 6 ? before.At(2, 1) ^ 0x00FFFFFF : before.At(2, 1);
    EXPECT_EQ(ColorAt(doc.CleanBitmap(), 2, 1), expected);
  }
}

// Turning the 5 x 5 picture 90 degrees sends (x, y) to (4 - y, x). For example, the top-left (0,
// 0) lands on the top-right (4, 0).
TEST(Geometry, NinetyDegreesTurnClockwiseAsSeen) {
  TDocument doc;
  PaintDistinct(doc, 5, 5);
  const TPicture before = Clean(doc);
  ASSERT_EQ(Apply(doc, Command(&RotateImage, TRotateParams{.Angle = 90})).Outcome,
            TApplyOutcome::Completed);
  // About the middle pixel: the top row becomes the right column, read downwards, and no
  // pixel is lost to the background.
  const TPicture turned = Clean(doc);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(turned.At(4 - y, x), before.At(x, y)) << x << ", " << y;
  ExpectShownAndUndone(doc, before);
}

TEST(Geometry, TheCentreCountsFromTheBottom) {
  TDocument doc;
  PaintDistinct(doc, 9, 9);
  const TPicture before = Clean(doc);
  // Half a turn about pixel (4, 2) counted from the bottom, (4, 6) from the top: pixel (x, y) as
  // seen lands on (8 - x, 12 - y), and the upper rows get the background.
  ASSERT_EQ(Apply(doc, Command(&RotateImage, TRotateParams{.Angle = 180,
                                                          .CenterX = 4,
                                                          .CenterY = 2,
                                                          .Background = RGBColor(7, 8, 9)}))
                .Outcome,
            TApplyOutcome::Completed);
  const TPicture turned = Clean(doc);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      // Half a turn about (4, 6) as seen sends (x, y) to (2 * 4 - x, 2 * 6 - y). For rows 0 to 3,
      // sy is 9 or more, so those rows take the background.
      const int sx = 8 - x;
      const int sy = 12 - y;
      const bool inside = sx >= 0 && sx < 9 && sy >= 0 && sy < 9;
      EXPECT_EQ(turned.At(x, y), inside ? before.At(sx, sy) : RGBColor(7, 8, 9)) << x << ", " << y;
    }
}

// An angle of 90 with a DivFactor of 2 must give the same bytes as 45 degrees, for each
// interpolation. The inequality check makes sure the turn changed the picture, so the equality
// proves something.
TEST(Geometry, DivFactorGivesFractionalAngles) {
  for (int interpolation : {kInterNearest, kInterLinear, kInterCubic}) {
    TDocument half;
    TDocument whole;
    test::PaintSmallRamps(half, 31, 23);
    test::PaintSmallRamps(whole, 31, 23);
    const TPicture before = Clean(whole);
    ASSERT_EQ(Apply(half, Command(&RotateImage, TRotateParams{.Angle = 90,
                                                             .DivFactor = 2,
                                                             .Interpolation = interpolation}))
                  .Outcome,
              TApplyOutcome::Completed);
    ASSERT_EQ(Apply(whole, Command(&RotateImage,
                                 TRotateParams{.Angle = 45, .Interpolation = interpolation}))
                  .Outcome,
              TApplyOutcome::Completed);
    EXPECT_EQ(Clean(half), Clean(whole)) << interpolation;
    EXPECT_NE(Clean(whole), before);
  }
}

TEST(Geometry, CanvasPositionsPutTheOddColumnAndRowRightAndBottom) {
  struct TCase {
    int Position;
    TPoint Offset;  // of the 3 x 2 picture on the 6 x 5 canvas
  };
  // Positions run row by row over a 3 x 3 grid. The canvas leaves 3 spare columns and 3 spare
  // rows. A centred position puts 1 of them before the picture and 2 after it, and an end position
  // puts all 3 before.
  const TCase cases[] = {{0, {0, 0}}, {1, {1, 0}}, {2, {3, 0}}, {3, {0, 1}}, {4, {1, 1}},
                         {5, {3, 1}}, {6, {0, 3}}, {7, {1, 3}}, {8, {3, 3}}};
  const TColor back = RGBColor(40, 50, 60);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Position);
    TDocument doc;
    PaintDistinct(doc, 3, 2);
    const TPicture before = Clean(doc);
    ASSERT_EQ(Apply(doc, Command(&EnlargeCanvas, TEnlargeParams{.Width = 6,
                                                               .Height = 5,
                                                               .Position = c.Position,
                                                               .Background = back}))
                  .Outcome,
              TApplyOutcome::Completed);
    ASSERT_EQ(doc.ImageWidth(), 6);
    ASSERT_EQ(doc.ImageHeight(), 5);
    const TPicture after = Clean(doc);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const int sx = x - c.Offset.x;
        const int sy = y - c.Offset.y;
        const bool inside = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
        EXPECT_EQ(after.At(x, y), inside ? before.At(sx, sy) : back) << x << ", " << y;
      }
    ExpectShownAndUndone(doc, before);
  }
}

TEST(Geometry, MarginsCutWhatTheySayAndZeroKeepsAll) {
  TDocument doc;
  PaintDistinct(doc, 6, 4);
  const TPicture before = Clean(doc);
  // All-zero margins must leave the picture as it was, size included.
  ASSERT_EQ(Apply(doc, Command(&CutMargins, TMarginParams{})).Outcome, TApplyOutcome::Completed);
  EXPECT_EQ(Clean(doc), before);
  ASSERT_EQ(
      Apply(doc, Command(&CutMargins, TMarginParams{.Left = 1, .Right = 2, .Top = 1, .Bottom = 0}))
          .Outcome,
      TApplyOutcome::Completed);
  // Cutting 1 + 2 columns from 6 leaves 3, and cutting 1 + 0 rows from 4 leaves 3. The top cut is
  // counted from the top as seen, so (x, y) shows (x + 1, y + 1).
  ASSERT_EQ(doc.ImageWidth(), 3);
  ASSERT_EQ(doc.ImageHeight(), 3);
  const TPicture cut = Clean(doc);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(cut.At(x, y), before.At(x + 1, y + 1));
  ExpectShownAndUndone(doc, before);
}

TEST(Geometry, ResampleScalesAndSuperSamplingFallsBackWhenASideGrows) {
  // Super-sampling is kept only when no side grows. A height going from 10 to 11 falls back to
  // nearest neighbour, while cubic is kept even when enlarging.
  EXPECT_EQ(ResampleInterpolation(kInterSuper, 10, 10, 5, 5), kInterSuper);
  EXPECT_EQ(ResampleInterpolation(kInterSuper, 10, 10, 5, 11), kInterNearest);
  EXPECT_EQ(ResampleInterpolation(kInterCubic, 10, 10, 20, 20), kInterCubic);
  TDocument doc;
  PaintDistinct(doc, 4, 3);
  const TPicture before = Clean(doc);
  ASSERT_EQ(Apply(doc, Command(&ResampleImage, TResampleParams{.Width = 8,
                                                              .Height = 6,
                                                              .Interpolation = kInterSuper}))
                .Outcome,
            TApplyOutcome::Completed);
  // Doubling with super falls back to nearest neighbour, so each source pixel becomes a 2 x 2
  // block, read as before.At(x / 2, y / 2).
  const TPicture doubled = Clean(doc);
  ASSERT_EQ(doubled.Width, 8);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(doubled.At(x, y), before.At(x / 2, y / 2));
  ExpectShownAndUndone(doc, before);
}

// What a refused command must leave: the picture, its size and the undo copy.
struct TState {
  TPicture Committed;
  TPicture Shown;
  TPicture UndoCopy;
  friend bool operator==(const TState&, const TState&) = default;
};

// The undo copy is part of the state, so a refusal that touched it would also fail the comparison.
TState StateOf(const TDocument& doc) {
  return {Clean(doc), Picture(doc.WorkBitmap()), Picture(doc.UndoBitmap())};
}

// 40000 a side exceeds the bitmap limits. A 10 x 5 canvas is smaller than the 15 x 9 picture.
// Margins of 10 + 10 exceed the width of 15.
TEST(Geometry, RefusedSizesAndMarginsLeaveDocumentAndUndoCopy) {
  const std::pair<const char*, TCommand> cases[] = {
      {"resample beyond the bitmap limits",
       Command(&ResampleImage, TResampleParams{.Width = 40000, .Height = 40000})},
      {"canvas beyond the bitmap limits",
       Command(&EnlargeCanvas, TEnlargeParams{.Width = 40000, .Height = 40000})},
      {"canvas smaller than the picture",
       Command(&EnlargeCanvas, TEnlargeParams{.Width = 10, .Height = 5})},
      {"margins leaving no pixel",
       Command(&CutMargins, TMarginParams{.Left = 10, .Right = 10})},
  };
  for (const auto& [name, command] : cases) {
    SCOPED_TRACE(name);
    TDocument doc;
    doc.SetUndoLimits(1, 0);
    PaintDistinct(doc, 15, 9);
    // An undo copy that differs from the picture.
    ASSERT_EQ(Apply(doc, Command(&MirrorImage, TMirrorParams{})).Outcome,
              TApplyOutcome::Completed);
    const TState before = StateOf(doc);
    const TGeometryResult result = Apply(doc, command);
    // A refusal must report Failed with a message and leave all three bitmaps as they were.
    EXPECT_EQ(result.Outcome, TApplyOutcome::Failed);
    EXPECT_FALSE(result.Message.empty());
    EXPECT_EQ(StateOf(doc), before);
  }
}

// Each command runs with one thread and with 0. Index 0 holds the single-thread result and index 1
// the other. The stoppable commands must then leave the picture unchanged when stopped.
TEST(Geometry, SameBytesOnOneThreadAndAllAndAStopLeavesThePicture) {
  struct TCase {
    TCommand Command;
    // A resample reports progress only when OpenCV cuts it into stripes, on large results.
    bool Stoppable;
  };
  const TCase cases[] = {
      {Command(&RotateImage, TRotateParams{.Angle = 30, .Interpolation = kInterCubic}), true},
      {Command(&RotateImage, TRotateParams{.Angle = -77, .DivFactor = 3, .CenterX = 20,
                                           .Interpolation = kInterLinear}),
       true},
      {Command(&ResampleImage, TResampleParams{.Width = 1190, .Height = 1401,
                                               .Interpolation = kInterCubic}),
       true},
      {Command(&ResampleImage, TResampleParams{.Width = 100, .Height = 100,
                                               .Interpolation = kInterSuper}),
       false},
      {Command(&FlipImage, TFlipParams{}), true},
  };
  for (const TCase& c : cases) {
    TPicture results[2];
    for (int threads : {1, 0}) {
      SetThreadCount(threads);
      TDocument doc;
      test::PaintManyBands(doc);
      ASSERT_EQ(Apply(doc, c.Command).Outcome, TApplyOutcome::Completed);
      results[threads == 0] = Clean(doc);
    }
    // Put back 0 so that later cases and tests do not run on a single thread.
    SetThreadCount(0);
    EXPECT_EQ(results[0], results[1]);
    // Skips the stop check for a command that reports no progress, since no stop could reach it.
    if (!c.Stoppable) continue;

    TDocument doc;
    test::PaintManyBands(doc);
    const TPicture before = Clean(doc);
    test::StopAt stop(1);  // one thread: a band ends before the last row whatever the load
    // The command is called directly with the stopping progress object, so the stop reaches it
    // through IProgress.
    EXPECT_EQ(c.Command(doc, stop).Outcome, TApplyOutcome::Stopped);
    // A stopped command must leave both the committed and the shown picture as they were.
    EXPECT_EQ(Clean(doc), before);
    EXPECT_EQ(Picture(doc.WorkBitmap()), before);
  }
}

}  // namespace
