/*
 * Builds and drives the 7x7 convolution tab. The constructor lays out the divisor, bias, centre
 * spinners, wrap box, running total, file buttons, the seven column and seven row clear buttons
 * and the 49 coefficient fields, then loads predefined kernel 0. The editor's shared filter record
 * sits between the controls and the filter. Capture copies the controls into it and returns a
 * copy. LoadPredefined7x7 fills it from the table, or keeps what a user file put there, and writes
 * it back to the controls. Apply and brush presses each work from a copy captured at that moment.
 */
#include "filters/Convolve7x7Panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "engine/FilterPanelSupport.h"
#include "filters/Convolve7x7.h"
#include "widgets/PanelButton.h"

namespace {

constexpr int kPopupNumberPredefined = 14;
constexpr int kPopupNumberUser = 16;
constexpr int kGridLeft = 8;
constexpr int kGridTop = 120;
constexpr int kColumnStep = 32;
// Grid pitch: field k sits at column k % 7 and row k / 7. Field 24, the centre, is at x = 8 + 3 *
// 32 = 104 and y = 120 + 3 * 31 = 213.
constexpr int kRowStep = 31;

QToolButton* ClearButton(QWidget* parent, const QString& name) {
  QToolButton* b = PanelButton(parent, name.toLatin1().constData(), "0");
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

}  // namespace

TConvolve7x7Panel::TConvolve7x7Panel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  Flt7DivBias = new QLabel("  Div     Bias    Xcent    Ycent", pan);
  Flt7DivBias->setObjectName("Flt7DivBias");
  Flt7DivBias->setGeometry(kGridLeft, 4, 230, 14);
  EdFlt7Div = new QLineEdit("1", pan);
  EdFlt7Div->setObjectName("EdFlt7Div");
  EdFlt7Div->setGeometry(kGridLeft, 20, 44, 22);
  EdFlt7Bias = new QLineEdit("0", pan);
  EdFlt7Bias->setObjectName("EdFlt7Bias");
  EdFlt7Bias->setGeometry(kGridLeft + 52, 20, 44, 22);
  Flt7UDXcent = ParamSpin(pan, korvane::kFlt7Anchor, "Flt7UDXcent", "Flt7EdXcent");
  Flt7UDXcent->setGeometry(kGridLeft + 110, 20, 50, 22);
  Flt7UDYcent = ParamSpin(pan, korvane::kFlt7Anchor, "Flt7UDYcent", "Flt7EdYcent");
  Flt7UDYcent->setGeometry(kGridLeft + 168, 20, 50, 22);

  Flt7CWrap = new QCheckBox("Wrap", pan);
  Flt7CWrap->setObjectName("Flt7CWrap");
  Flt7CWrap->setChecked(korvane::kFilterWrapParam.Default != 0);
  Flt7CWrap->setGeometry(kGridLeft, 48, 70, 18);
  Flt7Total = PanelButton(pan, "Flt7Total", "0");
  Flt7Total->setAutoRaise(true);
  Flt7Total->setGeometry(kGridLeft + 88, 47, 84, 19);
  connect(Flt7Total, &QToolButton::clicked, this, [this] { Flt7TotalClick(); });

  const std::pair<QToolButton**, std::pair<const char*, const char*>> buttons[] = {
      {&Flt7Pred, {"Flt7Pred", "Filters"}},
      {&Flt7User, {"Flt7User", "User defined"}},
      {&Flt7Save, {"Flt7Save", "Save Filter"}},
      {&ImgFlt7, {"ImgFlt7", "Apply"}}};
  for (const auto& [button, text] : buttons) *button = PanelButton(pan, text.first, text.second);
  // "Apply" beside the total, the file buttons in a row under them.
  int left = kGridLeft;
  for (QToolButton* b : {Flt7Pred, Flt7User, Flt7Save}) {
    b->setGeometry(left, 72, 84, 19);
    left += 88;
  }
  ImgFlt7->setGeometry(kGridLeft + 176, 47, 84, 19);
  connect(Flt7Pred, &QToolButton::clicked, this, [this] { Flt7PredClick(); });
  connect(Flt7User, &QToolButton::clicked, this, [this] { Flt7UserClick(); });
  connect(Flt7Save, &QToolButton::clicked, this, [this] { Flt7SaveClick(); });
  connect(ImgFlt7, &QToolButton::clicked, this, [this] { ImgFlt7Click(); });

