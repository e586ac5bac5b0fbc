/*
 * Builds the restriction snapshot from the dialog's settings and the editor's colours, and tests
 * rows of pixels against it. MakeRestriction clamps and orders the settings once, at the start of
 * an operation. RestrictRow then picks the per-type test once per row through WithRestrictionTest
 * and runs it in a loop compiled for SSSE3 where the processor has it, else in the plain loop. A
 * process-wide flag set by UseBaselineRowKernels makes WideRowKernels answer false even on AVX2
 * processors.
 */
#include "engine/Restrictions.h"

#include <algorithm>
#include <atomic>

#include "engine/EditorState.h"

namespace korvane {

namespace {

// Bytes in the order a pixel has them in memory, so Reference, Low and High compare index by index
// with p[0..2].
std::array<std::uint8_t, 3> PixelOrder(TColor c) { return {BlueOf(c), GreenOf(c), RedOf(c)}; }

template <class Test>
int TestRow(Test test, const std::uint8_t* row, int width, std::uint8_t* pass) {
  // Each flag is 0 or 1, so summing them counts the pixels that may change.
  int passed = 0;
  for (int x = 0; x < width; ++x) {
    const bool ok = test(row + 3 * x);
    pass[x] = static_cast<std::uint8_t>(ok);
    passed += ok;
  }
  return passed;
}

#if defined(__GNUC__) && defined(__x86_64__)
// Loads with a stride of three bytes vectorise only with SSSE3's byte shuffle, which baseline
// x86-64 lacks; the same loop compiled for it runs several times faster where the CPU has it.
template <class Test>
__attribute__((target("ssse3"))) int TestRowShuffled(Test test, const std::uint8_t* row,
                                                     int width, std::uint8_t* pass) {
  int passed = 0;
  for (int x = 0; x < width; ++x) {
    const bool ok = test(row + 3 * x);
    pass[x] = static_cast<std::uint8_t>(ok);
    passed += ok;
  }
  return passed;
}

bool HasByteShuffle() {
  // Asked once per process; the static holds the answer.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

namespace {
// Relaxed ordering: the flag is a lone switch read on its own, with no other data published
// through it.
std::atomic<bool> g_baseline{false};
}  // namespace

void UseBaselineRowKernels(bool baseline) { g_baseline.store(baseline, std::memory_order_relaxed); }

bool WideRowKernels() {
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && !g_baseline.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

int ClampRestrictType(int type) {
  // A stored value naming no condition, such as 17 or -1, falls back to the default rather than to
  // the nearest end.
  return type >= kMinRestrictType && type <= kMaxRestrictType ? type : kDefaultRestrictType;
}

int ClampRestrictEpsilon(int epsilon) {
  return std::clamp(epsilon, kMinRestrictEpsilon, kMaxRestrictEpsilon);
}

TRestriction MakeRestriction(const TRestrictSettings& settings, TColor foreColor,
                             TColor backColor) {
  TRestriction r;
  r.Type = ClampRestrictType(settings.RestrictType);
  r.Epsilon = ClampRestrictEpsilon(settings.RestrictEpsilon);
  // Only the background type reads the background colour; every other type takes the foreground,
  // which only the foreground type then reads.
  r.Reference = PixelOrder(r.Type == RestrictBackColor ? backColor : foreColor);
  const auto low = PixelOrder(settings.RestrictLow);
  const auto high = PixelOrder(settings.RestrictHigh);
  // Ordering per channel: low (10, 200, 0) and high (50, 100, 0) give Low (10, 100, 0) and High
  // (50, 200, 0).
  for (std::size_t k = 0; k < 3; ++k) {
    r.Low[k] = std::min(low[k], high[k]);
    r.High[k] = std::max(low[k], high[k]);
  }
  return r;
}

TRestriction MakeRestriction(const TEditorState& editor) {
  return MakeRestriction(editor.Restrict, editor.ForeColor.Color, editor.BackColor.Color);
}

int RestrictRow(const TRestriction& r, const std::uint8_t* row, int width, std::uint8_t* pass) {
#if defined(__GNUC__) && defined(__x86_64__)
  // The type switch runs once per row, not once per pixel.
  if (HasByteShuffle())
    return WithRestrictionTest(r,
                               [&](auto test) { return TestRowShuffled(test, row, width, pass); });
#endif
  return WithRestrictionTest(r, [&](auto test) { return TestRow(test, row, width, pass); });
}

}  // namespace korvane
