// Adjust RGB: a signed percentage per channel added to all channels of a pixel, or only to its
// strongest, middle or weakest channel, or pushing the strongest and weakest apart.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"
#include "engine/Writeback.h"

namespace korvane {

class TDocument;

enum TAdjustMode : int {
  AdjustBrightness = 1,
  AdjustColorStretch = 2,
  AdjustMaximum = 3,
  AdjustMedium = 4,
  AdjustMinimum = 5,
};
inline constexpr TParamDecl kAdjustModeParam{nullptr, "Mode", AdjustBrightness, AdjustMinimum,
                                             AdjustBrightness};
// The mode buttons' captions, by mode from AdjustBrightness on.
inline constexpr std::array<const char*, 5> kAdjustModeCaptions = {
    "Brightness", "ColorStretch", "Maximum", "Medium", "Minimum"};
// Each channel's slider.
inline constexpr TParamDecl kAdjustPercent{nullptr, "Percent", -100, 100, 0};
inline constexpr int kAdjustPageStep = 20;
// "From max": percent of 255 (1) or of the channel's own value (0).
inline constexpr TParamDecl kAdjustFromMax{nullptr, "FromMax", 0, 1, 1};

struct TAdjustParams {
  int AdjustMode = kAdjustModeParam.Default;  // a mode outside 1..5 changes nothing
  bool AdjustFromMax = kAdjustFromMax.Default != 0;  // percent of 255, else of the channel's own value
  std::array<std::int32_t, 3> AdjustAmount{};  // blue, green, red; units of TransparencyScale

  // trunc(percent × 0.01 × TransparencyScale), percent clamped to -100..100.
  static std::int32_t AmountFromPercent(int percent);
  static TAdjustParams FromPercents(int mode, bool fromMax, int red, int green, int blue);
};

// The per-pixel computation with its steps tabulated once per operation.
class TAdjuster {
 public:
  TAdjuster(const TAdjustParams& params, const std::array<std::uint8_t, 3>& low,
            const std::array<std::uint8_t, 3>& high);

  // q := the adjusted pixel p, forced into the limits. q may equal p.
  void Color(const std::uint8_t* p, std::uint8_t* q) const;
  // A row of `width` pixels; dst does not overlap src.
  void Row(const std::uint8_t* src, std::uint8_t* dst, int width) const;

  // The row kernels' settings, laid out over the bytes of a block of pixels.
  struct TLanes;

 private:
  int mode_;
  std::array<std::uint8_t, 3> low_, high_;
  std::array<std::array<std::int16_t, 256>, 3> add_{};      // floor(A / 2^22)
  std::array<std::array<std::int16_t, 256>, 3> halfAdd_{};  // floor((A >> 1) / 2^22)
  std::array<std::array<std::int16_t, 256>, 3> halfSub_{};  // floor(-(A >> 1) / 2^22)
  std::array<std::array<std::uint8_t, 256>, 3> brightness_{};  // mode 1, limits included
  // Null for modes outside 1..5 and amounts beyond 100 %: the rows then go pixel by pixel.
  std::shared_ptr<const TLanes> lanes_;
};

// The colour record of one adjusted pixel (Factor 1).
TColorRecord AdjustColor(const TAdjuster& adjuster, const std::uint8_t* p);

// Whole image.
TApplyOutcome ApplyAdjust(TDocument& doc, const TEditorState& editor,
                          const TAdjustParams& params, IProgress& progress);

// Brush form: skips a pixel that already has its strength or fails the restriction test,
// else adjusts CurClean into BrushColor and writes it with WriteBrushPixel.
void AdjustPixel(TWriteBack& wb, const TAdjuster& adjuster);
PixelRoutine MakeAdjustRoutine(const TAdjustParams& params, const TEditorState& editor);

}  // namespace korvane
