// The Adjust panel: mode buttons, the three colour sliders with their resets and lock, the base
// buttons, and "Apply" on the whole image.
#pragma once

#include "colour/Adjust.h"
#include "engine/ToolPanel.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QToolButton;
class TSlideBar;

class TAdjustPanel : public TToolPanel {
 public:
  TAdjustPanel(IToolHost& host, QFrame* frame);

  QToolButton *AdjBri, *AdjCos, *AdjMax, *AdjMid, *AdjMin;
  TSlideBar *TrackRed, *TrackGreen, *TrackBlue;
  QLabel *TrackRedLab, *TrackGreenLab, *TrackBlueLab;
  QToolButton *ResetRed, *ResetGreen, *ResetBlue;
  QCheckBox* AdjChkBox;
  QToolButton *AdjMaxPerc, *AdjCurPerc;
  QToolButton* ImgApp;

  // The operation's parameters as the controls show them now.
  korvane::TAdjustParams Capture() const;

  void ImgAppClick();
  void TrackChange(TSlideBar* bar);
  void ResetClick(TSlideBar* bar, QLabel* label);

 private:
  QButtonGroup* modes_;
};

TToolPanel* BuildAdjustPanel(IToolHost& host, QFrame* frame);
// A press: the Adjust routine, painting in the foreground colour.
korvane::TToolCapture AdjCapture(IToolHost& host, TToolPanel& panel);
