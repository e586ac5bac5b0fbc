// Whole-image operations on several threads: one thread and three give the same bytes, with and
// without pixel variation and restrictions; a stop keeps a block of rows from the first that
// Undo takes back; an exception in a band leaves the picture as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "base/Random.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/ShapeCodes.h"
#include "engine/Stroke.h"
#include "engine/Writeback.h"
#include "paint/Draw.h"
#include "paint/Shape.h"
#include "support/StopAt.h"
#include "support/TestPictures.h"

namespace korvane {
namespace {

using Operation = std::function<void(TDocument&, TEditorState&, IProgress&)>;

// Pairs a display name with an operation to run against a document, an editor state and a progress
// object. The name becomes part of the gtest test name, so each one has to be unique and made only
// of letters, digits and underscores.
struct ParallelCase {
  std::string name;
  Operation run;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure messages. Without it, gtest would print the struct's raw bytes.
void PrintTo(const ParallelCase& c, std::ostream* os) {
  *os << c.name;
}


// Copies ByteSize() bytes starting at Rows(), so two equal vectors mean the two bitmaps are
// byte-for-byte identical.
std::vector<std::uint8_t> Pixels(const TDib& b) {
  return {b.Rows(), b.Rows() + b.ByteSize()};
}

// The offsets are non-zero on both axes, one of them negative. Every operation except ShiftNormal
// also shifts by 2 bits.
TShiftParams Shift(int op) {
  TShiftParams s;
  s.ShiftOffsetX = 17;
  s.ShiftOffsetY = -40;
  s.ShiftOperation = op;
  s.ShiftBits = op == ShiftNormal ? 0 : 2;
  return s;
}

// The complement flag is turned on exactly for odd operation codes, so the cases cover both
// settings.
TDrawParams Draw(int op) {
  TDrawParams d;
  d.DrawOperation = op;
  d.DrawComplement = op % 2 == 1;
  return d;
}

// Builds one case for each adjust mode from kAdjustModeParam.Min to Max, then four shift cases,
// four draw cases, one blend and one contour stroke.
std::vector<ParallelCase> Cases() {
  std::vector<ParallelCase> cases;
  for (int mode = kAdjustModeParam.Min; mode <= kAdjustModeParam.Max; ++mode)
    cases.push_back(
        {"Adjust" + std::to_string(mode), [mode](TDocument& d, TEditorState& e, IProgress& p) {
           // The second argument, mode % 2, alternates between 0 and 1 from one mode to the next,
           // so both settings get exercised across the adjust cases.
           ApplyAdjust(d, e, TAdjustParams::FromPercents(mode, mode % 2, 30, -20, 55), p);
         }});
  for (int op : {ShiftNormal, ShiftXor, ShiftRandom, ShiftEqualize})
    cases.push_back(
        {"Shift" + std::to_string(op),
         [op](TDocument& d, TEditorState& e, IProgress& p) { ApplyShift(d, e, Shift(op), p); }});
  for (int op : {ShiftNormal, ShiftAdd, ShiftRandom, ShiftIntensity})
    cases.push_back(
        {"Draw" + std::to_string(op),
         [op](TDocument& d, TEditorState& e, IProgress& p) { ApplyDraw(d, e, Draw(op), p); }});
  // The processed image is the byte-wise inverse of the clean bitmap. It is blended into the work
  // bitmap at a fixed transparency of 1 << 21.
  cases.push_back({"Blend", [](TDocument& d, TEditorState& e, IProgress& p) {
                     TDib processed;
                     // An ASSERT inside the lambda returns only from the lambda. The comparison of
                     // results then reports the failure.
                     ASSERT_TRUE(processed.Assign(d.CleanBitmap()));
                     for (std::size_t i = 0; i < processed.ByteSize(); ++i)
                       processed.Rows()[i] = static_cast<std::uint8_t>(255 - processed.Rows()[i]);
                     TWriteBack(e).BlendProcessedImage(d.WorkBitmap(), processed, 1 << 21, p);
                   }});
  // Fills the contour plane of the mask with the pattern (x * r) % 256 so the stroke meets varied
  // contour values. It then draws a thin XOR line from (1, 1) to (5, 5).
  cases.push_back({"ApplyOnContour", [](TDocument& d, TEditorState& e, IProgress& p) {
                     for (int r = 0; r < d.ImageHeight(); ++r)
                       for (int x = 0; x < d.ImageWidth(); ++x)
                         d.MaskPixels()[r * d.RowStride() + 3 * x + ContourPlane] =
                             static_cast<std::uint8_t>((x * r) % 256);
                     TStroke stroke(d, e);
                     stroke.Pixel = MakeDrawSetup(Draw(ShiftXor), e).Pixel;
                     stroke.FreeHand = false;
                     // BeginStroke, ApplyShape and EndStroke must run in this order. The shape is
                     // applied between the stroke's first and last points.
                     stroke.BeginStroke(1, 1);
                     ApplyShape(stroke, ovThinLine, 5, 5, {e.ForeColor, e.BackColor}, p);
                     stroke.EndStroke(5, 5);
                   }});
  return cases;
}

class ParallelApply : public ::testing::TestWithParam<ParallelCase> {
 protected:
  // Sets the thread count back to 0 after every test, so a later test never inherits 1 or 3
  // threads.
  void TearDown() override { SetThreadCount(0); }

