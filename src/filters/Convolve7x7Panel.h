// The "Convolve7x7" tab: 49 coefficient fields with their row and column clear buttons, divisor,
// bias, the kernel's centre, wrap, the running total, predefined and user kernels, "Apply".
#pragma once

#include <array>

#include <QString>

#include "engine/FilterRecord.h"
#include "engine/ToolPanel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

class TConvolve7x7Panel : public TToolPanel {
 public:
  TConvolve7x7Panel(IToolHost& host, QFrame* frame);

  std::array<QLineEdit*, 49> Fields{};        // row by row, row 0 at the top
  std::array<QToolButton*, 7> ClearColumn{};  // Flt7Clri0..6
  std::array<QToolButton*, 7> ClearRow{};     // Flt7Clr0j..6j
  QLabel* Flt7DivBias;
  QLineEdit *EdFlt7Div, *EdFlt7Bias;
  QSpinBox *Flt7UDXcent, *Flt7UDYcent;  // edit fields Flt7EdXcent, Flt7EdYcent
  QCheckBox* Flt7CWrap;
  QToolButton* Flt7Total;  // the coefficients' sum; a click recomputes it
  QToolButton *Flt7Pred, *Flt7User, *Flt7Save, *ImgFlt7;

  // The controls into the editor's filter record (the 3x3 part kept); a divisor below 1 becomes
  // 1 in the record and the field.
  korvane::TFilterRecord Capture();
  // Entry `index` of the predefined table into the record, then the record into the controls;
  // an index outside the table only refreshes the controls.
  void LoadPredefined7x7(int index);
  bool LoadUserFilter(const QString& fileName);

  void Flt7TotalClick();
  void EdFlt7Change();
  void ClearColumnClick(int column);
  void ClearRowClick(int row);
  void Flt7PredClick();
  void Flt7UserClick();
  void Flt7SaveClick();
  void ImgFlt7Click();
};

TToolPanel* BuildConvolve7x7Panel(IToolHost& host, QFrame* frame);
// A press: the kernel computed into the scratch image over each stamp, written under the brush.
korvane::TToolCapture Flt7Capture(IToolHost& host, TToolPanel& panel);
