// The 3x3 filter panel: the five combining rules, the nine coefficient fields, divisor, bias and
// wrap, the predefined and user-defined filters, saving a user filter and "Apply".
#pragma once

#include <array>

#include <QString>

#include "engine/FilterRecord.h"
#include "engine/ToolPanel.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TFilter3x3Panel : public TToolPanel {
 public:
  TFilter3x3Panel(IToolHost& host, QFrame* frame);

  QRadioButton *Flt3Line, *Flt3Med, *Flt3Mod, *Flt3MinMax, *Flt3Bool;
  QLabel* Flt3DivBias;
  QLineEdit *EdFlt3Div, *EdFlt3Bias;
  QCheckBox* Flt3CWrap;
  QToolButton *Flt3Pred, *Flt3User, *Flt3Save, *ImgFlt3;
  std::array<QLineEdit*, 9> Fields{};  // reading order

  // The controls into the editor's filter record (the 7x7 part and the anchor kept); a divisor of
  // 0 acts as 1 and its field then shows 1.
  korvane::TFilterRecord Capture();
  // Entry `index` of the predefined table into the record, then the record into the controls;
  // an index outside the table only refreshes the controls.
  void LoadPredefined3x3(int index);
  // A ".F33" of the user directory into the record; false, with a status text and nothing
  // replaced, when it is missing or short.
  bool LoadUserFilter(const QString& fileName);

  void Flt3PredClick();
  void Flt3UserClick();
  void Flt3SaveClick();
  void ImgFlt3Click();

 private:
  QButtonGroup* modes_ = nullptr;
};

TToolPanel* BuildFilter3x3Panel(IToolHost& host, QFrame* frame);
// A press: the filter read from the panel, applied under the brush.
korvane::TToolCapture Flt3Capture(IToolHost& host, TToolPanel& panel);
