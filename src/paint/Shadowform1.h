// "Shadow settings...": the shadow type, its offset, blur, colour and capacity. Each slide bar
// mirrors its up-down; "OK" stores the controls into the settings handed to the dialog, "Default"
// stores the defaults at once, the close box stores nothing.
#pragma once

#include <QDialog>

#include "engine/Shadow.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TColorShape;
class TSlideBar;

class TShadowForm : public QDialog {
  Q_OBJECT

 public:
  explicit TShadowForm(korvane::TShadowSettings& settings, QWidget* parent = nullptr);

  QRadioButton* ShNOP;
  QRadioButton* ShDrop;
  QRadioButton* ShBDrop;
  QButtonGroup* TypeGroup;  // ids are the types
  TSlideBar* X_track;
  QSpinBox* XUD;  // its edit field is XEdit
  TSlideBar* Y_track;
  QSpinBox* YUD;  // YEdit
  QCheckBox* BlurChk;
  TSlideBar* Blur_track;
  QSpinBox* BlurUD;  // BlurEdit
  TColorShape* Shape3;
  TSlideBar* Qpct_track;
  QSpinBox* QpctUD;  // QpctEdit
  QFrame* Shape1;    // the shadow in the preview
  QFrame* Shape2;    // the shape
  QPushButton* OK_bnt;
  QPushButton* Default_btn;

  void FormActivate();
  void OK_bntClick();
  void Default_btnClick();
  void Shape3MouseDown();
  // Places the preview's shadow at the offsets.
  void PlacePreview();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The settings the controls show now: a field that holds no number gives its default.
  korvane::TShadowSettings FromControls() const;
  void ToControls(const korvane::TShadowSettings& s);

  korvane::TShadowSettings& settings_;
};
