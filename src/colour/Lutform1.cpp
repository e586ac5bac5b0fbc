/*
 * A modal editor for a 256-entry tone curve, shown as a red line over a filled area on a 0..255 by
 * 0..255 chart. The dialog edits only its own copy, curve_. Each showing reloads that copy from
 * the editor's table_, and only OK writes it back. The curve changes by dragging a straight line
 * with the right or middle button, by the shape buttons (through ApplyLutButton), or by loading a
 * ".LUT" file from the list. After every change RefillChart redraws the whole series. Mouse input
 * reaches the dialog through an event filter on the chart's viewport.
 */
#include "colour/Lutform1.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/ToolHost.h"
#include "engine/UserFiles.h"

using namespace korvane;

namespace {

// The read-out of a value under the cursor: cut toward zero, as an integer.
QString Truncated(double value) {
  // Infinite and NaN values read as "0". Clamping to ±1e15 keeps the qint64 cast defined. For
  // example, -3.7 truncates to -3 and 255.9 to 255.
  if (!std::isfinite(value)) return QStringLiteral("0");
  return QString::number(static_cast<qint64>(std::clamp(std::trunc(value), -1e15, 1e15)));
}

// Only these buttons draw. The left button is left to the chart view.
bool DrawingButton(Qt::MouseButton button) {
  return button == Qt::RightButton || button == Qt::MiddleButton;
}

}  // namespace

TLUTForm::TLUTForm(IToolHost& host, TLutTable& table, QWidget* parent)
    : QDialog(parent), host_(host), table_(table), curve_(table) {
  setObjectName("LUTForm");
  setWindowTitle("User defined LUT...");
  setModal(true);

  auto* chart = new QChart;
  chart->setTitle("LUT definition (use right mouse button for drawing)");
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  line_ = new QLineSeries;
  Series1 = new QAreaSeries(line_);
  // line_ becomes a QObject child of Series1, so it goes away with the area series.
  line_->setParent(Series1);
  Series1->setObjectName("Series1");
  // A dark blue area under a red line.
  Series1->setBrush(QColor(0x00, 0x00, 0xA0));
  Series1->setPen(QPen(Qt::red));
  chart->addSeries(Series1);
  auto* axisX = new QValueAxis;
  axisX->setRange(0, 255);
  axisX->setLabelFormat("%d");
  auto* axisY = new QValueAxis;
  axisY->setRange(0, 255);
  axisY->setLabelFormat("%d");
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);
  Series1->attachAxis(axisX);
  Series1->attachAxis(axisY);

  LUTChart = new QChartView(chart, this);
  LUTChart->setObjectName("LUTChart");
  LUTChart->setMinimumSize(420, 320);
  // With no context menu, a right press reaches the event filter as an ordinary press, which
  // starts a drawing.
  LUTChart->setContextMenuPolicy(Qt::NoContextMenu);
  LUTChart->setCursor(Qt::CrossCursor);
  LUTChart->viewport()->setCursor(Qt::CrossCursor);
  // Tracking sends moves with no button held, so the X/Y read-out follows the cursor at all times.
  LUTChart->viewport()->setMouseTracking(true);
  // Mouse events go to the viewport, not to the QChartView itself, so the filter watches the
  // viewport.
  LUTChart->viewport()->installEventFilter(this);

  const auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    return l;
  };
  Label1 = label("Label1");
  Label2 = label("Label2");
  Label3 = label("Label3");
  Label1->setMinimumWidth(60);
  Label2->setMinimumWidth(60);
  UserList = new QListWidget(this);
  UserList->setObjectName("UserList");
  UserList->setFixedWidth(160);
  const auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  OK_btn = button("OK_btn", "OK");
  OK_btn->setDefault(true);
  Save_btn = button("Save_btn", "Save");
  Cancel_btn = button("Cancel_btn", "Cancel");
  Button1 = button("Button1", "Default");
  Button2 = button("Button2", "Clear all");
  Button4 = button("Button4", "Clear left");
  Button5 = button("Button5", "Clear right");
  Button3 = button("Button3", "Invert");

  auto* right = new QVBoxLayout;
  right->addWidget(Label3);
  right->addWidget(UserList, 1);
  for (QPushButton* b : {OK_btn, Save_btn, Cancel_btn}) right->addWidget(b);
  auto* top = new QHBoxLayout;
  top->addWidget(LUTChart, 1);
  top->addLayout(right);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label1);
  bottom->addWidget(Label2);
  bottom->addStretch();
  // Each button carries the code that ApplyLutButton applies to curve_. The list order is the
  // left-to-right order of the bottom row, which puts "Invert" last.
  const std::pair<QPushButton*, int> tagged[] = {{Button1, LutDefault},
                                                 {Button2, LutClearAll},
                                                 {Button4, LutClearLeft},
                                                 {Button5, LutClearRight},
                                                 {Button3, LutInvert}};
  for (const auto& [b, tag] : tagged) {
    bottom->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, tag = tag] { Button1Click(tag); });
  }
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(top, 1);
  whole->addLayout(bottom);

  connect(OK_btn, &QPushButton::clicked, this, &TLUTForm::OK_btnClick);
  connect(Cancel_btn, &QPushButton::clicked, this, &TLUTForm::Cancel_btnClick);
  connect(Save_btn, &QPushButton::clicked, this, &TLUTForm::Save_btnClick);
  connect(UserList, &QListWidget::itemClicked, this, &TLUTForm::UserListClick);
  RefillChart();
}

