/*
 * Builds and runs the rotate dialog. The constructor lays out the angle, divisor and centre spin
 * boxes, the interpolation group and the OK/Cancel row through shared form helpers, then wires the
 * two buttons. Each showing calls FormActivate, which sizes the centre fields from MaxX and MaxY,
 * so the caller sets those before the dialog is shown. OKClick stores the interpolation and the
 * accepted flag, and Params reads the fields afterwards.
 */
#include "selection/Rotateform1.h"

#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <vector>


#include "selection/GeometryForms.h"

using namespace korvane;

TRotateForm::TRotateForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RotateForm");
  setWindowTitle("Rotate image...");
  auto* column = new QVBoxLayout(this);
  UDAngle = ParamSpin(this, kRotateAngle, "UDAngle", "EdAngle");
  UDAngle->setToolTip("Degrees; a positive angle turns the picture clockwise");
  UDDiv = ParamSpin(this, kRotateDivFactor, "UDDiv", "EdDiv");
  UDDiv->setToolTip("The angle is divided by this, for fractions of a degree");
  UDXcent = ParamSpin(this, kRotateCenterX, "UDXcent", "EdXcent");
  UDXcent->setToolTip("Pixels from the left edge");
  UDYcent = ParamSpin(this, kRotateCenterY, "UDYcent", "EdYcent");
  UDYcent->setToolTip("Pixels from the bottom edge");
  DialogFields(this, column,
               {{"Angle:", UDAngle},
                {"DivFactor:", UDDiv},
                {"X center of rotation:", UDXcent},
                {"Y center of rotation:", UDYcent}});
  // The three reads below take the buttons by position, so they expect this vector to come back
  // with one button per listed entry, in the listed order.
  std::vector<QRadioButton*> inter;
  column->addWidget(InterpolationBox(this, Inter,
                                     {{"InterNN", "Nearest neighbour"},
                                      {"InterLinear", "Linear interpolation"},
                                      {"InterCubic", "Cubic convolution"}},
                                     inter));
  InterNN = inter[0];
  InterLinear = inter[1];
  InterCubic = inter[2];
  const auto buttons = DialogButtonRow(this, column, {{"OKBtn", "OK"}, {"CancelBtn", "Cancel"}});
  OKBtn = buttons[0];
  CancelBtn = buttons[1];

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
  // Cancel clears the flag as well as rejecting, so a caller may test RotateAccepted instead of
  // the dialog's result.
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    RotateAccepted = false;
    reject();
  });
}

void TRotateForm::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

// Runs on every showing. The centre ranges follow the current picture and the values reset to its
// middle, e.g. MaxX 639 gives range 0..639 and value 319. Clearing the flag keeps an earlier OK
// from carrying over.
void TRotateForm::FormActivate() {
  UDXcent->setRange(0, MaxX);
  UDYcent->setRange(0, MaxY);
  UDXcent->setValue(MaxX / 2);
  UDYcent->setValue(MaxY / 2);
  RotateAccepted = false;
}

void TRotateForm::OKClick() {
  // checkedId is -1 when no button is checked, which falls back to nearest neighbour; otherwise
  // the button's id is stored as the interpolation value itself.
  RotateInter = Inter->checkedId() < 0 ? kInterNearest : Inter->checkedId();
  RotateAccepted = true;
  accept();
}

// The centre defaults are built on each call from MaxX and MaxY because they depend on the
// picture, unlike the fixed declarations used for angle and divisor.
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
