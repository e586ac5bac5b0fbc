// The 7x7 tab and the library filter panel inside the main window, driven by clicks (the panel on
// its own, on a test host: LibraryPanelHostTest.cpp).
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "filters/Convolve7x7Panel.h"
#include "filters/IplfiltersPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "view/Vistelview.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

class LibraryPanelsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    flt7_ = &PanelAs<TConvolve7x7Panel>(*form_->ToolPanel(ToolConvolve7x7));
    ipl_ = &PanelAs<TIplfiltersPanel>(*form_->ToolPanel(ToolFilterB));
    QVERIFY(test::ShowEditor(*form_));
  }
  void cleanup() { delete form_; }

  // "Structure Vertical 7x7" from the list: the fields and the total follow; clearing column 0
  // takes its sum out; Apply, Undo.
  void structureVerticalThenClearApplyUndo() {
    MakeDocument(*form_, 40, 30);  // red x, green y, blue 77
    OpenTab(1);
    QCOMPARE(flt7_->Fields[24]->geometry(), QRect(8 + 32 * 3, 120 + 31 * 3, 26, 23));
    QCOMPARE(flt7_->Flt7Total->text(), QString("147"));  // "Blur 7x7" at start
    Pick(flt7_->Flt7Pred, form_->PMenu14, "Structure Vertical 7x7");
    QCOMPARE(flt7_->Fields[0]->text(), QString("1"));
    QCOMPARE(flt7_->Fields[23]->text(), QString("5"));
    QCOMPARE(flt7_->Fields[25]->text(), QString("-5"));
    QCOMPARE(flt7_->Flt7Total->text(), QString("0"));
    ClickShown(flt7_->ClearColumn[0]);
    QCOMPARE(flt7_->Fields[21]->text(), QString("0"));
    QCOMPARE(flt7_->Flt7Total->text(), QString("-11"));
    ClickShown(flt7_->ClearRow[3]);  // 0 4 5 0 -5 -4 -3 by now
    QCOMPARE(flt7_->Fields[23]->text(), QString("0"));
    QCOMPARE(flt7_->Flt7Total->text(), QString("-8"));
    flt7_->Fields[1]->setText("x");  // was 1; not a number counts 0
    QCOMPARE(flt7_->Flt7Total->text(), QString("-9"));

    flt7_->EdFlt7Div->setText("0");
    ClickShown(flt7_->ImgFlt7);
    QCOMPARE(flt7_->EdFlt7Div->text(), QString("1"));
    // Red rises to the right by 1 a column: the right half outweighs the left, green and blue
    // are flat across.
    const TColor inside = WorkPixel(*form_, 20, 15);
    QCOMPARE(int{GreenOf(inside)}, 0);
    QCOMPARE(int{BlueOf(inside)}, 0);
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 20, 15), RGBColor(20, 15, 77));
  }

  // Every filter's caption fits its button, whatever the desktop's font; so does a five-digit
  // position in the status bar.
  void captionsFitTheirPlaces() {
    ClickShown(form_->ToolButton(ToolFilterB));
    QTRY_COMPARE(int(ipl_->Filters().size()), kIplFilterCount);
    for (QToolButton* b : ipl_->Filters())
      QVERIFY2(b->sizeHint().width() <= b->width(),
               qPrintable(b->text() + QString(" %1").arg(b->sizeHint().width())));
    QLabel* position = form_->StatusPanels[1];
    const QString farthest = " X = -12345 Y = -12345";
    QVERIFY(position->fontMetrics().horizontalAdvance(farthest) <= position->contentsRect().width());
  }

 private:
  void OpenTab(int index) {
    const QRect tab = form_->TabBar1->tabRect(index);
    QTest::mouseClick(form_->TabBar1, Qt::LeftButton, {}, tab.center());
    QTRY_VERIFY(flt7_->Frame()->isVisible());
  }

  void Pick(QToolButton* button, QMenu* menu, const QString& caption) {
    test::PickFromPopup(button, menu, caption);
  }

  TSDIAppForm* form_ = nullptr;
  TConvolve7x7Panel* flt7_ = nullptr;
  TIplfiltersPanel* ipl_ = nullptr;
};

QTEST_MAIN(LibraryPanelsTest)
#include "LibraryPanelsTest.moc"
