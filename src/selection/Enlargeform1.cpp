/*
 * One dialog serves two actions: enlarging the canvas around the picture at one of nine positions,
 * and cutting margins off it. The caller sets PictureWidth and PictureHeight before showing the
 * dialog. On each show, FormActivate resets the fields, their minima, the aspect and both accepted
 * flags. Enlarge stores the new size and CanvasOffset and sets EnlargeAccepted; Cut stores Margins
 * and sets CutAccepted; the caller reads these after the dialog closes. Signal blockers keep
 * values set by code from starting the aspect-following and margin-mirroring handlers.
 */
#include "selection/Enlargeform1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "selection/GeometryForms.h"

using namespace korvane;

TEnlargeForm::TEnlargeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("EnlargeForm");
  setWindowTitle("Canvas actions...");
  auto* column = new QVBoxLayout(this);

  column->addWidget(new QLabel("Enlarge canvas parameters:", this));
  UDXord = ParamSpin(this, kCanvasWidth, "UDXord", "EdXord");
  UDYord = ParamSpin(this, kCanvasHeight, "UDYord", "EdYord");
  DialogFields(this, column, {{"Width:", UDXord}, {"Height:", UDYord}});
  Ratio = new QCheckBox("Maintain aspect ratio", this);
  Ratio->setObjectName("Ratio");
  column->addWidget(Ratio);
  auto* steps = new QHBoxLayout;
  Reset = DialogSpeedButton(this, "Reset", "1:1");
  Mult2 = DialogSpeedButton(this, "Mult2", "1->2");
  steps->addWidget(Reset);
  steps->addWidget(Mult2);
  column->addLayout(steps);

  auto* place = new QGroupBox("Image position", this);
  auto* grid = new QGridLayout(place);
  Position = new QButtonGroup(this);
  const std::pair<const char*, const char*> places[] = {
      {"PosUL", "UpperLeft"},  {"PosUU", "UpperCenter"}, {"PosUR", "UpperRight"},
      {"PosLL", "LeftCenter"}, {"PosCC", "CenterImage"}, {"PosRR", "RightCenter"},
      {"PosBL", "BottomLeft"}, {"PosBB", "BottomCenter"}, {"PosBR", "BottomRight"}};
  QToolButton* buttons[9];
  // The tag is the button's group id and gives its grid cell; for example, tag 5 is row 1, column
  // 2, RightCenter.
  for (int tag = 0; tag < 9; ++tag) {
    buttons[tag] = DialogSpeedButton(place, places[tag].first, places[tag].second);
    buttons[tag]->setCheckable(true);
    Position->addButton(buttons[tag], tag);
    grid->addWidget(buttons[tag], tag / 3, tag % 3);
  }
  PosUL = buttons[0];
  PosUU = buttons[1];
  PosUR = buttons[2];
  PosLL = buttons[3];
  PosCC = buttons[4];
  PosRR = buttons[5];
  PosBL = buttons[6];
  PosBB = buttons[7];
  PosBR = buttons[8];
  // The default position must be a tag from 0 to 8, because it indexes the button array directly.
  buttons[kCanvasPosition.Default]->setChecked(true);
  column->addWidget(place);
  const auto enlarge =
      DialogButtonRow(this, column, {{"EnlargeBtn", "Enlarge Canvas"}, {"CancelBtn1", "Cancel"}});
  EnlargeBtn = enlarge[0];
  CancelBtn1 = enlarge[1];

  column->addWidget(new QLabel("Cut margins parameters:", this));
  UDLeft = ParamSpin(this, kMarginLeft, "UDLeft", "EdLeft");
  UDRight = ParamSpin(this, kMarginRight, "UDRight", "EdRight");
  UDTop = ParamSpin(this, kMarginTop, "UDTop", "EdTop");
  UDBottom = ParamSpin(this, kMarginBottom, "UDBottom", "EdBottom");
  DialogFields(this, column,
               {{"Left margin:", UDLeft},
                {"Right margin:", UDRight},
                {"Top margin:", UDTop},
                {"Bottom margin:", UDBottom}});
  for (QSpinBox* spin : {UDLeft, UDRight, UDTop, UDBottom})
    connect(spin, &QSpinBox::valueChanged, this, [this, spin] { MarginChange(spin); });
  MarginBox = new QCheckBox("Proportional margins", this);
  MarginBox->setObjectName("MarginBox");
  column->addWidget(MarginBox);
  const auto cut =
      DialogButtonRow(this, column, {{"MarginBtn", "Cut Margins"}, {"CancelBtn2", "Cancel"}});
  MarginBtn = cut[0];
  CancelBtn2 = cut[1];

  connect(Reset, &QToolButton::clicked, this, [this] { ResetClick(); });
  connect(Mult2, &QToolButton::clicked, this, [this] { Mult2Click(); });
  connect(UDXord, &QSpinBox::valueChanged, this, [this] { EdXordChange(); });
  connect(UDYord, &QSpinBox::valueChanged, this, [this] { EdYordChange(); });
  connect(EnlargeBtn, &QPushButton::clicked, this, [this] { EnlargeBtnClick(); });
  connect(MarginBtn, &QPushButton::clicked, this, [this] { MarginBtnClick(); });
  connect(CancelBtn1, &QPushButton::clicked, this, [this] { reject(); });
  connect(CancelBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

void TEnlargeForm::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TEnlargeForm::FormActivate() {
  {
    const QSignalBlocker holdX(UDXord);
    const QSignalBlocker holdY(UDYord);
    // The minimum never goes below the picture, so the canvas can only grow.
    UDXord->setMinimum(std::max(kCanvasWidth.Min, PictureWidth));
    UDYord->setMinimum(std::max(kCanvasHeight.Min, PictureHeight));
    // Both values are set while the signals are blocked, so Maintain aspect ratio does not rewrite
    // one side from the other here.
    UDXord->setValue(PictureWidth);
    UDYord->setValue(PictureHeight);
  }
  // For example, an 800 x 600 picture gives an aspect of about 1.333; a zero height falls back to
  // 1.0.
  Aspect = PictureHeight > 0 ? static_cast<double>(PictureWidth) / PictureHeight : 1.0;
  EnlargeAccepted = false;
  CutAccepted = false;
  // If proportional margins are still checked, every margin is set to the Left margin's value.
  if (MarginBox->isChecked()) MarginChange(UDLeft);
}

// A side as typed: the declared default for text that is not a number, never below the picture.
int TEnlargeForm::Side(const QSpinBox* spin, const TParamDecl& decl, int least) const {
  // A typed side smaller than the picture is raised to the picture's side.
  return std::max(least, ParamFieldValue(spin, decl));
}

void TEnlargeForm::ResetClick() {
  // Resetting both sides at once must not let one side's change rewrite the other through the
  // aspect handlers.
  const QSignalBlocker holdX(UDXord);
  const QSignalBlocker holdY(UDYord);
  UDXord->setValue(PictureWidth);
  UDYord->setValue(PictureHeight);
}

void TEnlargeForm::Mult2Click() {
  const QSignalBlocker holdX(UDXord);
  const QSignalBlocker holdY(UDYord);
  // Each side is doubled independently, and the spin boxes clamp each value to their maximum.
  UDXord->setValue(2 * UDXord->value());
  UDYord->setValue(2 * UDYord->value());
}

void TEnlargeForm::EdXordChange() {
  // A width change drives the height through the factor 1/Aspect, which is 0.75 for an 800 x 600
  // picture.
  if (Ratio->isChecked()) FollowAspect(UDXord, kCanvasWidth, PictureWidth, UDYord, 1.0 / Aspect);
}

void TEnlargeForm::EdYordChange() {
  if (Ratio->isChecked()) FollowAspect(UDYord, kCanvasHeight, PictureHeight, UDXord, Aspect);
}

void TEnlargeForm::MarginChange(QSpinBox* changed) {
  if (!MarginBox->isChecked()) return;
  const int value = changed->value();
  for (QSpinBox* spin : {UDLeft, UDRight, UDTop, UDBottom}) {
    // Blocking each box stops its change from calling MarginChange again for every other box.
    const QSignalBlocker hold(spin);
    spin->setValue(value);
  }
}

void TEnlargeForm::EnlargeBtnClick() {
  width_ = Side(UDXord, kCanvasWidth, PictureWidth);
  height_ = Side(UDYord, kCanvasHeight, PictureHeight);
  // An unchanged size counts as a cancel, and EnlargeAccepted stays false.
  if (width_ == PictureWidth && height_ == PictureHeight) {
    reject();
    return;
  }
  CanvasOffset = korvane::CanvasOffset(Position->checkedId(), PictureWidth, PictureHeight, width_,
                                       height_);
  EnlargeAccepted = true;
  accept();
}

void TEnlargeForm::MarginBtnClick() {
  Margins = {.Left = ParamFieldValue(UDLeft, kMarginLeft),
             .Right = ParamFieldValue(UDRight, kMarginRight),
             .Top = ParamFieldValue(UDTop, kMarginTop),
             .Bottom = ParamFieldValue(UDBottom, kMarginBottom)};
  // Margins that would leave no pixels are reported through OnRefused, if it is set, and the
  // dialog stays open with CutAccepted still false.
  if (!MarginsLeavePixels(Margins, PictureWidth, PictureHeight)) {
    if (OnRefused) OnRefused(kMarginsLeaveNothing);
    return;
  }
  CutAccepted = true;
  accept();
}

TEnlargeParams TEnlargeForm::EnlargeParams() const {
  // The width and height are set only by EnlargeBtnClick, so they are meaningful only when
  // EnlargeAccepted is true.
  return {.Width = width_, .Height = height_, .Position = Position->checkedId()};
}
