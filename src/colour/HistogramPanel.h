// The "Histogram" tab: the chart of the picture's histograms, three equalizations and nine tone
// curves, on the whole picture ("Apply") or under the brush.
#pragma once

#include <array>

#include "colour/Iplhistogram.h"
#include "engine/ToolPanel.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;
class QToolButton;
class THistoForm;

class THistogramPanel : public TToolPanel {
 public:
  THistogramPanel(IToolHost& host, QFrame* frame);

  // The mode buttons in code order: HistoEqLum .. HistoStrUser.
  std::array<QToolButton*, 12> Modes{};
  QToolButton *HistoEqLum, *HistoEqChan, *HistoEqAver, *HistoStrLow, *HistoStrHigh, *HistoStrLog,
      *HistoStrLH, *HistoStrHL, *HistoStrMed, *HistoStrLHB, *HistoStrReduce, *HistoStrUser;
  QLabel* HistoRText;
  QSpinBox* HistoRUD;  // its edit field is HistoREdit
  QToolButton* HistoApply;
  QCheckBox *HistoRC, *HistoGC, *HistoBC, *HistoIC;
  QFrame* HistoPanA;
  THistoForm* HistoForm;

  korvane::THistoParams Capture() const;
  // The mapping of the panel as it is, over the histogram last computed.
  korvane::THistoStretch Stretch() const;
  const korvane::THistoTables& Tables() const { return tables_; }

  void HistoApplyClick();
  void HistoRCClick();
  void HistoStrUserClick();
  // The committed picture counted again and the chart refilled.
  void ComputeHistogram();

  void PictureChanged() override { ComputeHistogram(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The chart window fills what the panel leaves below the controls, whatever its height.
  void PlaceChart();

  QButtonGroup* modes_ = nullptr;
  korvane::THistoTables tables_;
};

TToolPanel* BuildHistogramPanel(IToolHost& host, QFrame* frame);
korvane::TToolCapture HistoCapture(IToolHost& host, TToolPanel& panel);
