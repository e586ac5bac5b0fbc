// "Resize image...": the new size, linked to the picture's aspect when asked, a zoom slider that
// previews the size on the view, and the interpolation.
#pragma once

#include <QDialog>

#include <functional>

#include "selection/Geometry.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;

class TResizeForm : public QDialog {
  Q_OBJECT

 public:
  explicit TResizeForm(QWidget* parent = nullptr);

  QSpinBox* UDXord;
  QSpinBox* UDYord;
  QCheckBox* Ratio;
  QSlider* TrackZoom;
  QLabel* LabZoom;
  QToolButton* Mult2;
  QToolButton* Div2;
  QToolButton* Reset;
  QButtonGroup* Inter;
  QRadioButton* InterNN;
  QRadioButton* InterLinear;
  QRadioButton* InterCubic;
  QRadioButton* InterSuper;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The view's zoom in percent: read when the dialog opens, set while the slider moves, put back
  // when it closes.
  std::function<int()> ViewZoom;
  std::function<void(int)> SetViewZoom;

  // The picture's size; set before the dialog is shown.
  int PictureWidth = 0;
  int PictureHeight = 0;

  double ResizeAspect = 1.0;
  int ResizeInter = korvane::kInterNearest;
  int SavedZoom = 100;
  bool ResizeAccepted = false;

  // What the dialog chose, once accepted.
  korvane::TResampleParams Params() const;

  void FormActivate();
  void TrackZoomChange();
  void Mult2Click();
  void Div2Click();
  void ResetClick();
  void EdXordChange();
  void EdYordChange();
  void OKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  int width_ = 0;   // the fields' values as read at OK
  int height_ = 0;
};
