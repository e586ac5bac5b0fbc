// The shadow dialog driven by clicks and keys: its defaults, bars and up-downs following each
// other with the preview, what "OK" and "Default" store, what the close box leaves, and a field
// holding no number.
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "engine/Shadow.h"
#include "paint/Shadowform1.h"
#include "support/Click.h"
#include "support/Modal.h"
#include "widgets/ColorShape.h"
#include "widgets/Slidebar.h"

using namespace korvane;
using korvane::test::Click;
using korvane::test::TypeInto;

// Each slot builds a TShadowForm over a local TShadowSettings. It then checks either the controls
// or the fields that the form wrote back into that same object after a button press or the close
// box.
class TestShadowForm : public QObject {
  Q_OBJECT

 private slots:
  // With default-constructed settings the form opens on "No shadow", offsets of 10, a capacity of
  // 100, blur off and a black shape. The X bar starts at -100 and the blur bar spans kernels 3 to
  // 9.
  void captionsAndDefaults() {
    TShadowSettings settings;
    TShadowForm form(settings);
    QCOMPARE(form.windowTitle(), QString("Shadow settings..."));
    QCOMPARE(form.ShNOP->text(), QString("No shadow"));
    QCOMPARE(form.ShDrop->text(), QString("Drop shadow"));
    QCOMPARE(form.ShBDrop->text(), QString("Drop shadow with dark border on shape"));
    QVERIFY(form.ShNOP->isChecked());
    QCOMPARE(form.X_track->Position(), 10);
    QCOMPARE(form.XUD->value(), 10);
    QCOMPARE(form.X_track->Min(), -100);
    QCOMPARE(form.Blur_track->Min(), 3);
    QCOMPARE(form.Blur_track->Max(), 9);
    QCOMPARE(form.QpctUD->value(), 100);
    QVERIFY(!form.BlurChk->isChecked());
    QCOMPARE(form.Shape3->Color(), QColor(Qt::black));
    // The up-downs' edits are looked up by object name, so renaming those children breaks these
    // lookups.
    QVERIFY(form.findChild<QLineEdit*>("XEdit"));
    QVERIFY(form.findChild<QLineEdit*>("QpctEdit"));
  }

  // Typing in an up-down moves its bar and the preview's shadow; moving a bar sets the up-down.
  void barsFollowFieldsAndPreview() {
    TShadowSettings settings;
    TShadowForm form(settings);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Shape2 stays where it is and serves as the reference. Shape1, the preview's shadow, moves by
    // a third of each offset: X -60 shifts it by -20 and Y 90 by 30.
    const QPoint shape = form.Shape2->pos();
    TypeInto(form.XUD, "-60");
    QTRY_COMPARE(form.X_track->Position(), -60);
    QCOMPARE(form.Shape1->x() - shape.x(), -20);
    // Moving a bar sets its up-down at once, so a plain compare works here. The typed values above
    // and below are polled with QTRY instead.
    form.Y_track->SetPosition(90);
    QCOMPARE(form.YUD->value(), 90);
    QCOMPARE(form.Shape1->y() - shape.y(), 30);
    TypeInto(form.BlurUD, "7");
    QTRY_COMPARE(form.Blur_track->Position(), 7);
  }

  void okStoresTheControls() {
    TShadowSettings settings;
    TShadowForm form(settings);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Click(form.ShDrop);
    Click(form.BlurChk);
    TypeInto(form.XUD, "25");
    TypeInto(form.YUD, "-5");
    TypeInto(form.BlurUD, "9");
    TypeInto(form.QpctUD, "40");
    // OK hides the form and writes every control into settings. The colour is untouched by the
    // controls and stays the default 0.
    Click(form.OK_bnt);
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(settings.ShadowType, static_cast<int>(ShadowDrop));
    QVERIFY(settings.ShadowBlur);
    QCOMPARE(settings.ShadowX, 25);
    QCOMPARE(settings.ShadowY, -5);
    QCOMPARE(settings.ShadowKernel, 9);
    QCOMPARE(settings.ShadowCapacity, 40);
    QCOMPARE(settings.ShadowColor, TColor{0});
  }

  // An emptied field gives its default; the edit takes no letters at all.
  void fieldWithoutNumberGivesDefault() {
    TShadowSettings settings;
    settings.ShadowCapacity = 30;
    settings.ShadowX = -40;
    TShadowForm form(settings);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Capacity is emptied and X gets letters. Both come back as the defaults 100 and 10, not as
    // the 30 and -40 the form opened with.
    TypeInto(form.QpctUD, "");
    TypeInto(form.XUD, "abc");
    Click(form.OK_bnt);
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(settings.ShadowCapacity, 100);
    QCOMPARE(settings.ShadowX, 10);
  }

  void defaultStoresAtOnceCloseKeeps() {
    TShadowSettings settings;
    settings.ShadowType = ShadowDarkBorder;
    settings.ShadowBlur = true;
    settings.ShadowKernel = 8;
    settings.ShadowX = -3;
    settings.ShadowColor = 0x00123456;
    TShadowForm form(settings);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.ShBDrop->isChecked());
    QCOMPARE(form.BlurUD->value(), 8);
    // Default writes the defaults into settings at once, without OK, but keeps ShadowColor.
    Click(form.Default_btn);
    QCOMPARE(settings.ShadowType, 0);
    QVERIFY(!settings.ShadowBlur);
    QCOMPARE(settings.ShadowKernel, 3);
    QCOMPARE(settings.ShadowX, 10);
    QCOMPARE(settings.ShadowColor, TColor{0x00123456});  // the shape's colour is kept
    QVERIFY(form.ShNOP->isChecked());
    // Edits then the close box: nothing stored.
    Click(form.ShDrop);
    TypeInto(form.YUD, "77");
    // After the close box, settings still hold what Default stored: type 0 and Y 10, not the Drop
    // choice and the 77 typed afterwards.
    form.close();
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(settings.ShadowType, 0);
    QCOMPARE(settings.ShadowY, 10);
  }

  // The speed button opens it on the editor's settings.
  void openedBySpeedButton() {
    TSDIAppForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    bool ran = false;
    // The handler is registered before the click that opens the dialog. It plays the user,
    // choosing Drop and pressing OK.
    test::WhenModalIs<TShadowForm>([&](TShadowForm* d) {
      Click(d->ShDrop);
      Click(d->OK_bnt);
      ran = true;
    });
    Click(main.shadow);
    QTRY_VERIFY(ran);
    // Polled, since the editor's settings are read only after the handler has answered the dialog.
    QTRY_COMPARE(main.Editor().Shadow.ShadowType, static_cast<int>(ShadowDrop));
  }
};

// QTEST_MAIN supplies the main function that runs each private slot of TestShadowForm as a test.
QTEST_MAIN(TestShadowForm)
#include "ShadowformTest.moc"