void TLUTForm::showEvent(QShowEvent* event) {
  // This runs before the base showEvent, so the chart already shows the table when the dialog
  // appears, and no preview or half-finished drawing is left over.
  FormActivate();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TLUTForm::FormActivate() {
  curve_ = table_;
  RefillChart();
  LutDrawing = false;
  HidePreview();
}

// Point i is (i, curve_[i]). replace swaps every point in one call rather than one append per
// point.
void TLUTForm::RefillChart() {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(curve_.size()));
  for (std::size_t i = 0; i < curve_.size(); ++i)
    points.append(QPointF(static_cast<double>(i), curve_[i]));
  line_->replace(points);
}

void TLUTForm::Button1Click(int tag) {
  ApplyLutButton(curve_, tag);
  RefillChart();
}

void TLUTForm::OK_btnClick() {
  // The only place that writes the editor's table, so Cancel and closing the window leave it
  // untouched.
  table_ = curve_;
  accept();
}

void TLUTForm::Cancel_btnClick() {
  reject();
}

void TLUTForm::Save_btnClick() {
  // It saves curve_, the curve as shown, which may differ from the table when nothing has been
  // confirmed.
  host_.SaveUserFile(44, "Save user defined LUT...", LutTableBytes(curve_));
}

void TLUTForm::UserListClick(QListWidgetItem* item) {
  if (!item) return;
  // The item's UserRole data holds the file name. encodeName converts it to the file system's
  // 8-bit form.
  const std::string name = QFile::encodeName(item->data(Qt::UserRole).toString()).toStdString();
  std::vector<std::uint8_t> payload;
  const std::string description =
      ReadUserFile(host_.UserFilterDirectory(), name, ".LUT", true, &payload);
  // A file too short to hold the whole table loads nothing.
  if (payload.size() != kLutTableSize) {
    Label3->setText("?");
    return;
  }
  Label3->setText(QString::fromStdString(description));
  // The size has been checked just above, so the fixed-extent span covers exactly kLutTableSize
  // bytes.
  curve_ = LutTableFromBytes(
      std::span<const std::uint8_t, kLutTableSize>(payload.data(), kLutTableSize));
  RefillChart();
}

void TLUTForm::FillUserList(const QStringList& descriptions, const QStringList& fileNames) {
  UserList->clear();
  // Pairs are made up to the shorter of the two lists. Extra entries in either list are left out.
  for (qsizetype i = 0; i < descriptions.size() && i < fileNames.size(); ++i) {
    auto* item = new QListWidgetItem(descriptions[i], UserList);
    item->setData(Qt::UserRole, fileNames[i]);
  }
}

// The viewport pixel goes to scene coordinates, then to chart coordinates, then to a value on
// Series1's axes. The row is fixed at 0 because only x is read.
double TLUTForm::XValueAt(int column) const {
  QChart* chart = LUTChart->chart();
  const QPointF inChart = chart->mapFromScene(LUTChart->mapToScene(QPoint(column, 0)));
  return chart->mapToValue(inChart, Series1).x();
}

double TLUTForm::YValueAt(int row) const {
  QChart* chart = LUTChart->chart();
  const QPointF inChart = chart->mapFromScene(LUTChart->mapToScene(QPoint(0, row)));
  return chart->mapToValue(inChart, Series1).y();
}

void TLUTForm::ShowPreview(QPoint to) {
  // Both ends are mapped into scene coordinates, so the line sits exactly under the pixels that
  // were pressed and hovered.
  const QLineF line(LUTChart->mapToScene(LutStart), LUTChart->mapToScene(to));
  if (!preview_) {
    // A zero-width pen is cosmetic, one pixel at any zoom. Z 1000 keeps the line above the series.
    preview_ = LUTChart->scene()->addLine(line, QPen(Qt::magenta, 0));
    preview_->setZValue(1000);
  } else {
    preview_->setLine(line);
  }
  LutLineShown = true;
}

void TLUTForm::HidePreview() {
  // Deleting the item also removes it from the scene. When no preview exists, preview_ is null and
  // the delete does nothing.
  delete preview_;
  preview_ = nullptr;
  LutLineShown = false;
}

void TLUTForm::LUTChartMouseDown(QMouseEvent* event) {
  if (!DrawingButton(event->button())) return;
  LutDrawing = true;
  // A press without a move still draws: start and end are the same point.
  LutStart = LutEnd = event->position().toPoint();
}

void TLUTForm::LUTChartMouseMove(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  Label1->setText("X = " + Truncated(XValueAt(at.x())));
  Label2->setText("Y = " + Truncated(YValueAt(at.y())));
  if (!LutDrawing) return;
  LutEnd = at;
  ShowPreview(at);
}

void TLUTForm::LUTChartMouseUp(QMouseEvent* event) {
  // A release that never started a drawing, such as one from the left button, changes nothing.
  if (!LutDrawing) return;
  LutEnd = event->position().toPoint();
  LutDrawing = false;
  HidePreview();
  // DrawLutLine receives the two ends in viewport pixels, along with the converters from pixels to
  // chart values.
  DrawLutLine(
      curve_, {LutStart.x(), LutStart.y()}, {LutEnd.x(), LutEnd.y()},
      [this](int column) { return XValueAt(column); }, [this](int row) { return YValueAt(row); });
  RefillChart();
}

// A double-click counts as a press. Press and release return true for the drawing buttons, and
// release also returns true when a drawing was under way, so the chart view does not act on them
// as well. LutDrawing is read before LUTChartMouseUp clears it. Moves are never swallowed.
bool TLUTForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != LUTChart->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      LUTChartMouseDown(mouse);
      return DrawingButton(mouse->button());
    }
    case QEvent::MouseMove:
      LUTChartMouseMove(static_cast<QMouseEvent*>(event));
      return false;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool drew = LutDrawing;
      LUTChartMouseUp(mouse);
      return drew || DrawingButton(mouse->button());
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}
