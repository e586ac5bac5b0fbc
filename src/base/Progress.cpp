#include "base/Progress.h"

namespace korvane {

std::string TProgressReporter::WorkingText(int percent, std::int64_t seconds) {
  return "Working ... " + std::to_string(percent) + " %    " + std::to_string(seconds) + " sec";
}

bool TProgressReporter::ReportProgress(int row, int rows) {
  if (row == 0) {
    // A press that started the operation must not stop it at once.
    host_.WaitEscapeReleased();
    savedText_ = host_.StatusText();
    startMs_ = host_.NowMilliseconds();
  }
  if (row >= rows) {
    // The end: the work is done, so a late Escape has nothing left to stop.
    host_.SetStatusText(savedText_);
    return false;
  }
  const int percent = static_cast<int>(static_cast<std::int64_t>(row) * 100 / rows);
  const std::int64_t seconds = (host_.NowMilliseconds() - startMs_) / 1000;
  host_.SetStatusText(WorkingText(percent, seconds));
  if (!host_.EscapeHeld()) return false;
  host_.OnAborted();
  host_.SetStatusText(savedText_);
  return true;
}

}  // namespace korvane