  for (int i = 0; i < 7; ++i) {
    QToolButton* column = ClearButton(pan, QString("Flt7Clri%1").arg(i));
    // The column clear buttons form a row just above the grid. The row clear buttons stand to its
    // right, in column position 7, each lined up with its row.
    column->setGeometry(kGridLeft + kColumnStep * i, kGridTop - 22, 26, 19);
    // i is captured by value, so each button clears its own column.
    connect(column, &QToolButton::clicked, this, [this, i] { ClearColumnClick(i); });
    ClearColumn[static_cast<std::size_t>(i)] = column;
    QToolButton* row = ClearButton(pan, QString("Flt7Clr%1j").arg(i));
    row->setGeometry(kGridLeft + kColumnStep * 7, kGridTop + kRowStep * i + 2, 26, 19);
    connect(row, &QToolButton::clicked, this, [this, i] { ClearRowClick(i); });
    ClearRow[static_cast<std::size_t>(i)] = row;
  }
  // Made with the panel rather than at the window's first activation: nothing reads them before.
  for (int k = 0; k < 49; ++k) {
    auto* field = new QLineEdit("0", pan);
    field->setObjectName(QString("Flt7Coef%1").arg(k));
    field->setGeometry(kGridLeft + kColumnStep * (k % 7), kGridTop + kRowStep * (k / 7), 26, 23);
    field->setAlignment(Qt::AlignRight);
    // Every text change recomputes the total, including those made by the clear buttons.
    // LoadPredefined7x7 blocks these signals while it fills the grid.
    connect(field, &QLineEdit::textChanged, this, [this] { EdFlt7Change(); });
    Fields[static_cast<std::size_t>(k)] = field;
  }
  // Index 24 is row 3, column 3, the default anchor, drawn with a lighter background.
  QPalette palette = Fields[24]->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Light));
  Fields[24]->setPalette(palette);

  // Called last because it needs the fields, spinners and total button to exist. It overwrites the
  // editor's filter record with entry 0.
  LoadPredefined7x7(0);
}

korvane::TFilterRecord TConvolve7x7Panel::Capture() {
  // Writes into the editor's record itself, so fields with no control here keep their values. The
  // caller receives a copy.
  korvane::TFilterRecord& record = host_.Editor().FilterRecord;
  // FieldValue is given 0 as the fallback for the coefficients and bias, and 1 for the divisor.
  for (std::size_t k = 0; k < Fields.size(); ++k) record.Coef[k] = FieldValue(Fields[k], 0);
  record.Bias = FieldValue(EdFlt7Bias, 0);
  record.Divisor = FieldValue(EdFlt7Div, 1);
  // The correction is made in both the record and the field, so the shown divisor matches the one
  // Convolve7x7Shift will use.
  if (record.Divisor < 1) {
    record.Divisor = 1;
    EdFlt7Div->setText("1");
  }
  record.AnchorX = Flt7UDXcent->value();
  record.AnchorY = Flt7UDYcent->value();
  record.Wrap = Flt7CWrap->isChecked() ? 1 : 0;
  return record;
}

