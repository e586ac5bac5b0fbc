// "Rotate image...": the angle, its divisor for fractional angles, the centre and the
// interpolation.
#pragma once

#include <QDialog>

#include "selection/Geometry.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TRotateForm : public QDialog {
  Q_OBJECT

 public:
  explicit TRotateForm(QWidget* parent = nullptr);

  QSpinBox* UDAngle;
  QSpinBox* UDDiv;
  QSpinBox* UDXcent;
  QSpinBox* UDYcent;
  QButtonGroup* Inter;
  QRadioButton* InterNN;
  QRadioButton* InterLinear;
  QRadioButton* InterCubic;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The picture's largest x and y; set before the dialog is shown.
  int MaxX = 0;
  int MaxY = 0;

  int RotateInter = korvane::kInterNearest;
  bool RotateAccepted = false;

  // What the dialog chose, once accepted (the background is the caller's).
  korvane::TRotateParams Params() const;

  void FormActivate();
  void OKClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
