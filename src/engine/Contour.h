// The contour: an 8-bit edge map of the picture kept in ContourPlane across strokes. It is a
// brush mask for "Apply on Contour" and, as a clipping contour, a barrier that free-hand retouch
// segments stop at (TStroke::ClipSegmentToContour).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/Param.h"

namespace korvane {

class TDocument;

// The seven edge styles of the dialog, in its order.
enum TContourStyle : int {
  ContourSobelH = 1,
  ContourSobelV = 2,
  ContourGaussLaplace = 3,
  ContourBlurHighPass = 4,
  ContourMedianLaplace = 5,
  ContourGaussDiff = 6,
  Contour7x7 = 7,
};
inline constexpr int kContourStyleCount = 7;

// Slider positions in percent: the gain applied to the edge image and the part of the contour's
// maximum a clipping segment may cross.
inline constexpr TParamDecl kContourGray{nullptr, nullptr, 0, 100, 33};
inline constexpr TParamDecl kContourTolerance{nullptr, nullptr, 0, 100, 20};

struct TContourState {
  bool ContourExists = false;   // created since the last clear
  bool ContourClip = true;      // "Use as clipping contour" at the last "OK"
  std::uint8_t ContourMax = 255;  // the plane's largest value when it was made
  double ContourTolerance = kContourTolerance.Default;
  std::uint8_t ContourThreshold = 255;
  bool InUse = false;           // copied into StampPlane for "Apply on Contour"

  // Whether strokes are to stop at the contour.
  bool Clips() const { return ContourExists && ContourClip; }
};

// trunc(max x tolerance x 0.01), held to 0..255.
std::uint8_t ContourThresholdOf(int contourMax, double tolerance);

// What the gain twist does to each byte: the diagonal entry trunc(gain x 2^31 x 0.999999999)
// with gain = position x 0.99999999 x 0.01, scaled back by 2^31 and rounded half up.
std::array<std::uint8_t, 256> ContourGainTable(int grayPercent);

// The edge image of CleanImage by `style` (held to 1..7) into WorkImage, scaled by the gain, its
// blue bytes into ContourPlane; ContourMax is their largest. Neither CleanBitmap nor the undo
// copy is written. False, nothing changed, without a document or when the layer refuses.
bool CreateContour(TDocument& doc, TContourState& state, int style, int grayPercent);

// ContourPlane = 0 (with a document), no contour, threshold and maximum 255.
void ClearContour(TDocument& doc, TContourState& state);

// "OK": the clip setting, the tolerance and the threshold from the maximum; with or without a
// document.
void StoreContourSettings(TContourState& state, bool clip, int tolerance);

// StampPlane = ContourPlane over the whole image; the contour is in use.
void UseContourAsStamp(TDocument& doc, TContourState& state);

// WorkBitmap scaled so that its longer side is `side` pixels, the other in proportion
// (truncated, at least 1): rows from the top, red, green, blue; empty without a document.
struct TContourPreview {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;
};
inline constexpr int kContourPreviewSide = 150;
TContourPreview MakeContourPreview(const TDocument& doc, int side = kContourPreviewSide);

// Status panel 3: "Contour: OFF", "Contour: ON" or "Contour: CLIP".
const char* ContourStatusText(const TContourState& state);

}  // namespace korvane