void TConvolve7x7Panel::LoadPredefined7x7(int index) {
  korvane::TFilterRecord& record = host_.Editor().FilterRecord;
  korvane::LoadPredefined7x7(record, index);
  // The record may hold whatever a user file contained (LoadUserFilter passes -1, which the table
  // load rejects). Divisor and anchors are therefore brought back into range before they reach the
  // controls.
  if (record.Divisor < 1) record.Divisor = 1;
  record.AnchorX = korvane::kFlt7Anchor.Clamp(record.AnchorX);
  record.AnchorY = korvane::kFlt7Anchor.Clamp(record.AnchorY);
  for (std::size_t k = 0; k < Fields.size(); ++k) {
    // Signals are blocked per field so the 49 setText calls do not each recompute the total. It is
    // computed once at the end instead.
    const QSignalBlocker quiet(Fields[k]);
    Fields[k]->setText(QString::number(record.Coef[k]));
  }
  EdFlt7Bias->setText(QString::number(record.Bias));
  EdFlt7Div->setText(QString::number(record.Divisor));
  Flt7UDXcent->setValue(record.AnchorX);
  Flt7UDYcent->setValue(record.AnchorY);
  Flt7TotalClick();
}

bool TConvolve7x7Panel::LoadUserFilter(const QString& fileName) {
  const auto record = ReadUserRecord(host_, fileName, 77);
  if (!record) return false;
  // The whole record is replaced only after a successful read. The index -1 then skips the table
  // and simply shows it.
  host_.Editor().FilterRecord = *record;
  LoadPredefined7x7(-1);
  return true;
}

void TConvolve7x7Panel::Flt7TotalClick() {
  long long sum = 0;
  // Sums the fields' text rather than the record, so the total includes edits not yet captured. A
  // long long leaves room for 49 large values.
  for (const QLineEdit* field : Fields) sum += FieldValue(field, 0);
  Flt7Total->setText(QString::number(sum));
}

void TConvolve7x7Panel::EdFlt7Change() {
  Flt7TotalClick();
}

void TConvolve7x7Panel::ClearColumnClick(int column) {
  for (int row = 0; row < 7; ++row) {
    // k = 7 * row + column, so clearing column 2 clears fields 2, 9, 16, 23, 30, 37 and 44.
    const std::size_t k = static_cast<std::size_t>(7 * row + column);
    host_.Editor().FilterRecord.Coef[k] = 0;
    // The record is cleared directly so it matches without a Capture. The setText is not
    // signal-blocked, so each change also updates the total.
    Fields[k]->setText("0");
  }
}

void TConvolve7x7Panel::ClearRowClick(int row) {
  for (int column = 0; column < 7; ++column) {
    // Clearing row 1 clears fields 7 to 13.
    const std::size_t k = static_cast<std::size_t>(7 * row + column);
    host_.Editor().FilterRecord.Coef[k] = 0;
    Fields[k]->setText("0");
  }
}

void TConvolve7x7Panel::Flt7PredClick() {
  PopUnderPanel(host_, Frame(), kPopupNumberPredefined, 40);
}
void TConvolve7x7Panel::Flt7UserClick() {
  PopUnderPanel(host_, Frame(), kPopupNumberUser, 100);
}

void TConvolve7x7Panel::Flt7SaveClick() {
  SaveUserRecord(host_, 77, "Save 7x7 user defined convolution...", Capture());
}

void TConvolve7x7Panel::ImgFlt7Click() {
  // Without a document there is nothing to apply, and the controls are not read.
  if (!host_.Document().HasDocument()) return;
  // Captured once before the job is handed over; the lambda keeps this copy.
  const korvane::TFilterRecord record = Capture();
  RunLibraryApply(host_, [record](korvane::TDocument& doc, const korvane::TEditorState& editor,
                                  korvane::IProgress& progress) {
    return korvane::ApplyConvolve7x7(doc, editor, record, progress);
  });
}

TToolPanel* BuildConvolve7x7Panel(IToolHost& host, QFrame* frame) {
  return new TConvolve7x7Panel(host, frame);
}

korvane::TToolCapture Flt7Capture(IToolHost& host, TToolPanel& panel) {
  const korvane::TFilterRecord record = PanelAs<TConvolve7x7Panel>(panel).Capture();
  return LibraryBrushCapture(host, [record](IplImage* clean, IplImage* scratch) {
    // A fresh copy for each call, as in ApplyConvolve7x7, because Convolve7x7 may rewrite the
    // divisor.
    korvane::TFilterRecord r = record;
    korvane::Convolve7x7(r, clean, scratch);
  });
}
