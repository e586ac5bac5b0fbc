// Painting the view's client area: the cost must follow the client size, not the document's,
// and a screen of two device pixels to a logical pixel costs what its device pixels cost at one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <map>
#include <memory>

#include "base/Dib.h"
#include "view/Vistelview.h"

namespace {

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;

const korvane::TDib& Document(int side) {
  static std::map<int, std::unique_ptr<korvane::TDib>> documents;
  auto& doc = documents[side];
  if (!doc) {
    doc = std::make_unique<korvane::TDib>();
    if (!doc->SetSize(side, side)) std::abort();
    for (int y = 0; y < side; ++y) {
      std::uint8_t* row = doc->Row(y);
      for (int x = 0; x < 3 * side; ++x) row[x] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  return *doc;
}

// args: document side, zoom percent
void BM_PaintClient(benchmark::State& state) {
  const korvane::TDib& bitmap = Document(static_cast<int>(state.range(0)));
  TVistelView view;
  view.resize(kClientWidth, kClientHeight);
  view.SetBitmap(&bitmap);
  view.SetZoom(static_cast<int>(state.range(1)));
  view.SetViewXY(1234, 567);
  QImage surface(kClientWidth, kClientHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    view.viewport()->render(&surface);
    benchmark::DoNotOptimize(surface.constBits());
  }
}

// 4000 x 3000 device pixels of a larger picture at 100 %, on the screen of ratio range(0): a
// 2000 x 1500 logical client at ratio 2 against the same device pixels at ratio 1.
void BM_PaintAtRatio(benchmark::State& state) {
  const int ratio = static_cast<int>(state.range(0));
  constexpr int kDeviceWidth = 4000, kDeviceHeight = 3000;
  QScreen* screen = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (s->devicePixelRatio() == ratio) screen = s;
  if (!screen) {
    state.SkipWithError("no screen of that ratio");
    return;
  }
  const korvane::TDib& bitmap = Document(5000);
  TVistelView view;
  view.setScreen(screen);
  view.setGeometry(QRect(screen->geometry().topLeft(), QSize(kDeviceWidth, kDeviceHeight) / ratio));
  // Shown, so that the viewport takes the size and the window the screen's ratio.
  view.show();
  QApplication::processEvents();
  view.SetBitmap(&bitmap);
  view.SetZoom(100);
  view.SetViewXY(321, 123);
  if (view.Ratio() != ratio || view.Geometry().DrawnWidth() != kDeviceWidth ||
      view.Geometry().DrawnHeight() != kDeviceHeight) {
    state.SkipWithError(QString("the view is at ratio %1, drawing %2 x %3")
                            .arg(view.Ratio())
                            .arg(view.Geometry().DrawnWidth())
                            .arg(view.Geometry().DrawnHeight())
                            .toUtf8()
                            .constData());
    return;
  }
  QImage surface(kDeviceWidth, kDeviceHeight, QImage::Format_RGB32);
  surface.setDevicePixelRatio(ratio);
  for (auto _ : state) {
    view.viewport()->render(&surface);
    benchmark::DoNotOptimize(surface.constBits());
  }
}

// Two screens, of one and of two device pixels to a logical pixel, the first the primary one.
void UseTwoScreens() {
  const QString config = QDir::temp().filePath("korvane-view-bench-screens.json");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  file.write(R"({"screens": [
    {"name": "one", "x": 0, "y": 0, "width": 4200, "height": 3200, "logicalDpi": 96},
    {"name": "two", "x": 4200, "y": 0, "width": 2100, "height": 1600, "logicalDpi": 192}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
}

}  // namespace

BENCHMARK(BM_PaintAtRatio)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_PaintClient)
    ->ArgsProduct({{1000, 10000}, {100, 300}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  UseTwoScreens();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
