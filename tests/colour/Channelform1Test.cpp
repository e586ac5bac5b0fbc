// The transparency & channels dialog driven by keys and clicks, and the panic reset.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "app/SDIAppForm.h"
#include "colour/Channelform1.h"
#include "engine/EditorState.h"
#include "support/Modal.h"
#include "widgets/ColorShape.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

using korvane::test::WhenModal;

}  // namespace

class TestChannelForm : public QObject {
  Q_OBJECT

 private slots:
  // Checks that the transparency slider and the channel boxes write into editor.WriteBack as soon
  // as they change, while the pixel variation slider only updates its label until Chann_OK is
  // pressed.
  void controlsAreLiveAndPixelVaryWaitsForOk() {
    TEditorState editor;
    editor.SetDefaultColors();
    TChannelForm form(editor);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.TrackTrans->setFocus();
    // End moves the slider to its maximum, which the label shows as 100 and the write-back holds
    // as TransparencyScale.
    QTest::keyClick(form.TrackTrans, Qt::Key_End);
    QCOMPARE(form.LabTrans->text(), QString("100"));
    QCOMPARE(editor.WriteBack.Transparency, TransparencyScale);
    form.TrackTrans->SetPosition(30);
    QCOMPARE(editor.WriteBack.Transparency, 1258291);  // trunc(0.3 * 2^22)
    // The expected array shows that one click on CGreen turns green off and leaves red and blue
    // on.
    QTest::mouseClick(form.CGreen, Qt::LeftButton);
    QCOMPARE(editor.WriteBack.ChannelOn, (std::array<bool, 3>{true, false, true}));
    form.TrackPixelVary->SetPosition(40);
    QCOMPARE(form.LabPixelVary->text(), QString("40"));
    // Still zero, because the slider position is copied into the write-back only when the dialog
    // is accepted.
    QCOMPARE(editor.WriteBack.PixelVary, 0);
    QTest::mouseClick(form.Chann_OK, Qt::LeftButton);
    QCOMPARE(editor.WriteBack.PixelVary, 40);
    QVERIFY(!form.isVisible());
  }

  // Starts from values that differ from the defaults, so that each field Chann_def resets is seen
  // to change.
  void defaultResetsEverything() {
    TEditorState editor;
    editor.SetDefaultColors();
    SetColorRecord(editor.LowColor, RGBColor(5, 6, 7));
    editor.WriteBack.ChannelOn = {false, false, true};
    editor.WriteBack.PixelVary = 33;
    TChannelForm form(editor);
    // The form reads ChannelOn when it is built, so the blue box already shows the false set
    // above.
    QCOMPARE(form.CBlue->isChecked(), false);
    // Chann_def resets the write-back and the low and high colours, and the swatch and the slider
    // follow the editor.
    QTest::mouseClick(form.Chann_def, Qt::LeftButton);
    QCOMPARE(editor.WriteBack.ChannelOn, (std::array<bool, 3>{true, true, true}));
    QCOMPARE(editor.WriteBack.Transparency, 0);
    QCOMPARE(editor.LowColor.Color, clBlack);
    QCOMPARE(editor.HighColor.Color, clWhite);
    QCOMPARE(form.ColorLow->Color(), QColor(Qt::black));
    QCOMPARE(form.TrackPixelVary->Position(), 0);
  }

  // Runs in the full main window, where the panic button asks for confirmation in a modal dialog
  // that is answered here with WngOK.
  void panicButtonResetsTheTransparency() {
    TSDIAppForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.ChannelForm->TrackTrans->SetPosition(70);
    main.Editor().WriteBack.PixelVary = 12;
    const TColor fore = main.Editor().ForeColor.Color;
    // Registered before the click, because the modal dialog the click opens blocks until it is
    // answered.
    WhenModal([](QWidget* dialog) {
      QTest::mouseClick(dialog->findChild<QPushButton*>("WngOK"), Qt::LeftButton);
    });
    QTest::mouseClick(main.panic, Qt::LeftButton);
    QCOMPARE(main.Editor().WriteBack.Transparency, 0);
    QCOMPARE(main.Editor().WriteBack.PixelVary, 0);
    // Panic resets transparency and pixel variation but leaves the foreground colour as it was.
    QCOMPARE(main.Editor().ForeColor.Color, fore);
  }
};

QTEST_MAIN(TestChannelForm)
#include "Channelform1Test.moc"
