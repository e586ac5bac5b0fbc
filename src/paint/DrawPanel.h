// The Draw panel: the 21 combining operations (made when the panel is first shown, paged when
// they do not fit), "Normal"/"Complement", the colour source, the bit shift, "Wrap FH",
// "Apply" on the whole image, and the flood fill's "Fill tolerance".
#pragma once

#include <vector>

#include "engine/ToolPanel.h"
#include "paint/Draw.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;
class QToolButton;
class TOperationColumn;

class TDrawPanel : public TToolPanel {
 public:
  TDrawPanel(IToolHost& host, QFrame* frame);

  QToolButton *DrawNorm, *DrawComp;
  QToolButton *DrawFor, *DrawBack, *DrawMixed, *DrawGrad;
  QLabel* Draw_st;
  QSpinBox* DrawSBUD;  // its edit field is named DrawSB
  QCheckBox* DrawWrap;
  QLabel* FillTol_st;
  QSpinBox* FillTolUD;  // the flood fill's tolerance; its edit field is named FillTolEd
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
  QButtonGroup* sources_ = nullptr;
  TOperationColumn* operations_ = nullptr;
};

TToolPanel* BuildDrawPanel(IToolHost& host, QFrame* frame);
// A press: the paint colour and its routine, and whether shapes take the two-colour codes.
korvane::TToolCapture DrawCapture(IToolHost& host, TToolPanel& panel);
