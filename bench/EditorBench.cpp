// The editor's own time against its core's for the same work, on a 4000 x 3000 picture: an
// Adjust "Apply" through the panel's button (busy state, progress in the status bar, repaint)
// against ApplyAdjust without progress, and opening a 12 MP PNG through the file commands against
// decoding it and making it the document; FilterB's Median 15 x 15 reporting to the window
// against the same without progress (the cost of looking at Escape); a stroke's move drawn with a
// pen at full pressure against the same move of the mouse.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchThreads.h"
#include "app/SDIAppForm.h"
#include "base/Dib.h"
#include "colour/Adjust.h"
#include "colour/AdjustPanel.h"
#include "engine/Document.h"
#include "engine/ToolPanel.h"
#include "filters/Iplfilters.h"
#include "imageio/Vistelio.h"
#include "view/Vistelview.h"
#include "widgets/Slidebar.h"

namespace {

using namespace korvane;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A busy picture, so that the PNG is a real one to decode.
void Fill(TDib& picture) {
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 3 + y);
      row[3 * x + 1] = static_cast<std::uint8_t>((x ^ y) & 255);
      row[3 * x + 2] = static_cast<std::uint8_t>(y / 3);
    }
  }
}

const std::string& PngFile() {
  static const std::string file = [] {
    const std::string path =
        (std::filesystem::temp_directory_path() / "korvane_editor_bench.png").string();
    TDib picture;
    if (!picture.SetSize(kWidth, kHeight)) std::abort();
    Fill(picture);
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    io.Params.PNG_Compression = 1;
    if (!io.SaveToFile(path)) std::abort();
    return path;
  }();
  return file;
}

TSDIAppForm& Editor() {
  static TSDIAppForm* form = [] {
    auto* f = new TSDIAppForm;
    f->resize(1280, 1000);
    f->show();
    QApplication::processEvents();
    if (!f->OpenFile(QString::fromStdString(PngFile()))) std::abort();
    f->ToolButton(ToolAdjust)->click();
    PanelAs<TAdjustPanel>(*f->ToolPanel(ToolAdjust)).TrackRed->SetPosition(10);
    QApplication::processEvents();
    return f;
  }();
  return *form;
}

void BM_EditorAdjustApply(benchmark::State& state) {
  TSDIAppForm& form = Editor();
  QToolButton* apply = PanelAs<TAdjustPanel>(*form.ToolPanel(ToolAdjust)).ImgApp;
  for (auto _ : state) {
    apply->click();
    QApplication::processEvents();
  }
}

void BM_CoreAdjustApply(benchmark::State& state) {
  TSDIAppForm& form = Editor();
  TDocument& doc = form.Document();
  const TAdjustParams params =
      PanelAs<TAdjustPanel>(*form.ToolPanel(ToolAdjust)).Capture();
  TNoProgress progress;
  for (auto _ : state) ApplyAdjust(doc, form.Editor(), params, progress);
}

void BM_EditorOpenPng(benchmark::State& state) {
  TSDIAppForm& form = Editor();
  const QString file = QString::fromStdString(PngFile());
  for (auto _ : state) {
    form.Document().SetModified(false);  // no question about the last picture
    if (!form.OpenFile(file)) std::abort();
    QApplication::processEvents();
  }
}

void BM_CoreOpenPng(benchmark::State& state) {
  TDocument doc;
  for (auto _ : state) {
    TDib picture;
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    if (!io.LoadFromFile(PngFile())) std::abort();
    if (!doc.LoadOrCreate(std::move(picture))) std::abort();
  }
}

// The cost of looking at Escape: FilterB's Median 15 x 15 over the picture on one thread,
// reporting to the window (a clock reading per band; every 50 ms the status text, the pending
// events and the key) against the same Apply with no progress at all. CPU time: the work and the
// looks are all on the calling thread, and a loaded machine does not stretch it.
// The time inside the reporter is counted too ("looks_ms" against "total_ms", both on the
// thread's clock): the run-to-run spread of a 3 s filter is larger than the 1 % asked of it.
class TTimedProgress final : public IProgress {
 public:
  explicit TTimedProgress(IProgress& inner) : inner_(inner) {}
  bool ReportProgress(int row, int rows) override {
    const double from = bench::ThreadCpuMs();
    const bool stop = inner_.ReportProgress(row, rows);
    spent_ += bench::ThreadCpuMs() - from;
    return stop;
  }
  double Spent() const { return spent_; }

