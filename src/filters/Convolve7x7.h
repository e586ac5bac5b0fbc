// The 7x7 convolution: 49 integer coefficients with a movable centre, a power-of-two divisor and a
// bias, through the image-processing layer; the eleven predefined kernels.
#pragma once

#include <array>
#include <span>

#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"
#include "engine/FilterRecord.h"

struct IplImage;

namespace korvane {

class TDocument;

inline constexpr TParamDecl kFlt7Anchor{nullptr, nullptr, 0, 6, 3};

struct TPredefined7x7 {
  const char* Caption;
  std::int32_t Divisor;
  std::array<std::int32_t, 49> Coef;  // rows top to bottom as the picture is seen
};
inline constexpr int kPredefined7x7Count = 11;
std::span<const TPredefined7x7, kPredefined7x7Count> Predefined7x7();

// Coefficients 0..48, divisor, bias 0 and centre (3, 3) from entry `index`; false, the record
// unchanged, for an index outside the table.
bool LoadPredefined7x7(TFilterRecord& record, int index);

// The right shift a divisor stands for: the largest power of two not above it (9 acts as 8). A
// divisor below 1 becomes 1 in the record first.
int Convolve7x7Shift(TFilterRecord& record);

// S convolved into D with the record's kernel, anchored at its centre (held to 0..6), the sum
// shifted right and saturated, then the bias added with saturation. Both images may carry a
// region of interest.
void Convolve7x7(TFilterRecord& record, IplImage* source, IplImage* target);

// Whole image: the record's kernel through the library tools' Apply, wrapping round the edges
// when the record says so.
TApplyOutcome ApplyConvolve7x7(TDocument& doc, const TEditorState& editor,
                               const TFilterRecord& record, IProgress& progress);

}  // namespace korvane
