// The picture of the tests of banded work: enough rows for many bands, and colours that differ
// everywhere, so that a band done twice or left out shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/Document.h"

namespace korvane::test {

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

}  // namespace korvane::test
