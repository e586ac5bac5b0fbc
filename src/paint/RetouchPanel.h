// The Retouch panel: the seventeen modes in one group (made when the panel is first shown, paged
// when they do not fit), "FixedColor", "Wrap FH" and "Watch". How the brush is applied comes
// from the retouch popup, which the main window hands to the panel.
#pragma once

#include <vector>

#include "engine/ToolPanel.h"
#include "paint/Retouch.h"

class QCheckBox;
class QFrame;
class QToolButton;
class TOperationColumn;

class TRetouchPanel : public TToolPanel {
 public:
  TRetouchPanel(IToolHost& host, QFrame* frame);

  QCheckBox* RtchFixed;
  QCheckBox* RtchWrap;
  QCheckBox* RtchWatch;  // read by automatic brushing
  QFrame* RtchBox;
  QToolButton *RtchBoxSU, *RtchBoxSD;
  // RtchSoft .. RtchSmudge in mode order; empty until the panel is first shown.
  const std::vector<QToolButton*>& Modes() const;

  // The retouch popup's choice: the application mode and whether it is "Free Handed Circles".
  void SetApplication(int application, bool circles);

  // The panel's settings as the controls show them now.
  korvane::TRetouchParams Capture() const;

 private:
  TOperationColumn* modes_ = nullptr;
  int application_ = korvane::RetouchFreeHand;
  bool circles_ = false;
};

TToolPanel* BuildRetouchPanel(IToolHost& host, QFrame* frame);
