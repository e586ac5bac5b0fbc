// Photos in the main window: a portrait phone photo opens upright, a file whose profile cannot be
// read opens with a word in the status bar, a new picture carries no metadata of the photo
// before it, and the preferences turn the orientation off and keep the file's colours.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "imageio/ImageTestUtil.h"
#include "imageio/PhotoFiles.h"
#include "imageio/Vxopensavedlg.h"
#include "support/FormInFolder.h"
#include "support/Modal.h"

using namespace korvane;
using korvane::test::WhenModal;

namespace {

// Four by three cells of 8 x 8 pixels, stored as a camera held on its side stores them.
QString WritePortrait(const QString& path, const test::PhotoBlocks& extra = {}) {
  TDib cells;
  if (!cells.SetSize(32, 24)) return {};
  // Every 8 x 8 cell gets its own first two bytes, 60 per cell column (0 to 180) and 80 per cell
  // row (0 to 160), with the third byte fixed at 200, so a rotation shows in the pixels.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* px = cells.ScanLine(y) + 3 * x;
      px[0] = static_cast<std::uint8_t>(60 * (x / 8));
      px[1] = static_cast<std::uint8_t>(80 * (y / 8));
      px[2] = 200;
    }
  // The caller's extra blocks come first; the orientation value 6 and a camera model are always
  // added, and the model is the tag a new picture must not carry later.
  test::PhotoBlocks blocks = extra;
  blocks.Exif.push_back({"Exif.Image.Orientation", "6"});
  blocks.Exif.push_back({"Exif.Image.Model", "Korvane Test Camera"});
  // The picture is encoded as JPEG and the blocks are put into those bytes before writing. The
  // path is returned so the call can go straight into OpenFile.
  const test::Bytes file = test::WithBlocks(test::EncodePicture(cells, ioJPEG), ioJPEG, blocks);
  test::WriteBytes(path.toStdString(), file);
  return path;
}

// Chooses a combo's item with the arrow keys, as a user would.
void ChooseByKeys(QComboBox* combo, const QString& text) {
  const int target = combo->findText(text);
  QVERIFY2(target >= 0, qPrintable(text));
  combo->setFocus();
  // Steps one item per key press toward the target and stops after ten presses, so a combo that
  // does not move cannot loop; the QCOMPARE then fails.
  for (int guard = 0; combo->currentIndex() != target && guard < 10; ++guard)
    QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
  QCOMPARE(combo->currentText(), text);
}

}  // namespace

class TestPhotoForm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // The window is started fresh for every test function, and form_ points into it only until
  // cleanup stops it.
  void init() {
    QVERIFY(window_.Start());
    form_ = &window_.Form();
  }
  void cleanup() { window_.Stop(); }

  void aPortraitPhotoOpensUpright() {
    // The stored 32 x 24 opens as 24 x 32, with width and height swapped, and the orientation read
    // from the file stays in the IO parameters.
    QVERIFY(form_->OpenFile(WritePortrait(window_.FilePath("portrait.jpg"))));
    QCOMPARE(form_->Document().ImageWidth(), 24);
    QCOMPARE(form_->Document().ImageHeight(), 32);
    QCOMPARE(form_->StatusPanelText(2), QString("24 * 32"));
    QCOMPARE(form_->IOParams().EXIF_Orientation, 6);
  }

  void aBrokenProfileOpensWithAWordInTheStatusBar() {
    // A 300-byte profile with its first four bytes set and the rest one filler byte. The picture
    // must still open at its upright size while panel 0 names the failure.
    test::Bytes icc(300, 0x5A);
    icc[0] = 0, icc[1] = 0, icc[2] = 1, icc[3] = 44;
    QVERIFY(form_->OpenFile(WritePortrait(window_.FilePath("broken.jpg"), {.Icc = icc})));
    QCOMPARE(form_->Document().ImageWidth(), 24);
    QVERIFY2(form_->StatusPanelText(0).contains("colour profile could not be read"),
             qPrintable(form_->StatusPanelText(0)));
  }

  void aNewPictureCarriesNoMetadataOfTheOneBefore() {
    QVERIFY(form_->OpenFile(WritePortrait(window_.FilePath("camera.jpg"))));
    QVERIFY(!form_->IOParams().Metadata.Exif.empty());
    WhenModal([](QWidget* modal) {
      QTest::mouseClick(modal->findChild<QPushButton*>("ButOK"), Qt::LeftButton);
    });
    form_->NewItemClick();
    QVERIFY(form_->IOParams().Metadata.Empty());
    QCOMPARE(form_->IOParams().EXIF_Orientation, 1);

    const QString saved = window_.FilePath("new.jpg");
    // The save dialog is expected as the next modal. Its name is set and Save clicked, and
    // QTRY_VERIFY below allows the file to appear after the click.
    WhenModal([saved](QWidget* modal) {
      auto* dialog = qobject_cast<TSaveVistelDialog*>(modal);
      QVERIFY(dialog);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(saved);
      QTest::mouseClick(
          dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save),
          Qt::LeftButton);
    });
    form_->SavAsItemClick();
    QTRY_VERIFY(QFile::exists(saved));
    QCOMPARE(test::ReadTags(test::ReadBytes(saved.toStdString())).count("Exif.Image.Model"), 0u);

    // Paste new and the like replace the picture the same way.
    QVERIFY(form_->OpenFile(WritePortrait(window_.FilePath("again.jpg"))));
    // A picture built in memory replaces the opened photo through NewDocumentFrom, and it must
    // clear the metadata as New does.
    TDib pasted;
    QVERIFY(pasted.SetSize(5, 4).ok());
    QVERIFY(form_->NewDocumentFrom(std::move(pasted)));
    QVERIFY(form_->IOParams().Metadata.Empty());
  }

  void preferencesTurnTheOrientationOffAndKeepTheFilesColours() {
    WhenModal([](QWidget* modal) {
      auto* prefs = qobject_cast<TGeneralParams*>(modal);
      QVERIFY(prefs);
      QVERIFY(prefs->OrientationCheck->isChecked());
      QCOMPARE(prefs->OrientationCheck->text(), QString("Apply EXIF orientation on load"));
      QCOMPARE(prefs->ProfileCombo->currentText(), QString("convert to sRGB"));
      // The second page is shown first so the check box can take the click, which lands 8 pixels
      // from its left edge, on the box rather than the text.
      prefs->PageControl1->setCurrentIndex(1);
      QTest::mouseClick(prefs->OrientationCheck, Qt::LeftButton, Qt::NoModifier,
                        QPoint(8, prefs->OrientationCheck->height() / 2));
      ChooseByKeys(prefs->ProfileCombo, "keep the file's colours");
      QTest::mouseClick(prefs->OKBtn, Qt::LeftButton);
    });
    form_->PreferencesItemClick();
    // The form's file formats and the IO parameters both take the new choices; with orientation
    // off, a portrait keeps its stored width of 32.
    QVERIFY(!form_->FileFormats.ApplyOrientation);
    QVERIFY(form_->FileFormats.KeepFileColors);
    QVERIFY(!form_->IOParams().ApplyOrientation);
    QVERIFY(form_->IOParams().KeepFileColors);
    QVERIFY(form_->OpenFile(WritePortrait(window_.FilePath("sideways.jpg"))));
    QCOMPARE(form_->Document().ImageWidth(), 32);
  }

 private:
  test::TFormInFolder window_;
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(TestPhotoForm)
#include "PhotoFormTest.moc"
