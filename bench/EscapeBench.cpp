// How long Escape can go unseen: every whole-image operation of korvane-cli's table (its
// defaults, and the heavy settings a photo gets: a 15 x 15 median, five erosions, a cubic turn
// and resize) and the codecs' save and load, on one thread, at 4000 x 3000. An operation looks at
// the key only when it reports progress: the figure is the longest stretch of work between two
// reports (from the start to the first, and from the last to the end too), in the calling
// thread's CPU time, which a loaded machine does not stretch. The reference is the whole
// operation's time; the bound for the stretch is 150 ms, which with the 50 ms
// between looks keeps a tap of Escape seen within 0.2 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchDocument.h"
#include "BenchThreads.h"
#include "app/Operations.h"
#include "engine/Document.h"
#include "imageio/LzwHooks.h"
#include "imageio/Vistelio.h"

namespace {

using namespace korvane;

using bench::ThreadCpuMs;

// Notes the longest stretch between two reports; never stops.
class TGaps final : public IProgress {
 public:
  void Start() { last_ = start_ = ThreadCpuMs(); }
  bool ReportProgress(int, int) override {
    Note();
    return false;
  }
  void End() { Note(); }
  double Longest() const { return longest_; }
  double Total() const { return last_ - start_; }

 private:
  void Note() {
    const double now = ThreadCpuMs();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  double start_ = 0, last_ = 0, longest_ = 0;
};

void Report(benchmark::State& state, const TGaps& gaps) {
  state.counters["gap_ms"] = gaps.Longest();
  state.counters["total_ms"] = gaps.Total();
  state.counters["ratio"] = gaps.Total() > 0 ? gaps.Longest() / gaps.Total() : 0;
  state.counters["met"] = gaps.Longest() <= 150 ? 1 : 0;
}

void RunGaps(benchmark::State& state, const TOperationStep& step) {
  bench::OneThread one;
  TDocument& doc = bench::NoisyDocument();
  TGaps gaps;
  for (auto _ : state) {
    // A change of size would change the picture the next operations meet.
    if (doc.ImageWidth() != bench::kWidth || doc.ImageHeight() != bench::kHeight) std::abort();
    gaps.Start();
    const TOperationResult result = RunOperation(step, doc, gaps);
    gaps.End();
    if (result.Outcome != TApplyOutcome::Completed) state.SkipWithError(result.Message.c_str());
    if (doc.ImageWidth() != bench::kWidth || doc.ImageHeight() != bench::kHeight) {
      // Back to the picture the others work on.
      if (!doc.Undo()) std::abort();
    }
  }
  Report(state, gaps);
}

// A file of the format of `extension`, written and read back through the I/O component.
void RunCodec(benchmark::State& state, const std::string& extension, bool save) {
  bench::OneThread one;
  TDocument& doc = bench::NoisyDocument();
  const std::string file =
      (std::filesystem::temp_directory_path() / ("korvane_escape_bench" + extension)).string();
  TGaps gaps;
  TVistelIO io;
  InstallLzwCoders(io.Params);
  io.SetAttachedBitmap(&doc.CleanBitmap());
  if (!io.SaveToFile(file)) std::abort();
  io.OnProgress = [&gaps](void*, int) { gaps.ReportProgress(0, 1); };
  TDib picture;
  for (auto _ : state) {
    gaps.Start();
    if (save) {
      io.SetAttachedBitmap(&doc.CleanBitmap());
      if (!io.SaveToFile(file)) std::abort();
    } else {
      io.SetAttachedBitmap(&picture);
      if (!io.LoadFromFile(file)) std::abort();
    }
    gaps.End();
  }
  io.SetAttachedBitmap(nullptr);
  Report(state, gaps);
  std::filesystem::remove(file);
}

TOperationStep Step(const std::string& name,
                    const std::vector<std::pair<const char*, const char*>>& values) {
  std::string error;
  const auto op = FindOperation(name, &error);
  if (!op) std::abort();
  TOperationStep step{*op, {}};
  for (const auto& [key, value] : values)
    if (!SetOperationParam(step.Op, step.Values, key, value)) std::abort();
  return step;
}

const bool kRegistered = [] {
  for (const TOperation& op : Operations())
    benchmark::RegisterBenchmark(
        ("BM_EscapeGap/" + op.Name).c_str(),
        [step = TOperationStep{op, {}}](benchmark::State& s) { RunGaps(s, step); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  const std::vector<std::pair<std::string, TOperationStep>> heavy = {
      {"Median 15x15", Step("Median", {{"Columns", "15"}, {"Rows", "15"}})},
      {"Erode x5", Step("Erode", {{"Iterations", "5"}})},
      {"Rotate 30 cubic", Step("Rotate", {{"Angle", "30"}, {"Interpolation", "2"}})},
      {"Resample 6000x4500 cubic",
       Step("Resample", {{"Width", "6000"}, {"Height", "4500"}, {"Interpolation", "2"}})},
  };
  for (const auto& [name, step] : heavy)
    benchmark::RegisterBenchmark(("BM_EscapeGap/" + name).c_str(),
                                 [step](benchmark::State& s) { RunGaps(s, step); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  for (const char* extension : {".jpg", ".png", ".bmp", ".tif", ".gif", ".pcx"})
    for (const bool save : {true, false})
      benchmark::RegisterBenchmark(
          (std::string("BM_EscapeGap/") + (save ? "save " : "load ") + extension).c_str(),
          [extension = std::string(extension), save](benchmark::State& s) {
            RunCodec(s, extension, save);
          })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
  return true;
}();

}  // namespace
