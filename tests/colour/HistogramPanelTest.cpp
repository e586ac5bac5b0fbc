// The "Histogram" tab inside the main window, driven by clicks: the chart follows the picture
// (choosing the tab, Apply, a stroke, Undo), the check boxes show and hide its lines, and the
// "User defined" mode maps through the curve of the look-up-table dialog.
#include <QCheckBox>
#include <QLineSeries>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "colour/Histoform1.h"
#include "colour/HistogramPanel.h"
#include "colour/Lutform1.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

class HistogramPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    histo_ = &PanelAs<THistogramPanel>(*form_->ToolPanel(ToolHistogram));
    QVERIFY(test::ShowEditor(*form_));
  }
  void cleanup() { delete form_; }

  // Red x (0..39), green y (0..29), blue 77 on every pixel: each red level counts 30 pixels, the
  // blue one all 1200, and the luminance-like line at 77 is (1200 + 0) / 2.
  void theTabFillsFourLinesAndTheBoxesHideThem() {
    MakeDocument(*form_, 40, 30);
    ChooseTab();
    THistoForm* chart = histo_->HistoForm;
    QVERIFY(chart->isVisible());
    for (QLineSeries* s : {chart->Series1, chart->Series2, chart->Series3, chart->Series4})
      QCOMPARE(s->count(), 256);
    QCOMPARE(chart->Series1->color(), QColor(Qt::red));
    QCOMPARE(chart->Series4->color(), QColor(Qt::black));
    QCOMPARE(chart->Series1->at(5).y(), 30.0);
    QCOMPARE(chart->Series1->at(45).y(), 0.0);
    QCOMPARE(chart->Series2->at(29).y(), 40.0);
    QCOMPARE(chart->Series3->at(77).y(), 1200.0);
    QCOMPARE(chart->Series4->at(77).y(), 600.0);
    QCOMPARE(chart->Series4->at(5).y(), 20.0);  // red 30, green 40, blue 0: (40 + 0) / 2

    ClickShown(histo_->HistoRC);
    QVERIFY(!chart->Series1->isVisible());
    QVERIFY(chart->Series2->isVisible() && chart->Series3->isVisible() && chart->Series4->isVisible());
    ClickShown(histo_->HistoIC);
    QVERIFY(!chart->Series4->isVisible());
    ClickShown(histo_->HistoRC);
    QVERIFY(chart->Series1->isVisible());
  }

  // "Eq. channels" moves blue's single level to the middle of the range; Undo gives the picture
  // and its chart back.
  void applyAndUndoRefreshTheChart() {
    MakeDocument(*form_, 40, 30);
    ChooseTab();
    ClickShown(histo_->HistoEqChan);
    ClickShown(histo_->HistoApply);
    const TColor after = WorkPixel(*form_, 20, 10);
    QCOMPARE(BlueOf(after), 128);
    QVERIFY(RedOf(after) != 20);
    QVERIFY(WorkEqualsClean(*form_));
    QCOMPARE(histo_->HistoForm->Series3->at(77).y(), 0.0);
    QCOMPARE(histo_->HistoForm->Series3->at(128).y(), 1200.0);

    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(20, 10, 77));
    QCOMPARE(histo_->HistoForm->Series3->at(77).y(), 1200.0);
    QCOMPARE(histo_->HistoForm->Series3->at(128).y(), 0.0);
  }

  // A stroke with the tab active maps the pixels under the brush only, and the chart follows.
  void aStrokeMapsUnderTheBrushAndRecounts() {
    MakeDocument(*form_, 80, 60);
    ChooseTab();
    ClickShown(histo_->HistoStrLow);
    const double before = histo_->HistoForm->Series3->at(77).y();
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At({20, 30}));
    QTest::mouseMove(vp, At({40, 30}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At({40, 30}));
    // "Low +" sends 77 to 77^2 / 255 = 23.
    QCOMPARE(BlueOf(WorkPixel(*form_, 30, 30)), 23);
    QCOMPARE(WorkPixel(*form_, 70, 5), RGBColor(70, 5, 77));
    QVERIFY(histo_->HistoForm->Series3->at(77).y() < before);
    QVERIFY(histo_->HistoForm->Series3->at(23).y() > 0);
  }

  // "User defined" opens the table dialog; its inverted curve, kept by OK, makes Apply a
  // negative. Cancel in a second visit keeps that curve.
  void userDefinedMapsThroughTheDialogsCurve() {
    MakeDocument(*form_, 40, 30);
    ChooseTab();
    korvane::test::WhenModalIs<TLUTForm>([](TLUTForm* d) {
      korvane::test::Click(d->Button3);  // "Invert"
      korvane::test::Click(d->OK_btn);
    });
    ClickShown(histo_->HistoStrUser);
    QVERIFY(histo_->HistoStrUser->isChecked());
    QCOMPARE(form_->Editor().LutTable[10], 245);
    korvane::test::WhenModalIs<TLUTForm>([](TLUTForm* d) {
      korvane::test::Click(d->Button2);  // "Clear all"
      korvane::test::Click(d->Cancel_btn);
    });
    ClickShown(histo_->HistoStrUser);
    QCOMPARE(form_->Editor().LutTable[10], 245);
    ClickShown(histo_->HistoApply);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(235, 245, 178));
  }

 private:
  void ChooseTab() {
    QTest::mouseClick(form_->TabBar1, Qt::LeftButton, {}, form_->TabBar1->tabRect(3).center());
    QTRY_VERIFY(histo_->Frame()->isVisible());
  }
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }

  TSDIAppForm* form_ = nullptr;
  THistogramPanel* histo_ = nullptr;
};

QTEST_MAIN(HistogramPanelTest)
#include "HistogramPanelTest.moc"
