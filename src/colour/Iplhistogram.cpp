/*
 * Counts the picture's per-channel histograms with the IPL library and builds the tables that
 * drive its equalization and contrast stretch. THistoLut lays out IPL's lookup form: 257 keys, 256
 * values and optional factors. ComputeHistogram fills the blue, green and red tables and derives a
 * fourth at each level: the midpoint of the largest and smallest channel counts. PrepareStretch
 * picks, by mode, either histograms to equalize with or one 256-entry tone curve. ApplyStretch
 * hands them to iplHistoEqualize or iplContrastStretch, and ApplyHistogram runs that over the
 * whole document.
 */
#include "colour/Iplhistogram.h"

#include <algorithm>
#include <cmath>

#include "engine/Document.h"
#include "engine/LibraryTool.h"
#include "ipl/ipl.h"

namespace korvane {

THistoLut::THistoLut(bool hasFactor) : HasFactor(hasFactor) {
  // Keys 0..256 bound 256 one-level intervals, so level i falls between keys i and i + 1.
  for (int i = 0; i < 257; ++i) Key[static_cast<std::size_t>(i)] = i;
  Factor.fill(1);
}

IplLUT THistoLut::Lut() {
  // The IplLUT points into this object's arrays, so it is usable only while this THistoLut lives
  // at the same address.
  return IplLUT{257, Key.data(), Value.data(), HasFactor ? Factor.data() : nullptr,
                IPL_LUT_LOOKUP};
}

bool ComputeHistogram(IplImage* image, THistoTables& tables) {
  // Counts go into a local set, so tables is left untouched when IPL reports an error.
  THistoTables counted;
  IplLUT blue = counted.HistoBlue.Lut(), green = counted.HistoGreen.Lut(),
         red = counted.HistoRed.Lut();
  IplLUT* list[3] = {&blue, &green, &red};
  // The status is cleared first so an error left by an earlier call is not taken for this call's
  // failure, and cleared again on failure so later calls start clean.
  iplSetErrStatus(IPL_StsOk);
  iplComputeHisto(image, list);
  if (iplGetErrStatus() < 0) {
    iplSetErrStatus(IPL_StsOk);
    return false;
  }
  for (std::size_t i = 0; i < 256; ++i) {
    // Counts of r = 10, g = 40 and b = 25 at one level give (40 + 10) / 2 = 25.
    const int r = counted.HistoRed.Value[i], g = counted.HistoGreen.Value[i],
              b = counted.HistoBlue.Value[i];
    // Counts stay below 2^31 (no bitmap has more pixels), their sum need not.
    counted.HistoLum.Value[i] = static_cast<int>(
        (static_cast<long long>(std::max({r, g, b})) + std::min({r, g, b})) / 2);
  }
  tables = counted;
  return true;
}

namespace {

// The curves are written with double constants and truncated; a product that should be a whole
// number can land an ulp below it (-16129 x -255/127^2 is 254.99999999999997), so values within
// a hair of a whole number count as that number.
int Truncate(double v) {
  // For example 3.9999999999 gives 4, 3.7 gives 3, and -0.5 truncates toward zero, giving 0.
  const double nearest = std::round(v);
  if (std::abs(v - nearest) < 1e-9) return static_cast<int>(nearest);
  return static_cast<int>(std::trunc(v));
}

int CurveValue(int mode, int i, int group, const TLutTable& user) {
  const double x = i;
  const double x1 = i - 1;
  constexpr double k255 = 1.0 / 255;
  constexpr double k127 = 1.0 / 127;
  constexpr double k128 = 128.0 / (127.0 * 127.0);
  constexpr double kFull = 255.0 / (127.0 * 127.0);
  switch (mode) {
    case HistoStrLow:
      // Darkening parabola i^2/255: 128 gives 64, and 255 stays 255.
      return Truncate(x * x * k255);
    case HistoStrHigh:
      // The mirror curve (510i - i^2)/255 brightens: 128 gives 191.
      return Truncate((x * x - 510 * x) * -k255);
    case HistoStrLog:
      // ceil(log(i + 1) x 32) - 1, since log(256) is 8 log(2): 0 gives 0 through the max, 1 gives
      // 31, and 255 gives 255.
      return std::max(0, static_cast<int>(std::ceil(std::log(x + 1) * 256 / std::log(256.0))) - 1);
    case HistoStrLH:
      // The two halves meet at 128: 127 gives 16129 x 128/127^2 = 128, and 128 gives -16129/127 +
      // 255 = 128.
      return i <= 127 ? Truncate((x * x - 254 * x) * -k128)
                      : Truncate((x1 * x1 - 254 * x + 254) * k127 + 255);
    case HistoStrHL:
      // 127 gives 127, 128 gives 128 and 255 gives 255; the lower half rises slowly and the upper
      // half quickly.
      return i <= 127 ? Truncate(x * x * k127)
                      : Truncate(((x - 128) * (x - 128) - 254 * x + 32512) * -k127 + 128);
    case HistoStrMed:
      // Rises from 0 to 255 at 127 and 128, then falls back to 0 at 255.
      return i <= 127 ? Truncate((x * x - 254 * x) * -kFull)
                      : Truncate((x1 * x1 - 254 * x + 254) * -kFull);
    case HistoStrLHB:
      // The inverse of the curve above: 255 at both ends and 0 at 127 and 128.
      return i <= 127 ? Truncate((x * x - 254 * x) * kFull + 255)
                      : Truncate((x1 * x1 - 254 * x + 254) * kFull + 255);
    case HistoStrReduce:
      // Each level drops to the start of its group; with group 16, 37 becomes 32.
      return i - i % group;
    case HistoStrUser:
      return user[static_cast<std::size_t>(i)];
    default:
      // Identity, which is also what the equalizing modes get if asked for a curve.
      return i;
  }
}

}  // namespace

std::array<int, 256> HistoCurve(const THistoParams& params, const TLutTable& user) {
  // The interval is clamped here as well, so callers other than the panel get the same range.
  const int group = kHistoGroupParam.Clamp(params.GroupInterval);
  std::array<int, 256> curve{};
  for (int i = 0; i < 256; ++i)
    curve[static_cast<std::size_t>(i)] = CurveValue(params.Mode, i, group, user);
  return curve;
}

THistoStretch PrepareStretch(const THistoParams& params, const THistoTables& tables,
                             const TLutTable& user) {
  THistoStretch stretch;
  switch (params.Mode) {
    case HistoEqLum:
      stretch.Equalize = true;
      // Every channel is equalized with the same derived table, so the channels move together.
      stretch.Values.fill(tables.HistoLum.Value);
      break;
    case HistoEqChan:
      stretch.Equalize = true;
      // Blue, green, red: the same channel order as the lists built in ComputeHistogram and
      // ApplyStretch.
      stretch.Values = {tables.HistoBlue.Value, tables.HistoGreen.Value, tables.HistoRed.Value};
      break;
    case HistoEqAver: {
      stretch.Equalize = true;
      std::array<int, 256> average{};
      for (std::size_t i = 0; i < 256; ++i)
        average[i] = static_cast<int>((static_cast<long long>(tables.HistoBlue.Value[i]) +
                                       tables.HistoGreen.Value[i] + tables.HistoRed.Value[i]) /
                                      3);
      stretch.Values.fill(average);
      break;
    }
    default:
      // Every other mode is one tone curve shared by all three channels.
      stretch.Values.fill(HistoCurve(params, user));
      break;
  }
  return stretch;
}

void ApplyStretch(const THistoStretch& stretch, IplImage* source, IplImage* target) {
  // New THistoLuts supply the keys 0..256 and the factors; only their values are replaced. They
  // outlive both IPL calls, so the pointers in luts stay valid.
  std::array<THistoLut, 3> tables;
  IplLUT luts[3];
  IplLUT* list[3];
  for (std::size_t c = 0; c < 3; ++c) {
    tables[c].Value = stretch.Values[c];
    luts[c] = tables[c].Lut();
    list[c] = &luts[c];
  }
  // For equalizing, the values are histograms; for stretching, they are the output level of each
  // input level.
  if (stretch.Equalize)
    iplHistoEqualize(source, target, list);
  else
    iplContrastStretch(source, target, list);
}


TApplyOutcome ApplyHistogram(TDocument& doc, const TEditorState& editor, const THistoParams& params,
                             const TLutTable& user, IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  THistoTables tables;
  // The picture is counted afresh rather than taken from the panel, so equalization matches the
  // image being changed; a counting error returns Failed before anything is touched.
  if (!ComputeHistogram(doc.CleanImage(), tables)) return TApplyOutcome::Failed;
  const THistoStretch stretch = PrepareStretch(params, tables, user);
  return ApplyLibraryOperation(
      doc, editor, progress,
      [stretch](IplImage* s, IplImage* d) { ApplyStretch(stretch, s, d); }, {});
}

}  // namespace korvane
