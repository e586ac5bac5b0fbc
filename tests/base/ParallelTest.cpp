// The row-band routines: every row once, on one thread or several alike; a stop keeps a block of
// rows from the first; an exception reaches the caller; random numbers follow the bands, not the
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/Parallel.h"
#include "base/Random.h"

namespace korvane {
namespace {

// Runs a body at 1 and at 3 threads, putting the thread count back afterwards.
class Threads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetThreadCount(GetParam()); }
  void TearDown() override { SetThreadCount(0); }
};

// Stops when the rows reported reach `stopAt`, counting the reports.
class StopAtRow final : public IProgress {
 public:
  explicit StopAtRow(int stopAt) : stopAt_(stopAt) {}
  bool ReportProgress(int row, int rows) override {
    EXPECT_GE(row, last_) << "reports go forward";
    EXPECT_LE(row, rows);
    last_ = row;
    if (row >= rows) ++ends;
    return row >= stopAt_ && row < rows;
  }
  int ends = 0;

 private:
  int stopAt_;
  int last_ = 0;
};

TEST_P(Threads, ParallelBandsCoverEveryRowOnce) {
  for (int rows : {1, 7, 96, 1000, 3001}) {
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(rows));
    ParallelBands(rows, [&](int from, int to) {
      for (int r = from; r < to; ++r) seen[static_cast<std::size_t>(r)].fetch_add(1);
    });
    for (int r = 0; r < rows; ++r) ASSERT_EQ(seen[static_cast<std::size_t>(r)], 1) << rows;
  }
}

TEST_P(Threads, ForEachBandRunsToTheEndAndSaysSo) {
  std::vector<std::atomic<int>> seen(3000);
  StopAtRow never(1 << 30);
  EXPECT_EQ(ForEachBand(3000, never,
                        [&](int from, int to) {
                          for (int r = from; r < to; ++r)
                            seen[static_cast<std::size_t>(r)].fetch_add(1);
                        }),
            3000);
  for (const auto& s : seen) ASSERT_EQ(s, 1);
  EXPECT_EQ(never.ends, 1);
}

TEST_P(Threads, AStopKeepsAContiguousBlockFromTheFirstRow) {
  for (int stopAt : {0, 1, 200, 2900}) {
    std::vector<std::atomic<int>> seen(3000);
    StopAtRow stop(stopAt);
    const int done = ForEachBand(3000, stop, [&](int from, int to) {
      for (int r = from; r < to; ++r) seen[static_cast<std::size_t>(r)].fetch_add(1);
    });
    // Other threads may finish the rest before the calling thread reports; on one the stop is
    // certain.
    if (GetParam() == 1) {
      EXPECT_LT(done, 3000) << stopAt;
    }
    if (done < 3000) {
      EXPECT_GT(done, stopAt) << "the row reported is done";
      EXPECT_EQ(stop.ends, 0);
    }
    for (int r = 0; r < 3000; ++r)
      ASSERT_EQ(seen[static_cast<std::size_t>(r)], r < done ? 1 : 0) << "row " << r;
  }
}

// Work that draws no random numbers may ask for taller bands: each starts at a multiple of the
// height asked for.
TEST_P(Threads, ForEachBandTakesTheBandHeightAskedFor) {
  std::vector<std::atomic<int>> seen(1000);
  std::atomic<bool> aligned{true};
  StopAtRow never(1 << 30);
  EXPECT_EQ(ForEachBand(
                1000, never,
                [&](int from, int to) {
                  if (from % 300 != 0 || (to - from != 300 && to != 1000)) aligned = false;
                  for (int r = from; r < to; ++r) seen[static_cast<std::size_t>(r)].fetch_add(1);
                },
                300),
            1000);
  EXPECT_TRUE(aligned);
  for (const auto& s : seen) ASSERT_EQ(s, 1);
}

TEST_P(Threads, AnExceptionInABandReachesTheCaller) {
  StopAtRow never(1 << 30);
  EXPECT_THROW(ForEachBand(3000, never,
                           [](int from, int to) {
                             if (from <= 1500 && 1500 < to) throw std::runtime_error("band");
                           }),
               std::runtime_error);
  EXPECT_THROW(ParallelBands(3000,
                             [](int from, int to) {
                               if (from <= 10 && 10 < to) throw std::runtime_error("band");
                             }),
               std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(OneAndThree, Threads, ::testing::Values(1, 3));

TEST(RandomStreams, TheSameSeedGivesTheSamePictureOnAnyNumberOfThreads) {
  const auto draw = [](int threads) {
    SetThreadCount(threads);
    RandomSeed(42);
    std::vector<std::int32_t> values(2000);
    StopAtRow never(1 << 30);
    ForEachBand(2000, never, [&](int from, int to) {
      for (int r = from; r < to; ++r) values[static_cast<std::size_t>(r)] = RandomMod(1000);
    });
    SetThreadCount(0);
    return values;
  };
  const auto one = draw(1);
  EXPECT_EQ(draw(3), one);
  EXPECT_NE(draw(1), std::vector<std::int32_t>(2000, one.front()));  // numbers, not a constant
  // The program's own generator goes on as before outside the bands.
  RandomSeed(5);
  const std::int32_t first = RandomInt();
  RandomSeed(5);
  {
    TRandomStream stream(1, 2);
    const TRandomStreamScope scope(stream);
    RandomInt();
  }
  EXPECT_EQ(RandomInt(), first);
}

}  // namespace
}  // namespace korvane
