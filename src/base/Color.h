// Colours: the editor's colour value, and the record tools paint with.
#pragma once

#include <array>
#include <cstdint>

namespace korvane {

// A colour as the editor stores it: 0x00BBGGRR (red in the low byte).
using TColor = std::uint32_t;

constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr std::uint8_t RedOf(TColor c) { return static_cast<std::uint8_t>(c & 255); }
constexpr std::uint8_t GreenOf(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 255); }
constexpr std::uint8_t BlueOf(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 255); }

inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlack = 0x000000;

// A colour as tools write it: the colour value, its bytes in pixel order (blue, green, red, and a
// fourth byte that setting leaves alone), and a factor that setting makes 1.
struct TColorRecord {
  TColor Color = 0;
  std::array<std::uint8_t, 4> PixelBytes{};
  float Factor = 1.0f;
};

inline void SetColorRecord(TColorRecord& record, TColor color) {
  record.Color = color;
  record.PixelBytes[0] = BlueOf(color);
  record.PixelBytes[1] = GreenOf(color);
  record.PixelBytes[2] = RedOf(color);
  record.Factor = 1.0f;
}

}  // namespace korvane
