// Mixing a processed image back into the original on one thread, against a memcpy of the same
// bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchThreads.h"
#include "base/Parallel.h"
#include "engine/Writeback.h"

namespace {

using korvane::bench::OneThread;
using korvane::bench::Threads;

// Filled with i * 7 and i * 13, which agree only where 6i is a multiple of 256, every 128th byte,
// so the blend sees differing inputs almost everywhere.
struct Images {
  korvane::TDib original, processed;
  Images() {
    if (!original.SetSize(4000, 3000) || !processed.SetSize(4000, 3000)) std::abort();
    for (std::size_t i = 0; i < original.ByteSize(); ++i) {
      original.Rows()[i] = static_cast<std::uint8_t>(i * 7);
      processed.Rows()[i] = static_cast<std::uint8_t>(i * 13);
    }
  }
};


// Made on the first call, before any timed loop, and shared by every benchmark here.
Images& Shared() {
  static Images images;
  return images;
}

void BM_BlendMemcpy(benchmark::State& state) {
  // One thread, to match the single-threaded blend.
  const OneThread one;
  Images& im = Shared();
  const std::size_t bytes = im.original.ByteSize();
  std::vector<unsigned char> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), im.processed.Rows(), bytes);
    benchmark::ClobberMemory();
  }
}

// The second argument picks the one other write-back setting switched on beside the restriction.
enum BlendSetting { kPlain = 0, kLimits = 1, kChannelOff = 2, kVariation = 3 };

// arg: restriction type (0 none), then the other write-back setting in force.
void BM_BlendProcessedImage(benchmark::State& state) {
  const OneThread one;
  Images& im = Shared();
  korvane::TEditorState editor;
  editor.SetDefaultColors();
  editor.WriteBack.Transparency = korvane::TWriteBackSettings::TransparencyFromPercent(30);
  // The restriction type comes from the first argument; epsilon and the low and high colours are
  // the same for every type.
  editor.Restrict.RestrictType = static_cast<int>(state.range(0));
  editor.Restrict.RestrictEpsilon = 20;
  editor.Restrict.RestrictLow = korvane::RGBColor(40, 60, 80);
  editor.Restrict.RestrictHigh = korvane::RGBColor(200, 180, 220);
  switch (state.range(1)) {
    case kLimits:
      korvane::SetColorRecord(editor.LowColor, korvane::RGBColor(20, 30, 40));
      korvane::SetColorRecord(editor.HighColor, korvane::RGBColor(230, 220, 210));
      break;
    case kChannelOff: editor.WriteBack.ChannelOn[1] = false; break;
    case kVariation: editor.WriteBack.PixelVary = 10; break;
    default: break;
  }
  // Built once before the loop, so only the blend is timed.
  korvane::TWriteBack wb(editor);
  korvane::TNoProgress progress;
  for (auto _ : state) {
    wb.BlendProcessedImage(im.original, im.processed, editor.WriteBack.Transparency, progress);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_BlendMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Every restriction type from 0 to kMaxRestrictType with no other setting, each other setting
// without a restriction, and the grey restriction with limits; five repetitions report only their
// aggregates.
BENCHMARK(BM_BlendProcessedImage)
    ->ArgsProduct({benchmark::CreateDenseRange(0, korvane::kMaxRestrictType, 1), {kPlain}})
    ->Args({0, kLimits})
    ->Args({0, kChannelOff})
    ->Args({0, kVariation})
    ->Args({korvane::RestrictGrey, kLimits})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