  // The picture the operation leaves at `threads` threads, from the same seed.
  std::vector<std::uint8_t> Run(int threads, int vary, bool restricted) {
    // Every run builds a new document and reseeds the random generator with 99 before the
    // operation. Pixel variation, random restriction and random operations therefore draw the same
    // numbers, and only the thread count differs between runs.
    SetThreadCount(threads);
    TDocument doc;
    test::PaintManyBands(doc);
    TEditorState editor;
    editor.SetDefaultColors();
    SetColorRecord(editor.ForeColor, RGBColor(200, 40, 90));
    editor.WriteBack.PixelVary = vary;
    if (restricted) editor.Restrict.RestrictType = RestrictRandom;
    RandomSeed(99);
    TNoProgress progress;
    GetParam().run(doc, editor, progress);
    return Pixels(doc.WorkBitmap());
  }
};

TEST_P(ParallelApply, OneThreadAndThreeGiveTheSameBytes) {
  for (int vary : {0, 25}) {
    for (bool restricted : {false, true}) {
      SCOPED_TRACE(std::to_string(vary) + (restricted ? " restricted" : ""));
      const auto one = Run(1, vary, restricted);
      EXPECT_EQ(Run(3, vary, restricted), one);
      // Checks that variation really changes the output. Otherwise the equality above would not
      // show that varied pixels are split across threads deterministically.
      if (vary > 0) {
        EXPECT_NE(Run(1, 0, restricted), one) << "variation changes the picture";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, ParallelApply, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ParallelCase>& param) {
                           return param.param.name;
                         });

TEST(ParallelStop, AStopKeepsRowsFromTheFirstAndUndoTakesThemAllBack) {
  for (int threads : {1, 3}) {
    SetThreadCount(threads);
    TDocument doc;
    test::PaintManyBands(doc);
    // Snapshot of the clean bitmap before the adjustment, used both for finding the changed rows
    // and for checking Undo.
    const auto before = Pixels(doc.CleanBitmap());
    TEditorState editor;
    editor.SetDefaultColors();
    test::StopAt stop(60, false);
    const TApplyOutcome outcome = ApplyAdjust(
        doc, editor, TAdjustParams::FromPercents(AdjustBrightness, true, 50, 50, 50), stop);
    // Other threads may finish the rest before the calling thread reports; on one the stop is
    // certain.
    if (threads == 1) {
      // With three threads the other bands may complete before the stop is reported, so the
      // outcome is only certain on one thread.
      EXPECT_EQ(outcome, TApplyOutcome::Stopped);
    }
    // Changed rows are the first ones, and every row after the first unchanged one is unchanged.
    const std::ptrdiff_t stride = doc.RowStride();
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(doc.ImageWidth());
    // Compares only the 3 * width pixel bytes of row r, leaving out whatever else the stride
    // holds.
    const auto changed = [&](int r) {
      return std::memcmp(doc.CleanPixels() + r * stride, before.data() + r * stride, rowBytes) != 0;
    };
    int done = 0;
    while (done < doc.ImageHeight() && changed(done)) ++done;
    EXPECT_GT(done, 60);
    // A partial result must come exactly with a Stopped outcome, and a complete one with any other
    // outcome.
    EXPECT_EQ(done < doc.ImageHeight(), outcome == TApplyOutcome::Stopped);
    for (int r = done; r < doc.ImageHeight(); ++r) ASSERT_FALSE(changed(r)) << r;
    EXPECT_EQ(Pixels(doc.WorkBitmap()), Pixels(doc.CleanBitmap()));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Pixels(doc.CleanBitmap()), before);
  }
  SetThreadCount(0);
}

TEST(ParallelFailure, AnExceptionInABandLeavesThePictureAsItWas) {
  for (int threads : {1, 3}) {
    SetThreadCount(threads);
    TDocument doc;
    test::PaintManyBands(doc);
    // Clearing the flag first lets the final check prove that the failed operation did not mark
    // the document modified.
    doc.SetModified(false);
    const auto before = Pixels(doc.CleanBitmap());
    TEditorState editor;
    editor.SetDefaultColors();
    TNoProgress progress;
    EXPECT_THROW(ApplyImageRows(doc, editor, progress, false,
                                [](int row, const std::uint8_t*, std::uint8_t* out, float*) {
                                  // Row 200 throws. With three threads it falls in one band while
                                  // the other bands may already have written their rows.
                                  if (row == 200) throw std::runtime_error("band");
                                  // Every other row changes its first three bytes, so any row left
                                  // written after the throw would show up in the comparisons.
                                  std::memset(out, 7, 3);
                                }),
                 std::runtime_error);
    EXPECT_EQ(Pixels(doc.CleanBitmap()), before) << threads;
    EXPECT_EQ(Pixels(doc.WorkBitmap()), before) << threads;
    EXPECT_FALSE(doc.Modified());
  }
  SetThreadCount(0);
}

}  // namespace
}  // namespace korvane
