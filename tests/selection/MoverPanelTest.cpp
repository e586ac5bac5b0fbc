// The "ImgCtrl" panel inside the main window: the mode buttons, and drags on the image that mark,
// select, clone and undo as a user would.
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QCheckBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <vector>

#include "app/SDIAppForm.h"
#include "engine/ShapeCodes.h"
#include "selection/Imagemover.h"
#include "selection/MoverPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

}  // namespace

class MoverPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = new TSDIAppForm;
    mover_ = &PanelAs<TMoverPanel>(*form_->ToolPanel(ToolImgCtrl));
    QVERIFY(test::ShowEditor(*form_));
    MakeDocument(*form_, 60, 40);
    ClickShown(form_->ToolButton(ToolImgCtrl));
  }
  void cleanup() { delete form_; }

  void modes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("mode");
    const struct {
      const char* name;
      const char* caption;
      int mode;
    } rows[] = {{"MovMark", "Marker", MoverMarker},     {"MovMarquee", "Marquee", MoverMarquee},
                {"MovClone", "Clone", MoverClone},      {"MovResize", "Resize", MoverResize},
                {"MovRoto", "Rotate", MoverRotate},     {"MovPaste", "Paste", MoverPaste},
                {"MovTPaste", "Paste BCT", MoverPasteBct}};
    for (const auto& r : rows) QTest::newRow(r.name) << r.name << r.caption << r.mode;
  }

  // Each button is one of a group and sets the mode; choosing the tool again starts by marking.
  void modes() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, mode);
    QVERIFY(mover_->MovMark->isChecked());
    auto* button = form_->findChild<QToolButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    ClickShown(button);
    QVERIFY(button->isChecked());
    QCOMPARE(form_->Drag().Tools.Get<TMoverState>().MoverMode, mode);
    ClickShown(form_->ToolButton(ToolImgCtrl));
    QTRY_VERIFY(mover_->MovMark->isChecked());
    QCOMPARE(form_->Drag().Tools.Get<TMoverState>().MoverMode, int{MoverMarker});
    QCOMPARE(mover_->UDBCT->value(), kBctTolerance.Default);
    QVERIFY(mover_->MovChk1->isChecked());
  }

  // A free-hand marking shows on WorkBitmap only; Clone moves it, the marking follows, and Undo
  // brings the picture back.
  void markThenClone() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    Drag({10, 10}, {20, 14});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
    QVERIFY(!WorkEqualsClean(*form_));
    QVERIFY(!form_->Document().Modified());  // a marking is no change of the picture
    QVERIFY(!form_->Document().CanUndo());
    const TStampBox marked = form_->Drag().Tools.Get<TMoverState>().StrokeBox;
    QVERIFY(!marked.Empty());
    ClickShown(mover_->MovClone);
    Drag({15, 12}, {35, 22});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) != before);
    const TStampBox moved = form_->Drag().Tools.Get<TMoverState>().StrokeBox;
    QCOMPARE(moved.ColFrom, marked.ColFrom + 20);
    QCOMPARE(moved.RowFrom, marked.RowFrom - 10);
    QCOMPARE(WorkPixel(*form_, 15, 12) == RGBColor(15, 12, 77), true);  // the source stays
    ClickShown(form_->undo);
    QTRY_VERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
  }

  // A marquee past nothing, then a Clone of the opaque rectangle past the right edge: its visible
  // part lands aligned with the mouse.
  void marqueeCloneRight() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    ClickShown(mover_->MovMarquee);
    Drag({5, 5}, {15, 12});
    QTRY_VERIFY(form_->Paint1->HasSelection());
    QCOMPARE(form_->Drag().Tools.Get<TMoverState>().StrokeBox, (TStampBox{40 - 12, 40 - 5, 5, 15}));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
    ClickShown(mover_->MovClone);
    Drag({8, 8}, {58, 24});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    for (int y = 21; y < 28; ++y)
      for (int x = 55; x < 60; ++x) QCOMPARE(WorkPixel(*form_, x, y), RGBColor(x - 50, y - 16, 77));
    QCOMPARE(WorkPixel(*form_, 54, 24), RGBColor(54, 24, 77));
    QVERIFY(WorkEqualsClean(*form_));  // a selection shows no marking
    ClickShown(form_->undo);
    QTRY_VERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
  }

  // Save while the marking shows, before and after a Clone: the file holds the committed
  // picture, and the marking stays on screen.
  void saveNeverWritesTheMarking() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Drag({10, 10}, {20, 14});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    ClickShown(mover_->MovClone);
    Drag({15, 12}, {35, 22});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(!WorkEqualsClean(*form_));  // the marking shows
    const std::vector<std::uint8_t> clean = test::BitmapBytes(form_->Document().CleanBitmap());
    const std::vector<std::uint8_t> shown = test::BitmapBytes(form_->Document().WorkBitmap());
    const QString file = dir.filePath("marked.bmp");
    QVERIFY(form_->WriteDocument(file));
    QVERIFY(test::BitmapBytes(form_->Document().WorkBitmap()) == shown);
    form_->Document().MarkSaved();  // as the save commands do, so that opening asks nothing
    QVERIFY(form_->OpenFile(file));
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == clean);
    QVERIFY(form_->Drag().Tools.Get<TMoverState>().StrokeBox.Empty());  // the marking went with the old picture
  }

  // "Paste" takes the clipboard's picture, centred on the press and moved with the mouse.
  void pasteFromClipboard() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QGuiApplication::clipboard()->setImage(picture);
    ClickShown(mover_->MovPaste);
    QVERIFY(mover_->MovChk1->isChecked());
    Drag({20, 20}, {30, 25});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    for (int y = 25; y <= 27; ++y)
      for (int x = 28; x <= 31; ++x) QCOMPARE(WorkPixel(*form_, x, y), RGBColor(10, 200, 30));
    QCOMPARE(WorkPixel(*form_, 27, 26), RGBColor(27, 26, 77));
    QCOMPARE(WorkPixel(*form_, 29, 24), RGBColor(29, 24, 77));
    QVERIFY(WorkEqualsClean(*form_));  // a pasted piece is not left marked
    ClickShown(form_->undo);
    QTRY_VERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
  }

  // Clone with nothing marked, a zero-size marquee, and a paste from an empty buffer do nothing.
  void nothingMarkedDoesNothing() {
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    ClickShown(mover_->MovMarquee);
    QTest::mouseClick(form_->Paint1->viewport(), Qt::LeftButton, {}, At({9, 9}));
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(!form_->Paint1->HasSelection());
    ClickShown(mover_->MovClone);
    Drag({10, 10}, {30, 20});
    ClickShown(mover_->MovPaste);
    Click(mover_->MovChk1);
    QVERIFY(!mover_->MovChk1->isChecked());
    Drag({10, 10}, {30, 20});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
    QVERIFY(WorkEqualsClean(*form_));
    QVERIFY(!form_->Document().CanUndo());
  }

 private:
  static void Click(QWidget* w) { korvane::test::Click(w); }
  QPoint At(QPoint image) const { return test::OnView(*form_, image); }
  void Drag(QPoint from, QPoint to) { test::DragOnView(*form_, from, to, {(from + to) / 2}); }

  TSDIAppForm* form_ = nullptr;
  TMoverPanel* mover_ = nullptr;
};

QTEST_MAIN(MoverPanelTest)
#include "MoverPanelTest.moc"
