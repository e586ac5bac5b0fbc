/*
 * Builds and drives the narrow 3x3 filter panel. It holds five radio buttons for the combining
 * rule, nine coefficient fields, divisor, bias, wrap, and four buttons stacked down the panel. As
 * in the 7x7 panel, the editor's filter record is shared. Capture copies the controls into it and
 * returns a copy. LoadPredefined3x3 fills it from the table, or shows a record loaded from a user
 * file, and writes it back to the controls. A brush press turns a captured copy into a pixel
 * routine.
 */
#include "filters/Filter3x3Panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QToolButton>

#include "engine/Filter3x3.h"
#include "engine/FilterPanelSupport.h"
#include "widgets/PanelButton.h"

namespace {

// Field i sits at column i % 3 and row i / 3, so field 4, the centre, is at (29, 128).
constexpr int kFieldLeft[3] = {2, 29, 56};
constexpr int kFieldTop[3] = {104, 128, 152};
constexpr int kPopupNumberPredefined = 13;
constexpr int kPopupNumberUser = 15;

}  // namespace

TFilter3x3Panel::TFilter3x3Panel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  const int width = 79;  // inside the narrow panel
  modes_ = new QButtonGroup(this);
  const std::pair<QRadioButton**, std::pair<const char*, const char*>> modes[] = {
      {&Flt3Line, {"Flt3Line", "Linear"}},
      {&Flt3Med, {"Flt3Med", "ClColor"}},
      {&Flt3Mod, {"Flt3Mod", "Diff"}},
      {&Flt3MinMax, {"Flt3MinMax", "MinMax"}},
      {&Flt3Bool, {"Flt3Bool", "ArithBool"}}};
  // Button ids run from FilterLinear upward in list order, so the checked id is the mode value
  // itself. Each button sits 19 pixels below the one before, the first at y = 2 when FilterLinear
  // is 1.
  int id = korvane::FilterLinear;
  for (const auto& [button, text] : modes) {
    *button = new QRadioButton(text.second, pan);
    (*button)->setObjectName(text.first);
    (*button)->setGeometry(2, 2 + 19 * (id - 1), width, 18);
    modes_->addButton(*button, id++);
  }
  // Linear stays checked until LoadPredefined3x3, at the end of the constructor, selects the
  // entry's mode.
  Flt3Line->setChecked(true);

  // Created here rather than at the window's first activation: nothing reads them before.
  for (int i = 0; i < 9; ++i) {
    auto* field = new QLineEdit("0", pan);
    field->setObjectName(QString("Flt3Coef%1").arg(i));
    field->setGeometry(kFieldLeft[i % 3], kFieldTop[i / 3], 26, 21);
    field->setAlignment(Qt::AlignRight);
    Fields[static_cast<std::size_t>(i)] = field;
  }
  // The centre coefficient, drawn with a lighter background.
  QLineEdit* centre = Fields[4];
  QPalette palette = centre->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Light));
  centre->setPalette(palette);

  Flt3DivBias = new QLabel("  Div       Bias", pan);
  Flt3DivBias->setObjectName("Flt3DivBias");
  Flt3DivBias->setGeometry(2, 178, width, 14);
  EdFlt3Div = new QLineEdit("1", pan);
  EdFlt3Div->setObjectName("EdFlt3Div");
  EdFlt3Div->setGeometry(2, 193, 38, 21);
  EdFlt3Bias = new QLineEdit("0", pan);
  EdFlt3Bias->setObjectName("EdFlt3Bias");
  EdFlt3Bias->setGeometry(43, 193, 38, 21);
  Flt3CWrap = new QCheckBox("Wrap", pan);
  Flt3CWrap->setObjectName("Flt3CWrap");
  Flt3CWrap->setChecked(korvane::kFilterWrapParam.Default != 0);
  Flt3CWrap->setGeometry(2, 218, width, 18);

  const std::pair<QToolButton**, std::pair<const char*, const char*>> buttons[] = {
      {&Flt3Pred, {"Flt3Pred", "Filters"}},
      {&Flt3User, {"Flt3User", "User defined"}},
      {&Flt3Save, {"Flt3Save", "Save Filter"}},
      {&ImgFlt3, {"ImgFlt3", "Apply"}}};
  // The buttons step down by 22 pixels: Filters at 242, User defined at 264, Save Filter at 286
  // and Apply at 308.
  int top = 242;
  for (const auto& [button, text] : buttons) {
    *button = PanelButton(pan, text.first, text.second);
    (*button)->setGeometry(2, top, width, 19);
    top += 22;
  }
  connect(Flt3Pred, &QToolButton::clicked, this, [this] { Flt3PredClick(); });
  connect(Flt3User, &QToolButton::clicked, this, [this] { Flt3UserClick(); });
  connect(Flt3Save, &QToolButton::clicked, this, [this] { Flt3SaveClick(); });
  connect(ImgFlt3, &QToolButton::clicked, this, [this] { ImgFlt3Click(); });

  // Called last, once every control exists. It overwrites the editor's record with entry 0.
  LoadPredefined3x3(0);
}

