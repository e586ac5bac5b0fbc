// The photo-like picture the codec benchmarks work on, and libjpeg's bare decode of it into the
// kind of bitmap the codecs fill.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BareJpeg.h"
#include "base/Dib.h"

namespace korvane::bench {

// 4000 x 3000, made once.
inline const TDib& PhotoLikePicture() {
  static const TDib picture = [] {
    TDib bmp;
    if (!bmp.SetSize(4000, 3000)) std::abort();
    PaintPhotoLike(bmp.Width(), bmp.Height(), [&](int y) { return bmp.ScanLine(y); });
    return bmp;
  }();
  return picture;
}

// A fresh bitmap, so that the reference pays for new memory as the codecs do.
inline TDib BareJpegDecodeToBitmap(const std::vector<std::uint8_t>& file, int width, int height) {
  TDib bitmap;
  if (!bitmap.SetSize(width, height)) std::abort();
  BareJpegDecode(file, height, [&](int y) { return bitmap.ScanLine(y); });
  return bitmap;
}

}  // namespace korvane::bench
