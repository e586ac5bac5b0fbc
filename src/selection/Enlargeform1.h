// "Canvas actions...": a larger canvas with the picture at one of nine places, or margins cut
// off each side.
#pragma once

#include <QDialog>

#include <functional>

#include "selection/Geometry.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QSpinBox;
class QToolButton;

class TEnlargeForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEnlargeForm(QWidget* parent = nullptr);

  QSpinBox* UDXord;
  QSpinBox* UDYord;
  QCheckBox* Ratio;
  QToolButton* Reset;
  QToolButton* Mult2;
  QButtonGroup* Position;  // ids 0..8, the tags of PosUL ... PosBR
  QToolButton* PosUL;
  QToolButton* PosUU;
  QToolButton* PosUR;
  QToolButton* PosLL;
  QToolButton* PosCC;
  QToolButton* PosRR;
  QToolButton* PosBL;
  QToolButton* PosBB;
  QToolButton* PosBR;
  QPushButton* EnlargeBtn;
  QPushButton* CancelBtn1;
  QSpinBox* UDLeft;
  QSpinBox* UDRight;
  QSpinBox* UDTop;
  QSpinBox* UDBottom;
  QCheckBox* MarginBox;
  QPushButton* MarginBtn;
  QPushButton* CancelBtn2;

  // The picture's size; set before the dialog is shown.
  int PictureWidth = 0;
  int PictureHeight = 0;
  // Says why "Cut Margins" refused; the dialog stays open.
  std::function<void(const QString& message)> OnRefused;

  double Aspect = 1.0;
  korvane::TPoint CanvasOffset;
  korvane::TMarginParams Margins;
  bool EnlargeAccepted = false;
  bool CutAccepted = false;

  // The enlargement chosen, once accepted (the background is the caller's).
  korvane::TEnlargeParams EnlargeParams() const;

  void FormActivate();
  void ResetClick();
  void Mult2Click();
  void EdXordChange();
  void EdYordChange();
  void MarginChange(QSpinBox* changed);
  void EnlargeBtnClick();
  void MarginBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int Side(const QSpinBox* spin, const korvane::TParamDecl& decl, int least) const;
  int width_ = 0;  // the canvas as read at "Enlarge Canvas"
  int height_ = 0;
};
