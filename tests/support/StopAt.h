// Progress that stops a long operation the way Escape does: at the first report of the given row
// or a later one (work in bands reports the last row of each).
#pragma once

#include "base/Progress.h"

namespace korvane::test {

class StopAt final : public IProgress {
 public:
  explicit StopAt(int row) : row_(row) {}
  bool ReportProgress(int row, int rows) override {
    ++Reports;
    return row >= row_ && row < rows;
  }
  int Reports = 0;

 private:
  int row_;
};

}  // namespace korvane::test
