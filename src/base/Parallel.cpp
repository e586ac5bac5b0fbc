#include "base/Parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Random.h"

namespace korvane {

namespace {

std::atomic<int> g_threads{0};  // 0: every core

// Lets TBB run as many workers as asked for, even beyond the cores (the tests run three).
tbb::global_control& AllowThreads(int threads) {
  static std::mutex guard;
  static std::unique_ptr<tbb::global_control> control;
  static int allowed = 0;
  const std::lock_guard lock(guard);
  if (threads > allowed || !control) {
    allowed = std::max(threads, static_cast<int>(tbb::info::default_concurrency()));
    control = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(allowed));
  }
  return *control;
}

// One arena per thread count, kept: making one on every call costs more than a small region's
// whole filter (the brush calls the image-processing layer once per stamp).
tbb::task_arena& ArenaFor(int threads) {
  static std::mutex guard;
  static std::vector<std::unique_ptr<tbb::task_arena>> arenas;
  const std::lock_guard lock(guard);
  for (const auto& arena : arenas)
    if (arena->max_concurrency() == threads) return *arena;
  arenas.push_back(std::make_unique<tbb::task_arena>(threads));
  arenas.back()->initialize();
  return *arenas.back();
}

}  // namespace

int ThreadCount() {
  const int threads = g_threads.load(std::memory_order_relaxed);
  return threads > 0 ? threads : std::max(1, static_cast<int>(tbb::info::default_concurrency()));
}

void SetThreadCount(int threads) {
  g_threads.store(std::max(0, threads), std::memory_order_relaxed);
  AllowThreads(ThreadCount());
}

int BandRows(int rows) {
  // Enough bands for the workers to share the work evenly and for Escape to be felt soon; not so
  // many that claiming them costs anything.
  constexpr int kBands = 96;
  constexpr int kMostRows = 32;
  return std::clamp((rows + kBands - 1) / kBands, 1, kMostRows);
}

void ParallelBands(int rows, const TBandFn& band, int bandRows) {
  if (rows <= 0) return;
  if (bandRows <= 0) bandRows = BandRows(rows);
  const int bands = (rows + bandRows - 1) / bandRows;
  const int threads = ThreadCount();
  if (threads == 1 || bands == 1) {
    for (int b = 0; b < bands; ++b) band(b * bandRows, std::min(rows, (b + 1) * bandRows));
    return;
  }
  AllowThreads(threads);
  ArenaFor(threads).execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<int>(0, bands, 1),
        [&](const tbb::blocked_range<int>& r) {
          for (int b = r.begin(); b < r.end(); ++b)
            band(b * bandRows, std::min(rows, (b + 1) * bandRows));
        },
        tbb::simple_partitioner());
  });
}

int ForEachBand(int rows, IProgress& progress, const TBandFn& band, int bandRows) {
  if (rows <= 0) {
    progress.ReportProgress(0, 0);
    return 0;
  }
  if (bandRows <= 0) bandRows = BandRows(rows);
  const int bands = (rows + bandRows - 1) / bandRows;
  const auto seed = static_cast<std::uint64_t>(RandomInt());

  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::atomic<bool>> done(static_cast<std::size_t>(bands));
  std::mutex failure;
  std::exception_ptr error;

  // Claims and runs bands until none is left or the work stops; the caller reports in between.
  const auto work = [&](bool reporting) {
    int finished = 0;  // the contiguous bands done, as the caller last saw them
    int reported = 0;  // the rows reported done
    for (;;) {
      if (stop.load(std::memory_order_acquire)) return;
      const int b = next.fetch_add(1, std::memory_order_acq_rel);
      if (b >= bands) return;
      try {
        TRandomStream stream(seed, static_cast<std::uint64_t>(b));
        const TRandomStreamScope scope(stream);
        band(b * bandRows, std::min(rows, (b + 1) * bandRows));
      } catch (...) {
        const std::lock_guard lock(failure);
        if (!error) error = std::current_exception();
        stop.store(true, std::memory_order_release);
        return;
      }
      done[static_cast<std::size_t>(b)].store(true, std::memory_order_release);
      if (!reporting) continue;
      while (finished < bands &&
             done[static_cast<std::size_t>(finished)].load(std::memory_order_acquire))
        ++finished;
      const int rowsDone = std::min(rows, finished * bandRows);
      if (rowsDone <= reported) continue;
      // As a row loop reports each row once it is done: the last row of the block.
      reported = rowsDone;
      if (progress.ReportProgress(rowsDone - 1, rows)) stop.store(true, std::memory_order_release);
    }
  };

  const int threads = std::min(ThreadCount(), bands);
  if (threads <= 1) {
    work(true);
  } else {
    AllowThreads(threads);
    tbb::task_arena arena(threads);
    tbb::task_group workers;
    arena.execute([&] {
      for (int k = 1; k < threads; ++k) workers.run([&] { work(false); });
    });
    work(true);
    arena.execute([&] { workers.wait(); });
  }
  if (error) {
    // The operation ends here too: its progress puts the status text back.
    progress.ReportProgress(rows, rows);
    std::rethrow_exception(error);
  }
  // Every band claimed has finished, and bands are claimed in order.
  const int claimed = std::min(next.load(), bands);
  const int rowsDone = std::min(rows, claimed * bandRows);
  if (rowsDone == rows && !stop.load()) progress.ReportProgress(rows, rows);
  return rowsDone;
}

}  // namespace korvane
