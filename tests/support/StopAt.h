// Progress that stops a long operation the way Escape does: at the first report of the given row
// or a later one (work in bands reports the last row of each).
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"

namespace korvane::test {

class StopAt final : public IProgress {
 public:
  // On more threads, bands already running when the stop comes finish too, so the rows kept may
  // reach past `row`; for an exact row the work runs on one thread while this lives.
  explicit StopAt(int row, bool oneThread = true)
      : row_(row), threadsBefore_(oneThread ? ThreadCount() : 0) {
    if (oneThread) SetThreadCount(1);
  }
  ~StopAt() override {
    if (threadsBefore_ > 0) SetThreadCount(threadsBefore_);
  }
  StopAt(const StopAt&) = delete;
  StopAt& operator=(const StopAt&) = delete;

  bool ReportProgress(int row, int rows) override {
    ++Reports;
    return row >= row_ && row < rows;
  }
  int Reports = 0;

 private:
  int row_;
  int threadsBefore_;
};

}  // namespace korvane::test
