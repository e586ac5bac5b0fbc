// The contour dialog driven by clicks in the main window: "Create" shows the edges in the view
// and the preview, "OK" stores the clip setting and the threshold and the status panel tells it,
// "Clear" and every new picture (New, Open, Clear Image) empty the contour.
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "engine/Contour.h"
#include "engine/Document.h"
#include "paint/Contureform1.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/TestData.h"
#include "widgets/Slidebar.h"

using namespace korvane;
using korvane::test::Click;
using korvane::test::WhenModalIs;

namespace {

// A dark picture with a bright square in the middle: edges all round it.
void MakeSquarePicture(TSDIAppForm& form) {
  test::MakeDocument(form, 48, 40);
  for (TDib* b : {&form.Document().WorkBitmap(), &form.Document().CleanBitmap()})
    test::FillPixels(*b, [](int x, int y) {
      return x >= 16 && x < 32 && y >= 12 && y < 28 ? RGBColor(220, 220, 220)
                                                    : RGBColor(20, 20, 20);
    });
  form.RefreshView();
}

int PlaneMax(TSDIAppForm& form) {
  const TDib& mask = form.Document().MaskBitmap();
  int most = 0;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      most = std::max<int>(most, mask.ScanLine(y)[3 * x + ContourPlane]);
  return most;
}

QString Panel3(TSDIAppForm& form) { return form.StatusPanels[3]->text(); }

// Opens the dialog with its speed button and runs `act` on it while it is modal.
void WithDialog(TSDIAppForm& form, std::function<void(TContureForm*)> act) {
  bool ran = false;
  WhenModalIs<TContureForm>([&](TContureForm* dialog) {
    act(dialog);
    ran = true;
    if (dialog->isVisible()) dialog->close();
  });
  if (!form.isVisible()) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
  }
  Click(form.conture);
  QTRY_VERIFY(ran);
  QTRY_VERIFY(!form.ContureForm->isVisible());
}

}  // namespace

class TestContourForm : public QObject {
  Q_OBJECT

 private slots:
  void captionsAndDefaults() {
    TSDIAppForm form;
    TContureForm* d = form.ContureForm;
    QCOMPARE(d->windowTitle(), QString("Contour Setup ..."));
    QCOMPARE(d->Styles[0]->objectName(), QString("Conture_SH"));
    QCOMPARE(d->Styles[6]->objectName(), QString("Conture_77"));
    QCOMPARE(d->Styles[2]->text(), QString("Gauss 3x3  + Laplace 3x3  "));
    QVERIFY(d->Styles[0]->isChecked());
    QCOMPARE(d->TrackGray->Position(), 33);
    QCOMPARE(d->LabGray->text(), QString("33%"));
    QCOMPARE(d->TrackTol->Position(), 20);
    QVERIFY(d->ContureClip->isChecked());
    QCOMPARE(d->PaintConture->size(), QSize(150, 150));
    QCOMPARE(d->ConturePrev->title(), QString("Conture empty"));
  }

  // "Create" puts the edge image in the view and the preview; "OK" keeps the contour, takes the
  // edge image out of the view and says "Contour: CLIP".
  void createThenOkClips() {
    TSDIAppForm form;
    MakeSquarePicture(form);
    QCOMPARE(Panel3(form), QString("Contour: OFF"));
    WithDialog(form, [&](TContureForm* d) {
      d->TrackGray->SetPosition(100);
      Click(d->Conture_CR);
      QCOMPARE(d->ConturePrev->title(), QString("Current conture"));
      QVERIFY(!test::WorkEqualsClean(form));  // the edges are in the view
      const QImage preview = d->PaintConture->pixmap().toImage();
      // The square's lower edge (row 28, scaled by 150 / 48) is lit in the preview.
      int lit = 0;
      for (int y = 80; y < 95; ++y) lit = std::max(lit, qGray(preview.pixel(75, y)));
      QVERIFY(lit > 0);
      QCOMPARE(preview.pixelColor(20, 20), QColor(Qt::black));  // flat: no edge
      Click(d->Conture_OK);
    });
    const TContourState& state = form.Editor().Contour;
    QVERIFY(state.ContourExists);
    QVERIFY(state.ContourClip);
    QVERIFY(PlaneMax(form) > 0);
    QCOMPARE(static_cast<int>(state.ContourMax), PlaneMax(form));
    QCOMPARE(static_cast<int>(state.ContourThreshold), state.ContourMax * 20 / 100);
    QVERIFY(test::WorkEqualsClean(form));
    QCOMPARE(Panel3(form), QString("Contour: CLIP"));

    // Unchecked: "Contour: ON".
    WithDialog(form, [&](TContureForm* d) {
      Click(d->ContureClip);
      Click(d->Conture_OK);
    });
    QVERIFY(!state.ContourClip);
    QCOMPARE(Panel3(form), QString("Contour: ON"));
  }

