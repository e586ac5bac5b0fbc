// The Colors panel: the seventeen exchanges and "Reduction" in one group, "Apply", the cast
// colour's swatch and the palette size of the reduction.
#pragma once

#include "base/Color.h"
#include "colour/Exchange.h"
#include "engine/ToolPanel.h"

class QButtonGroup;
class QLabel;
class QMouseEvent;
class QSpinBox;
class QToolButton;
class TColorShape;

class TExchangePanel : public TToolPanel {
 public:
  TExchangePanel(IToolHost& host, QFrame* frame);

  QToolButton *ExchRG, *ExchGB, *ExchBR, *ExchRGMax, *ExchGBMax, *ExchBRMax, *ExchRGBMax,
      *ExchRGMin, *ExchGBMin, *ExchBRMin, *ExchRGBMin, *ExchMinMax, *ExchRound, *ExchForg,
      *ExchBack, *ExchCast, *ExchTresh, *ExchReduct;
  QToolButton* ExchApp;
  TColorShape* ExchCastColor;
  QLabel* ExchText1;
  QSpinBox* ExchPalUD;  // its edit field is named ExchEdPal
  QLabel* ExchText2;

  // What "Cast colors" paints with: the swatch's colour.
  korvane::TColorRecord CastColor = korvane::ColorRecordOf(korvane::kExchangeCastStart);

  // The operation's parameters as the controls and the editor's colours are now.
  korvane::TExchangeParams Capture() const;

  void ExchAppClick();
  void ExchCastColorMouseDown(QMouseEvent* event);

 private:
  QButtonGroup* codes_;
};

TToolPanel* BuildExchangePanel(IToolHost& host, QFrame* frame);
// A press: the exchange routine, painting in the foreground colour.
korvane::TToolCapture ExchCapture(IToolHost& host, TToolPanel& panel);
