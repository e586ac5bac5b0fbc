// The user's tone curve: 256 entries, entry i the output for input i. The look-up-table dialog
// draws it and the histogram tab's "User defined" mode maps every channel through it; ".LUT"
// files hold it after their description.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/Geometry.h"

namespace korvane {

using TLutTable = std::array<std::int32_t, 256>;

// The identity curve every run starts with.
TLutTable InitLut();

// The dialog's curve buttons by their tags.
enum TLutButton : int {
  LutDefault = 0,     // y = x
  LutClearAll = 1,    // 0 everywhere
  LutClearLeft = 2,   // 0 for x = 0..127
  LutClearRight = 3,  // 0 for x = 128..255
  LutInvert = 4,      // y = 255 - y
};
// Any other tag leaves the curve.
void ApplyLutButton(TLutTable& table, int tag);

// The chart's conversions from a client column or row to a value.
using TLutAxis = std::function<double(int client)>;

// A line drawn on the chart from `start` to `end` (client pixels): every client column it covers
// sets the entry floor(x value), when that is 0..255, to the y value of the line's row there, held
// to 0..255. A line with no horizontal extent changes nothing.
void DrawLutLine(TLutTable& table, TPoint start, TPoint end, const TLutAxis& xValue,
                 const TLutAxis& yValue);

// A ".LUT" payload: 256 little-endian int32.
std::vector<std::uint8_t> LutTableBytes(const TLutTable& table);
// Entries outside 0..255 are held to it as they load.
TLutTable LutTableFromBytes(std::span<const std::uint8_t, 1024> bytes);

}  // namespace korvane
