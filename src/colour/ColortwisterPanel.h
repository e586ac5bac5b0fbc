// The "ColorTwist" tab: the 4 x 4 matrix, seventeen ready-made twists, the scaling and "Apply".
#pragma once

#include <array>

#include "colour/Colortwister.h"
#include "engine/ToolPanel.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TColortwisterPanel : public TToolPanel {
 public:
  TColortwisterPanel(IToolHost& host, QFrame* frame);

  std::array<QLineEdit*, 16> Fields{};
  std::array<QToolButton*, korvane::kTwistPresetCount> Presets{};
  QLabel* TwistScaling;
  QRadioButton *TwistSC31, *TwistSC23, *TwistSC0;
  QToolButton* TwistApp;

  // The matrix and scaling as the controls show them (a field that is not a number counts 0).
  korvane::TTwistParams Capture() const;
  // The preset of the button that is down (0 when none is) into the controls.
  void TwistTwisterClick();
  void TwistAppClick();

 private:
  void Show(const korvane::TTwistParams& params);

  QButtonGroup* presets_ = nullptr;
  std::array<QRadioButton*, korvane::kTwistScalingCount> scalings_{};
};

TToolPanel* BuildColortwisterPanel(IToolHost& host, QFrame* frame);
korvane::TToolCapture TwistCapture(IToolHost& host, TToolPanel& panel);
