// Pixels of the editor's bitmaps for tests, by column and row from the top.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Dib.h"

namespace korvane::test {

// Every byte of a bitmap, for comparing whole pictures.
inline std::vector<std::uint8_t> BitmapBytes(const TDib& b) {
  return {b.Rows(), b.Rows() + b.ByteSize()};
}

// The colour of pixel (x, y) of a 24-bit bitmap.
inline TColor ColorAt(const TDib& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
  return RGBColor(p[2], p[1], p[0]);
}

inline void SetColorAt(TDib& bitmap, int x, int y, TColor c) {
  std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

// Every pixel (x, y) of a 24-bit bitmap set to colour(x, y).
template <class Fn>
void FillPixels(TDib& bitmap, Fn colour) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) SetColorAt(bitmap, x, y, colour(x, y));
}

}  // namespace korvane::test
