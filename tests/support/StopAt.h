// Progress that stops a long operation the way Escape does: when the given row is reported.
#pragma once

#include "base/Progress.h"

namespace korvane::test {

class StopAt final : public IProgress {
 public:
  explicit StopAt(int row) : row_(row) {}
  bool ReportProgress(int row, int) override {
    ++Reports;
    return row == row_;
  }
  int Reports = 0;

 private:
  int row_;
};

}  // namespace korvane::test
