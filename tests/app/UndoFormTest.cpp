// Undo and Redo as a user drives them: strokes drawn with the mouse, the keys, the Edit menu's
// items following the history, keys held back during a drag, the preferences' undo page.
#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

using korvane::test::MakeDocument;
using korvane::test::WorkPixel;

constexpr TColor kGround = RGBColor(40, 40, 77);  // MakeDocument's pixel at (40, 40)
constexpr TColor kColours[3] = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)};

}  // namespace

class UndoFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    form_->resize(900, 700);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    form_->Editor().Brush.BrushStyle = SolidBrush;
    form_->Editor().Brush.SolidStamp = true;
    form_->Editor().Brush.BrushSize = 5;
  }
  void cleanup() { delete form_; }

  void threeStrokesUndoneAndRedoneByKeys() {
    MakeDocument(*form_, 120, 100);
    test::ClickShown(form_->ToolButton(ToolDraw));
    QVERIFY(!form_->UndoItem->isEnabled());
    QVERIFY(!form_->RedoItem->isEnabled());
    QVERIFY(!form_->undo->isEnabled());
    // Three strokes over one point, each in its own colour.
    for (TColor c : kColours) {
      form_->SetForeColor(c);
      Stroke({20, 40}, {60, 40});
      QCOMPARE(WorkPixel(*form_, 40, 40), c);
    }
    QVERIFY(form_->UndoItem->isEnabled());
    QVERIFY(form_->undo->isEnabled());
    QVERIFY(!form_->RedoItem->isEnabled());

    const TColor expected[] = {kColours[1], kColours[0], kGround};
    for (TColor c : expected) {
      Key(Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(WorkPixel(*form_, 40, 40), c);
      QVERIFY(form_->RedoItem->isEnabled());
    }
    QVERIFY(!form_->UndoItem->isEnabled());
    QVERIFY(!form_->undo->isEnabled());
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(WorkPixel(*form_, 40, 40), kColours[0]);
    Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(WorkPixel(*form_, 40, 40), kColours[1]);
    QVERIFY(form_->UndoItem->isEnabled());

    // A new stroke drops what could be redone.
    form_->SetForeColor(kColours[2]);
    Stroke({40, 20}, {40, 70});
    QVERIFY(!form_->RedoItem->isEnabled());
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(WorkPixel(*form_, 40, 40), kColours[1]);
    QVERIFY(test::WorkEqualsClean(*form_));
  }

  // Ctrl+Z while the button is down leaves the stroke alone; it commits at the release.
  void undoDuringADragDoesNothing() {
    MakeDocument(*form_, 120, 100);
    test::ClickShown(form_->ToolButton(ToolDraw));
    form_->SetForeColor(kColours[0]);
    Stroke({20, 40}, {60, 40});
    form_->SetForeColor(kColours[1]);
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At({20, 40}));
    QTest::mouseMove(vp, At({60, 40}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At({60, 40}));
    QCOMPARE(WorkPixel(*form_, 40, 40), kColours[1]);
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(WorkPixel(*form_, 40, 40), kColours[0]);
  }

  // The preferences' undo page sets the document's levels; one level brings back the old undo.
  void preferencesSetTheLevels() {
    MakeDocument(*form_, 60, 50);
    test::WhenModalIs<TGeneralParams>([](TGeneralParams* dialog) {
      QCOMPARE(dialog->UndoLevelsEdit->value(), kUndoLevelsDefault);
      dialog->PageControl1->setCurrentIndex(2);
      QCOMPARE(dialog->PageControl1->tabText(2), QString("Undo"));
      dialog->UndoLevelsEdit->setValue(1);
      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    });
    form_->PreferencesItemClick();
    QCOMPARE(form_->Document().UndoLevels(), 1);
    test::ClickShown(form_->ToolButton(ToolDraw));
    form_->SetForeColor(kColours[0]);
    Stroke({20, 25}, {50, 25});
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);  // one level: the same picture again
    QCOMPARE(WorkPixel(*form_, 30, 25), RGBColor(30, 25, 77));
    QVERIFY(!form_->RedoItem->isEnabled());
  }

 private:
  QPoint At(QPoint image) const {
    return {form_->Paint1->XBmp2Scr(image.x()), form_->Paint1->YBmp2Scr(image.y())};
  }
  void Stroke(QPoint from, QPoint to) {
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At(from));
    QTest::mouseMove(vp, At((from + to) / 2));
    QTest::mouseMove(vp, At(to));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At(to));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QApplication::setActiveWindow(form_);
    QTRY_COMPARE(QApplication::activeWindow(), form_);
    QTest::keyClick(form_, key, modifiers);
  }

  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(UndoFormTest)
#include "UndoFormTest.moc"
