/*
 * Draws four line series (red, green, blue and the luminance-like table) over a 0..255 level axis
 * and a count axis that all of them share. The constructor builds the chart and the series once;
 * ShowHistogram then replaces each series' points and rescales the count axis to the largest count
 * in any of the four tables.
 */
#include "colour/Histoform1.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// One point per level: x is the level 0..255 and y is the table's count at that level.
QList<QPointF> Points(const korvane::THistoLut& table) {
  QList<QPointF> points;
  points.reserve(256);
  for (int i = 0; i < 256; ++i) points.append(QPointF(i, table.Value[static_cast<std::size_t>(i)]));
  return points;
}

}  // namespace

THistoForm::THistoForm(QWidget* owner) : QDialog(owner) {
  // A dialog made with a parent is a window of its own; this one lives inside the panel.
  setWindowFlags(Qt::Widget);
  setObjectName("HistoForm");
  setWindowTitle("HistoForm");
  auto* chart = new QChart;
  chart->setTitle("Histogram");
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(2, 2, 2, 2));
  // Each series is paired with its member pointer and colour so one loop can build all four;
  // Series1..4 follow this list's order.
  const std::pair<QLineSeries**, QColor> series[] = {
      {&Series1, Qt::red}, {&Series2, Qt::darkGreen}, {&Series3, Qt::blue}, {&Series4, Qt::black}};
  auto* levels = new QValueAxis;
  levels->setRange(0, 255);
  levels->setLabelFormat("%d");
  levels->setTickCount(6);
  countAxis_ = new QValueAxis;
  countAxis_->setLabelFormat("%d");
  // A placeholder range until the first ShowHistogram sets one from the counts.
  countAxis_->setRange(0, 1);
  chart->addAxis(levels, Qt::AlignBottom);
  chart->addAxis(countAxis_, Qt::AlignLeft);
  // Numbers the object names Series1..Series4 in list order.
  int number = 1;
  for (const auto& [member, colour] : series) {
    auto* s = new QLineSeries;
    s->setObjectName(QString("Series%1").arg(number++));
    s->setUseOpenGL(false);
    chart->addSeries(s);
    // After adding: the chart's theme repaints a series whose pen is the default one (black).
    s->setColor(colour);
    s->attachAxis(levels);
    s->attachAxis(countAxis_);
    *member = s;
  }
  HistoChart = new QChartView(chart, this);
  HistoChart->setObjectName("HistoChart");
  HistoChart->setRenderHint(QPainter::Antialiasing, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(HistoChart);
}

void THistoForm::ShowHistogram(const korvane::THistoTables& tables) {
  // Starting at 1 keeps the axis range from being 0..0 when every count is zero.
  int top = 1;
  for (const korvane::THistoLut* t :
       {&tables.HistoRed, &tables.HistoGreen, &tables.HistoBlue, &tables.HistoLum})
    top = std::max(top, *std::max_element(t->Value.begin(), t->Value.end()));
  countAxis_->setRange(0, top);
  // Rounds the range out to tidy tick values, so the tallest peak sits inside the axis.
  countAxis_->applyNiceNumbers();
  // replace swaps in all 256 points at once instead of appending them one by one.
  Series1->replace(Points(tables.HistoRed));
  Series2->replace(Points(tables.HistoGreen));
  Series3->replace(Points(tables.HistoBlue));
  Series4->replace(Points(tables.HistoLum));
}
