#include "base/Progress.h"

namespace korvane {

namespace {
constexpr std::int64_t kTextIntervalMs = 4 * TProgressReporter::kShowIntervalMs;
}  // namespace

std::string TProgressReporter::WorkingText(int percent, std::int64_t seconds) {
  return "Working ... " + std::to_string(percent) + " %    " + std::to_string(seconds) + " sec";
}

bool TProgressReporter::ReportProgress(int row, int rows) {
  if (!active_) {
    // The first report of an operation. A press that started it must not stop it at once.
    host_.WaitEscapeReleased();
    savedText_ = host_.StatusText();
    startMs_ = host_.NowMilliseconds();
    shownMs_.reset();
    active_ = true;
  }
  if (row >= rows) {
    // The end: the work is done, so a late Escape has nothing left to stop.
    active_ = false;
    host_.SetStatusText(savedText_);
    return false;
  }
  // Showing the text and looking at the keyboard cost far more than a row of most work: they
  // happen once an interval, the clock alone is read per row.
  const std::int64_t now = host_.NowMilliseconds();
  if (shownMs_ && now - *shownMs_ < kShowIntervalMs) return false;
  // A look at the keyboard and a repaint of the text each cost about half a percent of a long
  // operation at this interval; the text, which nobody reads 20 times a second, is repainted at
  // the first look and then once every few.
  const bool show = !shownMs_ || (now - startMs_) / kTextIntervalMs !=
                                     (*shownMs_ - startMs_) / kTextIntervalMs;
  shownMs_ = now;
  if (show) {
    const int percent = static_cast<int>(static_cast<std::int64_t>(row) * 100 / rows);
    host_.SetStatusText(WorkingText(percent, (now - startMs_) / 1000));
  }
  if (!host_.EscapeHeld()) return false;
  active_ = false;
  host_.OnAborted();
  host_.SetStatusText(savedText_);
  return true;
}

}  // namespace korvane
