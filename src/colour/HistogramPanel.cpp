/*
 * Builds the Histogram tab with fixed geometry: twelve exclusive mode buttons in four rows of
 * three, the grouping-interval spin box, Apply, four series check boxes, and a frame holding the
 * chart. tables_ holds the histogram of the committed picture; ComputeHistogram refreshes it and
 * the chart after every Apply and on PictureChanged. Stretch turns the current mode and tables_
 * into a mapping that HistoCapture applies under the brush, whereas Apply lets ApplyHistogram
 * count the picture again before stretching.
 */
#include "colour/HistogramPanel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPalette>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "colour/Histoform1.h"
#include "engine/FilterPanelSupport.h"
#include "widgets/PanelButton.h"

namespace {

// The mode buttons' object names, by mode from HistoEqLum on.
constexpr std::array<const char*, 12> kModeNames = {
    "HistoEqLum", "HistoEqChan", "HistoEqAver", "HistoStrLow",  "HistoStrHigh",  "HistoStrLog",
    "HistoStrLH", "HistoStrHL",  "HistoStrMed", "HistoStrLHB", "HistoStrReduce", "HistoStrUser"};

// Mode rows start at kModeTop and are kRowStep apart; the controls begin below the fourth row at 4
// + 4 x 21 + 4 = 92, and the chart 50 pixels lower at 142.
constexpr int kModeTop = 4;
constexpr int kRowStep = 21;
constexpr int kControlsTop = kModeTop + 4 * kRowStep + 4;
constexpr int kChartTop = kControlsTop + 50;

}  // namespace

THistogramPanel::THistogramPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  modes_ = new QButtonGroup(this);
  for (std::size_t i = 0; i < kModeNames.size(); ++i) {
    QToolButton* b = PanelButton(pan, kModeNames[i], korvane::kHistoModeCaptions[i], true);
    // Column i % 3 and row i / 3: for i = 7 that is the second column and third row, at (98, 46).
    b->setGeometry(8 + 90 * static_cast<int>(i % 3), kModeTop + kRowStep * static_cast<int>(i / 3),
                   86, 19);
    // Ids are offset by HistoEqLum so that checkedId is the mode code itself; i = 3 gives
    // HistoEqLum + 3.
    modes_->addButton(b, static_cast<int>(i) + korvane::HistoEqLum);
    Modes[i] = b;
  }
  QToolButton** named[] = {&HistoEqLum, &HistoEqChan, &HistoEqAver, &HistoStrLow,
                           &HistoStrHigh, &HistoStrLog, &HistoStrLH, &HistoStrHL,
                           &HistoStrMed, &HistoStrLHB, &HistoStrReduce, &HistoStrUser};
  // The named members alias the same buttons as Modes, so both lists must stay in code order.
  for (std::size_t i = 0; i < Modes.size(); ++i) *named[i] = Modes[i];
  // The default is used as a button id, so it must be one of the twelve mode codes.
  modes_->button(korvane::kHistoModeParam.Default)->setChecked(true);
  // Besides selecting the user mode, a click on this button opens the host's LUT editor.
  connect(HistoStrUser, &QToolButton::clicked, this, [this] { HistoStrUserClick(); });

  const int row = kControlsTop;
  HistoRText = new QLabel("Grouping interval:", pan);
  HistoRText->setObjectName("HistoRText");
  HistoRText->setGeometry(8, row + 2, 100, 16);
  HistoRUD = ParamSpin(pan, korvane::kHistoGroupParam, "HistoRUD", "HistoREdit");
  HistoRUD->setGeometry(110, row, 60, 21);
  QPalette light = HistoRUD->palette();
  light.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xF0));
  HistoRUD->setPalette(light);
  HistoApply = PanelButton(pan, "HistoApply", "Apply");
  HistoApply->setGeometry(188, row + 1, 86, 19);
  connect(HistoApply, &QToolButton::clicked, this, [this] { HistoApplyClick(); });

  const std::pair<QCheckBox**, const char*> checks[] = {
      {&HistoRC, "Red"}, {&HistoGC, "Green"}, {&HistoBC, "Blue"}, {&HistoIC, "Luminance"}};
  const char* names[] = {"HistoRC", "HistoGC", "HistoBC", "HistoIC"};
  int left = 8;
  for (std::size_t i = 0; i < 4; ++i) {
    auto* box = new QCheckBox(checks[i].second, pan);
    box->setObjectName(names[i]);
    box->setChecked(true);
    // Luminance gets a wider box; left grows by each width plus 4, giving x = 8, 70, 132 and 194.
    const int width = i == 3 ? 90 : 58;
    box->setGeometry(left, row + 26, width, 18);
    left += width + 4;
    // All four boxes share one handler, which resets every series' visibility from every box.
    connect(box, &QCheckBox::clicked, this, [this] { HistoRCClick(); });
    *checks[i].first = box;
  }

  HistoPanA = new QFrame(pan);
  HistoPanA->setObjectName("HistoPanA");
  HistoPanA->setFrameShape(QFrame::StyledPanel);
  HistoForm = new THistoForm(HistoPanA);
  auto* fill = new QVBoxLayout(HistoPanA);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(HistoForm);
  // A dialog stays hidden until it is shown, even as a child widget.
  HistoForm->show();
  PlaceChart();
  // The frame's resizes are watched so the chart frame can follow the panel's size.
  pan->installEventFilter(this);
}

