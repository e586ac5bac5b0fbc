// The resize and canvas dialogs driven as a user drives them: typing into the size fields with
// the aspect linked, the zoom slider previewing on the view, super-sampling refused for an
// enlargement, the position buttons, and margins that leave no pixel.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "selection/Enlargeform1.h"
#include "selection/Resizeform1.h"
#include "support/Click.h"
#include "support/Modal.h"

using namespace korvane;
using korvane::test::Click;
using korvane::test::TypeInto;
using korvane::test::WhenModalIs;

class GeometryFormsTest : public QObject {
  Q_OBJECT

 private slots:
  // With the 400 x 300 picture and the aspect linked, 200 wide gives 200 * 300 / 400 = 150 high,
  // and 90 high gives 90 * 400 / 300 = 120 wide. The zoom starts at 250 but must read 100 once the
  // dialog is shown.
  void ResizeLinksTheAspectAndPreviewsTheZoom() {
    TResizeForm form;
    form.PictureWidth = 400;
    form.PictureHeight = 300;
    int zoom = 250;
    // Both lambdas reach the local zoom by reference, so the test sees every zoom the dialog reads
    // from or sets on the view.
    form.ViewZoom = [&] { return zoom; };
    form.SetViewZoom = [&](int percent) { zoom = percent; };
    bool checked = false;
    WhenModalIs<TResizeForm>([&](TResizeForm* f) {
      QCOMPARE(f->UDXord->value(), 400);
      QCOMPARE(zoom, 100);
      Click(f->Ratio);
      TypeInto(f->UDXord, "200");
      QCOMPARE(f->UDYord->value(), 150);
      TypeInto(f->UDYord, "90");
      QCOMPARE(f->UDXord->value(), 120);
      // The slider: 100 -> 200 by "1->2", then a page to the left.
      Click(f->Mult2);
      QCOMPARE(f->LabZoom->text(), QString("200%"));
      QCOMPARE(zoom, 200);
      // At 200% the size fields follow the slider: 400 * 2 = 800 and 300 * 2 = 600.
      QCOMPARE(f->UDXord->value(), 800);
      QCOMPARE(f->UDYord->value(), 600);
      f->TrackZoom->setFocus();
      QTest::keyClick(f->TrackZoom, Qt::Key_PageDown);
      QCOMPARE(f->TrackZoom->value(), 151);
      // The width follows the new slider value: 400 * 151 / 100 = 604.
      QCOMPARE(f->UDXord->value(), 604);
      Click(f->Div2);
      // Halving 151 in whole numbers gives 75.
      QCOMPARE(f->TrackZoom->value(), 75);
      Click(f->InterSuper);
      checked = true;
      Click(f->CancelBtn);
    });
    form.exec();
    QVERIFY(checked);
    QVERIFY(!form.ResizeAccepted);
    QCOMPARE(zoom, 250);  // closing puts the view's zoom back
  }

  // A width of 500 grows the 400-pixel side, so super-sampling gives way to nearest neighbour. 200
  // x 150 shrinks both sides, so super-sampling is kept. After OK the radio buttons must show the
  // method actually used.
  void SuperSamplingFallsBackToNearestNeighbourWhenASideGrows() {
    struct {
      const char* width;
      const char* height;
      int expected;
    } const cases[] = {{"500", "300", kInterNearest}, {"200", "150", kInterSuper}};
    for (const auto& c : cases) {
      TResizeForm form;
      form.PictureWidth = 400;
      form.PictureHeight = 300;
      WhenModalIs<TResizeForm>([&](TResizeForm* f) {
        TypeInto(f->UDXord, c.width);
        TypeInto(f->UDYord, c.height);
        Click(f->InterSuper);
        Click(f->OKBtn);
      });
      form.exec();
      QVERIFY(form.ResizeAccepted);
      QCOMPARE(form.Params().Interpolation, c.expected);
      QCOMPARE(form.InterSuper->isChecked(), c.expected == kInterSuper);
      QCOMPARE(form.InterNN->isChecked(), c.expected == kInterNearest);
      QCOMPARE(form.Params().Width, QString(c.width).toInt());
    }
  }

