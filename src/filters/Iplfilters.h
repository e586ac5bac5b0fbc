// The library filter tool's nineteen filters: eleven fixed kernels, four neighbourhood filters of
// adjustable size and anchor, four repeated morphological operations.
#pragma once

#include <array>

#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"

struct IplImage;

namespace korvane {

class TDocument;

inline constexpr int kIplFilterCount = 19;
extern const std::array<const char*, kIplFilterCount> kIplFilterCaptions;

// Codes are a button's index + 1.
inline constexpr int kIplFixedLast = 11;          // 1..11: the fixed kernels
inline constexpr int kIplNeighbourhoodLast = 15;  // 12..15: blur, median, maximum, minimum
inline constexpr int kIplMorphologyLast = 19;     // 16..19: erode, dilate, open, close

inline constexpr TParamDecl kIplOrder{nullptr, nullptr, 3, 15, 3};  // columns and rows
inline constexpr TParamDecl kIplAnchor{nullptr, nullptr, 0, 2, 1};  // its range follows the size
inline constexpr TParamDecl kIplIterations{nullptr, nullptr, 1, 15, 1};

struct TIplFilterParams {
  int Code = 1;
  int Columns = kIplOrder.Default;
  int Rows = kIplOrder.Default;
  int AnchorX = kIplAnchor.Default;
  int AnchorY = kIplAnchor.Default;
  int Iterations = kIplIterations.Default;
  bool Wrap = false;
};

// The anchor a size allows: 0..size-1; changing the size puts it in the middle.
inline int IplAnchorFor(int size) {
  return (size - 1) / 2;
}

// Sizes, anchors and iterations held to their ranges (an anchor never beyond size - 1).
TIplFilterParams Held(TIplFilterParams p);

// Runs the code's filter from source to target (both may carry a region); any other code does
// nothing.
void IplFilter(const TIplFilterParams& p, IplImage* source, IplImage* target);

// Whether a band of rows gives what the whole picture gives (repeated morphology does not).
bool IplFilterBanded(const TIplFilterParams& p);

// Whole image through the library tools' Apply.
TApplyOutcome ApplyIplFilter(TDocument& doc, const TEditorState& editor, const TIplFilterParams& p,
                             IProgress& progress);

}  // namespace korvane
