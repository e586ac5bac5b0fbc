// The colour twist: a 4 x 4 matrix of decimal values (rows and columns blue, green, red in memory
// order, column 3 a constant) scaled to the image-processing layer's integers by one of three
// scalings; seventeen ready-made twists; and the grey conversion built on the same twist.
#pragma once

#include <array>

#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"

struct IplImage;

namespace korvane {

class TDocument;

struct TTwistScaling {
  const char* Caption;
  double Multiplier;
  int Scale;  // the layer's power-of-two divisor
};
inline constexpr int kTwistScalingCount = 3;
inline constexpr std::array<TTwistScaling, kTwistScalingCount> kTwistScalings = {{
    {"[-1,1]", 2147483645.8525164, 31},  // 2^31 x 0.999999999: 1 stays below 2^31
    {"(-256,256)", 8388608.0, 23},
    {"no scaling", 1.0, 0},
}};

struct TTwistParams {
  std::array<double, 16> Values{};  // field k: row k / 4, column k % 4
  int Scaling = 0;                  // index into kTwistScalings
};
// The matrix the tab starts with: the diagonal of rows 0 to 2 and the corner (3, 3) at 1.
TTwistParams IdentityTwist();

inline constexpr int kTwistPresetCount = 17;
struct TTwistPreset {
  const char* Button;
  const char* Caption;
};
extern const std::array<TTwistPreset, kTwistPresetCount> kTwistPresets;

// Fills the values for preset `code` and checks its scaling; any other code gives the identity
// and leaves the scaling as it was.
void LoadTwistPreset(TTwistParams& params, int code);

// The layer's sixteen integers: trunc(value x multiplier), held to the 32-bit range.
std::array<int, 16> TwistIntegers(const TTwistParams& params);

// The twist from source to target with offset 0; both may carry a region.
void ApplyTwist(const TTwistParams& params, IplImage* source, IplImage* target);
// Whole image through the library tools' Apply.
TApplyOutcome ApplyColorTwist(TDocument& doc, const TEditorState& editor, const TTwistParams& params,
                              IProgress& progress);

// The grey dialog's slider and its conversion: each channel becomes the saturated
// w x (blue + green + red), w = position x 0.99999999 %, in place.
inline constexpr TParamDecl kGrayWeight{nullptr, nullptr, 0, 100, 33};
inline constexpr int kGrayPageStep = 10;
std::array<int, 16> GrayTwistIntegers(int position);
void GrayTwist(int position, IplImage* image);
// Whole image: the grey conversion as it is, without the write-back, as one step.
TApplyOutcome ApplyGrayScale(TDocument& doc, int position);

}  // namespace korvane
