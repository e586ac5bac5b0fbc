// The region warp in the main window, driven as a user drives it: a rectangle dragged on the
// view, corners pulled under settings chosen in the view's menu, "Apply" from the menu; the
// outline never left in the picture (other tools, Save, Open), the refusal's message, and the
// menu that comes back with the tool.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"
#include "warp/RoiWarp.h"
#include "warp/WarpPanel.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WhenModalIs;
using korvane::test::WorkEqualsClean;

constexpr int kW = 120;
constexpr int kH = 90;

}  // namespace

class RoiWarpPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    warp_ = &PanelAs<TWarpPanel>(*form_->ToolPanel(ToolWarp));
    QVERIFY(test::ShowEditor(*form_));
    ClickShown(form_->ToolButton(ToolWarp));
    MakeDocument(*form_, kW, kH);
    ClickShown(warp_->WarpPersp1);
  }
  void cleanup() { delete form_; }

  // A rectangle, a corner pulled under "X mirror", another under "All points fixed", "Apply":
  // the engine's result for the same figure, one undo step; a new outline, then another tool:
  // nothing of it left.
  void dragMoveApplySwitch() {
    Drag({20, 15}, {90, 70});
    QVERIFY(form_->Editor().RoiShown);
    QCOMPARE(Corners(), (std::vector<TPoint>{{20, 70}, {90, 70}, {90, 15}, {20, 15}}));
    QVERIFY(!WorkEqualsClean(*form_));  // the outline shows

    // The hand over a corner, the arrow away from them.
    QTest::mouseMove(Viewport(), At({93, 66}));
    QTRY_COMPARE(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(Viewport(), At({55, 40}));
    QTRY_VERIFY(Viewport()->cursor().shape() != Qt::PointingHandCursor);

    Choose({"Movement settings", "X mirror"});
    QCOMPARE(form_->Editor().RoiMoveMode, int{rmXMirror});
    Drag({92, 68}, {100, 80});  // P1 to (100, 80); P0 mirrored to (10, 80)
    QCOMPARE(Corners(), (std::vector<TPoint>{{10, 80}, {100, 80}, {90, 15}, {20, 15}}));
    Choose({"Movement settings", "All points fixed"});
    Drag({25, 20}, {30, 10});  // P3 by (10, -5), and the others with it
    QCOMPARE(Corners(), (std::vector<TPoint>{{20, 75}, {110, 75}, {100, 10}, {30, 10}}));
    QCOMPARE(form_->Editor().OverlayMode, int{ovNone});

    // The engine's answer for this figure on a copy of the picture.
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    TDocument copy;
    QVERIFY(copy.LoadOrCreate(kW, kH, clBlack));
    std::memcpy(copy.CleanPixels(), form_->Document().CleanPixels(), before.size());
    copy.RestoreWork();
    TRoiWarpParams p;
    p.Corners = {TPoint{20, 75}, TPoint{110, 75}, TPoint{100, 10}, TPoint{30, 10}};
    p.Source = {20, 70, 70, 55, true};
    QCOMPARE(int(RoiWarp(copy, p)), int(TApplyOutcome::Completed));

    Choose({"Apply"});
    QTRY_VERIFY(!form_->Editor().RoiShown);
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == test::BitmapBytes(copy.CleanBitmap()));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) != before);

    // A new outline, then another tool: the picture is the applied one, without the outline.
    const std::vector<std::uint8_t> applied = test::BitmapBytes(form_->Document().CleanBitmap());
    Drag({40, 30}, {70, 50});
    QVERIFY(form_->Editor().RoiShown);
    QVERIFY(!WorkEqualsClean(*form_));
    ClickShown(form_->ToolButton(ToolAdjust));
    QVERIFY(!form_->Editor().RoiShown);
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == applied);

    ClickShown(form_->undo);
    QTRY_VERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == before);
  }

  // A press nine pixels from a corner grabs it; ten pixels away a new rectangle starts, and a
  // click without a drag leaves no region and no outline.
  void grabAtNineNewRectangleAtTen_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("overlay");
    QTest::newRow("9") << 9 << int{ovRegionOutline};
    QTest::newRow("10") << 10 << int{ovRectFilled};
  }
  void grabAtNineNewRectangleAtTen() {
    QFETCH(int, offset);
    QFETCH(int, overlay);
    Drag({20, 15}, {90, 70});
    const QPoint at(90 - offset, 70 - offset);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(at));
    QTRY_COMPARE(form_->Editor().OverlayMode, overlay);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(at));
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    if (overlay == ovRegionOutline) {
      QVERIFY(form_->Editor().RoiShown);
      QVERIFY(!WorkEqualsClean(*form_));
    } else {
      QVERIFY(!form_->Editor().RoiShown);
      QVERIFY(WorkEqualsClean(*form_));
    }
  }

  // A rectangle dragged out of the picture is clipped to it.
  void rectangleClippedToThePicture() {
    Drag({60, 40}, {kW + 30, kH + 20});
    QCOMPARE(Corners(), (std::vector<TPoint>{{60, 89}, {119, 89}, {119, 40}, {60, 40}}));
    Choose({"Apply"});
    QTRY_VERIFY(!form_->Editor().RoiShown);
    QVERIFY(WorkEqualsClean(*form_));
  }

  // Refusals: the message, the picture and what Undo does as they were, the figure shown again
  // for mending. "Apply" without a region; a bow tie; "Apply Full House" on the whole picture,
  // whose border figures are flat.
  void refusalsShowTheMessage() {
    // The user's last change, which Undo must still take back afterwards.
    const std::vector<std::uint8_t> original = test::BitmapBytes(form_->Document().CleanBitmap());
    Drag({20, 15}, {90, 70});
    Drag({90, 70}, {95, 75});
    Choose({"Apply"});
    QTRY_VERIFY(!form_->Editor().RoiShown);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    QVERIFY(before != original);

    QStringList seen;
    AnswerMessage(&seen);
    Choose({"Apply"});
    QTRY_COMPARE(seen.size(), 1);

    Drag({20, 15}, {90, 70});
    Choose({"Movement settings", "Free points"});
    Drag({90, 70}, {10, 60});  // P1 beyond the left side: the edges cross
    AnswerMessage(&seen);
    Choose({"Apply"});
    QTRY_COMPARE(seen.size(), 2);
    QVERIFY(form_->Editor().RoiShown);
    QCOMPARE(Corners(), (std::vector<TPoint>{{20, 70}, {10, 60}, {90, 15}, {20, 15}}));

    Choose({"Set ROI to image"});
    QCOMPARE(Corners(), (std::vector<TPoint>{{0, 89}, {119, 89}, {119, 0}, {0, 0}}));
    AnswerMessage(&seen);
    Choose({"Apply Full House"});
    QTRY_COMPARE(seen.size(), 3);
    for (const QString& s : seen)
      QCOMPARE(s, QString("ROI Warp error ...|Qudrangle concave, or degradation to line/point "
                          "occured. Press any button to continue !"));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);

    ClickShown(warp_->WarpLine);  // the outline goes with another button
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QTRY_VERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == original);
  }

  // Save while the outline shows: the file holds the picture without it, and the outline stays.
  // Opening the file then forgets the outline, so that no later erase draws it into the new
  // picture.
  void saveAndOpenWithTheOutlineShown() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Choose({"Set ROI to image"});
    QVERIFY(form_->Editor().RoiShown);
    const std::vector<std::uint8_t> clean = test::BitmapBytes(form_->Document().CleanBitmap());
    const std::vector<std::uint8_t> shown = test::BitmapBytes(form_->Document().WorkBitmap());
    const QString file = dir.filePath("outline.bmp");
    QVERIFY(form_->WriteDocument(file));
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == shown);
    QVERIFY(form_->Editor().RoiShown);

    QVERIFY(form_->OpenFile(file));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == clean);
    QVERIFY(!form_->Editor().RoiShown);
    ClickShown(warp_->WarpBlob);
    ClickShown(warp_->WarpPersp1);
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == clean);
  }

  // The menu belongs to the button: it comes back with the tool while "ROI Warp" is down.
  void menuComesBackWithTheTool() {
    QCOMPARE(form_->ViewPopup(), form_->PMenu17);
    ClickShown(form_->ToolButton(ToolAdjust));
    QVERIFY(form_->ViewPopup() != form_->PMenu17);
    ClickShown(form_->ToolButton(ToolWarp));
    QCOMPARE(form_->ViewPopup(), form_->PMenu17);
    ClickShown(warp_->WarpLine);
    ClickShown(form_->ToolButton(ToolAdjust));
    ClickShown(form_->ToolButton(ToolWarp));
    QVERIFY(!form_->ViewPopup());
  }

  // "Perspective" and "Bilinear" set the method; Antialias and BackFill reach the warp.
  void methodAndBoxes() {
    Choose({"Warp method", "Bilinear"});
    QCOMPARE(form_->Editor().RoiWarpMethod, int{rwBilinear});
    ClickShown(warp_->WarpBfill);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    Drag({20, 15}, {90, 70});
    Drag({90, 70}, {80, 60});
    TDocument copy;
    QVERIFY(copy.LoadOrCreate(kW, kH, clBlack));
    std::memcpy(copy.CleanPixels(), form_->Document().CleanPixels(), before.size());
    copy.RestoreWork();
    TRoiWarpParams p;
    p.Corners = {TPoint{20, 70}, TPoint{80, 60}, TPoint{90, 15}, TPoint{20, 15}};
    p.Source = {20, 70, 70, 55, true};
    p.Method = rwBilinear;
    p.BackFill = true;
    p.BackColor = form_->Editor().BackColor.Color;
    QCOMPARE(int(RoiWarp(copy, p)), int(TApplyOutcome::Completed));
    Choose({"Apply"});
    QTRY_VERIFY(!form_->Editor().RoiShown);
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == test::BitmapBytes(copy.CleanBitmap()));
  }

  // A rectangle dragged from beyond any side of the picture, or a corner pulled out across any
  // side: "Apply" warps, with no message, as it does on the right.
  void cornersOutsideOnEverySide_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("corner");  // a corner of the rectangle, pulled to `to`
    QTest::addColumn<QPoint>("to");
    QTest::newRow("started left") << QPoint(-25, 20) << QPoint() << QPoint();
    QTest::newRow("started above") << QPoint(30, -20) << QPoint() << QPoint();
    QTest::newRow("started right") << QPoint(kW + 25, 20) << QPoint() << QPoint();
    QTest::newRow("started below") << QPoint(30, kH + 20) << QPoint() << QPoint();
    QTest::newRow("corner out left") << QPoint(30, 20) << QPoint(30, 20) << QPoint(-15, 18);
    QTest::newRow("corner out above") << QPoint(30, 20) << QPoint(30, 20) << QPoint(28, -12);
    QTest::newRow("corner out right") << QPoint(30, 20) << QPoint(80, 60) << QPoint(kW + 15, 62);
    QTest::newRow("corner out below") << QPoint(30, 20) << QPoint(80, 60) << QPoint(82, kH + 12);
  }
  void cornersOutsideOnEverySide() {
    QFETCH(QPoint, start);
    QFETCH(QPoint, corner);
    QFETCH(QPoint, to);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    Drag(start, {80, 60});
    QVERIFY(form_->Editor().RoiShown);
    if (!corner.isNull()) {
      Choose({"Movement settings", "Free points"});
      Drag(corner, to);
    }
    QStringList seen;
    AnswerMessage(&seen);
    Choose({"Apply"});
    QTRY_VERIFY(!form_->Editor().RoiShown);
    QVERIFY(seen.isEmpty());
    QVERIFY(WorkEqualsClean(*form_));
    if (!corner.isNull()) QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) != before);
  }

 private:
  QWidget* Viewport() const { return form_->Paint1->viewport(); }

  QPoint At(QPoint image) const { return test::OnView(*form_, image); }

  void Drag(QPoint from, QPoint to) {
    test::DragOnView(*form_, from, to, {(from + to) / 2});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
  }

  std::vector<TPoint> Corners() const {
    const TRoiPoints& roi = form_->Drag().Tools.Get<TRoiState>().Points;
    return {roi.begin(), roi.begin() + 4};
  }

  // Opens the view's menu with the right button and clicks the items along `path`.
  void Choose(const QStringList& path) {
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, At({kW / 2, kH / 2}));
    QMenu* menu = form_->PMenu17;
    QTRY_VERIFY(menu->isVisible());
    for (const QString& caption : path) {
      const QList<QAction*> actions = menu->actions();
      const auto it = std::find_if(actions.begin(), actions.end(),
                                   [&](QAction* a) { return a->text() == caption; });
      QVERIFY2(it != actions.end(), qPrintable(caption));
      const QPoint centre = menu->actionGeometry(*it).center();
      if (QMenu* sub = (*it)->menu()) {
        QTest::mouseMove(menu, centre);
        QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(sub->isVisible());
        menu = sub;
      } else {
        QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
      }
    }
    QTRY_VERIFY(!form_->PMenu17->isVisible());
  }

  // Notes the title and the text of the next message box and presses its OK.
  static void AnswerMessage(QStringList* seen) {
    WhenModalIs<TWngForm>([seen](TWngForm* box) {
      // The box breaks long words with zero-width spaces.
      *seen << box->windowTitle() + "|" + box->Wngmsg->text().remove(QChar(0x200B));
      QTest::mouseClick(box->WngOK, Qt::LeftButton);
    });
  }

  TSDIAppForm* form_ = nullptr;
  TWarpPanel* warp_ = nullptr;
};

QTEST_MAIN(RoiWarpPanelTest)
#include "RoiWarpPanelTest.moc"
