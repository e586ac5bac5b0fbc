// The "ColorTwist" tab and the grey dialog inside the main window, driven by clicks.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include <cstdlib>

#include "app/SDIAppForm.h"
#include "colour/ColortwisterPanel.h"
#include "colour/Grayscaleform1.h"
#include "selection/MoverPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "widgets/Slidebar.h"

using namespace korvane;
using korvane::test::ClickShown;
using korvane::test::MakeDocument;
using korvane::test::WorkEqualsClean;
using korvane::test::WorkPixel;

class TwistGrayPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // The colour twist panel is looked up before the editor is shown. It stays valid as long as
  // form_ lives.
  void init() {
    form_ = new TSDIAppForm;
    twist_ = &PanelAs<TColortwisterPanel>(*form_->ToolPanel(ToolColorTwist));
    QVERIFY(test::ShowEditor(*form_));
  }
  void cleanup() { delete form_; }

  void identityThenKillRedApplyUndo() {
    MakeDocument(*form_, 40, 30);  // red x, green y, blue 77
    // Clicks the centre of tab 2 rather than switching tabs directly, so the tab bar's own click
    // handling runs.
    QTest::mouseClick(form_->TabBar1, Qt::LeftButton, {}, form_->TabBar1->tabRect(2).center());
    QTRY_VERIFY(twist_->Frame()->isVisible());
    // Field 0 showing 1 and field 1 showing 0 are the identity's first entries. Field 12 can only
    // be read, not typed into.
    QCOMPARE(twist_->Fields[0]->text(), QString("1"));
    QCOMPARE(twist_->Fields[1]->text(), QString("0"));
    QVERIFY(twist_->Fields[12]->isReadOnly());
    QVERIFY(twist_->TwistSC31->isChecked());
    for (QToolButton* b : twist_->Presets) QVERIFY(!b->isChecked());

    // With no preset chosen, applying keeps the pixel painted at (20, 10): red 20, green 10, blue
    // 77.
    ClickShown(twist_->TwistApp);  // nothing chosen: the identity
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(20, 10, 77));

    ClickShown(twist_->Presets[6]);  // "Sature a bit"
    QVERIFY(twist_->TwistSC23->isChecked());
    // The fields show numbers in the system locale, so the expected text is formatted the same way
    // to hold on any decimal separator.
    QCOMPARE(twist_->Fields[0]->text(), QLocale::system().toString(1.1, 'g', 10));
    QCOMPARE(twist_->Fields[1]->text(), QLocale::system().toString(-0.05, 'g', 10));
    // Choosing a second preset unchecks the first and switches the radio choice back to TwistSC31.
    ClickShown(twist_->Presets[5]);  // "KillRed"
    QVERIFY(twist_->Presets[5]->isChecked());
    QVERIFY(!twist_->Presets[6]->isChecked());
    QVERIFY(twist_->TwistSC31->isChecked());
    QCOMPARE(twist_->Fields[10]->text(), QString("0"));
    twist_->Fields[3]->setText("abc");  // not a number: counts 0
    ClickShown(twist_->TwistApp);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(0, 10, 77));
    // After applying, work equals clean, so the change is committed and the undo below can take it
    // back.
    QVERIFY(WorkEqualsClean(*form_));
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(20, 10, 77));
  }

  // The slider shows its value, "Grayscale" puts it back to 33, OK turns the picture grey in one
  // undo step; Cancel leaves picture and undo copy as they were.
  void greyDialog() {
    MakeDocument(*form_, 40, 30);
    ClickShown(form_->ToolButton(ToolImgCtrl));
    auto& mover = PanelAs<TMoverPanel>(*form_->ToolPanel(ToolImgCtrl));
    // The dialog opens beside the panel, level with its button.
    const int buttonTop = mover.MovGray->mapToGlobal(QPoint(0, 0)).y();
    int dialogTop = 0;
    // The handler must be registered before the click, because the modal dialog blocks inside
    // ClickShown until it closes.
    korvane::test::WhenModalIs<TGrayScaleForm>([&dialogTop](TGrayScaleForm* d) {
      dialogTop = d->frameGeometry().top();
      d->TrackGray->SetPosition(80);
      QCOMPARE(d->LabGray->text(), QString("80%"));
      // SpeedButton1 puts the slider back to 33, and the label follows it.
      korvane::test::Click(d->SpeedButton1);
      QCOMPARE(d->TrackGray->Position(), 33);
      QCOMPARE(d->LabGray->text(), QString("33%"));
      korvane::test::Click(d->Gray_OK);
    });
    ClickShown(mover.MovGray);
    QVERIFY2(std::abs(dialogTop - buttonTop) <= 2,
             qPrintable(QString("%1 %2").arg(dialogTop).arg(buttonTop)));
    // (20 + 10 + 77) x 0.33 = 35.31
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(35, 35, 35));
    QVERIFY(WorkEqualsClean(*form_));

    // Copies the undo buffer, sized by the clean bitmap's byte count, so the Cancel path can be
    // shown to leave it untouched.
    const std::vector<std::uint8_t> undo(
        form_->Document().UndoPixels(),
        form_->Document().UndoPixels() + form_->Document().CleanBitmap().ByteSize());
    korvane::test::WhenModalIs<TGrayScaleForm>([](TGrayScaleForm* d) {
      d->TrackGray->SetPosition(100);
      korvane::test::Click(d->Gray_NOK);
    });
    ClickShown(mover.MovGray);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(35, 35, 35));
    // Cancel leaves the undo copy unchanged, so the undo below still goes back to the original
    // colours in a single step.
    QVERIFY(std::memcmp(form_->Document().UndoPixels(), undo.data(), undo.size()) == 0);
    QCOMPARE(form_->GrayScaleForm->TrackGray->Position(), 100);  // kept for the next use
    ClickShown(form_->undo);
    QCOMPARE(WorkPixel(*form_, 20, 10), RGBColor(20, 10, 77));
  }

 private:
  TSDIAppForm* form_ = nullptr;
  TColortwisterPanel* twist_ = nullptr;
};

QTEST_MAIN(TwistGrayPanelTest)
#include "TwistGrayPanelTest.moc"
