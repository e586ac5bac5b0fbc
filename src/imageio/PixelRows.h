// Pixels as libraries hand them out and take them: rows of red, green, blue (and alpha) into the
// bitmap's blue, green, red, and a writer's source in 24 bits.
#pragma once

#include <cstdint>

#include <new>

#include "base/Color.h"
#include "base/Dib.h"
#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace korvane {

inline void RgbToBgrRow(const std::uint8_t* rgb, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, rgb += 3, bgr += 3) {
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
  }
}

// The record of a picture read as 8-bit red, green, blue (and alpha) at the screen's resolution.
inline void SetTrueColourRecord(TIOParamsVals& params, int width, int height, bool alpha) {
  params.Width = width;
  params.Height = height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = alpha ? 4 : 3;
  params.DpiX = gSystemDPIX;
  params.DpiY = gSystemDPIY;
  params.ClearColorMap();
}

// What a writer encodes: the bitmap itself when it is 24-bit, else its 24-bit copy in `scratch`.
inline const TDib& TwentyFourBit(const TDib& bitmap, TDib& scratch) {
  if (bitmap.PixelFormat() == TPixelFormat::pf24bit) return bitmap;
  if (TStatus s = ConvertTo24Bit(bitmap, scratch); !s) throw std::bad_alloc();
  return scratch;
}

// Each pixel laid over `back` with its own opacity.
inline void FlattenRgbaRow(const std::uint8_t* rgba, std::uint8_t* bgr, int width, TRGB back) {
  for (int x = 0; x < width; ++x, rgba += 4, bgr += 3) {
    bgr[0] = OverByte(rgba[2], back.b, rgba[3]);
    bgr[1] = OverByte(rgba[1], back.g, rgba[3]);
    bgr[2] = OverByte(rgba[0], back.r, rgba[3]);
  }
}

}  // namespace korvane
