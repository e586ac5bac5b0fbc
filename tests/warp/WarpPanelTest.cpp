// The Warp panel inside the main window, driven by clicks and drags on the image: the buttons'
// strengths and factors, the region warp's menu, and drags whose result is the engine's on the
// same picture, with the band gone and Undo bringing the picture back.
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <vector>

#include "app/SDIAppForm.h"
#include "engine/RubberBand.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"
#include "warp/RoiWarp.h"
#include "warp/Warp.h"
#include "warp/WarpPanel.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

}  // namespace

// Qt Test calls init before each slot and cleanup after it, so every test gets a fresh main window
// with the Warp tool already chosen.
class WarpPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // The panel pointer is taken from the new form and is only used until cleanup deletes that form.
  void init() {
    form_ = new TSDIAppForm;
    warp_ = &PanelAs<TWarpPanel>(*form_->ToolPanel(ToolWarp));
    QVERIFY(test::ShowEditor(*form_));
    ClickShown(form_->ToolButton(ToolWarp));
  }
  // Deleting the form after each slot keeps one test's clicks, settings and documents out of the
  // next.
  void cleanup() { delete form_; }

  void buttons_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("strength");
    QTest::addColumn<float>("factor");  // after Smear, then this button
    const struct {
      const char* name;
      const char* caption;
      int strength;
      float factor;
    } rows[] = {{"WarpLine", "Move", 100, 1.0f},
                {"WarpLB2", "Smear", 200, 1.0f},
                {"WarpLB1", "Smudge", 110, 1.0f},
                {"WarpRipple", "Ripples", 100, 0.31830987f},
                {"WarpLRipple", "Long Ripple", 100, 0.31830987f},
                {"WarpBal", "Baloon", 100, 0.31830987f},
                {"WarpDub", "DoubleB", 100, 0.31830987f},
                {"WarpSplash", "Splash", 100, 0.31830987f},
                {"WarpBlob", "Blob", 100, 0.31830987f},
                {"WarpBlub", "Blub", 100, 0.31830987f},
                {"WarpItwirl", "Inside twirl", 100, 1.0f},
                {"WarpOtwirl", "Outside twirl", 100, 1.0f},
                {"WarpFtwirl", "Full twirl", 100, 1.0f},
                {"WarpPersp1", "ROI Warp", 100, 1.0f}};
    // Tags count from 1 in row order, so "Smudge" is 3 and "ROI Warp" is 14. Because the test
    // compares these with the panel's Tag(), the rows must keep the panel's button order.
    int tag = 1;
    for (const auto& r : rows)
      QTest::newRow(r.name) << tag++ << r.name << r.caption << r.strength << r.factor;
  }

  void buttons() {
    QFETCH(int, tag);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, strength);
    QFETCH(float, factor);
    // These checks cover the starting state before any click: Move chosen, WarpInter on, back fill
    // off, and strength 100 within the range 1 to 200.
    QCOMPARE(form_->ToolFrame(ToolWarp)->width(), 83);
    QVERIFY(warp_->WarpLine->isChecked());
    QVERIFY(warp_->WarpInter->isChecked());
    QVERIFY(!warp_->WarpBfill->isChecked());
    QCOMPARE(warp_->UDWattr->value(), 100);
    QCOMPARE(warp_->UDWattr->minimum(), 1);
    QCOMPARE(warp_->UDWattr->maximum(), 200);
    QToolButton* b = warp_->WarpBox->findChild<QToolButton*>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    // Choosing Smear and setting strength 7 first means the clicked button must put in its own
    // strength and factor. Even Smear's own row checks that a second click resets 7 to 200.
    ClickShown(warp_->WarpLB2);
    warp_->UDWattr->setValue(7);
    ClickShown(b);
    QVERIFY(b->isChecked());
    QCOMPARE(warp_->Tag(), tag);
    QCOMPARE(warp_->UDWattr->value(), strength);
    QCOMPARE(warp_->BaseFactor(), factor);
    // Capture carries the tag and strength into the engine's parameters, and with WarpInter on,
    // Antialias is true.
    const TWarpParams p = warp_->Capture();
    QCOMPARE(p.Tag, tag);
    QCOMPARE(p.Strength, strength);
    QVERIFY(p.Antialias);
  }

  // The twirls keep the factor of the last button that sets one.
  void twirlsKeepTheLastFactor() {
    // Ripples sets the pi factor and Full twirl keeps it. Then Move sets the unit factor and
    // Inside twirl keeps that.
    ClickShown(warp_->WarpRipple);
    ClickShown(warp_->WarpFtwirl);
    QCOMPARE(warp_->BaseFactor(), kWarpPiFactor);
    ClickShown(warp_->WarpLine);
    ClickShown(warp_->WarpItwirl);
    QCOMPARE(warp_->BaseFactor(), kWarpUnitFactor);
    // A click toggles WarpInter off, and Capture then reports no antialiasing.
    ClickShown(warp_->WarpInter);
    QVERIFY(!warp_->Capture().Antialias);
  }

  // Text that is not a number gives the button's default; the range clamps.
  void strengthText() {
    ClickShown(warp_->WarpLB1);
    warp_->EdWattr->setFocus();
    warp_->EdWattr->selectAll();
    // With empty text, Capture falls back to Smudge's default of 110. A typed "0" stays in the box
    // as written, but Capture clamps it up to the minimum of 1.
    QTest::keyClick(warp_->EdWattr, Qt::Key_Backspace);
    QCOMPARE(warp_->EdWattr->text(), QString());
    QCOMPARE(warp_->Capture().Strength, 110);
    QTest::keyClicks(warp_->EdWattr, "0");
    QCOMPARE(warp_->EdWattr->text(), QString("0"));
    QCOMPARE(warp_->Capture().Strength, 1);
    warp_->EdWattr->selectAll();
    QTest::keyClicks(warp_->EdWattr, "57");
    QCOMPARE(warp_->Capture().Strength, 57);
  }

  // "ROI Warp" gives the view PMenu17; any other button takes it away and erases the outline.
  void roiWarpMenuAndOutline() {
    // The view needs a document before a right click on the image has anything to land on.
    MakeDocument(*form_, 60, 40);
    QVERIFY(!form_->ViewPopup());
    ClickShown(warp_->WarpPersp1);
    QCOMPARE(form_->ViewPopup(), form_->Popup(17));
    QWidget* vp = form_->Paint1->viewport();
    // Once ROI Warp is chosen, a right click on the image opens PMenu17. QTRY waits for the popup
    // to appear and later to close.
    QTest::mouseClick(vp, Qt::RightButton, {}, At({5, 5}));
    QTRY_VERIFY(form_->PMenu17->isVisible());
    form_->PMenu17->close();
    QTRY_VERIFY(!form_->PMenu17->isVisible());

    // An outline on show, as the region warp leaves it.
    TRoiPoints& roi = form_->Drag().Tools.Get<TRoiState>().Points;
    roi = {TPoint{10, 30}, TPoint{50, 30}, TPoint{50, 10}, TPoint{10, 10}, TPoint{10, 30}};
    TRubberBand::DrawRegionOutline(form_->Document().WorkBitmap(), roi);
    form_->Editor().RoiShown = true;
    QVERIFY(!WorkEqualsClean(*form_));
    // Choosing another button clears RoiShown, brings the work bitmap back to the clean one and
    // removes the view's popup.
    ClickShown(warp_->WarpBlob);
    QVERIFY(!form_->Editor().RoiShown);
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(!form_->ViewPopup());
  }

  // Drags on the image give the engine's result for the same press, release and settings; the
  // band is gone; Undo gives the picture back.
  void drags_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("antialias");
    QTest::addColumn<int>("transparency");  // percent
    QTest::addColumn<int>("band");          // the overlay while dragging
    // Blob's band is a circle and the others are lines. The Ripples row also sets transparency 40,
    // so the write-back settings must reach both the engine copy and the window.
    QTest::newRow("Smear") << int{wtSmear} << QPoint(30, 20) << QPoint(36, 17) << true << 0
                           << int{ovLine};
    QTest::newRow("Move") << int{wtMove} << QPoint(30, 20) << QPoint(25, 23) << false << 0
                          << int{ovLine};
    QTest::newRow("Ripples") << int{wtRipples} << QPoint(30, 20) << QPoint(34, 22) << true << 40
                             << int{ovLine};
    QTest::newRow("Blob") << int{wtBlob} << QPoint(30, 20) << QPoint(38, 20) << true << 0
                          << int{ovCircle};
    QTest::newRow("Full twirl") << int{wtFullTwirl} << QPoint(30, 20) << QPoint(30, 30) << true
                                << 0 << int{ovLine};
  }

  void drags() {
    QFETCH(int, tag);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, antialias);
    QFETCH(int, transparency);
    QFETCH(int, band);
    MakeDocument(*form_, 60, 40);
    // Transparency is set before the copy's parameters take WriteBack from the editor, so both
    // runs use the same value.
    form_->Editor().WriteBack.Transparency =
        TWriteBackSettings::TransparencyFromPercent(transparency);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    ClickShown(warp_->Button(tag));
    // A click toggles WarpInter, so it is clicked only when its state differs from the row's.
    if (warp_->WarpInter->isChecked() != antialias) ClickShown(warp_->WarpInter);

    // The engine's answer on a copy.
    TDocument copy;
    // The copy gets the window's clean pixels, restored into its work bitmap. It is then warped
    // with the panel's captured settings plus this row's press and release, which gives the
    // expected result.
    QVERIFY(copy.LoadOrCreate(60, 40, clBlack));
    std::memcpy(copy.CleanPixels(), form_->Document().CleanPixels(), before.size());
    copy.RestoreWork();
    TWarpParams p = warp_->Capture();
    p.Press = {from.x(), from.y()};
    p.Release = {to.x(), to.y()};
    p.WriteBack = TWarpWriteBack::From(form_->Editor());
    TNoProgress progress;
    QCOMPARE(int(RunWarp(copy, p, progress)), int(TApplyOutcome::Completed));

    QWidget* vp = form_->Paint1->viewport();
    // The drag goes press, midpoint move, final move, release. At the midpoint the overlay mode
    // must match the row's band and the band must be drawn on the work bitmap.
    QTest::mousePress(vp, Qt::LeftButton, {}, At(from));
    QTest::mouseMove(vp, At((from + to) / 2));
    QCOMPARE(form_->Editor().OverlayMode, band);
    QVERIFY(!WorkEqualsClean(*form_));  // the band shows
    QTest::mouseMove(vp, At(to));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At(to));
    // QTRY waits until the overlay is cleared. From then on the work bitmap must match the engine
    // copy byte for byte and differ from the starting picture.
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == test::BitmapBytes(copy.WorkBitmap()));
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) != before);
    // The release pixel (36, 17) must hold the colour expected of the press point (30, 20).
    if (tag == wtSmear) QCOMPARE(WorkPixel(*form_, to.x(), to.y()), RGBColor(30, 20, 77));

    // One Undo takes back the whole warp, leaving work and clean both equal to the starting bytes.
    ClickShown(form_->undo);
    QTRY_VERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == before);
    QVERIFY(WorkEqualsClean(*form_));
  }

  // A click without a drag leaves the picture as it was.
  void clickWithoutDrag() {
    MakeDocument(*form_, 60, 40);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    ClickShown(warp_->WarpFtwirl);
    // A click gives a press and release at one point, and the full twirl must leave the picture
    // unchanged with no overlay left.
    QTest::mouseClick(form_->Paint1->viewport(), Qt::LeftButton, {}, At({20, 20}));
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == before);
    QVERIFY(WorkEqualsClean(*form_));
  }

 private:
  // Maps an image pixel to the viewport position that shows it, so mouse events land on that
  // pixel.
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }

  TSDIAppForm* form_ = nullptr;
  TWarpPanel* warp_ = nullptr;
};

// QTEST_MAIN provides main and the application object the widgets need. The moc include supplies
// the Q_OBJECT code for this class, which is defined in a .cpp file.
QTEST_MAIN(WarpPanelTest)
#include "WarpPanelTest.moc"