  void grayZeroGivesZeros() {
    TSDIAppForm form;
    MakeSquarePicture(form);
    WithDialog(form, [&](TContureForm* d) {
      d->TrackGray->SetPosition(0);
      Click(d->Conture_CR);
    });
    QCOMPARE(PlaneMax(form), 0);
    QCOMPARE(static_cast<int>(form.Editor().Contour.ContourMax), 0);
  }

  // "OK" before "Create", even without a picture: the threshold from the maximum 255.
  void okBeforeCreateGivesFiftyOne() {
    TSDIAppForm form;
    WithDialog(form, [&](TContureForm* d) {
      Click(d->Conture_CR);  // no picture: nothing
      Click(d->Conture_CLR);
      Click(d->Conture_OK);
    });
    QCOMPARE(static_cast<int>(form.Editor().Contour.ContourThreshold), 51);
    QVERIFY(!form.Editor().Contour.ContourExists);
    QCOMPARE(Panel3(form), QString("Contour: OFF"));
  }

  // The "Tolerance" and "Grayscale" buttons bring their bars back to the defaults.
  void resetButtons() {
    TSDIAppForm form;
    TContureForm* d = form.ContureForm;
    d->TrackTol->SetPosition(70);
    d->TrackGray->SetPosition(5);
    QCOMPARE(d->LabTol->text(), QString("70%"));
    Click(d->TolButton);
    Click(d->GrayButton);
    QCOMPARE(d->TrackTol->Position(), 20);
    QCOMPARE(d->TrackGray->Position(), 33);
    QCOMPARE(d->LabGray->text(), QString("33%"));
  }

  void clearButtonEmptiesIt() {
    TSDIAppForm form;
    MakeSquarePicture(form);
    WithDialog(form, [&](TContureForm* d) {
      Click(d->Conture_CR);
      Click(d->Conture_CLR);
      QCOMPARE(d->ConturePrev->title(), QString("Conture empty"));
      QVERIFY(test::WorkEqualsClean(form));
      Click(d->Conture_OK);
    });
    QCOMPARE(PlaneMax(form), 0);
    QCOMPARE(Panel3(form), QString("Contour: OFF"));
  }

  void clearedByNewOpenAndClearImage_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("New") << 0;
    QTest::newRow("Open") << 1;
    QTest::newRow("Clear Image") << 2;
  }

  void clearedByNewOpenAndClearImage() {
    QFETCH(int, how);
    TSDIAppForm form;
    MakeSquarePicture(form);
    WithDialog(form, [&](TContureForm* d) {
      d->TrackGray->SetPosition(100);
      Click(d->Conture_CR);
      Click(d->Conture_OK);
    });
    QCOMPARE(Panel3(form), QString("Contour: CLIP"));
    if (how == 0) {
      QVERIFY(form.LoadOrCreate(TempPictureName, true));
    } else if (how == 1) {
      const auto dir = test::TestDataDir();
      if (!dir) QSKIP(test::TestDataMissing());
      QVERIFY(form.LoadOrCreate((*dir / "jpeg/good/grey.jpg").string(), false));
    } else {
      form.ClearItemClick();
    }
    const TContourState& state = form.Editor().Contour;
    QVERIFY(!state.ContourExists);
    QCOMPARE(static_cast<int>(state.ContourThreshold), 255);
    QCOMPARE(PlaneMax(form), 0);
    QCOMPARE(Panel3(form), QString("Contour: OFF"));
    QCOMPARE(form.ContureForm->ConturePrev->title(), QString("Conture empty"));
  }
};

QTEST_MAIN(TestContourForm)
#include "ContourformTest.moc"
