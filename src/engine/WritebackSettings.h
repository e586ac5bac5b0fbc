// The settings of the "Transparency & channels of interest" dialog that are not colours.
#pragma once

#include <array>
#include <cstdint>

#include "base/Param.h"

namespace korvane {

// Fixed point of the pixel write-back: weights count in units of 2^22.
inline constexpr std::int32_t TransparencyScale = 4194304;
inline constexpr int TransparencyShift = 22;

inline constexpr int kMaxPixelVary = 100;
// The transparency slider, in percent of the image as it was; a channel of interest on or off.
inline constexpr TParamDecl kTransparencyPercent{"Globals", "Transparency", 0, 100, 0};
inline constexpr TParamDecl kChannelOnParam{"Globals", nullptr, 0, 1, 1};
inline constexpr TParamDecl kPixelVaryParam{"Globals", "Pixelvary", 0, kMaxPixelVary, 0};

struct TWriteBackSettings {
  std::array<bool, 3> ChannelOn{true, true, true};  // blue, green, red
  std::int32_t Transparency = 0;                     // weight of the image as it was, 0..2^22
  int PixelVary = 0;                                 // 0..kMaxPixelVary

  // The transparency slider's percentage as a weight, truncated.
  static std::int32_t TransparencyFromPercent(int percent);
  friend bool operator==(const TWriteBackSettings&, const TWriteBackSettings&) = default;
};

}  // namespace korvane