korvane::TFilterRecord TFilter3x3Panel::Capture() {
  // Writes into the editor's record itself, so fields with no control here keep their values.
  korvane::TFilterRecord& record = host_.Editor().FilterRecord;
  for (std::size_t i = 0; i < Fields.size(); ++i) record.Coef[i] = FieldValue(Fields[i], 0);
  record.Bias = FieldValue(EdFlt3Bias, 0);
  record.Divisor = FieldValue(EdFlt3Div, 1);
  // Only 0 is replaced; a negative divisor is kept. The 7x7 panel, by contrast, raises anything
  // below 1.
  if (record.Divisor == 0) {
    record.Divisor = 1;
    EdFlt3Div->setText("1");
  }
  // checkedId() is -1 when no button is checked, and the mode then falls back to Linear.
  record.Mode = modes_->checkedId() > 0 ? modes_->checkedId() : korvane::FilterLinear;
  record.Wrap = Flt3CWrap->isChecked() ? 1 : 0;
  record.Applied = 9;
  return record;
}

void TFilter3x3Panel::LoadPredefined3x3(int index) {
  korvane::TFilterRecord& record = host_.Editor().FilterRecord;
  korvane::LoadPredefined3x3(record, index);
  // A record read from a user file may carry any mode. Values outside FilterLinear to
  // FilterArithBool fall back to Linear before the radio button is looked up by that id.
  if (record.Mode < korvane::FilterLinear || record.Mode > korvane::FilterArithBool)
    record.Mode = korvane::FilterLinear;
  if (record.Divisor == 0) record.Divisor = 1;
  // These fields have no change signal connected, so unlike the 7x7 grid they need no blocking.
  for (std::size_t i = 0; i < Fields.size(); ++i)
    Fields[i]->setText(QString::number(record.Coef[i]));
  EdFlt3Bias->setText(QString::number(record.Bias));
  EdFlt3Div->setText(QString::number(record.Divisor));
  modes_->button(record.Mode)->setChecked(true);
}

bool TFilter3x3Panel::LoadUserFilter(const QString& fileName) {
  const auto record = ReadUserRecord(host_, fileName, 33);
  if (!record) return false;
  // The record is replaced only after a successful read. The index -1 then skips the table and
  // just shows it.
  host_.Editor().FilterRecord = *record;
  LoadPredefined3x3(-1);
  return true;
}

void TFilter3x3Panel::Flt3PredClick() {
  PopUnderPanel(host_, Frame(), kPopupNumberPredefined, 40);
}
void TFilter3x3Panel::Flt3UserClick() {
  PopUnderPanel(host_, Frame(), kPopupNumberUser, 100);
}

void TFilter3x3Panel::Flt3SaveClick() {
  SaveUserRecord(host_, 33, "Save 3x3 user defined filter...", Capture());
}

void TFilter3x3Panel::ImgFlt3Click() {
  // Hands ApplyToImage the Capture step itself, together with the whole-image filter function,
  // rather than an already captured record.
  ApplyToImage([this] { return Capture(); }, &korvane::ApplyFilter3x3);
}

TToolPanel* BuildFilter3x3Panel(IToolHost& host, QFrame* frame) {
  return new TFilter3x3Panel(host, frame);
}

korvane::TToolCapture Flt3Capture(IToolHost& host, TToolPanel& panel) {
  const korvane::TFilterRecord record = PanelAs<TFilter3x3Panel>(panel).Capture();
  korvane::TToolCapture capture;
  // The pixel routine is built at the press from this copy and the host's current editor and
  // document. The brush colour is taken from the editor's foreground colour.
  capture.Pixel = korvane::MakeFilter3x3Routine(record, host.Editor(), host.Document());
  capture.BrushColor = host.Editor().ForeColor;
  return capture;
}
