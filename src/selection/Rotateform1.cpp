#include "selection/Rotateform1.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

#include "selection/GeometryForms.h"
#include "widgets/PanelButton.h"

using namespace korvane;

TRotateForm::TRotateForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RotateForm");
  setWindowTitle("Rotate image...");
  auto* column = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  UDAngle = ParamSpin(this, kRotateAngle, "UDAngle", "EdAngle");
  UDAngle->setToolTip("Degrees; a positive angle turns the picture clockwise");
  UDDiv = ParamSpin(this, kRotateDivFactor, "UDDiv", "EdDiv");
  UDDiv->setToolTip("The angle is divided by this, for fractions of a degree");
  UDXcent = ParamSpin(this, kRotateCenterX, "UDXcent", "EdXcent");
  UDXcent->setToolTip("Pixels from the left edge");
  UDYcent = ParamSpin(this, kRotateCenterY, "UDYcent", "EdYcent");
  UDYcent->setToolTip("Pixels from the bottom edge");
  const std::pair<const char*, QSpinBox*> rows[] = {{"Angle:", UDAngle},
                                                    {"DivFactor:", UDDiv},
                                                    {"X center of rotation:", UDXcent},
                                                    {"Y center of rotation:", UDYcent}};
  int row = 0;
  for (const auto& [label, spin] : rows) {
    auto* text = new QLabel(label, this);
    text->setToolTip(spin->toolTip());
    fields->addWidget(text, row, 0);
    fields->addWidget(spin, row++, 1);
  }
  column->addLayout(fields);

  auto* box = new QGroupBox("Interpolation type", this);
  auto* boxColumn = new QVBoxLayout(box);
  Inter = new QButtonGroup(this);
  InterNN = InterpolationButton(box, Inter, "InterNN", "Nearest neighbour", kInterNearest);
  InterLinear = InterpolationButton(box, Inter, "InterLinear", "Linear interpolation", kInterLinear);
  InterCubic = InterpolationButton(box, Inter, "InterCubic", "Cubic convolution", kInterCubic);
  for (QRadioButton* r : {InterNN, InterLinear, InterCubic}) boxColumn->addWidget(r);
  InterNN->setChecked(true);
  column->addWidget(box);

  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  column->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    RotateAccepted = false;
    reject();
  });
}

void TRotateForm::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TRotateForm::FormActivate() {
  UDXcent->setRange(0, MaxX);
  UDYcent->setRange(0, MaxY);
  UDXcent->setValue(MaxX / 2);
  UDYcent->setValue(MaxY / 2);
  RotateAccepted = false;
}

void TRotateForm::OKClick() {
  RotateInter = Inter->checkedId() < 0 ? kInterNearest : Inter->checkedId();
  RotateAccepted = true;
  accept();
}

TRotateParams TRotateForm::Params() const {
  // A centre field that is not a number is the middle, as the dialog opened.
  const auto centre = [](const QSpinBox* spin, int max) {
    return ParamFieldValue(spin, TParamDecl{nullptr, "", 0, max, max / 2});
  };
  return {.Angle = ParamFieldValue(UDAngle, kRotateAngle),
          .DivFactor = ParamFieldValue(UDDiv, kRotateDivFactor),
          .CenterX = centre(UDXcent, MaxX),
          .CenterY = centre(UDYcent, MaxY),
          .Interpolation = RotateInter};
}
