// The Colors panel inside the main window, driven by clicks: its controls, "Max RGB" and
// "Apply" with Undo, the cast colour chosen through its swatch, "Reduction" and the brush.
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <set>

#include "app/SDIAppForm.h"
#include "colour/ExchangePanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "view/Vistelview.h"
#include "widgets/ColorShape.h"

using namespace korvane;

namespace {

using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WhenModal;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

// Answers the colour dialog the next press opens with `chosen`, or Cancel when it is invalid;
// `shown` receives the colour it started at.
void AnswerColorDialog(QColor chosen, QColor* shown) {
  // The handler runs when the next modal opens. A modal that is not a colour dialog is simply
  // closed.
  WhenModal([chosen, shown](QWidget* modal) {
    auto* dialog = qobject_cast<QColorDialog*>(modal);
    if (!dialog) {
      modal->close();
      return;
    }
    *shown = dialog->currentColor();
    // An invalid colour stands for Cancel, so the dialog's current colour is left as it opened.
    if (chosen.isValid()) dialog->setCurrentColor(chosen);
    auto* box = dialog->findChild<QDialogButtonBox*>();
    // Presses the dialog's own Ok or Cancel button, so the click goes through the same path a
    // user's press would.
    QTest::mouseClick(box->button(chosen.isValid() ? QDialogButtonBox::Ok
                                                   : QDialogButtonBox::Cancel),
                      Qt::LeftButton);
  });
}

}  // namespace

class ExchangePanelTest : public QObject {
  Q_OBJECT

 private slots:
  // init and cleanup run around every test slot, so each test gets a fresh main window that is
  // deleted afterwards.
  void init() {
    form_ = new TSDIAppForm;
    exch_ = &PanelAs<TExchangePanel>(*form_->ToolPanel(ToolColors));
    QVERIFY(exch_);
    form_->resize(900, 760);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }
  void cleanup() { delete form_; }

  void controlsAsTheyStart() {
    ClickShown(form_->ToolButton(ToolColors));
    QVERIFY(form_->ToolFrame(ToolColors)->isVisible());
    QCOMPARE(form_->ToolFrame(ToolColors)->width(), 83);
    const std::pair<QToolButton*, const char*> buttons[] = {
        {exch_->ExchRG, "Red-Green"},   {exch_->ExchGB, "Green-Blue"},
        {exch_->ExchBR, "Blue-Red"},    {exch_->ExchRGMax, "Max RG"},
        {exch_->ExchGBMax, "Max GB"},   {exch_->ExchBRMax, "Max BR"},
        {exch_->ExchRGBMax, "Max RGB"}, {exch_->ExchRGMin, "Min RG"},
        {exch_->ExchGBMin, "Min GB"},   {exch_->ExchBRMin, "Min BR"},
        {exch_->ExchRGBMin, "Min RGB"}, {exch_->ExchMinMax, "MinMax"},
        {exch_->ExchRound, "Circular"}, {exch_->ExchForg, "Foreground"},
        {exch_->ExchBack, "Background"}, {exch_->ExchCast, "Cast colors"},
        {exch_->ExchTresh, "Threshold"}, {exch_->ExchReduct, "Reduction"}};
    // Buttons in list order map to exchange codes 1 to 17, and the eighteenth, Reduction, maps to
    // ExchangeReduction.
    int code = 1;
    for (const auto& [button, caption] : buttons) {
      QCOMPARE(button->text(), QString(caption));
      QVERIFY(button->isVisible());
      // Checked before the button's own click: only Red-Green starts selected.
      QCOMPARE(button->isChecked(), button == exch_->ExchRG);
      ClickShown(button);
      QCOMPARE(exch_->Capture().ExchangeCode, code == 18 ? int{ExchangeReduction} : code);
      ++code;
    }
    QCOMPARE(exch_->ExchApp->text(), QString("Apply"));
    QCOMPARE(exch_->ExchText1->text(), QString("Cast color"));
    QCOMPARE(exch_->ExchText2->text(), QString("MaxPal"));
    QCOMPARE(exch_->ExchCastColor->toolTip(), QString("Click to casting color"));
    // The cast swatch starts at mid grey, and Capture carries the same colour.
    QCOMPARE(exch_->ExchCastColor->Color(), QColor(128, 128, 128));
    QCOMPARE(exch_->Capture().CastColor.Color, RGBColor(128, 128, 128));
    QVERIFY(exch_->ExchCastColor->isVisible());
    QVERIFY(exch_->ExchPalUD->isVisible());
    // The palette size holds to 2..256, three characters.
    QCOMPARE(exch_->ExchPalUD->value(), 256);
    auto* edit = exch_->ExchPalUD->findChild<QLineEdit*>("ExchEdPal");
    QVERIFY(edit);
    QCOMPARE(edit->maxLength(), 3);
    // Each pair is the value asked and the value kept: asking below 2 keeps 2, and asking above
    // 256 keeps 256.
    const std::pair<int, int> sizes[] = {{1, 2}, {0, 2}, {2, 2}, {77, 77}, {999, 256}};
    for (const auto& [asked, held] : sizes) {
      exch_->ExchPalUD->setValue(asked);
      QCOMPARE(exch_->Capture().PaletteSize, held);
    }
  }

