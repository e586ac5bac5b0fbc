// The main window driven as a user drives it: clicks on tool buttons, tabs, swatches, menus.
#include <QStandardPaths>
#include <QRadioButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <functional>

#include "widgets/ColorShape.h"
#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "paint/Restrictform1.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

using korvane::test::MakeDocument;
using korvane::test::WhenModal;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

// A missing button records a failure and returns from this helper only, without clicking.
void ClickButton(QWidget* dialog, const char* name) {
  auto* button = dialog->findChild<QPushButton*>(name);
  QVERIFY(button);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Triggers every PMenu12 action whose text equals caption. Nothing happens if none matches.
void CheckShape(TSDIAppForm& form, const QString& caption) {
  for (QAction* a : form.PMenu12->actions())
    if (a->text() == caption) a->trigger();
}

}  // namespace

// Each test slot gets its own shown form, built in init and deleted in cleanup, so no state
// carries over between slots.
class TestSDIAppForm : public QObject {
  Q_OBJECT

 private slots:
  // Qt's own settings (the file dialogs' history) go to a test location, not the user's.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    form_ = new TSDIAppForm;
    form_->show();
    // Waits until the window is active so that clicks and key events reach it.
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }
  void cleanup() { delete form_; }

  // ActiveTool -1 means no tool is chosen yet. The colour set before the focus round trip must
  // survive it, which shows the defaults were applied only once.
  void firstActivationRunsOnce() {
    QVERIFY(form_->Initialized());
    QCOMPARE(form_->windowTitle(), QString("Korvane_24 "));
    QCOMPARE(form_->Editor().ActiveTool, -1);
    form_->SetForeColor(RGBColor(1, 2, 3));
    // Another window takes the focus and gives it back: no defaults again.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    QCOMPARE(form_->Editor().ForeColor.Color, RGBColor(1, 2, 3));
  }

  // Columns: tool button name, the frame it shows, the code ActiveTool and Panel1Tag take, the
  // status text, and the popup's object name. An empty name means no popup, as for warp.
  void toolButtonsShowTheirPanel_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("popup");
    QTest::newRow("adjust") << "adjust" << "AdjPan" << 0 << "Adjust RGB colors ..." << "PMenu12";
    QTest::newRow("exch") << "exch" << "ExchPan" << 1 << "Color manipulation ..." << "PMenu12";
    QTest::newRow("move") << "move" << "MovPan" << 2 << "Image Control actions ..." << "PMenu12";
    QTest::newRow("warp") << "warp" << "WarpPan" << 3 << "Image warping ..." << "";
    QTest::newRow("shifter") << "shifter" << "ShiftPan" << 4 << "Shift combining ..." << "PMenu12";
    QTest::newRow("filter3") << "filter3" << "Flt3Pan" << 5 << "Apply 3x3 filters ..." << "PMenu12";
    QTest::newRow("retouch") << "retouch" << "RtchPan" << 7 << "Retouch tools ..." << "PMenu11";
    QTest::newRow("draw") << "draw" << "DrawPan" << 8 << "Drawing ..." << "PMenu12";
    QTest::newRow("IPLfilt") << "IPLfilt" << "IPLPan1" << 21 << "IPL Filters ..." << "PMenu12";
  }

  void toolButtonsShowTheirPanel() {
    QFETCH(QString, button);
    QFETCH(QString, panel);
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(QString, popup);
    // Start from another tool so that hiding is exercised too.
    QTest::mouseClick(form_->findChild<QToolButton*>(button == "adjust" ? "draw" : "adjust"),
                      Qt::LeftButton);
    QTest::mouseClick(form_->findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(form_->Editor().ActiveTool, code);
    QCOMPARE(form_->Panel1Tag, code);
    // All nine panel frames. Exactly the one in the row must be visible.
    const QStringList panels{"AdjPan", "ExchPan", "MovPan", "WarpPan", "ShiftPan",
                             "Flt3Pan", "RtchPan", "DrawPan", "IPLPan1"};
    for (const QString& name : panels)
      QCOMPARE(form_->findChild<QFrame*>(name)->isVisible(), name == panel);
    QCOMPARE(form_->StatusPanelText(0), status);
    // A null popup gives an empty string, which matches the warp row.
    QCOMPARE(form_->ViewPopup() ? form_->ViewPopup()->objectName() : QString(), popup);
    // Status panel 5 shows the shape, and PMenu11 adds "(connected)".
    if (!popup.isEmpty())
      QCOMPARE(form_->StatusPanelText(5),
               popup == "PMenu11" ? QString("Shape: Free Hand (connected)")
                                  : QString("Shape: Free Hand"));
    QVERIFY(form_->findChild<QToolButton*>(button)->isChecked());
  }

  void shapeChoiceShowsInTheStatusBar() {
    QTest::mouseClick(form_->ToolButton(ToolDraw), Qt::LeftButton);
    // The second PMenu12 entry is the one the status bar names "Line".
    QAction* line = form_->PMenu12->actions().at(1);
    line->trigger();
    QVERIFY(line->isChecked());
    QCOMPARE(form_->StatusPanelText(5), QString("Shape: Line"));
  }

  // Retouch is tool 7. Tab 1 switches to tool 22 and hides Panel1. Tab 3 switches to 24. Going
  // back to tab 0 must bring back tool 7, its frame, Panel1 and PMenu11.
  void tabRoundTripRestoresTheTool() {
    QTest::mouseClick(form_->ToolButton(ToolRetouch), Qt::LeftButton);
    form_->TabBar1->setCurrentIndex(1);
    QCOMPARE(form_->Editor().ActiveTool, 22);
    QVERIFY(form_->ToolFrame(ToolConvolve7x7)->isVisible());
    QVERIFY(!form_->Panel1->isVisible());
    QVERIFY(!form_->ToolFrame(ToolRetouch)->isVisible());
    QCOMPARE(form_->ViewPopup(), form_->PMenu12);
    QCOMPARE(form_->StatusPanelText(0), QString("Convolve 7x7 ..."));
    form_->TabBar1->setCurrentIndex(3);
    QCOMPARE(form_->Editor().ActiveTool, 24);
    QVERIFY(form_->ToolFrame(ToolHistogram)->isVisible());
    QVERIFY(!form_->ToolFrame(ToolConvolve7x7)->isVisible());
    form_->TabBar1->setCurrentIndex(0);
    QCOMPARE(form_->Editor().ActiveTool, 7);
    QVERIFY(form_->ToolFrame(ToolRetouch)->isVisible());
    QVERIFY(form_->Panel1->isVisible());
    QVERIFY(!form_->ToolFrame(ToolHistogram)->isVisible());
    QCOMPARE(form_->ViewPopup(), form_->PMenu11);
  }

  // After a swap, PixelBytes[0] holds the third component (60 of 40, 50, 60). For (10, 20, 30),
  // PixelBytes[2] holds the first (10). Byte 3, set by hand here, must move to the back colour
  // with the rest.
  void swapTwiceRestoresTheColours() {
    form_->SetForeColor(RGBColor(10, 20, 30));
    form_->SetBackColor(RGBColor(40, 50, 60));
    form_->Editor().ForeColor.PixelBytes[3] = 7;  // the byte that setting leaves alone travels too
    QTest::mouseClick(form_->ReverseFB, Qt::LeftButton);
    QCOMPARE(form_->Editor().ForeColor.Color, RGBColor(40, 50, 60));
    QCOMPARE(form_->Editor().ForeColor.PixelBytes[0], std::uint8_t{60});
    QCOMPARE(form_->Editor().BackColor.PixelBytes[3], std::uint8_t{7});
    QCOMPARE(form_->ColorForg->Color(), QColor(40, 50, 60));
    QTest::mouseClick(form_->ReverseFB, Qt::LeftButton);
    QCOMPARE(form_->Editor().ForeColor.Color, RGBColor(10, 20, 30));
    QCOMPARE(form_->Editor().ForeColor.PixelBytes[2], std::uint8_t{10});
    QCOMPARE(form_->Editor().BackColor.Color, RGBColor(40, 50, 60));
    QCOMPARE(form_->ColorBack->Color(), QColor(40, 50, 60));
  }

  // The dialog handler is set up before the click, because the dialog it answers opens during that
  // click.
  void newUndoAndClear() {
    // Before any document the view does nothing and Undo is harmless.
    form_->UndoItem->trigger();
    QVERIFY(!form_->Document().HasDocument());

    form_->SetForeColor(RGBColor(200, 100, 50));
    WhenModal([](QWidget* dialog) {
      dialog->findChild<QSpinBox*>("UDWidth")->setValue(30);
      dialog->findChild<QSpinBox*>("UDHeight")->setValue(20);
      auto* combo = dialog->findChild<QComboBox*>("ComboBack");
      combo->setCurrentIndex(2);  // the foreground colour
      ClickButton(dialog, "ButOK");
    });
    QTest::mouseClick(form_->createnew, Qt::LeftButton);
    QVERIFY(form_->Document().HasDocument());
    QCOMPARE(form_->windowTitle(), QString("Korvane_24  - temp_picture.bmp"));
    QCOMPARE(form_->StatusPanelText(2), QString("30 * 20"));
    QCOMPARE(form_->StatusPanelText(3), QString("Contour: OFF"));
    QCOMPARE(form_->Editor().CurrentFileName, std::string("temp_picture.bmp"));
    QVERIFY(form_->Editor().DocumentLoaded);
    // (29, 19) is the last pixel of the 30 x 20 image, filled with the foreground colour chosen in
    // the combo.
    QCOMPARE(WorkPixel(*form_, 29, 19), RGBColor(200, 100, 50));
    QCOMPARE(form_->Paint1->Zoom(), 100);

    form_->SetBackColor(RGBColor(0, 0, 255));
    // Clear fills with the back colour. Undo brings back the foreground fill.
    form_->ClearItem->trigger();
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(0, 0, 255));
    QTest::mouseClick(form_->undo, Qt::LeftButton);
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(200, 100, 50));
    form_->UndoItem->trigger();  // a second Undo shows the same image
    QCOMPARE(WorkPixel(*form_, 5, 5), RGBColor(200, 100, 50));
    // The view shows the document's bitmap.
    QCOMPARE(form_->Paint1->GetFBitmap(), &form_->Document().WorkBitmap());
  }

  // Cancelling New must leave the file name, title and document state as they were.
  void cancelledNewKeepsTheFileName() {
    form_->Editor().CurrentFileName = "earlier.bmp";
    WhenModal([](QWidget* dialog) { ClickButton(dialog, "ButCancel"); });
    form_->NewItem->trigger();
    QCOMPARE(form_->Editor().CurrentFileName, std::string("earlier.bmp"));
    QVERIFY(!form_->Document().HasDocument());
    QCOMPARE(form_->windowTitle(), QString("Korvane_24 "));
  }

  // The title and text are read inside the handler, while the dialog still exists. WngNOK declines
  // the reset.
  void panicAsksFirst() {
    QString title, message;
    WhenModal([&](QWidget* dialog) {
      title = dialog->windowTitle();
      message = dialog->findChild<QLabel*>("Wngmsg")->text();
      ClickButton(dialog, "WngNOK");
    });
    QTest::mouseClick(form_->panic, Qt::LeftButton);
    QCOMPARE(title, QString("Reset all..."));
    QCOMPARE(message, QString("Press OK to set all parameters to default!"));
  }

  // The restriction dialog reports its type in the status bar; panic puts it back to 0.
  void restrictionShowsInTheStatusBarAndPanicResetsIt() {
    QCOMPARE(form_->StatusPanelText(4), QString("Restrict: 0"));
    WhenModal([](QWidget* dialog) {
      auto* form = qobject_cast<TRestrictForm*>(dialog);
      QVERIFY(form);
      // The sixth restriction button selects type 5.
      QTest::mouseClick(form->Rest[5], Qt::LeftButton);
      ClickButton(dialog, "RestOK");
    });
    QTest::mouseClick(form_->restrict, Qt::LeftButton);
    QCOMPARE(form_->Editor().Restrict.RestrictType, 5);
    QCOMPARE(form_->StatusPanelText(4), QString("Restrict: 5"));

    WhenModal([](QWidget* dialog) { ClickButton(dialog, "WngOK"); });
    QTest::mouseClick(form_->panic, Qt::LeftButton);
    QCOMPARE(form_->Editor().Restrict.RestrictType, 0);
    QCOMPARE(form_->StatusPanelText(4), QString("Restrict: 0"));
  }

  // The connection flags any triggering of ClearItem while the work runs, so the held-back key
  // must not reach the form's actions.
  void escapeStopsALongOperation() {
    form_->SetStatusPanelText(0, "Drawing ...");
    int rowsDone = 0;
    bool clickedDuringWork = false;
    connect(form_->ClearItem, &QAction::triggered, this, [&] { clickedDuringWork = true; });
    // Rows of 2 ms: Escape is seen at the first report of the next interval.
    constexpr int kRowMs = 2;
    {
      // TBusy is scoped so that the operation's state ends before the checks below.
      TSDIAppForm::TBusy busy(*form_);
      ForEachRow(1000, form_->Progress(), [&](int row) {
        QElapsedTimer work;
        work.start();
        // Busy-waits 2 ms per row, so the reporter's clock advances by real time.
        while (work.elapsed() < kRowMs) {
        }
        rowsDone = row + 1;
        if (row == 3) {
          // Input other than Escape is held back while the operation runs.
          QTest::keyClick(form_, Qt::Key_A);
          QCoreApplication::postEvent(
              form_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        // The text first shown at row 0 is still there at row 2.
        if (row == 2) QCOMPARE(form_->StatusPanelText(0), QString("Working ... 0 %    0 sec"));
      });
    }
    // Escape is posted during row 3, so row 4 must still run. No more than one interval of 2 ms
    // rows plus one may follow.
    QVERIFY2(rowsDone > 4 && rowsDone <= 4 + TProgressReporter::kShowIntervalMs / kRowMs + 1,
             qPrintable(QString::number(rowsDone)));
    QCOMPARE(form_->StatusPanelText(0), QString("Drawing ..."));
    QVERIFY(!clickedDuringWork);
  }

  // With no document, a mouse move leaves the coordinate readout empty.
  void mouseReachesToolsInImagePixels() {
    QWidget* vp = form_->Paint1->viewport();
    QTest::mouseMove(vp, QPoint(10, 7));
    QCOMPARE(form_->StatusPanelText(1), QString("X =  Y ="));  // no document: nothing happens
    MakeDocument(*form_, 120, 90);
    // Moving away first means the move back to (10, 7) is a real change of position.
    QTest::mouseMove(vp, QPoint(11, 6));
    QTest::mouseMove(vp, QPoint(10, 7));
    QCOMPARE(form_->StatusPanelText(1), QString(" X = 10 Y = 7"));
    form_->Paint1->SetZoom(200);
    QTest::mouseMove(vp, QPoint(7, 5));
    QCOMPARE(form_->StatusPanelText(1), QString(" X = 4 Y = 2"));  // 3.5 and 2.5 go to even
    form_->Paint1->SetZoom(100);
    form_->Paint1->SetCenter(true);
    // Centred at 100 %, the image starts at half the spare viewport width, so 5 pixels left of it
    // reads X = -5.
    const int left = (vp->width() - 120) / 2;
    QTest::mouseMove(vp, QPoint(left - 5, 40));
    QVERIFY(form_->StatusPanelText(1).startsWith(" X = -5 "));
  }

  // The test document's pixel at (x, y) holds x, y and 77, as the readout and picking checks below
  // expect.
  void readoutShowsThePixelUnderTheCursor() {
    MakeDocument(*form_, 250, 250);
    form_->Paint1->SetZoom(400);
    form_->Paint1->SetViewXY(32, 60);
    QTest::mouseMove(form_->Paint1->viewport(), QPoint(11, 4));
    // Client (11, 4) at 400 % from (32, 60) shows bitmap (10, 16), or the row beside it when
    // the client's height is not a multiple of the zoom and the stretch rounds.
    int bx = 0, by = 0;
    QVERIFY(form_->Paint1->Geometry().DisplayedPixel(11, 4, bx, by));
    QCOMPARE(bx, 10);
    QVERIFY(by == 15 || by == 16);
    QCOMPARE(form_->ColorRed->text(), QString("R: %1").arg(bx));
    QCOMPARE(form_->ColorGreen->text(), QString("G: %1").arg(by));
    QCOMPARE(form_->ColorBlue->text(), QString("B: 77"));
    QCOMPARE(form_->ColorPass->Color(), QColor(bx, by, 77));
    // A Ctrl-click there picks the same colour.
    QTest::mouseClick(form_->Paint1->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(11, 4));
    QCOMPARE(form_->Editor().ForeColor.Color, RGBColor(bx, by, 77));
  }

  void rubberBandsAreDrawnAndRemoved_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("zoom");
    // Four shapes at two zooms, eight rows.
    for (const char* shape : {"Line", "Rectangle Outlined", "Ellipse Filled", "Circle Outlined"})
      for (int zoom : {100, 200}) QTest::addRow("%s at %d", shape, zoom) << shape << zoom;
  }

  void rubberBandsAreDrawnAndRemoved() {
    QFETCH(QString, shape);
    QFETCH(int, zoom);
    MakeDocument(*form_, 100, 80);
    form_->Paint1->SetZoom(zoom);
    QTest::mouseClick(form_->ToolButton(ToolAdjust), Qt::LeftButton);
    CheckShape(*form_, shape);
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, 20));
    // The press starts an overlay. Each move must leave a band drawn, and the release must remove
    // it.
    QVERIFY(form_->Editor().OverlayMode != 0);
    // Partly outside the image: drawn only inside, the rest ignored.
    for (const QPoint p : {QPoint(60, 40), QPoint(95, 70), QPoint(-30, 10), QPoint(70, 50)}) {
      QTest::mouseMove(vp, p);
      QVERIFY(!WorkEqualsClean(*form_));
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(70, 50));
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QVERIFY(WorkEqualsClean(*form_));
  }

  // A left Ctrl-click picks the foreground colour and a right one the background. Neither starts
  // an overlay or opens a popup.
  void ctrlClickPicksAndCtrlDragPans() {
    MakeDocument(*form_, 300, 300);
    QWidget* vp = form_->Paint1->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(12, 34));
    QCOMPARE(form_->Editor().ForeColor.Color, RGBColor(12, 34, 77));
    QTest::mouseClick(vp, Qt::RightButton, Qt::ControlModifier, QPoint(40, 5));
    QCOMPARE(form_->Editor().BackColor.Color, RGBColor(40, 5, 77));
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QVERIFY(!form_->PMenu12->isVisible());

    form_->Editor().ZoomPercent = 400;
    form_->Paint1->SetZoom(400);
    form_->Paint1->SetViewXY(400, 400);
    const TColor fore = form_->Editor().ForeColor.Color;
    QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
    QTest::mouseMove(vp, QPoint(60, 80));
    // QTest::mouseMove carries no modifiers, so a move with Ctrl held is sent explicitly at the
    // same point.
    QTest::mouseEvent(QTest::MouseMove, vp, Qt::NoButton, Qt::ControlModifier, QPoint(60, 80));
    // The anchor was image (125, 125); the cursor now shows (115, 120): the view moves back
    // by 10 and 5 image pixels at 400 %.
    QCOMPARE(form_->Paint1->ViewX(), 440);
    QCOMPARE(form_->Paint1->ViewY(), 420);
    // Without Ctrl the pan stops, the gesture still ends at the release, and picks nothing.
    QTest::mouseEvent(QTest::MouseMove, vp, Qt::NoButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(form_->Paint1->ViewX(), 440);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QCOMPARE(form_->Editor().ForeColor.Color, fore);
  }

  // A right press starts no overlay. The popup appears only after the release and the event loop,
  // hence QTRY_VERIFY.
  void rightClickPopsThePopupAndAppliesNothing() {
    MakeDocument(*form_, 50, 50);
    QTest::mouseClick(form_->ToolButton(ToolDraw), Qt::LeftButton);
    QWidget* vp = form_->Paint1->viewport();
    QTest::mousePress(vp, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(form_->Editor().OverlayMode, 0);
    QTest::mouseRelease(vp, Qt::RightButton, {}, QPoint(10, 10));
    QTRY_VERIFY(form_->PMenu12->isVisible());
    form_->PMenu12->close();
    QVERIFY(WorkEqualsClean(*form_));
  }

  void popupItemsSetTheirState() {
    // The sixth PMenu18 entry sets BumpMultiplier to -2. The seventh movement entry sets
    // RoiMoveMode to 7. The second method entry sets RoiWarpMethod to 1.
    form_->PMenu18->actions().at(5)->trigger();  // "1 / 2"
    QCOMPARE(form_->Editor().BumpMultiplier, -2);
    QMenu* movement = form_->PMenu17->actions().at(1)->menu();
    movement->actions().at(6)->trigger();
    QCOMPARE(form_->Editor().RoiMoveMode, 7);
    QMenu* method = form_->PMenu17->actions().at(0)->menu();
    method->actions().at(1)->trigger();
    QCOMPARE(form_->Editor().RoiWarpMethod, 1);
  }

 private:
  // Owned by the test: created in init, deleted in cleanup.
  TSDIAppForm* form_ = nullptr;
};

// QTEST_MAIN builds the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestSDIAppForm)
#include "SDIAppFormTest.moc"