void THistogramPanel::PlaceChart() {
  const QFrame* pan = Frame();
  const int top = kChartTop;
  // The floors of 1 and 120 keep the size positive on a small panel, where the chart frame then
  // runs past the bottom. A 300 x 400 panel gives 292 x 254.
  HistoPanA->setGeometry(4, top, std::max(1, pan->width() - 8), std::max(120, pan->height() - top - 4));
}

bool THistogramPanel::eventFilter(QObject* watched, QEvent* event) {
  // The resize is passed on to the base class, not consumed.
  if (watched == Frame() && event->type() == QEvent::Resize) PlaceChart();
  return TToolPanel::eventFilter(watched, event);
}

korvane::THistoParams THistogramPanel::Capture() const {
  korvane::THistoParams p;
  // Clamping keeps the mode and the interval within their declared ranges, whatever the controls
  // hold.
  p.Mode = korvane::kHistoModeParam.Clamp(modes_->checkedId());
  p.GroupInterval = korvane::kHistoGroupParam.Clamp(HistoRUD->value());
  return p;
}

korvane::THistoStretch THistogramPanel::Stretch() const {
  // This uses tables_, so the equalizing modes follow the histogram from the last
  // ComputeHistogram, not the picture at this instant.
  return korvane::PrepareStretch(Capture(), tables_, host_.Editor().LutTable);
}

void THistogramPanel::ComputeHistogram() {
  // With no document, tables_ and the chart keep their previous contents.
  if (!host_.Document().HasDocument()) return;
  // On failure tables_ is left as it was, because ComputeHistogram writes its output only when it
  // succeeds.
  if (!korvane::ComputeHistogram(host_.Document().CleanImage(), tables_)) {
    host_.ShowStatus("The histogram could not be computed");
    return;
  }
  HistoForm->ShowHistogram(tables_);
}

void THistogramPanel::HistoApplyClick() {
  if (!host_.Document().HasDocument()) return;
  const korvane::THistoParams params = Capture();
  // The user table is copied so the operation uses the curve as it is at the click.
  const korvane::TLutTable user = host_.Editor().LutTable;
  RunLibraryApply(host_, [params, user](korvane::TDocument& doc, const korvane::TEditorState& editor,
                                        korvane::IProgress& progress) {
    return korvane::ApplyHistogram(doc, editor, params, user, progress);
  });
  // Counts the result again so the chart shows the picture after the apply.
  ComputeHistogram();
}

void THistogramPanel::HistoRCClick() {
  HistoForm->Series1->setVisible(HistoRC->isChecked());
  HistoForm->Series2->setVisible(HistoGC->isChecked());
  HistoForm->Series3->setVisible(HistoBC->isChecked());
  HistoForm->Series4->setVisible(HistoIC->isChecked());
}

void THistogramPanel::HistoStrUserClick() { host_.EditLut(); }

TToolPanel* BuildHistogramPanel(IToolHost& host, QFrame* frame) {
  return new THistogramPanel(host, frame);
}

korvane::TToolCapture HistoCapture(IToolHost& host, TToolPanel& panel) {
  // The stretch is built once per press and captured by value, so every call under this press uses
  // the same mapping.
  const korvane::THistoStretch stretch = PanelAs<THistogramPanel>(panel).Stretch();
  return LibraryBrushCapture(host, [stretch](IplImage* clean, IplImage* scratch) {
    korvane::ApplyStretch(stretch, clean, scratch);
  });
}
