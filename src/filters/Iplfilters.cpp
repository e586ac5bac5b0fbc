/*
 * Maps a numbered library filter to its image-processing call. Held brings kernel sizes, anchors
 * and iteration counts into range, and IplFilter dispatches on the code. IplFilterBanded decides
 * whether the whole-image apply may work in bands, and ApplyIplFilter joins the two.
 */
#include "filters/Iplfilters.h"

#include "engine/LibraryTool.h"
#include "ipl/ipl.h"

namespace korvane {

// Caption i belongs to code i + 1: "Blur" is code 12 and "Erode" code 16, matching the cases of
// IplFilter.
const std::array<const char*, kIplFilterCount> kIplFilterCaptions = {
    "Prewitt 3x3V", "Prewitt 3x3H", "Sobel 3x3V", "Sobel 3x3H", "Laplace 3x3",
    "Laplace 5x5",  "Gauss 3x3",    "Gauss 5x5",  "Hpass 3x3",  "Hpass 5x5",
    "Sharpen 3x3",  "Blur",         "Median",     "Maximum",    "Minimum",
    "Erode",        "Dilate",       "Open",       "Close"};

TIplFilterParams Held(TIplFilterParams p) {
  p.Columns = kIplOrder.Clamp(p.Columns);
  p.Rows = kIplOrder.Clamp(p.Rows);
  // Clamped after the size, so the anchor stays inside the clamped kernel. With 5 columns, AnchorX
  // 9 becomes 4 and -2 becomes 0.
  p.AnchorX = p.AnchorX < 0 ? 0 : (p.AnchorX > p.Columns - 1 ? p.Columns - 1 : p.AnchorX);
  p.AnchorY = p.AnchorY < 0 ? 0 : (p.AnchorY > p.Rows - 1 ? p.Rows - 1 : p.AnchorY);
  p.Iterations = kIplIterations.Clamp(p.Iterations);
  return p;
}

void IplFilter(const TIplFilterParams& params, IplImage* s, IplImage* d) {
  const TIplFilterParams p = Held(params);
  const int code = p.Code;
  if (code >= 1 && code <= kIplFixedLast) {
    // Codes 1 to kIplFixedLast are the fixed filters, passed to the library as code - 1.
    iplFixedFilter(s, d, static_cast<::IplFilter>(code - 1));
    return;
  }
  switch (code) {
    case 12:
      iplBlur(s, d, p.Columns, p.Rows, p.AnchorX, p.AnchorY);
      break;
    case 13:
      iplMedianFilter(s, d, p.Columns, p.Rows, p.AnchorX, p.AnchorY);
      break;
    case 14:
      iplMaxFilter(s, d, p.Columns, p.Rows, p.AnchorX, p.AnchorY);
      break;
    case 15:
      iplMinFilter(s, d, p.Columns, p.Rows, p.AnchorX, p.AnchorY);
      break;
    case 16:
      iplErode(s, d, p.Iterations);
      break;
    case 17:
      iplDilate(s, d, p.Iterations);
      break;
    case 18:
      iplOpen(s, d, p.Iterations);
      break;
    case 19:
      iplClose(s, d, p.Iterations);
      break;
    // An unknown code leaves d untouched.
    default:
      break;
  }
}

bool IplFilterBanded(const TIplFilterParams& p) {
  // Every code up to kIplNeighbourhoodLast is banded. Erode and dilate are banded only when their
  // clamped iteration count is 1, and open, close and all higher codes never are.
  if (p.Code <= kIplNeighbourhoodLast) return true;
  return p.Code == 16 || p.Code == 17 ? Held(p).Iterations == 1 : false;
}

TApplyOutcome ApplyIplFilter(TDocument& doc, const TEditorState& editor, const TIplFilterParams& p,
                             IProgress& progress) {
  return ApplyLibraryOperation(
      doc, editor, progress, [p](IplImage* s, IplImage* d) { IplFilter(p, s, d); },
      {.Wrap = p.Wrap, .Banded = IplFilterBanded(p)});
}

}  // namespace korvane