  void maxRgbAppliesAndUndoes() {
    // The expected pixels show that MakeDocument's pixel (x, y) is red x, green y, blue 77. Max
    // RGB therefore turns (4, 6, 77) into 77 in every channel.
    MakeDocument(*form_, 100, 10);
    ClickShown(form_->ToolButton(ToolColors));
    ClickShown(exch_->ExchRGBMax);
    ClickShown(exch_->ExchApp);
    QCOMPARE(WorkPixel(*form_, 4, 6), RGBColor(77, 77, 77));
    QCOMPARE(WorkPixel(*form_, 90, 3), RGBColor(90, 90, 90));
    // Apply commits the result, so the clean copy matches the work picture and undo has a step to
    // restore.
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 4, 6), RGBColor(4, 6, 77));
  }

  void castColourThroughTheSwatch() {
    MakeDocument(*form_, 20, 10);
    ClickShown(form_->ToolButton(ToolColors));
    // Cancel keeps the grey.
    QColor shown;
    AnswerColorDialog(QColor(), &shown);
    QTest::mouseClick(exch_->ExchCastColor, Qt::LeftButton);
    // QTRY waits until the queued handler has answered the dialog and recorded its starting
    // colour.
    QTRY_COMPARE(shown, QColor(128, 128, 128));
    QCOMPARE(exch_->ExchCastColor->Color(), QColor(128, 128, 128));

    // Cleared so the check below proves that the second dialog also opened at the grey.
    shown = QColor();
    AnswerColorDialog(QColor(10, 220, 30), &shown);
    QTest::mouseClick(exch_->ExchCastColor, Qt::LeftButton);
    QTRY_COMPARE(exch_->ExchCastColor->Color(), QColor(10, 220, 30));
    QCOMPARE(shown, QColor(128, 128, 128));
    // The panel's own CastColor record follows the swatch.
    QCOMPARE(exch_->CastColor.Color, RGBColor(10, 220, 30));

    // Between the background and the foreground a channel takes the cast; red below 5 stays.
    SetColorRecord(form_->Editor().ForeColor, clWhite);
    // With background red 5 and a white foreground, red's range is 5..255 and green's and blue's
    // are 0..255. Pixel (8, 4, 77) lies inside all three ranges and takes the cast colour
    // entirely; (3, 4, 77) keeps red 3.
    SetColorRecord(form_->Editor().BackColor, RGBColor(5, 0, 0));
    ClickShown(exch_->ExchCast);
    ClickShown(exch_->ExchApp);
    QCOMPARE(WorkPixel(*form_, 8, 4), RGBColor(10, 220, 30));
    QCOMPARE(WorkPixel(*form_, 3, 4), RGBColor(3, 220, 30));
  }

  void reductionToTwoColours() {
    MakeDocument(*form_, 40, 30);
    ClickShown(form_->ToolButton(ToolColors));
    ClickShown(exch_->ExchReduct);
    // A palette of 2 must leave only black and white, as the set check below requires.
    exch_->ExchPalUD->setValue(2);
    ClickShown(exch_->ExchApp);
    std::set<TColor> colours;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) colours.insert(WorkPixel(*form_, x, y));
    QCOMPARE(colours, (std::set<TColor>{clBlack, clWhite}));
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    // Undo brings back the original (x, y, 77) pattern.
    QCOMPARE(WorkPixel(*form_, 7, 5), RGBColor(7, 5, 77));
  }

  // Free hand with "Min RGB": the brush changes the pixels along the path only.
  void aFreeHandDragExchangesUnderTheBrush() {
    MakeDocument(*form_, 120, 60);
    ClickShown(form_->ToolButton(ToolColors));
    ClickShown(exch_->ExchRGBMin);
    // Mouse events go to the view's viewport. Bitmap points are converted to screen points with
    // XBmp2Scr and YBmp2Scr so they land on the intended pixels.
    QWidget* vp = form_->Paint1->viewport();
    const auto at = [this](int x, int y) {
      return QPoint(form_->Paint1->XBmp2Scr(x), form_->Paint1->YBmp2Scr(y));
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, at(20, 30));
    for (int x = 25; x <= 60; x += 5) QTest::mouseMove(vp, at(x, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(60, 30));
    // Waits for the stroke to end, which may happen after the release event has been handled.
    QTRY_VERIFY(!form_->Drag().Stroke);
    // Pixel (40, 30, 77) on the path becomes 30 in every channel under Min RGB; row 5 is far from
    // row 30 and keeps its colour.
    QCOMPARE(WorkPixel(*form_, 40, 30), RGBColor(30, 30, 30));   // on the path
    QCOMPARE(WorkPixel(*form_, 100, 5), RGBColor(100, 5, 77));   // far from it
    QVERIFY(WorkEqualsClean(*form_));
  }

  // Pressing Apply with no document open must leave no document behind.
  void applyWithoutDocumentDoesNothing() {
    ClickShown(form_->ToolButton(ToolColors));
    ClickShown(exch_->ExchApp);
    QVERIFY(!form_->Document().HasDocument());
  }

 private:
  TSDIAppForm* form_ = nullptr;
  TExchangePanel* exch_ = nullptr;
};

QTEST_MAIN(ExchangePanelTest)
#include "ExchangePanelTest.moc"
