// The brush warps: a drag from the press P to the release Q deforms the picture at once. Each is
// an inverse mapping: for every destination pixel of the warp's region a source position is
// computed, sampled from the source bitmap (bilinear with antialias, truncated without) and
// written through the transparency, the channel switches and the colour limits taken at the press.
//
// Geometry: P and Q are image points (y down); the loops run over memory rows i (from the bottom)
// and columns j, half-open, clamped to the picture; row(y) = MaxY - y. Every bound is computed in
// doubles and clamped before it becomes an int, and every source position is clamped as a double
// (NaN to 0), so points far outside the picture cost nothing and read nothing outside it.
//
// Source and destination are different bitmaps of one size, except for the retouch "Smudge",
// which smears its own bitmap in place (SmudgeWarp): there the pixels are done in row order on
// one thread and later ones sample moved ones. Otherwise the rows run in bands on every core
// (ForEachBand) and any thread count gives the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/Dib.h"
#include "base/Geometry.h"
#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"

namespace korvane {

class TDocument;
struct TEditorState;

// The warp panel's buttons by their tags.
enum TWarpTag : int {
  wtMove = 1,
  wtSmear = 2,
  wtSmudge = 3,
  wtRipples = 4,
  wtLongRipple = 5,
  wtBaloon = 6,
  wtDoubleB = 7,
  wtSplash = 8,
  wtBlob = 9,
  wtBlub = 10,
  wtInsideTwirl = 11,
  wtOutsideTwirl = 12,
  wtFullTwirl = 13,
  wtRoiWarp = 14,  // the region warp, which has handlers of its own
};
inline constexpr int kWarpButtonCount = 14;

// The base factors buttons 1..10 set; the twirls and the region warp keep the last one.
inline constexpr float kWarpUnitFactor = 1.0f;
inline constexpr float kWarpPiFactor = 0.31830987f;  // about 1/pi

inline constexpr TParamDecl kWarpTagParam{nullptr, "Tag", 1, kWarpButtonCount, wtMove};

struct TWarpButton {
  TParamDecl Strength;  // "Strength", its range and the default the button writes
  float BaseFactor;     // 0: the button keeps the factor it finds
};

inline constexpr std::array<TWarpButton, kWarpButtonCount> kWarpButtons{{
    {{nullptr, "Strength", 1, 200, 100}, kWarpUnitFactor},  // Move
    {{nullptr, "Strength", 1, 200, 200}, kWarpUnitFactor},  // Smear
    {{nullptr, "Strength", 1, 200, 110}, kWarpUnitFactor},  // Smudge
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // Ripples
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // Long Ripple
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // Baloon
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // DoubleB
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // Splash
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // Blob
    {{nullptr, "Strength", 1, 200, 100}, kWarpPiFactor},    // Blub
    {{nullptr, "Strength", 1, 200, 100}, 0.0f},             // Inside twirl
    {{nullptr, "Strength", 1, 200, 100}, 0.0f},             // Outside twirl
    {{nullptr, "Strength", 1, 200, 100}, 0.0f},             // Full twirl
    {{nullptr, "Strength", 1, 200, 100}, 0.0f},             // ROI Warp
}};
// The range every button shares.
inline constexpr const TParamDecl& kWarpStrength = kWarpButtons[0].Strength;

// The button of a tag (clamped into 1..14).
constexpr const TWarpButton& WarpButton(int tag) {
  return kWarpButtons[static_cast<std::size_t>(kWarpTagParam.Clamp(tag) - 1)];
}

// The write-back settings a warp runs with, taken at the press.
struct TWarpWriteBack {
  std::int32_t Transparency = 0;  // weight of the pixel as it was, 0..2^22
  std::array<bool, 3> ChannelOn{true, true, true};
  std::array<std::uint8_t, 3> Low{0, 0, 0};
  std::array<std::uint8_t, 3> High{255, 255, 255};

  static TWarpWriteBack From(const TEditorState& editor);
  friend bool operator==(const TWarpWriteBack&, const TWarpWriteBack&) = default;
};

struct TWarpParams {
  int Tag = wtMove;  // 1..13 (14: the region warp, not run here)
  int Strength = kWarpStrength.Default;
  float BaseFactor = kWarpUnitFactor;
  bool Antialias = true;
  TPoint Press{};
  TPoint Release{};
  TWarpWriteBack WriteBack;

  // F = strength x base factor x 0.01, the strength clamped into its range.
  double Factor() const;
};

// What a warp reads: the source bitmap's memory and how to write what it samples.
struct TWarpSource {
  const std::uint8_t* Rows = nullptr;  // memory row 0
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;
  TWarpWriteBack WriteBack;
  bool Antialias = true;

  static TWarpSource Of(const TDib& bitmap, const TWarpWriteBack& writeBack, bool antialias);
};

// Samples the source at (memory row r, column c) into the destination pixel d. Positions are
// clamped into the picture (NaN to 0). Without antialias a position truncating to row 0, column 0
// leaves d as it is; with it, interpolation beyond the last column or row repeats it.
void SampleWarped(const TWarpSource& source, std::uint8_t* d, double r, double c);

// How a warp ended: whether it ran to the end, and the memory rows it may have written.
struct TWarpOutcome {
  bool Completed = true;
  int RowFrom = 0;
  int RowTo = 0;
};

// The four families, source into destination (bitmaps of one size; the same bitmap only for
// SmudgeWarp's in-place smear). Kinds: translate 0 Move, 1 Smear, 2 Smudge; ripple 0 Ripples,
// 1 Long Ripple, 2 Baloon, 3 DoubleB; radial 0 Splash, 1 Blob, 2 Blub; twirl 0 Inside, 1 Outside,
// 2 Full. Rows report to `progress`; a stop keeps the rows done.
TWarpOutcome TranslateWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                           IProgress& progress);
TWarpOutcome RippleWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                        IProgress& progress);
TWarpOutcome RadialWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                        IProgress& progress);
TWarpOutcome TwirlWarp(int kind, const TDib& source, TDib& dest, const TWarpParams& p,
                       IProgress& progress);

// The warp of p.Tag from `source` into `dest`; a zero-length drag or the region warp's tag does
// nothing.
TWarpOutcome WarpImage(const TDib& source, TDib& dest, const TWarpParams& p, IProgress& progress);

// The release of a brush warp: the undo copy (NoUndo: nothing changes), the warp from
// CleanBitmap into WorkBitmap (which must equal it), the commit; one undo step. Stopped keeps
// the rows done.
TApplyOutcome RunWarp(TDocument& doc, const TWarpParams& p, IProgress& progress);

// The retouch "Smudge": the "Smear" warp with F = 2.0 and transparency 0 from `press` to
// `release`, in place on `bitmap`, in row order on one thread.
void SmudgeWarp(TDib& bitmap, TPoint press, TPoint release, bool antialias,
                const TWarpWriteBack& writeBack);

}  // namespace korvane
