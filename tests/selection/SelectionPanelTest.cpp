// The "ImgCtrl" panel's selection commands in the main window, driven by clicks: the system
// clipboard both ways, the internal buffer, Crop and Paste new with and without a picture open.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "selection/Imagemover.h"
#include "selection/MoverPanel.h"
#include "selection/Rotateform1.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/ViewInput.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

// Answers the next message box with OK.
void PressOkOnMessage() {
  test::WhenModalIs<TWngForm>([](TWngForm* box) { box->WngOK->click(); });
}

}  // namespace

class SelectionPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = std::make_unique<TSDIAppForm>();
    mover_ = &PanelAs<TMoverPanel>(*form_->ToolPanel(ToolImgCtrl));
    QVERIFY(test::ShowEditor(*form_));
    QGuiApplication::clipboard()->clear();
  }
  void cleanup() { form_.reset(); }

  // Copy puts the marked rectangle where other programs paste it; their picture pastes here
  // as a new image at its own size, under the temporary name, and Undo brings the old back.
  void clipboardRoundTrip() {
    Open(60, 40);
    SelectRectangle();
    ClickShown(mover_->MovCopy);
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(10, 7));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 10; ++x) QCOMPARE(copied.pixel(x, y), qRgb(5 + x, 5 + y, 77));
    QVERIFY(form_->Document().CleanBitmap().Width() == 60);  // Copy changes nothing

    QImage foreign(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) foreign.setPixel(x, y, qRgb(40 * x, 60 * y, 9));
    QGuiApplication::clipboard()->setImage(foreign);
    const QString caption = form_->windowTitle();
    PasteNew();
    QCOMPARE(form_->Document().ImageWidth(), 5);
    QCOMPARE(form_->Document().ImageHeight(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) QCOMPARE(WorkPixel(*form_, x, y), RGBColor(40 * x, 60 * y, 9));
    QVERIFY(WorkEqualsClean(*form_));
    QCOMPARE(form_->Editor().CurrentFileName, std::string(TempPictureName));
    QVERIFY(form_->windowTitle().startsWith(caption.chopped(caption.endsWith(" *") ? 2 : 0)));
    ClickShown(form_->undo);
    QTRY_COMPARE(form_->Document().ImageWidth(), 60);
    QCOMPARE(WorkPixel(*form_, 59, 39), RGBColor(59, 39, 77));
  }

  // A picture with alpha is laid onto the background colour.
  void transparentPicturePastesFlattened() {
    Open(8, 8);
    form_->SetBackColor(RGBColor(20, 220, 120));
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(200, 100, 0, 255));
    QGuiApplication::clipboard()->setImage(picture);
    PasteNew();
    QCOMPARE(form_->Document().ImageWidth(), 2);
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(20, 220, 120));
    QCOMPARE(WorkPixel(*form_, 1, 0), RGBColor(200, 100, 0));
  }

  // With an empty clipboard Paste new and Paste into change nothing and rename nothing.
  void emptyClipboardChangesNothing() {
    Open(30, 20);
    form_->Editor().CurrentFileName = "kept.bmp";
    const QString caption = form_->windowTitle();
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    PasteNew();
    SelectRectangle();
    ClickShown(mover_->MovPasteInto);
    QCOMPARE(form_->Editor().CurrentFileName, std::string("kept.bmp"));
    QCOMPARE(form_->windowTitle(), caption);
    QCOMPARE(form_->Document().ImageWidth(), 30);
    QVERIFY(test::BitmapBytes(form_->Document().CleanBitmap()) == before);
    QVERIFY(!form_->Document().CanUndo());
  }

  // A clipboard picture beyond the limits says so and changes nothing.
  void oversizedClipboardPictureIsRefused() {
    Open(30, 20);
    QGuiApplication::clipboard()->setImage(QImage(kMaxPasteSide + 1, 1, QImage::Format_RGB32));
    PasteNew();
    QCOMPARE(form_->Document().ImageWidth(), 30);
    QVERIFY(QString::fromStdString(form_->StatusText()).contains("too large"));
  }

  // Without a picture open, Paste new makes one at the picture's size, past the new-image
  // dialog's largest side, named in the caption.
  void pasteNewWithoutDocument() {
    QVERIFY(!form_->Document().HasDocument());
    ClickShown(form_->ToolButton(ToolImgCtrl));
    QImage wide(kNewImageMaxSide + 3, 2, QImage::Format_RGB32);
    wide.fill(qRgb(7, 8, 9));
    QGuiApplication::clipboard()->setImage(wide);
    PasteNew();
    QVERIFY(form_->Document().HasDocument());
    QCOMPARE(form_->Document().ImageWidth(), kNewImageMaxSide + 3);
    QCOMPARE(WorkPixel(*form_, kNewImageMaxSide + 2, 1), RGBColor(7, 8, 9));
    QVERIFY(form_->windowTitle().contains(TempPictureName));
  }

  // "Clipboard" off: Cut into the buffer leaves the background colour, Paste new of the buffer
  // makes the cut rectangle a picture; Crop of a selection keeps just the rectangle.
  void bufferCutPasteNewAndCrop() {
    Open(60, 40);
    form_->SetBackColor(RGBColor(1, 2, 3));
    mover_->MovChk1->setChecked(false);
    SelectRectangle();
    ClickShown(mover_->MovCut);
    QCOMPARE(WorkPixel(*form_, 5, 5), RGBColor(1, 2, 3));
    QCOMPARE(WorkPixel(*form_, 14, 11), RGBColor(1, 2, 3));
    QCOMPARE(WorkPixel(*form_, 15, 11), RGBColor(15, 11, 77));
    QVERIFY(WorkEqualsClean(*form_));
    PasteNew();
    QCOMPARE(form_->Document().ImageWidth(), 10);
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(5, 5, 77));
    QCOMPARE(WorkPixel(*form_, 9, 6), RGBColor(14, 11, 77));
    ClickShown(form_->undo);
    QTRY_COMPARE(form_->Document().ImageWidth(), 60);

    ClickShown(form_->undo);
    QTRY_COMPARE(WorkPixel(*form_, 5, 5), RGBColor(5, 5, 77));
    SelectRectangle();
    ClickShown(mover_->MovCrop);
    QCOMPARE(form_->Document().ImageWidth(), 10);
    QCOMPARE(form_->Document().ImageHeight(), 7);
    QCOMPARE(WorkPixel(*form_, 9, 6), RGBColor(14, 11, 77));
    QVERIFY(!form_->Paint1->HasSelection());
    ClickShown(form_->undo);
    QTRY_COMPARE(form_->Document().ImageWidth(), 60);
  }

  // Edit > "Copy image to clipboard" copies the committed picture, never the marking shown.
  void copyImageItemCopiesTheCommittedPicture() {
    Open(20, 10);
    test::DragOnView(*form_, {4, 4}, {12, 6}, {{8, 5}});
    QTRY_COMPARE(form_->Editor().OverlayMode, int{ovNone});
    QVERIFY(!WorkEqualsClean(*form_));  // the marking shows
    form_->CClipItem->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(20, 10));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) QCOMPARE(copied.pixel(x, y), qRgb(x, y, 77));
  }

  // The geometry row by clicks: each command changes the committed picture as one undo step,
  // and Rotate takes its angle from its dialog (a positive angle turns clockwise).
  void geometryRowByClicks() {
    Open(6, 4);
    const std::vector<std::uint8_t> before = test::BitmapBytes(form_->Document().CleanBitmap());
    struct TClickCase {
      QToolButton* Button;
      int FromX, FromY;  // the pixel that lands at (0, 0)
      bool Negated;
    };
    for (const TClickCase& c : {TClickCase{mover_->MovMirr, 5, 0, false},
                                TClickCase{mover_->MovFlip, 0, 3, false},
                                TClickCase{mover_->MovNega, 0, 0, true}}) {
      ClickShown(c.Button);
      const TColor expected = RGBColor(c.FromX, c.FromY, 77);
      QCOMPARE(WorkPixel(*form_, 0, 0), c.Negated ? expected ^ 0x00FFFFFFu : expected);
      QVERIFY(WorkEqualsClean(*form_));
      form_->UndoItemClick();
      QCOMPARE(test::BitmapBytes(form_->Document().CleanBitmap()), before);
    }
    // 90 degrees about the centre of a square picture: the left column becomes the top row.
    Open(5, 5);
    test::WhenModalIs<TRotateForm>([](TRotateForm* dialog) {
      dialog->UDAngle->setValue(90);
      dialog->OKBtn->click();
    });
    ClickShown(mover_->MovImgRoto);
    for (int x = 0; x < 5; ++x) QCOMPARE(WorkPixel(*form_, x, 0), RGBColor(0, 4 - x, 77));
  }

 private:
  void Open(int w, int h) {
    MakeDocument(*form_, w, h);
    ClickShown(form_->ToolButton(ToolImgCtrl));
  }
  // A marquee over image x 5..14, y 5..11.
  void SelectRectangle() {
    ClickShown(mover_->MovMarquee);
    test::DragOnView(*form_, {5, 5}, {15, 12}, {{10, 8}});
    QTRY_VERIFY(form_->Paint1->HasSelection());
  }
  void PasteNew() {
    PressOkOnMessage();
    ClickShown(mover_->MovPasteNew);
  }

  std::unique_ptr<TSDIAppForm> form_;
  TMoverPanel* mover_ = nullptr;
};

QTEST_MAIN(SelectionPanelTest)
#include "SelectionPanelTest.moc"
