// Zoom steps, ratios, reset, centring, scroll bars and the wheel, through the main window.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "app/Zoomform1.h"
#include "support/Modal.h"
#include "view/Vistelview.h"
#include "widgets/Rulerbox.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

using korvane::test::WhenModal;

}  // namespace

// Every test gets a new main window from init holding a 400 × 300 picture. Cleanup deletes it, so
// zoom, origin and menu state never carry over from one test to the next.
class TestViewCommands : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    form_->resize(900, 700);  // the picture below fits the view: it opens at 1:1
    form_->show();
    // Qt delivers window shortcuts only to the active window, and the Ctrl+0, Ctrl+Plus and
    // Ctrl+Minus presses below depend on that.
    QVERIFY(QTest::qWaitForWindowActive(form_));
    // The new-picture dialog's width and height spin boxes set the size of the picture
    // LoadOrCreate makes, as the opening-size test also relies on.
    form_->NewImage->UDWidth->setValue(400);
    form_->NewImage->UDHeight->setValue(300);
    QVERIFY(form_->LoadOrCreate(TempPictureName, true));
  }
  void cleanup() { delete form_; }

  // Zoom-out halves and zoom-in doubles the view zoom between 6 % and 1600 %. A click at either
  // limit leaves the zoom unchanged, which is why each list ends with a repeated entry.
  void zoomStepsAndTheirLimits() {
    QList<int> zooms;
    for (int k = 0; k < 5; ++k) {
      QTest::mouseClick(form_->zoomout, Qt::LeftButton);
      zooms << form_->Paint1->Zoom();
    }
    QCOMPARE(zooms, (QList<int>{50, 25, 12, 6, 6}));
    // The view holds a whole percent, so 12.5 shows as 12 and 6.25 as 6, while the editor keeps
    // the exact fraction.
    QCOMPARE(form_->Editor().ZoomPercent, 6.25);
    form_->ImgCtrlResetClick();
    zooms.clear();
    for (int k = 0; k < 5; ++k) {
      QTest::mouseClick(form_->zoomin, Qt::LeftButton);
      zooms << form_->Paint1->Zoom();
    }
    QCOMPARE(zooms, (QList<int>{200, 400, 800, 1600, 1600}));
  }

  // The ratio items set 100/n % or n × 100 %, and the zoom-in steps after "3:1" double the view's
  // whole number.
  void ratiosThenSteps() {
    QAction* third = form_->ZoomOutMenu->actions().at(1);  // "3:1"
    QCOMPARE(third->text(), QString("3:1"));
    third->trigger();
    QCOMPARE(form_->Paint1->Zoom(), 33);
    QList<int> zooms;
    for (int k = 0; k < 7; ++k) {
      form_->ImgCtrlZoomInClick();
      zooms << form_->Paint1->Zoom();
    }
    // 33 doubles to 66, then 132, not 133 from 33.33. 1056 still doubles to 2112, past 1600, and
    // only after that does a click leave the zoom as it is.
    QCOMPARE(zooms, (QList<int>{66, 132, 264, 528, 1056, 2112, 2112}));
    form_->ZoomInMenu->actions().at(1)->trigger();  // "1:3"
    QCOMPARE(form_->Paint1->Zoom(), 300);
  }

  // Zooming keeps the scroll origin, while centring and the 1:1 reset both set it to zero.
  // Ctrl+Plus and Ctrl+Minus step the zoom like the buttons.
  void zoomKeepsTheOriginResetAndCentringClearIt() {
    form_->ZoomInMenu->actions().at(3)->trigger();  // 500 %
    form_->Paint1->SetViewXY(120, 80);
    // From 500 % to 250 % the picture becomes 1000 pixels wide, and the origin stays at 120.
    form_->ImgCtrlZoomOutClick();
    QCOMPARE(form_->Paint1->ViewX(), 120);
    form_->ImgCtrlRePanClick();
    QVERIFY(form_->Paint1->Center());
    QCOMPARE(form_->Paint1->ViewX(), 0);
    form_->Paint1->SetViewXY(50, 50);
    // Ctrl+0 resets the view zoom and the editor's percent, and drops the origin set just before.
    QTest::keyClick(form_, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(form_->Paint1->Zoom(), 100);
    QCOMPARE(form_->Paint1->ViewX(), 0);
    QCOMPARE(form_->Editor().ZoomPercent, 100.0);
    QTest::keyClick(form_, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(form_->Paint1->Zoom(), 200);
    QTest::keyClick(form_, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(form_->Paint1->Zoom(), 100);
  }

  void scrollBarsFollowTheMenu() {
    form_->ZoomInMenu->actions().at(3)->trigger();
    // The first trigger checks ScrollItem, so it starts unchecked. At 500 % the picture is 2000 ×
    // 1500, which gives the horizontal bar a range to show.
    form_->ScrollItem->trigger();
    QVERIFY(form_->ScrollItem->isChecked());
    QVERIFY(form_->Paint1->horizontalScrollBar()->isVisible());
    form_->ScrollItem->trigger();
    QVERIFY(!form_->Paint1->horizontalScrollBar()->isVisible());
  }

  // The WhenModal callback is set up before the click because the dialog runs modally and the
  // click returns only once it closes. The callback works the dialog while it is open.
  void floatingZoomPreviewsAndRestores() {
    int previewed = 0;
    // Moving the slider previews; the close box restores the zoom the window had.
    WhenModal([&](QWidget* dialog) {
      auto* form = static_cast<TZoomForm*>(dialog);
      // End takes the slider to its top, 500 %, and the view previews that at once.
      QTest::keyClick(form->TrackZoom, Qt::Key_End);
      previewed = form_->Paint1->Zoom();
      QCOMPARE(form->LabZoom->text(), QString("500%"));
      form->close();
    });
    QTest::mouseClick(form_->fzoom, Qt::LeftButton);
    QCOMPARE(previewed, 500);
    QCOMPARE(form_->Paint1->Zoom(), 100);
    QCOMPARE(form_->Editor().ZoomPercent, 100.0);
    // OK keeps the slider's zoom.
    WhenModal([&](QWidget* dialog) {
      auto* form = static_cast<TZoomForm*>(dialog);
      form->TrackZoom->SetPosition(250);
      QTest::mouseClick(form->ZoomOK, Qt::LeftButton);
    });
    form_->fzoomClick();
    QCOMPARE(form_->Editor().ZoomPercent, 250.0);
    QCOMPARE(form_->Paint1->Zoom(), 250);
    QCOMPARE(form_->Paint1->ViewX(), 0);
  }

  // The first zoom-in menu item and two steps reach 800 %, which is above the slider's 500 % top.
  void floatingZoomAtEightHundred() {
    form_->ZoomInMenu->actions().at(0)->trigger();
    form_->ImgCtrlZoomInClick();
    form_->ImgCtrlZoomInClick();  // 800 %
    WhenModal([&](QWidget* dialog) {
      // The slider cannot show 800 and stays at 100; the view follows the slider.
      QCOMPARE(static_cast<TZoomForm*>(dialog)->TrackZoom->Position(), 100);
      QCOMPARE(form_->Paint1->Zoom(), 100);
      dialog->close();
    });
    form_->fzoomClick();
    // The view now shows the slider's 100 % while the editor still holds 800 %. The next zoom-in
    // doubles the editor's 800 to 1600, not the view's 100.
    QCOMPARE(form_->Paint1->Zoom(), 100);
    QCOMPARE(form_->Editor().ZoomPercent, 800.0);
    form_->ImgCtrlZoomInClick();
    QCOMPARE(form_->Paint1->Zoom(), 1600);
  }

  void rulersCountTheImagePixelsTheViewShows_data() {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("center");
    QTest::newRow("100") << 100 << false;
    QTest::newRow("200 scrolled") << 200 << false;
    QTest::newRow("50 centred") << 50 << true;
    QTest::newRow("400 scrolled") << 400 << false;
  }

  // The test lines each ruler and the viewport up through form coordinates. It then checks that
  // the unit over client column c equals (c + ViewX − OffsetX) × 100 / zoom.
  void rulersCountTheImagePixelsTheViewShows() {
    QFETCH(int, zoom);
    QFETCH(bool, center);
    form_->HRulerItemClick();
    form_->VRulerItemClick();
    QVERIFY(form_->RulerBoxH->isVisible());
    if (center) form_->ImgCtrlRePanClick();
    // The editor's percent and the view's zoom are kept separately, so both are set.
    form_->Editor().ZoomPercent = zoom;
    form_->Paint1->SetZoom(zoom);
    // The geometry is read after this call, so the expected values use whatever origin the view
    // clamps to.
    form_->Paint1->SetViewXY(37, 21);
    TVistelView* view = form_->Paint1;
    const QPoint client = view->viewport()->mapTo(form_, QPoint(0, 0));
    // origin is the viewport's top-left in the ruler's own pixels, so origin.x() + c lies above
    // client column c.
    const QPoint origin = client - form_->RulerBoxH->mapTo(form_, QPoint(0, 0));
    const QPoint originV = client - form_->RulerBoxV->mapTo(form_, QPoint(0, 0));
    for (const int c : {3, 40, 101}) {
      // The unit under the ruler pixel above client column c is the image column shown there.
      const double unitH = form_->RulerBoxH->UnitAt(origin.x() + c);
      const double unitV = form_->RulerBoxV->UnitAt(originV.y() + c);
      const auto& g = view->Geometry();
      // At 200 % with no centring and the origin at 37, c = 3 gives (3 + 37) × 100 / 200 = 20.
      const double expectedX = (c + g.ViewX - g.OffsetX()) * 100.0 / zoom;
      const double expectedY = (c + g.ViewY - g.OffsetY()) * 100.0 / zoom;
      QVERIFY2(std::abs(unitH - expectedX) < 1e-6, qPrintable(QString::number(unitH)));
      QVERIFY2(std::abs(unitV - expectedY) < 1e-6, qPrintable(QString::number(unitV)));
    }
  }

  // A picture that fits the view opens at 1:1; a larger one at the largest zoom that shows it
  // whole, not its top-left corner.
  void aPictureLargerThanTheViewOpensWhole_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("fits") << 300 << 200;
    QTest::newRow("wide") << 4480 << 2800;
    QTest::newRow("tall") << 500 << 6000;
  }
  void aPictureLargerThanTheViewOpensWhole() {
    QFETCH(int, width);
    QFETCH(int, height);
    form_->NewImage->UDWidth->setValue(width);
    form_->NewImage->UDHeight->setValue(height);
    QVERIFY(form_->LoadOrCreate(TempPictureName, true));
    const TViewGeometry& g = form_->Paint1->Geometry();
    // The client size is read after loading, so fits follows whatever space the window gives the
    // view.
    const bool fits = width <= g.ClientWidth && height <= g.ClientHeight;
    QCOMPARE(form_->Paint1->Zoom() == 100, fits);
    QVERIFY(g.ZoomedWidth() <= g.ClientWidth && g.ZoomedHeight() <= g.ClientHeight);
    QCOMPARE(g.ViewX, 0);
    QCOMPARE(g.ViewY, 0);
    // Status panel 6 shows the view's zoom as "N %".
    QCOMPARE(form_->StatusPanels[6]->text(), QString("%1 %").arg(g.Zoom));
    if (!fits) {
      // The largest such zoom: one more percent runs over.
      form_->Paint1->SetZoom(g.Zoom + 1);
      QVERIFY(g.ZoomedWidth() > g.ClientWidth || g.ZoomedHeight() > g.ClientHeight);
    }
  }

  // With no picture the view says how to get one.
  void theEmptyViewSaysHowToGetAPicture() {
    TSDIAppForm fresh;
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QVERIFY(fresh.Paint1->EmptyText().contains("File \u203A Open"));
    QVERIFY(fresh.Paint1->EmptyText().contains("drop"));
    // Counting viewport pixels that differ from the background shows the hint is actually painted,
    // not only held as text.
    const QImage shown = fresh.Paint1->viewport()->grab().toImage();
    const QColor background = fresh.Paint1->Background();
    int written = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) written += shown.pixelColor(x, y) != background;
    QVERIFY(written > 0);
  }

  void ctrlWheelZoomsAroundTheCursor() {
    // Large enough that the view can scroll to keep the point whatever the client's size.
    form_->NewImage->UDWidth->setValue(1600);
    form_->NewImage->UDHeight->setValue(1200);
    QVERIFY(form_->LoadOrCreate(TempPictureName, true));
    form_->ImgCtrlResetClick();  // it opened whole; from 1:1 here
    QWidget* vp = form_->Paint1->viewport();
    const QPoint at(123, 77);
    int bx = 0, by = 0;
    // DisplayedPixel gives the bitmap pixel under a client point. The pixel under (123, 77) is
    // taken before and after the zoom.
    QVERIFY(form_->Paint1->Geometry().DisplayedPixel(at.x(), at.y(), bx, by));
    // An angle delta of +120, one wheel notch, with Ctrl held zooms one step, from 100 % to 200 %.
    QWheelEvent in(at, vp->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &in);
    QCOMPARE(form_->Paint1->Zoom(), 200);
    int ax = 0, ay = 0;
    QVERIFY(form_->Paint1->Geometry().DisplayedPixel(at.x(), at.y(), ax, ay));
    // With no centring offset the origin must move to about (123, 77), since (123 + 123) × 100 /
    // 200 = 123. One pixel of rounding is allowed.
    QVERIFY(std::abs(ax - bx) <= 1);
    QVERIFY(std::abs(ay - by) <= 1);
    // The plain wheel scrolls.
    const int viewY = form_->Paint1->ViewY();
    QWheelEvent down(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &down);
    QVERIFY(form_->Paint1->ViewY() > viewY);
  }

 private:
  TSDIAppForm* form_ = nullptr;
};

// QTEST_MAIN builds the application and runs every private slot, calling init before each and
// cleanup after.
QTEST_MAIN(TestViewCommands)
#include "ViewCommandsTest.moc"
