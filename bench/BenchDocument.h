// The document the brush and shape benchmarks paint on: 4000 x 3000, gray, made once per run.
#pragma once

#include <cstdlib>

#include "app/Document.h"

namespace korvane::bench {

inline constexpr int kWidth = 4000;
inline constexpr int kHeight = 3000;

inline TDocument& GrayDocument() {
  static TDocument* doc = [] {
    auto* d = new TDocument;
    if (!d->LoadOrCreate(kWidth, kHeight, 0x00808080)) std::abort();
    return d;
  }();
  return *doc;
}

}  // namespace korvane::bench
