// The Draw panel: the 21 combining operations (made when the panel is first shown, paged when
// they do not fit), "Normal"/"Complement", the colour source, the bit shift, "Wrap FH" and
// "Apply" on the whole image.
#pragma once

#include <QObject>

#include <vector>

#include "paint/Draw.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;
class QToolButton;
class TOperationColumn;
class TSDIAppForm;

class TDrawPanel : public QObject {
 public:
  explicit TDrawPanel(TSDIAppForm& form);

  QToolButton *DrawNorm, *DrawComp;
  QToolButton *DrawFor, *DrawBack, *DrawMixed, *DrawGrad;
  QLabel* Draw_st;
  QSpinBox* DrawSBUD;  // its edit field is named DrawSB
  QCheckBox* DrawWrap;
  QToolButton* ImgDraw;
  QFrame* DrawBox;
  QToolButton *DrawBoxSU, *DrawBoxSD;
  // Empty until the panel is first shown.
  const std::vector<QToolButton*>& Operations() const;
  int FirstShown() const;

  // The panel's settings as the controls show them now.
  korvane::TDrawParams Capture() const;

  void ImgDrawClick();
  void DrawBoxSUClick();
  void DrawBoxSDClick();

 private:
  TSDIAppForm& form_;
  QButtonGroup* sources_ = nullptr;
  TOperationColumn* operations_ = nullptr;
};

// Adds the controls into the main window's DrawPan; the panel object lives as long as DrawPan.
TDrawPanel* BuildDrawPanel(TSDIAppForm& form);
