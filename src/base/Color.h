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

// x / 255 rounded to nearest, for x up to 255 x 255, by adds and shifts (it vectorises).
constexpr std::uint32_t DivideBy255(std::uint32_t x) {
  return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// Byte a laid over byte b with opacity alpha (0..255), rounded to nearest.
constexpr std::uint8_t OverByte(std::uint32_t a, std::uint32_t b, std::uint32_t alpha) {
  return static_cast<std::uint8_t>(DivideBy255(a * alpha + b * (255 - alpha)));
}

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
