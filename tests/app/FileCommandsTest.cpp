// The File menu as a user drives it: open, save, save as, revert, print, preferences, drops.
#include <QStandardPaths>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <fstream>
#include <algorithm>
#include <functional>
#include <vector>
#include <memory>

#include "app/Dialogs.h"
#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "imageio/Iopreviews.h"
#include "imageio/LzwHooks.h"
#include "imageio/Vxopensavedlg.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "support/TestData.h"

using namespace korvane;
using korvane::test::FillPixels;
using korvane::test::WorkPixel;

namespace {

using korvane::test::WhenModal;
using korvane::test::WhenModalIs;


// Answers the next `count` message boxes, one after the other, noting their titles and texts.
void AnswerMessage(bool ok, QStringList* seen = nullptr, int count = 1) {
  // The last step re-arms for the next box only after this one is answered, so with count 2 the
  // second handler exists only once the first box has been clicked.
  WhenModal([ok, seen, count](QWidget* modal) {
    auto* box = qobject_cast<TWngForm*>(modal);
    QVERIFY(box);
    // Entries are "title|text", the form the tests compare against, e.g. "Error...|...".
    if (seen) *seen << box->windowTitle() + "|" + box->Wngmsg->text();
    // OK when ok is true, the other button otherwise.
    QTest::mouseClick(ok ? box->WngOK : box->WngNOK, Qt::LeftButton);
    if (count > 1) AnswerMessage(ok, seen, count - 1);
  });
}

// A 24-bit BMP whose pixel (x, y) is red 10x, green 20y, blue 99, or a 1-bit one of a
// checkerboard.
QString WriteBmp(const QString& path, int w, int h, bool oneBit = false) {
  TDib image;
  // A failed allocation gives an empty string, which callers check with isEmpty.
  if (!image.SetSize(w, h)) return {};
  // E.g. pixel (4, 2) is RGB(40, 40, 99). In the checkerboard, x+y even is black and odd is white,
  // so (0, 0) is black and (1, 0) and (3, 2) are white.
  FillPixels(image, [oneBit](int x, int y) {
    if (oneBit) return (x + y) % 2 ? clWhite : clBlack;
    return RGBColor(10 * x, 20 * y, 99);
  });
  TVistelIO io;
  io.SetAttachedBitmap(&image);
  // One sample of one bit per pixel makes the saved file 1-bit.
  if (oneBit) {
    io.Params.BitsPerSample = 1;
    io.Params.SamplesPerPixel = 1;
  }
  // A failed write also gives an empty string.
  return io.SaveToFile(path.toStdString()) ? path : QString();
}

}  // namespace

class TestFileCommands : public QObject {
  Q_OBJECT

