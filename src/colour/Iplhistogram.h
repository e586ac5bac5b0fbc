// The histogram tab's engine: the red, green, blue and luminance-like histograms of the committed
// picture, and the twelve tone mappings (three equalizations, nine curves) that the tab applies
// through the image-processing layer.
#pragma once

#include <array>

#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"
#include "engine/LutCurve.h"

struct IplImage;
struct IplLUT;

namespace korvane {

class TDocument;

// The layer's table shape for one channel: the 257 keys 0..256, so that value[i] belongs to
// channel value i, with no interpolation. The luminance table also carries factors (all 1).
struct THistoLut {
  std::array<int, 257> Key{};
  std::array<int, 256> Value{};
  std::array<int, 256> Factor{};
  bool HasFactor = false;

  THistoLut() : THistoLut(false) {}
  explicit THistoLut(bool hasFactor);
  // A view the layer can fill or read; valid while this table lives and is not moved.
  IplLUT Lut();
};

// HistoTable.
struct THistoTables {
  THistoLut HistoRed, HistoGreen, HistoBlue;
  THistoLut HistoLum{true};
};

// The counts of `image` (its region if it has one) per channel, then the luminance-like line:
// at each level the mean of the largest and the smallest of the three counts, rounded down. A
// layer error leaves the tables as they were and returns false.
bool ComputeHistogram(IplImage* image, THistoTables& tables);

// The mode buttons by their codes.
enum THistoMode : int {
  HistoEqLum = 1,
  HistoEqChan = 2,
  HistoEqAver = 3,
  HistoStrLow = 4,
  HistoStrHigh = 5,
  HistoStrLog = 6,
  HistoStrLH = 7,
  HistoStrHL = 8,
  HistoStrMed = 9,
  HistoStrLHB = 10,
  HistoStrReduce = 11,
  HistoStrUser = 12,
};
// The mode buttons' captions, by mode from HistoEqLum on.
inline constexpr std::array<const char*, 12> kHistoModeCaptions = {
    "Eq. luminance", "Eq. channels",   "Eq. average",   "Low +",
    "High +",        "Logarithm",      "Low+ High-",    "Low- High+",
    "Stretch middle", "Stretch lo/hi", "Group colors",  "User defined"};
inline constexpr TParamDecl kHistoModeParam{nullptr, nullptr, HistoEqLum, HistoStrUser, HistoEqLum};
// "Grouping interval:".
inline constexpr TParamDecl kHistoGroupParam{nullptr, nullptr, 2, 255, 2};

struct THistoParams {
  int Mode = kHistoModeParam.Default;
  int GroupInterval = kHistoGroupParam.Default;
};

// What one mapping needs, made once before an Apply or a stroke: per channel in memory order
// (blue, green, red) the histogram to flatten or the curve's value for each level.
struct THistoStretch {
  bool Equalize = false;
  std::array<std::array<int, 256>, 3> Values{};
};

// The curve of a curve mode (4 .. 12) at every level; the identity for other modes.
std::array<int, 256> HistoCurve(const THistoParams& params, const TLutTable& user);

// The mapping of `params`: the equalizations flatten the tables' histograms (the luminance line
// for all three channels, each channel's own, or their average), the curves map level i to
// HistoCurve[i] on every channel.
THistoStretch PrepareStretch(const THistoParams& params, const THistoTables& tables,
                             const TLutTable& user);

// The layer's equalization or contrast stretch from `source` into `target`; both may carry the
// same region. The layer works on copies of the tables, so a stretch serves any number of calls.
void ApplyStretch(const THistoStretch& stretch, IplImage* source, IplImage* target);

// Whole image: the committed picture counted, the mapping of `params` (the user curve for mode
// 12) made from its counts and run through the library tools' Apply. Failed, the picture as it
// was, when the counting is refused.
TApplyOutcome ApplyHistogram(TDocument& doc, const TEditorState& editor, const THistoParams& params,
                             const TLutTable& user, IProgress& progress);

}  // namespace korvane
