// "Convert to GrayScale": the weight given to the sum of the three channels (33 % is the plain
// average), kept between uses.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;
class TSlideBar;

class TGrayScaleForm : public QDialog {
  Q_OBJECT

 public:
  explicit TGrayScaleForm(QWidget* parent = nullptr);

  TSlideBar* TrackGray;
  QLabel* LabGray;
  QToolButton* SpeedButton1;
  QPushButton* Gray_OK;
  QPushButton* Gray_NOK;
  bool GrayAccepted = false;

  void FormActivate();
  void TrackGrayChange();
  void SpeedButton1Click();
  void Gray_OKClick();
  void Gray_NOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
