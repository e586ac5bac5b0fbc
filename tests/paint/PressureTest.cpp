// A pen's pressure: tablet events on the view paint as a mouse stroke with the brush scaled by
// the pressure (its size or its capacity, as the brush dialog's "Pressure:" says), clamped to
// 0..1, nothing at 0; and the dialog's choice reaching the brush on "OK".
#include <QComboBox>
#include <QPushButton>
#include <QTabletEvent>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <vector>

#include "app/SDIAppForm.h"
#include "engine/Brush.h"
#include "paint/Brushform1.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "view/Vistelview.h"

using namespace korvane;

// Registers TPressureUse with Qt's meta-type system, which QTest::addColumn and QFETCH need in
// order to carry it as a column of the data table.
Q_DECLARE_METATYPE(korvane::TPressureUse)

namespace {

// One stylus is shared by every tablet event. As a function-local static it lives until the
// program ends, so the pointer each event holds stays valid across rows. It declares the Pressure
// capability alongside Position.
const QPointingDevice* Pen() {
  static const QPointingDevice pen(
      "test pen", 4711, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  return &pen;
}

// Copies ByteSize() bytes, starting at Rows(), out of the work bitmap into a vector. A snapshot
// taken before a stroke can then be compared with == against one taken after.
std::vector<std::uint8_t> Pixels(TSDIAppForm& form) {
  const TDib& work = form.Document().WorkBitmap();
  return {work.Rows(), work.Rows() + work.ByteSize()};
}

}  // namespace

class PressureTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs init before each test function and each data row, so every row gets a new, shown
  // and active main form with the draw tool selected.
  void init() {
    form_ = new TSDIAppForm;
    form_->resize(900, 700);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    test::ClickShown(form_->ToolButton(ToolDraw));
  }
  void cleanup() { delete form_; }

  // Each row: the pen's stroke equals the mouse's stroke with the brush as the pressure makes
  // it (size 0: nothing painted).
  void penStrokeEqualsTheScaledMouseStroke_data() {
    // The columns are the pressure mode and the pen pressure, then the brush size and capacity
    // percent a mouse stroke needs to paint the same bytes. Against the base size 20, a pressure
    // of 0.5 gives 10, and 1.6 is clamped to 1 and gives 20. Pressures of 0 and -0.4 give 0.
    // PressureNone keeps 20, and capacity mode keeps 20 and halves the capacity.
    QTest::addColumn<TPressureUse>("use");
    QTest::addColumn<double>("pressure");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("capacityPercent");
    QTest::newRow("half the size") << PressureSize << 0.5 << 10 << 100;
    QTest::newRow("full pressure") << PressureSize << 1.0 << 20 << 100;
    QTest::newRow("above 1 is clamped") << PressureSize << 1.6 << 20 << 100;
    QTest::newRow("0 paints nothing") << PressureSize << 0.0 << 0 << 100;
    QTest::newRow("below 0 paints nothing") << PressureSize << -0.4 << 0 << 100;
    QTest::newRow("not used") << PressureNone << 0.5 << 20 << 100;
    QTest::newRow("half the capacity") << PressureCapacity << 0.5 << 20 << 50;
  }
  void penStrokeEqualsTheScaledMouseStroke() {
    QFETCH(TPressureUse, use);
    QFETCH(double, pressure);
    QFETCH(int, size);
    QFETCH(int, capacityPercent);
    BrushSettings& brush = form_->Editor().Brush;
    brush.BrushStyle = SolidBrush;
    brush.SolidStamp = true;
    brush.BrushSize = 20;
    brush.PressureUse = use;

    test::MakeDocument(*form_, 200, 100);
    const std::vector<std::uint8_t> untouched = Pixels(*form_);
    QWidget* vp = form_->Paint1->viewport();
    // Maps image coordinates through XBmp2Scr and YBmp2Scr to viewport coordinates and sends the
    // tablet event synchronously with the row's pressure. The view must accept it, so the stroke
    // is known to have been handled as tablet input.
    const auto pen = [&](QEvent::Type type, QPoint image, Qt::MouseButton button,
                         Qt::MouseButtons buttons) {
      const QPointF at(form_->Paint1->XBmp2Scr(image.x()), form_->Paint1->YBmp2Scr(image.y()));
      QTabletEvent event(type, Pen(), at, vp->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, {}, button,
                         buttons);
      QApplication::sendEvent(vp, &event);
      QVERIFY(event.isAccepted());
    };
    // The stroke presses at x 40, makes six moves from 60 to 160 in steps of 20 and releases at
    // 160, all along y 50; the mouse stroke below follows the same path.
    pen(QEvent::TabletPress, {40, 50}, Qt::LeftButton, Qt::LeftButton);
    for (int x = 60; x <= 160; x += 20)
      pen(QEvent::TabletMove, {x, 50}, Qt::NoButton, Qt::LeftButton);
    pen(QEvent::TabletRelease, {160, 50}, Qt::LeftButton, Qt::NoButton);
    const std::vector<std::uint8_t> byPen = Pixels(*form_);
    QVERIFY(test::WorkEqualsClean(*form_));
    // At size zero the pen must leave every byte as it was, and no mouse stroke is compared.
    if (size == 0) {
      QVERIFY(byPen == untouched);
      return;
    }

    // Uses a fresh document of the same size, with the brush set to what the pressure should have
    // produced. The mouse stroke on the same path must then match the pen's bytes exactly.
    test::MakeDocument(*form_, 200, 100);
    brush.BrushSize = size;
    brush.Capacity = CapacityFromPercent(capacityPercent);
    const auto at = [&](int x) {
      return QPoint(form_->Paint1->XBmp2Scr(x), form_->Paint1->YBmp2Scr(50));
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, at(40));
    for (int x = 60; x <= 160; x += 20) QTest::mouseMove(vp, at(x));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(160));
    // Rules out the case where neither stroke paints anything, which would make the equality below
    // hold trivially.
    QVERIFY(Pixels(*form_) != untouched);
    QVERIFY(Pixels(*form_) == byPen);
  }

  // "Pressure:" offers none, size and capacity, shows size by default, and "OK" applies it.
  void dialogChoiceReachesTheBrush() {
    // The default dialog state, applied to a new brush, selects size mode, which is the starting
    // point the combo must show.
    BrushSettings brush;
    TBrushDialog kept;
    DefaultBrushDialog(kept);
    ApplyBrushDialog(kept, brush);
    QCOMPARE(brush.PressureUse, int{PressureSize});
    TBrushForm form(brush, kept);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QComboBox* combo = form.PressureCombo;
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QString("none"));
    QCOMPARE(combo->itemText(1), QString("size"));
    QCOMPARE(combo->itemText(2), QString("capacity"));
    QCOMPARE(combo->currentText(), QString("size"));
    combo->setFocus();
    // With focus on the combo, Down moves from index 1, size, to index 2, capacity.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QString("capacity"));
    QCOMPARE(brush.PressureUse, int{PressureSize});  // nothing before "OK"
    // OK writes the choice into both the brush and the kept dialog state.
    test::ClickShown(form.BrushOK);
    QCOMPARE(brush.PressureUse, int{PressureCapacity});
    QCOMPARE(kept.PressureUse, int{PressureCapacity});
  }

 private:
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(PressureTest)
#include "PressureTest.moc"
