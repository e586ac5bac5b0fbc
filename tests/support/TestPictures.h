// Pictures the core tests paint into a document: each channel a different ramp, so that a
// pixel moved, missed or done twice shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/Document.h"

namespace korvane::test {

// Enough rows for many bands of the parallel driver.
inline void PaintManyBands(TDocument& doc) {
  ASSERT_TRUE(doc.LoadOrCreate(251, 333, clBlack));
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      std::uint8_t* p = doc.WorkPixels() + r * doc.RowStride() + 3 * x;
      p[0] = static_cast<std::uint8_t>(x * 7 + r);
      p[1] = static_cast<std::uint8_t>(x ^ (r * 3));
      p[2] = static_cast<std::uint8_t>(r * 5 - x);
    }
  doc.CommitWork();
}

// A small picture of gentle ramps: blue 10x + r, green 40 + 30r, red 250 - 9x - 2r at column x,
// memory row r.
inline void PaintSmallRamps(TDocument& doc, int width, int height) {
  ASSERT_TRUE(doc.LoadOrCreate(width, height, clBlack));
  for (int r = 0; r < doc.ImageHeight(); ++r)
    for (int x = 0; x < doc.ImageWidth(); ++x) {
      std::uint8_t* p = doc.WorkPixels() + r * doc.RowStride() + 3 * x;
      p[0] = static_cast<std::uint8_t>(10 * x + r);
      p[1] = static_cast<std::uint8_t>(40 + 30 * r);
      p[2] = static_cast<std::uint8_t>(250 - 9 * x - 2 * r);
    }
  doc.CommitWork();
}

}  // namespace korvane::test