  void ResizeFieldsClampAndTakeTheDefaultForText() {
    TResizeForm form;
    form.PictureWidth = 40;
    form.PictureHeight = 30;
    WhenModalIs<TResizeForm>([&](TResizeForm* f) {
      TypeInto(f->UDXord, "99999");  // the field takes no more digits than 20000 has
      TypeInto(f->UDYord, "");
      Click(f->OKBtn);
    });
    form.exec();
    QVERIFY(form.ResizeAccepted);
    // The oversized text ends up as 9999, not as the typed 99999.
    QCOMPARE(form.Params().Width, 9999);
    // An emptied height takes the field's default rather than a value derived from the aspect.
    QCOMPARE(form.Params().Height, kResampleHeight.Default);
  }

  // The canvas cannot be narrower than the picture, so the width minimum is 30. Bottom-right on a
  // 33 x 40 canvas puts the 30 x 20 picture at x = 33 - 30 = 3 and y = 40 - 20 = 20.
  void CanvasPlacesThePictureByThePressedButton() {
    TEnlargeForm form;
    form.PictureWidth = 30;
    form.PictureHeight = 20;
    WhenModalIs<TEnlargeForm>([&](TEnlargeForm* f) {
      QVERIFY(f->PosCC->isChecked());
      QCOMPARE(f->UDXord->minimum(), 30);
      Click(f->Mult2);
      QCOMPARE(f->UDXord->value(), 60);
      QCOMPARE(f->UDYord->value(), 40);
      TypeInto(f->UDXord, "33");
      Click(f->PosBR);
      Click(f->EnlargeBtn);
    });
    form.exec();
    QVERIFY(form.EnlargeAccepted);
    QVERIFY(!form.CutAccepted);
    QCOMPARE(form.EnlargeParams().Width, 33);
    QCOMPARE(form.EnlargeParams().Height, 40);
    QCOMPARE(form.EnlargeParams().Position, kCanvasBottomRight);
    QCOMPARE(form.CanvasOffset.x, 3);
    QCOMPARE(form.CanvasOffset.y, 20);
  }

  // While MarginBox is on, typing one margin sets the others, as the bottom following the left
  // shows. Left and right of 10 each cut 20 from a width of 15, so the cut is refused and the
  // dialog stays open. With MarginBox off, the right keeps its 10 until 4 is typed, and the top
  // keeps 10.
  void MarginsLeavingNoPixelAreRefusedAndTheDialogStays() {
    TEnlargeForm form;
    form.PictureWidth = 15;
    form.PictureHeight = 40;
    QString refusal;
    // The refusal message is captured here instead of being shown, so the test can compare it and
    // carry on clicking.
    form.OnRefused = [&](const QString& message) { refusal = message; };
    bool stayed = false;
    WhenModalIs<TEnlargeForm>([&](TEnlargeForm* f) {
      Click(f->MarginBox);
      TypeInto(f->UDLeft, "10");
      QCOMPARE(f->UDBottom->value(), 10);
      Click(f->MarginBtn);
      QCOMPARE(refusal, QString(kMarginsLeaveNothing));
      stayed = f->isVisible();
      Click(f->MarginBox);
      TypeInto(f->UDLeft, "0");
      QCOMPARE(f->UDRight->value(), 10);
      TypeInto(f->UDRight, "4");
      Click(f->MarginBtn);
    });
    form.exec();
    QVERIFY(stayed);
    QVERIFY(form.CutAccepted);
    QCOMPARE(form.Margins.Left, 0);
    QCOMPARE(form.Margins.Right, 4);
    QCOMPARE(form.Margins.Top, 10);
  }
};

// QTEST_MAIN creates the application object and runs each private slot in turn.
QTEST_MAIN(GeometryFormsTest)
#include "GeometryFormsTest.moc"
