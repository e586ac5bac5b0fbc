// The histogram's chart window, embedded in the histogram tab: red, green, blue and the
// luminance-like line over the 256 levels.
#pragma once

#include <QDialog>

#include "colour/Iplhistogram.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

class THistoForm : public QDialog {
  Q_OBJECT

 public:
  // A borderless child of `owner`, filling it.
  explicit THistoForm(QWidget* owner);

  QChartView* HistoChart;
  QLineSeries *Series1, *Series2, *Series3, *Series4;  // red, green, blue, luminance

  // Each series refilled in one call from its table.
  void ShowHistogram(const korvane::THistoTables& tables);

 private:
  QValueAxis* countAxis_ = nullptr;
};
