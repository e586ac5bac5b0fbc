// "User defined LUT...": the user's tone curve drawn with the right (or middle) mouse button on a
// chart, shaped by the curve buttons, loaded from and saved to ".LUT" files. The dialog works on a
// copy of the curve; only "OK" hands it to the editor.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include "engine/LutCurve.h"

class IToolHost;
class QAreaSeries;
class QChart;
class QChartView;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QMouseEvent;
class QPushButton;

class TLUTForm : public QDialog {
  Q_OBJECT

 public:
  TLUTForm(IToolHost& host, korvane::TLutTable& table, QWidget* parent = nullptr);

  QChartView* LUTChart;
  QAreaSeries* Series1;   // over the curve's line, 256 points
  QLabel* Label1;         // "X = n" under the cursor
  QLabel* Label2;         // "Y = n"
  QLabel* Label3;         // the loaded file's description
  QListWidget* UserList;  // descriptions; each item's data is its file name
  QPushButton* OK_btn;
  QPushButton* Save_btn;
  QPushButton* Cancel_btn;
  QPushButton* Button1;  // "Default"
  QPushButton* Button2;  // "Clear all"
  QPushButton* Button3;  // "Invert"
  QPushButton* Button4;  // "Clear left"
  QPushButton* Button5;  // "Clear right"

  bool LutDrawing = false;
  bool LutLineShown = false;
  QPoint LutStart;  // client pixels of the chart's viewport
  QPoint LutEnd;

  // The curve as the dialog shows it.
  const korvane::TLutTable& Curve() const { return curve_; }

  void FormActivate();
  void Button1Click(int tag);
  void OK_btnClick();
  void Cancel_btnClick();
  void Save_btnClick();
  void UserListClick(QListWidgetItem* item);
  void LUTChartMouseDown(QMouseEvent* event);
  void LUTChartMouseMove(QMouseEvent* event);
  void LUTChartMouseUp(QMouseEvent* event);
  // The ".LUT" files of the user directory, after every rebuild of the user lists.
  void FillUserList(const QStringList& descriptions, const QStringList& fileNames);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefillChart();
  void ShowPreview(QPoint to);
  void HidePreview();
  // The chart's values under a client column or row of its viewport.
  double XValueAt(int column) const;
  double YValueAt(int row) const;

  IToolHost& host_;
  korvane::TLutTable& table_;
  korvane::TLutTable curve_;
  QLineSeries* line_;
  QGraphicsLineItem* preview_ = nullptr;
};