 private:
  IProgress& inner_;
  double spent_ = 0;
};

void MedianApply(benchmark::State& state, bool polled) {
  TSDIAppForm& form = Editor();
  bench::OneThread one;
  const TIplFilterParams median{.Code = 13, .Columns = 15, .Rows = 15, .AnchorX = 7, .AnchorY = 7};
  TNoProgress quiet;
  TTimedProgress timed(polled ? form.Progress() : static_cast<IProgress&>(quiet));
  double total = 0;
  for (auto _ : state) {
    const double from = bench::ThreadCpuMs();
    if (ApplyIplFilter(form.Document(), form.Editor(), median, timed) != TApplyOutcome::Completed)
      std::abort();
    total += bench::ThreadCpuMs() - from;
  }
  state.counters["looks_ms"] = timed.Spent();
  state.counters["total_ms"] = total;
  state.counters["ratio"] = total > 0 ? timed.Spent() / total : 0;
}
void BM_EditorMedianApplyLooking(benchmark::State& state) { MedianApply(state, true); }
void BM_CoreMedianApplyQuiet(benchmark::State& state) { MedianApply(state, false); }

// A form of its own, the Draw tool pressed at (100, 100) of the picture with a 20-pixel solid
// brush; each move goes 200 pixels across and back, painted and repainted.
TSDIAppForm& Painter() {
  static TSDIAppForm* form = [] {
    auto* f = new TSDIAppForm;
    f->resize(1280, 1000);
    f->show();
    QApplication::processEvents();
    if (!f->OpenFile(QString::fromStdString(PngFile()))) std::abort();
    f->ToolButton(ToolDraw)->click();
    f->Editor().Brush.BrushStyle = SolidBrush;
    f->Editor().Brush.SolidStamp = true;
    f->Editor().Brush.BrushSize = 20;
    QApplication::processEvents();
    return f;
  }();
  return *form;
}

QPointF At(TSDIAppForm& form, int x) {
  return QPointF(form.Paint1->XBmp2Scr(x), form.Paint1->YBmp2Scr(100));
}

void StrokeMoves(benchmark::State& state, bool pen) {
  TSDIAppForm& form = Painter();
  QWidget* vp = form.Paint1->viewport();
  static const QPointingDevice stylus("bench pen", 4712, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Pen,
                                      QInputDevice::Capability::Position |
                                          QInputDevice::Capability::Pressure,
                                      1, 3);
  const auto send = [&](QEvent::Type mouseType, QEvent::Type penType, int x,
                        Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at = At(form, x);
    if (pen) {
      QTabletEvent event(penType, &stylus, at, vp->mapToGlobal(at), 1.0, 0, 0, 0, 0, 0, {},
                         button, buttons);
      QApplication::sendEvent(vp, &event);
    } else {
      QMouseEvent event(mouseType, at, vp->mapToGlobal(at), button, buttons, {});
      QApplication::sendEvent(vp, &event);
    }
  };
  send(QEvent::MouseButtonPress, QEvent::TabletPress, 100, Qt::LeftButton, Qt::LeftButton);
  int k = 0;
  for (auto _ : state) {
    send(QEvent::MouseMove, QEvent::TabletMove, (++k & 1) ? 300 : 100, Qt::NoButton,
         Qt::LeftButton);
    QApplication::processEvents();
  }
  send(QEvent::MouseButtonRelease, QEvent::TabletRelease, 100, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}

void BM_MouseStrokeMove(benchmark::State& state) { StrokeMoves(state, false); }
void BM_PenStrokeMove(benchmark::State& state) { StrokeMoves(state, true); }

BENCHMARK(BM_EditorAdjustApply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoreAdjustApply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorMedianApplyLooking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreMedianApplyQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoreOpenPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MouseStrokeMove)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PenStrokeMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
