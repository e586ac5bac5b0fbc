// The text tool on a 2000 x 1500 picture: "OK" of the dialog to a floating piece (20 characters
// at 72 pt, super-sampled 2 times, turned 30 degrees: glyphs drawn, reduced, turned, shown in
// XOR), and one move of that piece against two memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "paint/Textform1.h"

namespace {

using namespace korvane;

TSDIAppForm& Editor() {
  static TSDIAppForm* form = [] {
    auto* f = new TSDIAppForm;
    f->resize(1280, 1000);
    f->show();
    QApplication::processEvents();
    f->NewImage->UDWidth->setValue(2000);
    f->NewImage->UDHeight->setValue(1500);
    if (!f->LoadOrCreate("temp_picture.bmp", true)) std::abort();
    QFont font("DejaVu Sans");
    font.setPointSize(72);
    f->CanvasFont = font;
    TTextForm& text = *f->TextForm;
    text.TextEdit->setText("Korvane text piece 1");  // 20 characters
    text.PPsuper->setChecked(true);
    text.UDsuperN->setValue(2);
    text.PPRotoChk->setChecked(true);
    text.PPRotoUD->setValue(30);
    // The dialog remembers the point it was opened at; it is closed at once, unanswered.
    QTimer::singleShot(0, &text, [&text] { text.TextNOKClick(); });
    text.OpenTextDialog(1000, 750);
    QApplication::processEvents();
    return f;
  }();
  return *form;
}

void BM_TextOK(benchmark::State& state) {
  TSDIAppForm& form = Editor();
  for (auto _ : state) form.TextForm->TextOKClick();
  state.counters["side"] = form.Document().PieceBitmap().Width();
}

void BM_TextMove(benchmark::State& state) {
  TSDIAppForm& form = Editor();
  form.TextForm->TextOKClick();
  TDocument& doc = form.Document();
  TRubberBand& rubber = form.Drag().Rubber;
  int k = 0;
  for (auto _ : state) {
    rubber.TextStampStep(doc.WorkBitmap(), doc.PieceBitmap(), (++k & 1) ? 1010 : 1000, 750);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(doc.PieceBitmap().ByteSize()));
}

void BM_TextMoveReference(benchmark::State& state) {
  TSDIAppForm& form = Editor();
  form.TextForm->TextOKClick();
  const TDib& piece = form.Document().PieceBitmap();
  std::vector<std::uint8_t> a(piece.ByteSize()), b(piece.ByteSize());
  for (auto _ : state) {
    std::memcpy(a.data(), piece.Rows(), a.size());
    std::memcpy(b.data(), a.data(), b.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(piece.ByteSize()));
}

}  // namespace

BENCHMARK(BM_TextOK)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextMove)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TextMoveReference)->Unit(benchmark::kMicrosecond)->UseRealTime();
