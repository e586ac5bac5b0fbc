/*
 * Runs the 7x7 convolution of a filter record through the image-processing layer and supplies its
 * eleven predefined kernels. LoadPredefined7x7 copies one table entry into a record. Convolve7x7
 * turns the record's divisor into a shift, builds a kernel, convolves and then adds the bias.
 * ApplyConvolve7x7 wraps that step in the library tools' whole-image apply and gives each call its
 * own copy of the record.
 */
#include "filters/Convolve7x7.h"

#include <algorithm>
#include <bit>

#include "engine/LibraryTool.h"
#include "ipl/ipl.h"

namespace korvane {

namespace {

// Each of the eleven entries holds 49 coefficients in reading order and a divisor. The divisor is
// only ever used as a power of two, so Blur's 147 and Gaussian's 140 both act as 128.
constexpr std::array<TPredefined7x7, kPredefined7x7Count> kPredefined = {{
    {"Blur 7x7", 147, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                       3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {"Sharpen+ 7x7", 1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, 49, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"Grease 7x7", 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -46,
                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"Litograph 5x5", 1, {0,  0,  0,  0,   0,   0,   0,   0,  -1, -1, -1,  -1, -1,
                          0,  0,  -1, -10, -10, -10, -1,  0,  0,  -1, -10, 98, -10,
                          -1, 0,  0,  -1,  -10, -10, -10, -1, 0,  0,  -1,  -1, -1,
                          -1, -1, 0,  0,   0,   0,   0,   0,  0,  0}},
    {"Structure Horizontal 7x7",
     1,
     {1, 1, 2, 3,  2,  1,  1,  1,  2,  3,  4,  3,  2,  1,  1,  2,  4,  5,  4,  2,  1,  0,  0,  0, 0,
      0, 0, 0, -1, -2, -4, -5, -4, -2, -1, -1, -2, -3, -4, -3, -2, -1, -1, -1, -2, -3, -2, -1, -1}},
    {"Structure Vertical 7x7",
     1,
     {1,  1,  1,  0, -1, -1, -1, 1,  2,  2,  0, -2, -2, -1, 2,  3,  4,  0, -4, -3, -2, 3,  4,  5, 0,
      -5, -4, -3, 2, 3,  4,  0,  -4, -3, -2, 1, 2,  2,  0,  -2, -2, -1, 1, 1,  1,  0,  -1, -1, -1}},
    {"Gaussian 7x7", 140, {1, 1, 2, 2, 2, 1, 1, 1,  2, 2, 4, 2, 2, 1, 2, 2, 4,
                           8, 4, 2, 2, 2, 4, 8, 16, 8, 4, 2, 2, 2, 4, 8, 4, 2,
                           2, 1, 2, 2, 4, 2, 2, 1,  1, 1, 2, 2, 2, 1, 1}},
    {"Top-Hat 7x7", 1, {0,  -2, -3, -4, -3, -2, 0,  -2, -4, -3, -1, -3, -4, -2, -3, -3, 6,
                        13, 6,  -3, -3, -4, -1, 13, 24, 13, -1, -4, -3, -3, 6,  13, 6,  -3,
                        -3, -2, -4, -3, -1, -3, -4, -2, 0,  -2, -3, -4, -3, -2, 0}},
    {"Variance 7x7", 36, {0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0}},
    {"Psychedelic Distillation  4x5",
     1,
     {0, 0, 0, 0, 0, 0,  0, 0, 0, -1, -2, -3, -4, 0,  0,  0,  -1, 3, 2, 1, 0, 0, 0, -1, 10,
      2, 1, 0, 0, 0, -1, 3, 2, 1, 0,  0,  0,  -1, -2, -3, -4, 0,  0, 0, 0, 0, 0, 0, 0}},
    {"Contour 7x7 ", 1, {1,  1,  1,  1,  1,  1,  1,  1,  -1, -1, -1, -1, -1, 1,  1,  -1, -1,
                         -1, -1, -1, 1,  1,  -1, -1, -1, -1, -1, 1,  1,  -1, -1, -1, -1, -1,
                         1,  1,  -1, -1, -1, -1, -1, 1,  1,  1,  1,  1,  1,  1,  1}},
}};

}  // namespace

std::span<const TPredefined7x7, kPredefined7x7Count> Predefined7x7() {
  return kPredefined;
}

bool LoadPredefined7x7(TFilterRecord& record, int index) {
  // The index is checked before the record is touched, so a failed load leaves every field as it
  // was. The panel's LoadPredefined7x7(-1) relies on this to refresh the controls only.
  if (index < 0 || index >= kPredefined7x7Count) return false;
  const TPredefined7x7& entry = kPredefined[static_cast<std::size_t>(index)];
  record.Coef = entry.Coef;
  record.Divisor = entry.Divisor;
  // Bias and anchor are reset here. Any other field, such as Wrap, keeps its value.
  record.Bias = 0;
  record.AnchorX = kFlt7Anchor.Default;
  record.AnchorY = kFlt7Anchor.Default;
  return true;
}

int Convolve7x7Shift(TFilterRecord& record) {
  // A divisor of 0 or less would give bit_width 0 and a shift of -1, so it is raised to 1 in the
  // caller's record first.
  if (record.Divisor < 1) record.Divisor = 1;
  // The shift is the index of the highest set bit. For 9 (binary 1001) bit_width is 4, the shift
  // 3, a division by 8. For 1 the shift is 0.
  return std::bit_width(static_cast<std::uint32_t>(record.Divisor)) - 1;
}

void Convolve7x7(TFilterRecord& record, IplImage* source, IplImage* target) {
  // This comes first because it may rewrite record.Divisor, which is why the record is taken by
  // non-const reference.
  const int shift = Convolve7x7Shift(record);
  IplConvKernel* kernel =
      iplCreateConvKernel(7, 7, kFlt7Anchor.Clamp(record.AnchorX),
                          kFlt7Anchor.Clamp(record.AnchorY), record.Coef.data(), shift);
  // Without a kernel nothing is convolved and the target is left as it was.
  if (!kernel) return;
  iplConvolve2D(source, target, &kernel, 1, IPL_SUM);
  iplDeleteConvKernel(kernel);
  // The bias add is skipped when the bias is zero, and also when the library reports a negative
  // error status, so a failed convolution is not followed by an add on the target.
  if (record.Bias != 0 && iplGetErrStatus() >= 0) iplAddS(target, target, record.Bias);
}

TApplyOutcome ApplyConvolve7x7(TDocument& doc, const TEditorState& editor,
                               const TFilterRecord& record, IProgress& progress) {
  return ApplyLibraryOperation(
      doc, editor, progress,
      [record](IplImage* s, IplImage* d) {
        // A fresh copy on every call: Convolve7x7 may write the divisor back, and the captured
        // record is const inside this lambda.
        TFilterRecord r = record;
        Convolve7x7(r, s, d);
      },
      {.Wrap = record.Wrap != 0, .Banded = true});
}

}  // namespace korvane
