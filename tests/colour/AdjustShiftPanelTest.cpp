// The Adjust and Shift panels inside the main window, driven by clicks (the Adjust panel's
// controls on their own, on a test host: AdjustPanelHostTest.cpp).
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <vector>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "colour/AdjustPanel.h"
#include "colour/ShiftPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "view/Vistelview.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

using korvane::test::ClickShown;

}  // namespace

// Every slot builds a new main window in init and deletes it in cleanup. Panel pointers come from
// the window's tool panels and are valid only while that window lives.
class AdjustShiftPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    // The main window builds both panels.
    adjust_ = &PanelAs<TAdjustPanel>(*form_->ToolPanel(ToolAdjust));
    QVERIFY(adjust_);
    shift_ = &PanelAs<TShiftPanel>(*form_->ToolPanel(ToolShift));
    QVERIFY(shift_);
    form_->resize(900, 700);
    form_->show();
    // Clicks and mouse moves are sent only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }
  void cleanup() { delete form_; }

  // MakeDocument fills pixel (x, y) with RGBColor(x, y, 77), as the undo check below shows. The
  // Adjust tool opens in brightness mode with "max %" checked.
  void adjustApplyChangesTheDocumentAndUndoes() {
    MakeDocument(*form_, 20, 10);
    ClickShown(form_->ToolButton(ToolAdjust));
    QVERIFY(form_->ToolFrame(ToolAdjust)->isVisible());
    QCOMPARE(adjust_->AdjBri->text(), QString("Brightness"));
    QVERIFY(adjust_->AdjBri->isChecked());
    QVERIFY(adjust_->AdjMaxPerc->isChecked());
    adjust_->TrackRed->SetPosition(20);   // + 50: 255 x 0.2 truncated in fixed point
    adjust_->TrackBlue->SetPosition(-1);  // - 3
    QCOMPARE(adjust_->TrackRedLab->text(), QString("20"));
    ClickShown(adjust_->ImgApp);
    // At (4, 6): red 4 + 50 = 54, green 6 stays at 6, and blue 77 - 3 = 74.
    QCOMPARE(WorkPixel(*form_, 4, 6), RGBColor(54, 6, 74));
    // Work equal to clean means the apply was committed as a whole.
    QVERIFY(WorkEqualsClean(*form_));
    // One undo puts back the ramp value RGBColor(4, 6, 77).
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 4, 6), RGBColor(4, 6, 77));

    // "Current %" of a channel at 0 adds nothing; -1 % of 77 still floors to -1.
    ClickShown(adjust_->AdjCurPerc);
    // Blue is still at -1 from before, and red is now +100 % of its own value. So red doubles: 0
    // stays 0 and 9 becomes 18, while blue drops 77 to 76.
    adjust_->TrackRed->SetPosition(100);
    ClickShown(adjust_->ImgApp);
    QCOMPARE(WorkPixel(*form_, 0, 3), RGBColor(0, 3, 76));
    QCOMPARE(WorkPixel(*form_, 9, 3), RGBColor(18, 3, 76));
  }

  // Free hand with the Adjust tool: the brush paints along the path only, in one undo step.
  void aFreeHandDragPaintsWithTheBrush() {
    // The picture is wide enough that (100, 5) lies well away from the drag path along row 30.
    MakeDocument(*form_, 120, 60);
    const TDib& clean = form_->Document().CleanBitmap();
    // The clean bytes are copied so that undo can be checked byte for byte, not just at sampled
    // pixels.
    const std::vector<std::uint8_t> before(clean.Rows(), clean.Rows() + clean.ByteSize());
    ClickShown(form_->ToolButton(ToolAdjust));
    // In "max %" mode, +100 % adds 255 to red, so every pixel the brush reaches has red at 255.
    adjust_->TrackRed->SetPosition(100);
    QWidget* vp = form_->Paint1->viewport();
    // The view maps bitmap coordinates to screen coordinates, so the drag targets bitmap pixels
    // whatever the zoom or scroll.
    const auto at = [this](int x, int y) {
      return QPoint(form_->Paint1->XBmp2Scr(x), form_->Paint1->YBmp2Scr(y));
    };
    // The drag presses at (20, 30), moves in steps of 5 to (60, 30) and releases there.
    QTest::mousePress(vp, Qt::LeftButton, {}, at(20, 30));
    for (int x = 25; x <= 60; x += 5) QTest::mouseMove(vp, at(x, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(60, 30));
    // After the release the drag has ended: no overlay is left and no stroke is open.
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QVERIFY(!form_->Drag().Stroke);
    QCOMPARE(WorkPixel(*form_, 40, 30), RGBColor(255, 30, 77));  // on the path
    QCOMPARE(WorkPixel(*form_, 100, 5), RGBColor(100, 5, 77));   // far from it
    QVERIFY(WorkEqualsClean(*form_));                             // committed
    ClickShown(form_->undo);
    // A single undo step takes back the whole stroke.
    QVERIFY(std::memcmp(clean.Rows(), before.data(), before.size()) == 0);
  }

  // The Shift panel's operation buttons exist once the panel is first shown. Each one has the
  // caption at its index in kShiftOperationCaptions, a fixed size of 75 x 17 and bold text. The
  // first button starts checked.
  void shiftButtonsAreMadeOnFirstShow() {
    ClickShown(form_->ToolButton(ToolShift));
    QVERIFY(form_->ToolFrame(ToolShift)->isVisible());
    for (int i = 0; i < kShiftOperationCount; ++i) {
      QToolButton* b = shift_->Operations[static_cast<std::size_t>(i)];
      QVERIFY(b);
      QCOMPARE(b->text(), QString(kShiftOperationCaptions[static_cast<std::size_t>(i)]));
      QCOMPARE(b->size(), QSize(75, 17));
      QVERIFY(b->font().bold());
    }
    QVERIFY(shift_->Operations[0]->isChecked());
    QCOMPARE(shift_->Operations[19]->text(), QString("A x B"));
    QVERIFY(shift_->ShiftNorm->isChecked());
    // The bit-shift spin box ranges over -8..8.
    QCOMPARE(shift_->ShiftSBUD->minimum(), -8);
    QCOMPARE(shift_->ShiftSBUD->maximum(), 8);
  }

  // Each arrow click adds one step to the offset: E and W change LR, N adds to UD and S takes from
  // it, and the diagonals change both. E, NE, SE, N, NW, E give LR 3 and UD 2. SW, S, W then bring
  // them to 1 and 0.
  void arrowsMoveTheOffsetAndApplyShiftsTheImage() {
    MakeDocument(*form_, 12, 8);
    ClickShown(form_->ToolButton(ToolShift));
    ClickShown(shift_->ShiftE);
    ClickShown(shift_->ShiftNE);
    ClickShown(shift_->ShiftSE);
    ClickShown(shift_->ShiftN);
    ClickShown(shift_->ShiftNW);
    ClickShown(shift_->ShiftE);
    QCOMPARE(shift_->ShiftLR->text(), QString("3"));
    QCOMPARE(shift_->ShiftUD->text(), QString("2"));
    ClickShown(shift_->ShiftSW);
    ClickShown(shift_->ShiftS);
    ClickShown(shift_->ShiftW);
    QCOMPARE(shift_->ShiftLR->text(), QString("1"));
    QCOMPARE(shift_->ShiftUD->text(), QString("0"));
    ClickShown(shift_->ShiftN);
    ClickShown(shift_->ShiftE);  // (2, 1): two to the right, one up
    ClickShown(shift_->ImgShift);
    // Each pixel now holds the one two to its left and one below, both wrapping: x - 2 is (x + 10)
    // % 12 and y + 1 is (y + 1) % 8.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x)
        QCOMPARE(WorkPixel(*form_, x, y), RGBColor((x + 10) % 12, (y + 1) % 8, 77));
    QVERIFY(WorkEqualsClean(*form_));
    // Shift00 sets both offsets back to 0, both in the fields and in what Capture reports.
    ClickShown(shift_->Shift00);
    QCOMPARE(shift_->ShiftLR->text(), QString("0"));
    QCOMPARE(shift_->ShiftUD->text(), QString("0"));
    QCOMPARE(shift_->Capture().ShiftOffsetX, 0);
  }

  void combiningOperationThroughClicks() {
    MakeDocument(*form_, 6, 4);
    // The taller window gives the operation buttons room. qWait then processes pending events
    // before the buttons are used.
    form_->resize(900, 900);
    ClickShown(form_->ToolButton(ToolShift));
    QTest::qWait(1);
    QToolButton* orButton = shift_->Operations[ShiftOr];
    ClickShown(orButton);
    ClickShown(shift_->ShiftComp);
    shift_->ShiftSBUD->setValue(-8);
    // Capture has to reflect the OR button, the complement box and the spin box value -8.
    const TShiftParams p = shift_->Capture();
    QCOMPARE(p.ShiftOperation, int{ShiftOr});
    QVERIFY(p.ShiftComplement);
    QCOMPARE(p.ShiftBits, -8);
    ClickShown(shift_->ShiftE);
    ClickShown(shift_->ImgShift);
    // The pixel is shifted to 0, so OR gives the neighbour on the left.
    QCOMPARE(WorkPixel(*form_, 3, 2), RGBColor(2, 2, 77));
    // At x = 0 the neighbour on the left wraps around to x = 5.
    QCOMPARE(WorkPixel(*form_, 0, 1), RGBColor(5, 1, 77));
  }

  // At 420 pixels high, the operation box is too short for every button. Buttons start at y = 4,
  // each is 17 high, and 14 pixels at the bottom are kept clear, so fit = (height - 18) / 17. For
  // example, a 300-pixel box shows 16 buttons.
  void operationButtonsPageWhenTheyDoNotFit() {
    form_->resize(900, 420);
    ClickShown(form_->ToolButton(ToolShift));
    QTest::qWait(1);
    const int boxHeight = shift_->ShiftBox->height();
    const int fit = (boxHeight - 14 - 4) / 17;
    QVERIFY2(fit < kShiftOperationCount, qPrintable(QString::number(boxHeight)));
    QVERIFY(shift_->ShiftBoxSU->isVisible());
    QVERIFY(shift_->ShiftBoxSD->isVisible());
    // The page-down button sits in the box's last 17 pixels.
    QCOMPARE(shift_->ShiftBoxSD->y(), boxHeight - 17);
    int shown = 0;
    for (QToolButton* b : shift_->Operations) {
      if (!b->isVisible()) continue;
      ++shown;
      QVERIFY(b->geometry().bottom() < boxHeight - 14);
    }
    QCOMPARE(shown, fit);
    // One page down makes the last button of the first page the new first shown button, at the top
    // position y = 4.
    ClickShown(shift_->ShiftBoxSD);
    QCOMPARE(shift_->FirstShown(), fit - 1);
    QVERIFY(shift_->Operations[static_cast<std::size_t>(fit - 1)]->isVisible());
    QCOMPARE(shift_->Operations[static_cast<std::size_t>(fit - 1)]->y(), 4);
    QVERIFY(!shift_->Operations[0]->isVisible());
    // Thirty clicks are more than the pages there are. Paging stops once the last button is
    // visible, and FirstShown then stays below the last index.
    for (int k = 0; k < 30; ++k) ClickShown(shift_->ShiftBoxSD);
    QVERIFY(shift_->Operations[kShiftOperationCount - 1]->isVisible());
    QVERIFY(shift_->FirstShown() < kShiftOperationCount - 1);
    // The same number of clicks up always returns to the first button.
    for (int k = 0; k < 30; ++k) ClickShown(shift_->ShiftBoxSU);
    QCOMPARE(shift_->FirstShown(), 0);
    QVERIFY(shift_->Operations[0]->isVisible());
  }

  // Only the two Bump buttons have a custom context menu. PMenu18 sets BumpMultiplier: "* 2"
  // stores 2 and "1 / 3" stores -3, where a negative value means divide.
  void bumpButtonsOfferTheMultiplierMenu() {
    form_->resize(900, 900);
    ClickShown(form_->ToolButton(ToolShift));
    QTest::qWait(1);
    for (int op : {ShiftBump, ShiftBumpColor}) {
      QToolButton* b = shift_->Operations[static_cast<std::size_t>(op)];
      QCOMPARE(b->contextMenuPolicy(), Qt::CustomContextMenu);
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(b, &event);
      // QTRY_VERIFY keeps processing events until the menu shows or the timeout ends.
      QTRY_VERIFY(form_->PMenu18->isVisible());
      for (QAction* a : form_->PMenu18->actions())
        if (a->text() == (op == ShiftBump ? "* 2" : "1 / 3")) a->trigger();
      form_->PMenu18->close();
      QCOMPARE(form_->Editor().BumpMultiplier, op == ShiftBump ? 2 : -3);
    }
    // Other operation buttons, such as XOR, keep the default context menu.
    QCOMPARE(shift_->Operations[ShiftXor]->contextMenuPolicy(), Qt::DefaultContextMenu);
  }

  // With no document loaded, both apply buttons do nothing and no document is created.
  void applyWithoutDocumentDoesNothing() {
    ClickShown(form_->ToolButton(ToolAdjust));
    ClickShown(adjust_->ImgApp);
    ClickShown(form_->ToolButton(ToolShift));
    ClickShown(shift_->ImgShift);
    QVERIFY(!form_->Document().HasDocument());
  }

 private:
  TSDIAppForm* form_ = nullptr;
  TAdjustPanel* adjust_ = nullptr;
  TShiftPanel* shift_ = nullptr;
};

QTEST_MAIN(AdjustShiftPanelTest)
#include "AdjustShiftPanelTest.moc"
