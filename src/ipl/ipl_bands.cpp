// The layer on all cores: its bands of rows, and OpenCV's own parallel loops, run on the threads
// of korvane::ParallelBands, so that one thread count governs both and no second pool competes
// for the cores.
#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "base/Parallel.h"
#include "ipl/ipl_internal.h"

namespace {

thread_local bool t_inBand = false;

// The progress of iplWithProgress on its calling thread, and whether the user stopped it.
struct ProgressScope {
  korvane::IProgress* progress = nullptr;
  bool stopped = false;
};
thread_local ProgressScope t_progress;

// Runs `band` over [0, rows) as bands of the caller's progress.
void ProgressBands(int rows, const std::function<void(int from, int to)>& band);

class BandScope {
 public:
  BandScope() : previous_(t_inBand) { t_inBand = true; }
  ~BandScope() { t_inBand = previous_; }
  BandScope(const BandScope&) = delete;
  BandScope& operator=(const BandScope&) = delete;

 private:
  bool previous_;
};

// OpenCV cuts its loops into stripes whose results do not depend on the cut; they become bands
// of ours. Inside a band that already shares the cores they run on its thread.
class LayerParallelFor final : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    if (t_inBand) {
      body(0, tasks, data);
      return;
    }
    if (t_progress.progress) {
      ProgressBands(tasks, [&](int from, int to) { body(from, to, data); });
      return;
    }
    korvane::ParallelBands(
        tasks,
        [&](int from, int to) {
          const BandScope scope;
          body(from, to, data);
        },
        1);
  }
  int getThreadNum() const override {
    return std::max(0, tbb::this_task_arena::current_thread_index());
  }
  int getNumThreads() const override { return korvane::ThreadCount(); }
  // The thread count is the program's (korvane::SetThreadCount), not OpenCV's.
  int setNumThreads(int) override { return korvane::ThreadCount(); }
  const char* getName() const override { return "korvane"; }
};

std::atomic<bool> g_avx2Allowed{true};

void ProgressBands(int rows, const std::function<void(int from, int to)>& band) {
  if (t_progress.stopped) return;
  const int done = korvane::ForEachBand(rows, *t_progress.progress, [&](int from, int to) {
    const BandScope scope;
    band(from, to);
  });
  if (done < rows) t_progress.stopped = true;
}

}  // namespace

namespace ipl_internal {

void ShareThreadsWithOpenCv() {
  static const bool shared = [] {
    cv::parallel::setParallelForBackend(std::make_shared<LayerParallelFor>(), false);
    return true;
  }();
  (void)shared;
}

void RunBands(int rows, const std::function<void(int from, int to)>& band, int bandRows) {
  ShareThreadsWithOpenCv();
  if (t_inBand) {
    band(0, rows);
    return;
  }
  if (t_progress.progress) {
    ProgressBands(rows, band);
    return;
  }
  korvane::ParallelBands(
      rows,
      [&](int from, int to) {
        const BandScope scope;
        band(from, to);
      },
      bandRows);
}

int BandRowsAtLeast(int rows, int least) {
  // Sixteen bands at the least keep a handful of cores busy to the end.
  constexpr int kFewestBands = 16;
  const int standard = korvane::BandRows(rows);
  return std::clamp(least, standard, std::max(standard, rows / kFewestBands));
}

bool UseAvx2() {
  static const bool present = __builtin_cpu_supports("avx2");
  return present && g_avx2Allowed.load(std::memory_order_relaxed);
}

void AllowAvx2(bool allowed) {
  g_avx2Allowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace ipl_internal

void iplOnThisThread(const std::function<void()>& calls) {
  ipl_internal::ShareThreadsWithOpenCv();
  const BandScope scope;
  calls();
}

bool iplWithProgress(korvane::IProgress& progress, const std::function<void()>& calls) {
  ipl_internal::ShareThreadsWithOpenCv();
  const ProgressScope outer = t_progress;
  t_progress = {&progress, false};
  try {
    calls();
  } catch (...) {
    t_progress = outer;
    throw;
  }
  const bool completed = !t_progress.stopped;
  t_progress = outer;
  return completed;
}
