// The Shift panel: the offset arrows, "Normal"/"Complement", the bit shift, the 23 combining
// operations (made when the panel is first shown, paged when they do not fit) and "Apply".
#pragma once

#include <array>

#include "colour/Bitshift.h"
#include "engine/ToolPanel.h"

class QFrame;
class QLabel;
class QSpinBox;
class QToolButton;
class TOperationColumn;

class TShiftPanel : public TToolPanel {
 public:
  TShiftPanel(IToolHost& host, QFrame* frame);

  QToolButton *ShiftN, *ShiftNE, *ShiftE, *ShiftSE, *ShiftS, *ShiftSW, *ShiftW, *ShiftNW,
      *Shift00;
  QLabel *ShiftLR, *ShiftUD;
  QToolButton *ShiftNorm, *ShiftComp;
  QLabel* Shift_st;
  QSpinBox* ShiftSBUD;  // its edit field is named ShiftSB
  QToolButton* ImgShift;
  QFrame* ShiftBox;
  QToolButton *ShiftBoxSU, *ShiftBoxSD;
  // Empty until the panel is first shown.
  std::array<QToolButton*, korvane::kShiftOperationCount> Operations{};

  int ShiftOffsetX = korvane::kShiftOffset.Default;
  int ShiftOffsetY = korvane::kShiftOffset.Default;

  korvane::TShiftParams Capture() const;

  void ImgShiftClick();
  void MoveOffset(int dx, int dy);
  void Shift00Click();
  void ShiftBoxSUClick();
  void ShiftBoxSDClick();
  // Creates the operation buttons once; later calls do nothing.
  void CreateOperationButtons();
  // The index of the first button on the page shown.
  int FirstShown() const;

 private:
  TOperationColumn* operations_ = nullptr;
};

TToolPanel* BuildShiftPanel(IToolHost& host, QFrame* frame);
// A press: the shift routine, combining with the shifted pixel.
korvane::TToolCapture ShiftCapture(IToolHost& host, TToolPanel& panel);
