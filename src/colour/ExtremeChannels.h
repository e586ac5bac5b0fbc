// Which channel of a pixel holds its largest and which its smallest byte, as the colour tools
// that work on them (Adjust's maximum, medium and minimum; the exchange's max and min codes)
// agree to count: the first of equal values wins, from 0 and 255 at channel 0.
#pragma once

#include <cstdint>

namespace korvane {

struct TExtremeChannels {
  int Max = 0;
  int Min = 0;
};

inline TExtremeChannels ExtremeChannels(const std::uint8_t* p) {
  TExtremeChannels e;
  int maxValue = 0, minValue = 255;
  for (int k = 0; k < 3; ++k) {
    if (p[k] > maxValue) {
      maxValue = p[k];
      e.Max = k;
    }
    if (p[k] < minValue) {
      minValue = p[k];
      e.Min = k;
    }
  }
  return e;
}

}  // namespace korvane
