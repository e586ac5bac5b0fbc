// Settings through the real window: what the user set comes back in the next window, read once.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "paint/Brushform1.h"
#include "support/Click.h"
#include "support/Modal.h"
#include "widgets/Rulerbox.h"
#include "widgets/Slidebar.h"

using namespace korvane;
using korvane::test::WhenModalIs;

// Each private slot below runs as one test; Qt Test calls init before every one of them, so each
// test starts from an emptied settings store and the first window it opens sees a first run.
class TestSettingsForm : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The temporary QSettings is opened in INI format at user scope under the same organisation
    // and application names that the tests below write to, so clearing it here wipes whatever the
    // previous test left.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Korvane_24", "Korvane_24").clear();
  }

  void whatTheUserSetComesBackInTheNextWindow() {
    {
      TSDIAppForm form;
      form.show();
      QVERIFY(QTest::qWaitForWindowActive(&form));
      QVERIFY(!form.RulerBoxH->isVisible());
      // The brush dialog: size 25, then OK.
      WhenModalIs<TBrushForm>([](TBrushForm* dialog) {
        dialog->TrackSize->SetPosition(26);  // positions count the size + 1
        QTest::mouseClick(dialog->BrushOK, Qt::LeftButton);
      });
      form.brushesClick();
      QCOMPARE(form.Editor().Brush.BrushSize, 25);
      form.HRulerItem->trigger();
      QVERIFY(form.RulerBoxH->isVisible());
      // Leaving the block destroys the first window before the second one is built, so the brush
      // size and the horizontal ruler can reach the second window only through the settings store.
      QVERIFY(form.close());
    }
    TSDIAppForm next;
    next.show();
    QVERIFY(QTest::qWaitForWindowActive(&next));
    QCOMPARE(next.Editor().Brush.BrushSize, 25);
    QVERIFY(next.HRulerItem->isChecked());
    QVERIFY(next.RulerBoxH->isVisible());
    WhenModalIs<TBrushForm>([](TBrushForm* dialog) {
      // Reopening the dialog must show the track at 26 for size 25, and reject leaves the stored
      // value alone.
      QCOMPARE(dialog->TrackSize->Position(), 26);
      dialog->reject();
    });
    next.brushesClick();

    // A second activation reads nothing again.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Korvane_24", "Korvane_24")
        .setValue("Brushes/Size", "60");
    // The store now holds 60, yet the size stays 25 after a second FormActivate, so activation
    // reads the settings only once per window.
    next.FormActivate();
    QCOMPARE(next.Editor().Brush.BrushSize, 25);
  }

  // The first window opens maximised; the next comes back where and as large as it was left.
  void theWindowComesBackAsItWasLeft() {
    const QRect left(60, 40, 900, 650);
    {
      TSDIAppForm form;
      form.ShowAsLastLeft();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QVERIFY(form.windowState() & Qt::WindowMaximized);
      form.showNormal();
      form.setGeometry(left);
      // QTRY_COMPARE polls until the geometry matches, because the window system can apply the new
      // position and size after setGeometry has returned.
      QTRY_COMPARE(form.geometry(), left);
      QVERIFY(form.close());
    }
    TSDIAppForm next;
    next.ShowAsLastLeft();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QVERIFY(!(next.windowState() & Qt::WindowMaximized));
    QTRY_COMPARE(next.geometry(), left);
  }

  void anyOtherGifVersionShowsAsGif87aInPreferences() {
    // A GIF version that the preferences combo does not list is stored before the window opens,
    // and the combo must then show GIF87a.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Korvane_24", "Korvane_24")
        .setValue("File_Formats/GIF_Version", "GIF88x");
    TSDIAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    WhenModalIs<TGeneralParams>([](TGeneralParams* prefs) {
      QCOMPARE(prefs->GIFCombo->currentText(), QString("GIF87a"));
      prefs->CancelBtnClick();
    });
    form.PreferencesItemClick();
  }
};

QTEST_MAIN(TestSettingsForm)
#include "SettingsFormTest.moc"
