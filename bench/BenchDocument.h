// The documents the benchmarks work on, 4000 x 3000, each made once per run: gray for the brush
// and shape benchmarks, noise for the whole-image operations.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

#include "engine/Document.h"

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

// Noise, so that no operation's outcome is predictable from pixel to pixel.
inline TDocument& NoisyDocument() {
  static TDocument* doc = [] {
    auto* d = new TDocument;
    if (!d->LoadOrCreate(kWidth, kHeight, 0)) std::abort();
    std::mt19937 rng(3);
    for (int r = 0; r < kHeight; ++r)
      for (int i = 0; i < 3 * kWidth; ++i)
        d->WorkBitmap().Row(r)[i] = static_cast<std::uint8_t>(rng() >> 24);
    d->CommitWork();
    // One level: each Apply's undo copy is the copy every command makes, nothing more.
    d->SetUndoLimits(1, 0);
    return d;
  }();
  return *doc;
}

}  // namespace korvane::bench