 private slots:
  // Qt's own settings (the file dialogs' history) go to a test location, not the user's.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Each test gets a fresh folder as the current directory, so names relative to it, such as
  // temp_picture.bmp, land there. It also gets a new form, shown and active.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    form_ = new TSDIAppForm;
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }
  // The form goes first, then the old directory comes back; dir_ itself is replaced by the next
  // init.
  void cleanup() {
    delete form_;
    QDir::setCurrent(previousDir_);
  }

  void openShowsTheFileAndNamesIt() {
    const QString file = WriteBmp(dir_->filePath("five.bmp"), 5, 3);
    QVERIFY(!file.isEmpty());
    QVERIFY(form_->OpenFile(file));
    // The title is the program name, two spaces, a dash and the full path.
    QCOMPARE(form_->windowTitle(), "Korvane_24  - " + file);
    QCOMPARE(QString::fromStdString(form_->Editor().CurrentFileName), file);
    QVERIFY(form_->Editor().DocumentLoaded);
    // Status panel 2 shows the size as "width * height".
    QCOMPARE(form_->StatusPanelText(2), QString("5 * 3"));
    // The last pixel (4, 2) gives 10*4, 20*2, 99.
    QCOMPARE(WorkPixel(*form_, 4, 2), RGBColor(40, 40, 99));
    QCOMPARE(form_->RecentFiles(), QStringList{file});
    QVERIFY(form_->RecentMenu->isEnabled());
  }

  void openThroughTheDialogAndCancel() {
    const QString file = WriteBmp(dir_->filePath("pick.bmp"), 4, 4);
    // The first time the dialog is cancelled, so nothing loads and the title stays the bare
    // program name.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    form_->OpenItemClick();
    QVERIFY(!form_->Document().HasDocument());
    QCOMPARE(form_->windowTitle(), QString("Korvane_24 "));

    WhenModal([file](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      // As a user does: the name typed into the dialog's name field, then Enter.
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      name->setText(file);
      QTest::keyClick(name, Qt::Key_Return);
    });
    form_->OpenItemClick();
    QCOMPARE(QString::fromStdString(form_->Editor().CurrentFileName), file);
    QCOMPARE(form_->Document().ImageWidth(), 4);
  }

  void anUnreadableFileLeavesEverythingAndSaysWhyOnce() {
    const QString good = WriteBmp(dir_->filePath("good.bmp"), 6, 2);
    QVERIFY(form_->OpenFile(good));
    const QString title = form_->windowTitle();
    {
      std::ofstream bad(dir_->filePath("bad.bmp").toStdString(), std::ios::binary);
      // Only the leading "BM" looks like a bitmap; the rest cannot be read as one.
      bad << "BM this is not a picture";
    }
    QStringList seen;
    // Exactly one answer is queued; a size of 1 afterwards shows the error was reported once.
    AnswerMessage(true, &seen);
    QVERIFY(!form_->OpenFile(dir_->filePath("bad.bmp")));
    QCOMPARE(seen.size(), 1);
    // "Error...|" is 9 characters, so a longer entry means the box gave a reason.
    QVERIFY2(seen.front().startsWith("Error...|") && seen.front().size() > 9,
             qPrintable(seen.front()));
    QCOMPARE(form_->windowTitle(), title);
    QCOMPARE(QString::fromStdString(form_->Editor().CurrentFileName), good);
    QCOMPARE(form_->Document().ImageWidth(), 6);
    // The earlier picture is untouched: (5, 1) is 10*5, 20*1, 99.
    QCOMPARE(WorkPixel(*form_, 5, 1), RGBColor(50, 20, 99));
  }

  void aBlackAndWhiteFileOpensAsColour() {
    const QString file = WriteBmp(dir_->filePath("bw.bmp"), 4, 3, true);
    QVERIFY(!file.isEmpty());
    QVERIFY(form_->OpenFile(file));
    // The 1-bit checkerboard is widened to 24 bits per pixel, black and white kept.
    QCOMPARE(form_->Document().WorkBitmap().BitsPerPixel(), 24);
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(0, 0, 0));
    QCOMPARE(WorkPixel(*form_, 1, 0), RGBColor(255, 255, 255));
    QCOMPARE(WorkPixel(*form_, 3, 2), RGBColor(255, 255, 255));
  }

  void saveNeedsADocumentAndAsks() {
    QStringList seen;
    AnswerMessage(true, &seen);
    form_->SaveItemClick();
    AnswerMessage(true, &seen);
    form_->SavAsItemClick();
    const QString nothing = "Error...|Nothing loaded, nothing to save. Press any button. ";
    QCOMPARE(seen, (QStringList{nothing, nothing}));

    // After New the picture has no file of its own: Save asks for a name rather than writing
    // temp_picture.bmp where the program runs; cancelling writes nothing.
    WhenModal([](QWidget* modal) {
      // New's size dialog is accepted with its OK button.
      QTest::mouseClick(modal->findChild<QPushButton*>("ButOK"), Qt::LeftButton);
    });
    form_->NewItemClick();
    // Cancelling the name dialog must write nothing, not even the temporary name.
    WhenModalIs<TSaveVistelDialog>([](TSaveVistelDialog* dialog) { dialog->reject(); });
    form_->SaveItemClick();
    QVERIFY(!QFile::exists(dir_->filePath("temp_picture.bmp")));
    const QString named = dir_->filePath("named.bmp");
    WhenModalIs<TSaveVistelDialog>([named](TSaveVistelDialog* dialog) {
      dialog->SetNameText(named);
      QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    form_->SaveItemClick();
    QVERIFY(QFile::exists(named));
    QVERIFY(!QFile::exists(dir_->filePath("temp_picture.bmp")));
    // Once it has a file, Save confirms and writes there.
    seen.clear();
    AnswerMessage(true, &seen);
    form_->SaveItemClick();
    QCOMPARE(seen, QStringList{"Save...|Press OK to save all changes !"});
  }

  void revertReloadsTheLastSavedFile() {
    const QString file = WriteBmp(dir_->filePath("rev.bmp"), 3, 3);
    QVERIFY(form_->OpenFile(file));
    // All three bytes of the first pixel become 7, so the check does not depend on byte order.
    std::uint8_t* p = form_->Document().WorkBitmap().ScanLine(0);
    p[0] = p[1] = p[2] = 7;
    // Answering no to the question keeps the change.
    AnswerMessage(false);
    form_->RevertItemClick();
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(7, 7, 7));
    QStringList seen;
    AnswerMessage(true, &seen);
    form_->RevertItemClick();
    QCOMPARE(seen, QStringList{"Revert...|Press OK to lose all changes since your last save!"});
    // The reloaded first pixel is (0, 0) of the written file: 0, 0, 99.
    QCOMPARE(WorkPixel(*form_, 0, 0), RGBColor(0, 0, 99));
  }

  void revertOfANewImageNeverSavedReportsTheMissingFile() {
    // A new picture is named TempPictureName but has no file, so Revert asks and then reports that
    // the file is missing, not a wrong format, and the picture and its name stay.
    WhenModal([](QWidget* modal) {
      QTest::mouseClick(modal->findChild<QPushButton*>("ButOK"), Qt::LeftButton);
    });
    form_->NewItemClick();
    QVERIFY(form_->Document().HasDocument());
    QStringList seen;
    AnswerMessage(true, &seen, 2);  // the question, then the report
    form_->RevertItemClick();
    QVERIFY2(seen.size() == 2, qPrintable(seen.join(" / ") + " | " + form_->StatusPanelText(0)));
    QVERIFY2(seen[1].startsWith("Error...|") && !seen[1].contains("Wrong image format"),
             qPrintable(seen[1]));
    QVERIFY(form_->Document().HasDocument());
    QCOMPARE(QString::fromStdString(form_->Editor().CurrentFileName), QString(TempPictureName));
  }

  void saveAsRenamesAndAFailedWriteKeepsTheOldFile() {
    const QString file = WriteBmp(dir_->filePath("orig.bmp"), 4, 2);
    QVERIFY(form_->OpenFile(file));
    // Cancelling Save As keeps the current name.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    form_->SavAsItemClick();
    QCOMPARE(QString::fromStdString(form_->Editor().CurrentFileName), file);

    const QString copy = dir_->filePath("copy.bmp");
    WhenModal([copy](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      name->setText(copy);
      QTest::keyClick(name, Qt::Key_Return);
    });
    form_->SavAsItemClick();
    QCOMPARE(form_->windowTitle(), "Korvane_24  - " + copy);
    QVERIFY(QFile::exists(copy));

    // A folder that does not exist: the reason is shown and nothing is written.
    QStringList seen;
    AnswerMessage(true, &seen);
    // A subfolder that does not exist makes the write fail with one error box.
    QVERIFY(!form_->WriteDocument(dir_->filePath("missing/out.bmp")));
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.front().startsWith("Error...|"));

    // A save stopped on the way (as Escape does) leaves the file there as it was.
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // One byte is flipped so a finished write would differ from the file on disk. The progress
    // hook then sets Aborting at its first report, so the write stops and the file's bytes must be
    // the same as before.
    form_->Document().WorkBitmap().ScanLine(0)[0] ^= 0xFF;
    form_->ImageIO.OnProgress = [this](void*, int) { form_->ImageIO.Aborting = true; };
    QVERIFY(!form_->WriteDocument(copy));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
  }

  // As a user would: a PNG opened, saved as TIFF with LZW chosen through "Advanced", opened back.
  void pngSavedAsLzwTiffThroughAdvancedComesBack() {
    const auto data = test::TestDataDir();
    // The test is skipped where the shared test pictures are absent.
    if (!data) QSKIP(test::TestDataMissing());
    const QString png = QString::fromStdString((*data / "png/good/basn2c08.png").string());
    QVERIFY(form_->OpenFile(png));
    const TDib& work = form_->Document().WorkBitmap();
    // The picture's bytes before saving, compared with what reopening the TIFF gives.
    const std::vector<std::uint8_t> before(work.Rows(), work.Rows() + work.ByteSize());

    const QString tiff = dir_->filePath("saved.tif");
    WhenModalIs<TSaveVistelDialog>([tiff](TSaveVistelDialog* dialog) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      // It opens on the picture's own file, selected in the list; the new name replaces it.
      QCOMPARE(name->text(), QString("basn2c08.png"));
      dialog->SetNameText(tiff);
      // The options window is modal inside the Advanced click, so its handler is set up before the
      // click. The Return that follows then confirms the save dialog.
      WhenModalIs<TfIOPreviews>([](TfIOPreviews* options) {
        QVERIFY(options->TiffCompressionCombo->isVisible());
        options->TiffCompressionCombo->setCurrentText("LZW");
        QTest::mouseClick(options->OKButton, Qt::LeftButton);
      });
      QTest::mouseClick(dialog->AdvancedButton, Qt::LeftButton);
      QTest::keyClick(name, Qt::Key_Return);
    });
    form_->SavAsItemClick();
    // The LZW choice made in the options window is kept in the form's IO parameters.
    QCOMPARE(form_->IOParams().TIFF_Compression, ioTIFF_LZW);
    TVistelIO probe;
    // The saved file's header is read back by a separate IO object to see what was really written.
    InstallLzwCoders(probe.Params);
    probe.ParamsFromFile(tiff.toStdString());
    QCOMPARE(probe.Params.FileType, ioTIFF);
    QCOMPARE(probe.Params.TIFF_Compression, ioTIFF_LZW);

    QVERIFY(form_->OpenFile(tiff));
    const TDib& back = form_->Document().WorkBitmap();
    QCOMPARE(back.Width(), 32);
    QVERIFY(std::equal(before.begin(), before.end(), back.Rows()));
  }

  void printWithoutAPictureSaysThereIsNothing() {
    QStringList seen;
    AnswerMessage(true, &seen);
    form_->PrintItemClick();
    QCOMPARE(seen, QStringList{"Printing...|There is no picture to print."});
  }

  // The menu's "Print" opens the preview of the committed picture, landscape for a wide one; the
  // picture is left as it was.
  void filePrintOpensThePreview() {
    // At 120 x 60 the picture is wider than tall, so the preview is expected in landscape.
    korvane::test::MakeDocument(*form_, 120, 60);
    const std::vector<std::uint8_t> before(
        form_->Document().CleanBitmap().Rows(),
        form_->Document().CleanBitmap().Rows() + form_->Document().CleanBitmap().ByteSize());
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool ownResolution = false;
    WhenModalIs<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
      QCOMPARE(dialog->windowTitle(), QString("Print"));
      orientation = dialog->printer()->pageLayout().orientation();
      // Only the presence of an action with this object name is checked.
      ownResolution = dialog->findChild<QAction*>("PrintOwnResolution") != nullptr;
      dialog->reject();
    });
    form_->PrintItem->trigger();
    QCOMPARE(orientation, QPageLayout::Landscape);
    QVERIFY(ownResolution);
    // Printing must leave the committed picture byte for byte as it was.
    QVERIFY(std::equal(before.begin(), before.end(), form_->Document().CleanBitmap().Rows()));
  }

  void preferencesApplyOnOkAndCancelKeepsEverything() {
    // Stored BMP version 3 shows as BMPCombo index 3 and PCX version 2 as PCXCombo index 1; PCX
    // index 4 is read back as version 5.
    form_->FileFormats.BMP_Version = 3;
    form_->FileFormats.PCX_Version = 2;
    form_->IOParams().JPEG_Quality = 33;  // as the save dialog's options left it
    const QString tutorial = form_->GeneralParams->TutorialDir;
    // Takes a member pointer to the button, so the same edits are made and only the closing button
    // differs.
    const auto edit = [](QPushButton* TGeneralParams::*button) {
      WhenModal([button](QWidget* modal) {
        auto* prefs = qobject_cast<TGeneralParams*>(modal);
        QVERIFY(prefs);
        QCOMPARE(prefs->windowTitle(), QString("General Program Parameters..."));
        QCOMPARE(prefs->GIFCombo->currentIndex(), 0);
        QCOMPARE(prefs->BMPCombo->currentIndex(), 3);
        QCOMPARE(prefs->PCXCombo->currentIndex(), 1);
        prefs->GIFCombo->setCurrentIndex(1);
        prefs->PCXCombo->setCurrentIndex(4);
        prefs->DirectoryEdit2->setText("/somewhere/tutor");
        prefs->CheckBox1->setChecked(false);
        // Clicking the chosen button: Cancel must undo every edit, OK must apply them.
        QTest::mouseClick(prefs->*button, Qt::LeftButton);
      });
    };
    // Cancel: everything as it was.
    edit(&TGeneralParams::CancelBtn);
    form_->PreferencesItemClick();
    // GIF index 0 is "GIF89a" and index 1 "GIF87a", as the two checks show.
    QCOMPARE(form_->FileFormats.GIF_Version, std::string("GIF89a"));
    QCOMPARE(form_->FileFormats.PCX_Version, 2);
    // The value the save options left survives Cancel.
    QCOMPARE(form_->IOParams().JPEG_Quality, 33);
    QCOMPARE(form_->GeneralParams->TutorialDir, tutorial);
    QVERIFY(form_->GeneralParams->SavePreview());
    // OK applies, the kept format values over what the options window chose.
    edit(&TGeneralParams::OKBtn);
    form_->PreferencesItemClick();
    QCOMPARE(form_->FileFormats.GIF_Version, std::string("GIF87a"));
    QCOMPARE(form_->FileFormats.PCX_Version, 5);
    QCOMPARE(form_->IOParams().GIF_Version, std::string("GIF87a"));
    // Stored BMP version 3 reaches the IO parameters as ioBMP_BMOS2V2.
    QCOMPARE(form_->IOParams().BMP_Version, ioBMP_BMOS2V2);
    QCOMPARE(form_->GeneralParams->TutorialDir, QString("/somewhere/tutor"));
    // The unticked CheckBox1 is read back as SavePreview being false.
    QVERIFY(!form_->GeneralParams->SavePreview());
  }

  void droppingAnImageOpensIt() {
    const QString file = WriteBmp(dir_->filePath("dropped.bmp"), 2, 5);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_, &enter);
    // A local image file offered by dragging is accepted.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_, &drop);
    // Polled, so the open may finish after the drop event returns.
    QTRY_COMPARE(form_->Document().ImageHeight(), 5);
    QCOMPARE(QString::fromStdString(form_->Editor().CurrentFileName), file);

    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(dir_->filePath("notes.txt"))});
    QDragEnterEvent other(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Set to not accepted first, so acceptance afterwards could only come from the form.
    other.setAccepted(false);
    QApplication::sendEvent(form_, &other);
    // A file named .txt is refused at the drag-enter stage.
    QVERIFY(!other.isAccepted());
  }

 private:
  // Owned here and replaced by each init; the form and current directory point into it.
  std::unique_ptr<QTemporaryDir> dir_;  // a fresh folder for each test
  // The working directory before the test, put back by cleanup.
  QString previousDir_;
  // Created in init and deleted in cleanup.
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(TestFileCommands)
#include "FileCommandsTest.moc"
