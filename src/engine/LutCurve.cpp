#include "engine/LutCurve.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// A y value as an entry: cut toward zero, then held to 0..255. Comparing in double first keeps a
// value far off the chart from overflowing the conversion; a value that is no number reads as 0.
std::int32_t EntryOf(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<std::int32_t>(value);
}

}  // namespace

TLutTable InitLut() {
  TLutTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::int32_t>(i);
  return table;
}

void ApplyLutButton(TLutTable& table, int tag) {
  switch (tag) {
    case LutDefault:
      table = InitLut();
      break;
    case LutClearAll:
      table.fill(0);
      break;
    case LutClearLeft:
      std::fill(table.begin(), table.begin() + 128, 0);
      break;
    case LutClearRight:
      std::fill(table.begin() + 128, table.end(), 0);
      break;
    case LutInvert:
      for (std::int32_t& entry : table) entry = 255 - entry;
      break;
    default:
      break;
  }
}

void DrawLutLine(TLutTable& table, TPoint start, TPoint end, const TLutAxis& xValue,
                 const TLutAxis& yValue) {
  if (end.x == start.x) return;
  const TPoint left = start.x < end.x ? start : end;
  const TPoint right = start.x < end.x ? end : start;
  const int width = right.x - left.x;
  const double slope = static_cast<double>(right.y - left.y) / width;
  for (int i = 0; i <= width; ++i) {
    // Floor, not truncation: the column whose value lies in [0, 1) is entry 0, and a column just
    // left of the axis (-1 < value < 0) must not land on it.
    const double column = std::floor(xValue(left.x + i));
    if (!(column >= 0 && column <= 255)) continue;
    const int row = static_cast<int>(std::floor(slope * i) + left.y);
    table[static_cast<std::size_t>(column)] = EntryOf(yValue(row));
  }
}

std::vector<std::uint8_t> LutTableBytes(const TLutTable& table) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(table.size() * 4);
  for (const std::int32_t entry : table) {
    const auto bits = static_cast<std::uint32_t>(entry);
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return bytes;
}

TLutTable LutTableFromBytes(std::span<const std::uint8_t, 1024> bytes) {
  TLutTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) bits |= std::uint32_t{bytes[i * 4 + k]} << (8 * k);
    table[i] = std::clamp(static_cast<std::int32_t>(bits), 0, 255);
  }
  return table;
}

}  // namespace korvane
