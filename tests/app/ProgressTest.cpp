// The progress text, its restoration and the Escape key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Progress.h"

namespace korvane {
namespace {

class FakeHost final : public IProgressHost {
 public:
  std::string StatusText() const override { return status; }
  void SetStatusText(const std::string& text) override {
    status = text;
    shown.push_back(text);
  }
  bool EscapeHeld() override {
    ++polls;
    return escapeAtCall >= 0 && ++calls > escapeAtCall;
  }
  void WaitEscapeReleased() override { ++waits; }
  std::int64_t NowMilliseconds() override { return now += step; }
  void OnAborted() override { ++aborts; }

  std::string status = "Drawing ...";
  std::vector<std::string> shown;
  int escapeAtCall = -1;  // Escape seen from this call on
  int calls = 0;
  int polls = 0;
  int waits = 0;
  int aborts = 0;
  std::int64_t now = 0;
  std::int64_t step = 700;  // what a clock reading adds
};

TEST(Progress, ShowsPercentAndSecondsThenPutsTheTextBack) {
  FakeHost host;
  TProgressReporter progress(host);
  for (int row = 0; row < 4; ++row) EXPECT_FALSE(progress.ReportProgress(row, 4));
  EXPECT_EQ(host.waits, 1);  // only at row 0
  // The clock advances 700 ms a reading; row 0 reads it twice. Seconds are truncated.
  EXPECT_EQ(host.shown[0], "Working ... 0 %    0 sec");
  EXPECT_EQ(host.shown[1], "Working ... 25 %    1 sec");
  EXPECT_EQ(host.shown[2], "Working ... 50 %    2 sec");
  EXPECT_EQ(host.status, "Working ... 75 %    2 sec");
  // The caller's last report (row = rows) reaches 100 % and restores the text.
  EXPECT_FALSE(progress.ReportProgress(4, 4));
  EXPECT_EQ(host.status, "Drawing ...");
}

// Reports come once per row; the Escape check at most once an interval, the text only at some
// of those looks, and the first and the last always.
TEST(Progress, LooksAtMostOnceAnIntervalAndShowsLessOften) {
  FakeHost host;
  host.step = 1;  // a millisecond a row
  TProgressReporter progress(host);
  const int rows = 3000;
  for (int row = 0; row < rows; ++row) ASSERT_FALSE(progress.ReportProgress(row, rows));
  const std::size_t shows = host.shown.size();
  EXPECT_EQ(host.shown.front(), "Working ... 0 %    0 sec");
  const int polls = host.polls;
  EXPECT_LE(polls, rows / TProgressReporter::kShowIntervalMs + 2);
  EXPECT_GE(polls, rows / TProgressReporter::kShowIntervalMs - 2);
  // Still several times a second, never at every look.
  EXPECT_GE(shows, static_cast<std::size_t>(rows / 250));
  EXPECT_LE(shows, static_cast<std::size_t>(polls / 2));
  EXPECT_FALSE(progress.ReportProgress(rows, rows));
  EXPECT_EQ(host.status, "Drawing ...");
  // The next operation starts afresh, however far its first row is.
  host.shown.clear();
  EXPECT_FALSE(progress.ReportProgress(31, 96));
  EXPECT_EQ(host.waits, 2);
  EXPECT_EQ(host.shown.front(), "Working ... 32 %    0 sec");
}

// Escape held for a while is seen within the interval.
TEST(Progress, EscapeIsSeenWithinAnInterval) {
  FakeHost host;
  host.step = 1;
  host.escapeAtCall = 3;
  TProgressReporter progress(host);
  int row = 0;
  while (!progress.ReportProgress(row, 100000)) ++row;
  EXPECT_LE(row, 4 * TProgressReporter::kShowIntervalMs);
  EXPECT_EQ(host.status, "Drawing ...");
}

TEST(Progress, EscapeStopsAndRestoresTheText) {
  FakeHost host;
  host.escapeAtCall = 2;
  TProgressReporter progress(host);
  EXPECT_FALSE(progress.ReportProgress(0, 10));
  EXPECT_FALSE(progress.ReportProgress(1, 10));
  EXPECT_TRUE(progress.ReportProgress(2, 10));
  EXPECT_EQ(host.aborts, 1);
  EXPECT_EQ(host.status, "Drawing ...");
}

TEST(Progress, EscapeAtTheEndStopsNothing) {
  FakeHost host;
  TProgressReporter progress(host);
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(progress.ReportProgress(row, 3));
  host.escapeAtCall = 0;
  EXPECT_FALSE(progress.ReportProgress(3, 3));
  EXPECT_EQ(host.aborts, 0);
  EXPECT_EQ(host.status, "Drawing ...");
}

TEST(Progress, ZeroRowsDoesNotDivideByZero) {
  FakeHost host;
  TProgressReporter progress(host);
  EXPECT_FALSE(progress.ReportProgress(0, 0));
  EXPECT_EQ(host.status, "Drawing ...");
}

TEST(Progress, LargeRowCountsDoNotOverflow) {
  FakeHost host;
  TProgressReporter progress(host);
  progress.ReportProgress(0, 2000000000);
  EXPECT_FALSE(progress.ReportProgress(1999999999, 2000000000));
  EXPECT_EQ(host.shown.back(), "Working ... 99 %    1 sec");
}

}  // namespace
}  // namespace korvane
