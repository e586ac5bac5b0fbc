// The Warp panel: the fourteen warp buttons in one group ("Move" down at start), the strength a
// button writes its default into, "Antialias" and "BackFill". A drag on the image runs the warp
// of the button that is down (WarpTools.h); "ROI Warp" hands the drag to the region warp and
// gives the view its menu.
#pragma once

#include <array>

#include "engine/ToolPanel.h"
#include "warp/Warp.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

class TWarpPanel : public TToolPanel {
 public:
  TWarpPanel(IToolHost& host, QFrame* frame);

  QFrame* WarpBox;
  QToolButton *WarpLine, *WarpLB2, *WarpLB1, *WarpRipple, *WarpLRipple, *WarpBal, *WarpDub,
      *WarpSplash, *WarpBlob, *WarpBlub, *WarpItwirl, *WarpOtwirl, *WarpFtwirl, *WarpPersp1;
  QFrame* WarpBoxA;
  QLabel* WarpStrengthLabel;
  QSpinBox* UDWattr;
  QLineEdit* EdWattr;  // the up-down's edit field
  QCheckBox* WarpInter;
  QCheckBox* WarpBfill;

  // The button of a tag, 1..14.
  QToolButton* Button(int tag) const;
  // The tag of the button that is down.
  int Tag() const;
  float BaseFactor() const { return baseFactor_; }

  // The panel's part of a warp: tag, strength (text that is not a number gives the button's
  // default; the range clamps), base factor and antialias. Points and write-back are the press's.
  korvane::TWarpParams Capture() const;

  // A button pressed: its default strength, its base factor (buttons 1..10), the view's menu
  // (PMenu17 for "ROI Warp", else none) and a shown region outline erased.
  void WarpButtonClick(int tag);

 private:
  QButtonGroup* buttons_ = nullptr;
  float baseFactor_ = korvane::kWarpUnitFactor;
};

TToolPanel* BuildWarpPanel(IToolHost& host, QFrame* frame);
