// The open and save dialogs and the format-options window, driven by clicks and keys: the
// preview's property lines, the filter and extension rules of the save dialog, the undo of
// "Advanced" on cancel, and what each options page writes into the parameter record.
#include <QStandardPaths>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <utility>

#include "widgets/ColorShape.h"
#include "app/SDIAppForm.h"
#include "imageio/FormatParams.h"
#include "imageio/Iopreviews.h"
#include "imageio/Stream.h"
#include "imageio/Vistelio.h"
#include "imageio/Vxopensavedlg.h"
#include "imageio/PhotoFiles.h"
#include "support/Click.h"
#include "view/Vistelview.h"

using namespace korvane;

// Registering the enum as a metatype lets the data functions use TIOPreviewsPage as a QTest column
// and QFETCH read it back.
Q_DECLARE_METATYPE(TIOPreviewsPage)

namespace {

// Runs `act` on the modal window of type T once it is up; gives up (closing whatever is modal)
// after a few seconds, so a wrong window fails the test instead of hanging it.
template <typename T>
void WhenModal(std::function<void(T*)> act, int tries = 300) {
  // The timer fires from the event loop that the modal window's own exec runs, so act sees the
  // open window; WhenModal must therefore be called before the call that blocks, such as Execute
  // or a Click that opens a dialog. With the default 300 tries of 10 ms the wait ends after about
  // three seconds.
  QTimer::singleShot(10, [act, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* wanted = qobject_cast<T*>(modal)) {
      act(wanted);
      return;
    }
    // Closing the modal window lets its exec return, so the test goes on and fails its checks
    // instead of blocking forever.
    if (tries <= 0) {
      if (modal) modal->close();
      return;
    }
    // Each retry schedules a fresh single-shot timer with one try fewer, so only the event loop
    // runs between tries.
    WhenModal<T>(act, tries - 1);
  });
}

// A picture with a different colour in every pixel.
void MakePicture(TDib& dib, int width, int height) {
  // QVERIFY in a helper returns only from the helper, so a failed resize records the failure while
  // the caller still continues.
  QVERIFY(dib.SetSize(width, height).ok());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* px = dib.ScanLine(y);
    // Three bytes per pixel, with products wrapping at 8 bits: x = 1, y = 0 gives 40, 0 and 170,
    // and the lock-preview test later reads that 40 back to prove the source was not changed.
    for (int x = 0; x < width; ++x, px += 3) {
      px[0] = static_cast<std::uint8_t>(40 * x);
      px[1] = static_cast<std::uint8_t>(90 * y);
      px[2] = static_cast<std::uint8_t>(200 - 30 * x);
    }
  }
}

// Writes a BMP with the given depth and compression.
QString WriteBmp(const QTemporaryDir& dir, const QString& name, int width, int height, int bits,
                 int samples, TIOBMPCompression compression = ioBMP_UNCOMPRESSED) {
  TDib dib;
  MakePicture(dib, width, height);
  TVistelIO io;
  io.SetAttachedBitmap(&dib);
  io.Params.BitsPerSample = bits;
  io.Params.SamplesPerPixel = samples;
  io.Params.BMP_Compression = compression;
  // The 300 x 150 dpi written here is what the property-line test expects in its dpi label.
  io.Params.DpiX = 300;
  io.Params.DpiY = 150;
  const QString path = dir.filePath(name);
  // The save result is not checked here; callers notice a failed write through the file's size or
  // the dialog's empty lines.
  io.SaveToFile(path.toStdString());
  return path;
}

QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// These are the object names of the widgets inside Qt's own file dialog; findChild returns null
// when no such widget is present.
QLineEdit* NameEdit(QFileDialog* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }
QComboBox* TypeCombo(QFileDialog* dialog) { return dialog->findChild<QComboBox*>("fileTypeCombo"); }
QPushButton* DialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
  return box ? box->button(which) : nullptr;
}

// Chooses a combo's item with the arrow keys, as a user would.
void ChooseByKeys(QComboBox* combo, const QString& text) {
  // Stepping with arrow keys makes the combo change one index at a time and emit its signals as
  // for a user; the guard of 50 presses ends the loop if a key does not move the selection, and
  // the QCOMPARE then reports it.
  const int target = combo->findText(text);
  QVERIFY2(target >= 0, qPrintable(text));
  for (int guard = 0; combo->currentIndex() != target && guard < 50; ++guard)
    QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
  QCOMPARE(combo->currentText(), text);
}

// Replaces a spin box's text by typing.
void TypeInto(QSpinBox* spin, const QString& text) {
  // Selecting first makes the typed text replace the old value, and Tab moves focus away so the
  // spin box takes what was typed.
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Tab);
}

// Check boxes answer only on their indicator and text.
using korvane::test::Click;

// The size the core writes for `params` (BMP), or -1.
std::int64_t CoreBmpSize(const TDib& source, const TIOParamsVals& params) {
  // Working on a copy keeps the encoder from altering the source, so the expected size is computed
  // apart from the window under test and then compared with its label.
  TDib copy;
  if (!copy.Assign(source)) return -1;
  TVistelIO io;
  io.StreamHeaders = false;
  io.Params = params;
  io.SetAttachedBitmap(&copy);
  TMemoryStream stream;
  // -1 stands for a copy or save that failed, so a label showing bytes cannot match it.
  return io.SaveToStreamBMP(stream) ? stream.Size() : -1;
}

// Only visible tabs count, since the options window hides the pages of formats other than the one
// being saved.
QStringList VisibleTabs(const QTabWidget* tabs) {
  QStringList out;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->isTabVisible(i)) out << tabs->tabText(i);
  return out;
}

}  // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class FileDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt's own settings (the file dialogs' history) go to a test location, not the user's.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // --- filter and property lines ---------------------------------------------------------------

  void filterShowsTheDescriptions() {
    TOpenVistelDialog dialog;
    QComboBox* combo = TypeCombo(&dialog);
    QVERIFY(combo);
    const QStringList expected = {"All supported graphics", "JPEG files (*.jpg;*.jpeg)",
                                  "GIF files (*.gif)",      "TIFF files (*.tif;*.tiff)",
                                  "PCX files (*.pcx)",      "PNG files (*.png)",
                                  "BMP files (*.bmp)",      "WebP files (*.webp)",
                                  "HEIF/AVIF files (*.heic;*.heif;*.avif)"};
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    QCOMPARE(shown, expected);
    // The first entry gathers the extensions of all listed formats in their filter order; entry 3
    // is the TIFF line with both of its spellings.
    const std::vector<TFilterEntry> entries = ParseFilter(kVistelFilter);
    QCOMPARE(entries.front().Extensions,
             QStringList({"jpg", "jpeg", "gif", "tif", "tiff", "pcx", "png", "bmp", "webp", "heic",
                          "heif", "avif"}));
    QCOMPARE(entries[3].Extensions, QStringList({"tif", "tiff"}));

    // HEIF and AVIF are read only: the save dialog does not offer them.
    TSaveVistelDialog save;
    QStringList offered;
    for (int i = 0; i < TypeCombo(&save)->count(); ++i) offered << TypeCombo(&save)->itemText(i);
    // The save combo equals the open list without its last entry, the read-only HEIF/AVIF line.
    QCOMPARE(offered, expected.mid(0, expected.size() - 1));
    QVERIFY(!ParseFilter(kVistelSaveFilter).front().Extensions.contains("heic"));
  }

  void propertyLines_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QString>("colors");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<QString>("type");
    // Memory counts rows rounded up to whole four-byte units: 3 pixels of 3 bytes are 9 bytes,
    // rounded to 12, so two rows make 24; at 1 bit, 3 pixels round up to 4 bytes, so two rows make
    // 8.
    QTest::newRow("3x2 24-bit") << 3 << 2 << 8 << 3 << int(ioBMP_UNCOMPRESSED)
                                << "16777216 colors (24 bit)" << "24 bytes"
                                << "Windows Bitmap (BMP) Uncompressed";
    QTest::newRow("3x2 black and white") << 3 << 2 << 1 << 1 << int(ioBMP_UNCOMPRESSED)
                                         << "2 colors (1 bit)" << "8 bytes"
                                         << "Windows Bitmap (BMP) Uncompressed";
    QTest::newRow("3x2 256 colours RLE") << 3 << 2 << 8 << 1 << int(ioBMP_RLE)
                                         << "256 colors (8 bit)" << "24 bytes"
                                         << "Windows Bitmap (BMP) RLE";
    // 40 pixels of 3 bytes make 120-byte rows, times 30 rows 3600 bytes, which shows as 3 Kb by
    // whole-Kb division.
    QTest::newRow("40x30 in Kb") << 40 << 30 << 8 << 3 << int(ioBMP_UNCOMPRESSED)
                                 << "16777216 colors (24 bit)" << "3 Kb"
                                 << "Windows Bitmap (BMP) Uncompressed";
  }

  void propertyLines() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(int, compression);
    QFETCH(QString, colors);
    QFETCH(QString, memory);
    QFETCH(QString, type);
    QTemporaryDir dir;
    const QString path = WriteBmp(dir, "small.bmp", width, height, bits, samples,
                                  static_cast<TIOBMPCompression>(compression));
    const qint64 bytes = QFileInfo(path).size();
    QVERIFY(bytes > 0);
    // Above 1023 bytes the size is given in whole Kb, so a 1500-byte file shows as 1 Kb.
    const QString file = bytes > 1023 ? QString("%1 Kb").arg(bytes / 1024)
                                      : QString("%1 bytes").arg(bytes);

    TOpenVistelDialog dialog;
    // Calling SelectionChange directly fills the preview lines without the dialog being shown.
    dialog.SelectionChange(path);
    QCOMPARE(dialog.PixelSizeLabel->text(), QString("%1 x %2 pixel").arg(width).arg(height));
    QCOMPARE(dialog.DpiLabel->text(), QString("300 x 150 dpi"));
    QCOMPARE(dialog.ColorsLabel->text(), colors);
    QCOMPARE(dialog.FileSizeLabel->text(), "File: " + file + "   Mem: " + memory);
    QCOMPARE(dialog.FileTypeLabel->text(), type);
    QVERIFY(dialog.ZoomCombo->isEnabled());
    QVERIFY(dialog.PreviewView->GetFBitmap() != nullptr);
    QCOMPARE(dialog.PreviewView->GetFBitmap()->Width(), width);
  }

  void twentyFourBitFileSize() {
    QTemporaryDir dir;
    TOpenVistelDialog dialog;
    dialog.SelectionChange(WriteBmp(dir, "small.bmp", 3, 2, 8, 3));
    // 78 bytes are the 54 bytes of BMP file and info headers plus the 24 bytes of padded pixel
    // rows.
    QCOMPARE(dialog.FileSizeLabel->text(), QString("File: 78 bytes   Mem: 24 bytes"));
  }

  void gifFramesAreCounted_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("memory");
    QTest::newRow("one") << 1 << "1 x 1 pixel" << "4 bytes";
    // Each 1 x 1 one-bit frame takes one four-byte row, so three frames need 12 bytes, and the
    // frame count joins the size line only when there is more than one.
    QTest::newRow("three") << 3 << "1 x 1 pixel , 3 frames" << "12 bytes";
  }

  void gifFramesAreCounted() {
    QFETCH(int, frames);
    QFETCH(QString, size);
    QFETCH(QString, memory);
    // A 1 x 1 screen with a black and white table and `frames` images of one black pixel.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    for (int i = 0; i < frames; ++i)
      gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    gif += '\x3B';
    QTemporaryDir dir;
    const QString path = WriteBytes(dir, "frames.gif", gif);
    TOpenVistelDialog dialog;
    dialog.SelectionChange(path);
    QCOMPARE(dialog.PixelSizeLabel->text(), size);
    QCOMPARE(dialog.ColorsLabel->text(), QString("2 colors (1 bit)"));
    QCOMPARE(dialog.FileSizeLabel->text(),
             QString("File: %1 bytes   Mem: %2").arg(gif.size()).arg(memory));
    QCOMPARE(dialog.FileTypeLabel->text(), QString("CompuServe Bitmap (GIF)"));
    // The play button stays disabled whatever the count; the number of frames appears only in its
    // tool tip.
    QVERIFY(!dialog.PlayButton->isEnabled());
    QCOMPARE(dialog.PlayButton->toolTip(), frames > 1 ? QString("3 frames") : QString());
  }

  void linesOfSeveralFramesAndWideRecords() {
    TIOParamsVals p;
    p.Width = 3;
    p.Height = 2;
    p.DpiX = 72;
    p.DpiY = 72;
    p.FileType = ioGIF;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    // FormatPreviewLines takes the record, the file's byte count and the frame count; 1024 bytes
    // show as 1 Kb, and memory is three frames of 24 bytes, 72.
    const TPreviewLines three = FormatPreviewLines(p, 1024, 3);
    QCOMPARE(three.PixelSize, QString("3 x 2 pixel , 3 frames"));
    QCOMPARE(three.Sizes, QString("File: 1 Kb   Mem: 72 bytes"));
    QCOMPARE(three.FileType, QString("CompuServe Bitmap (GIF)"));
    // 48 bits and a 65535 x 65535 picture stay exact.
    p.BitsPerSample = 16;
    p.SamplesPerPixel = 3;
    p.Width = 65535;
    p.Height = 65535;
    const TPreviewLines wide = FormatPreviewLines(p, 1023, 1);
    QCOMPARE(wide.Colors, QString("281474976710656 colors (48 bit)"));
    QCOMPARE(wide.Sizes, QString("File: 1023 bytes   Mem: %1 Kb")
                             .arg(std::int64_t{196608} * 65535 / 1024));
  }

  void unreadableFileClearsTheFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Each row fails in a different way: a truncated BMP, text under a GIF name, an extension no
    // reader claims, and an empty file.
    QTest::newRow("truncated BMP") << "broken.bmp" << QByteArray("BM\x10\0\0\0garbage", 13);
    QTest::newRow("text as GIF") << "note.gif" << QByteArray("hello, not a picture");
    QTest::newRow("unknown extension") << "note.txt" << QByteArray("hello");
    QTest::newRow("empty PNG") << "empty.png" << QByteArray();
  }

  void unreadableFileClearsTheFields() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    TOpenVistelDialog dialog;
    // Showing a good file first proves the failure clears lines that were filled, not lines that
    // were never set.
    dialog.SelectionChange(WriteBmp(dir, "good.bmp", 3, 2, 8, 3));
    QVERIFY(!dialog.PixelSizeLabel->text().isEmpty());
    dialog.SelectionChange(WriteBytes(dir, name, bytes));
    for (QLabel* label : {dialog.PixelSizeLabel, dialog.DpiLabel, dialog.ColorsLabel,
                          dialog.FileSizeLabel, dialog.FileTypeLabel})
      QCOMPARE(label->text(), QString());
    QVERIFY(dialog.PreviewView->GetFBitmap() == nullptr);
    QVERIFY(!dialog.ZoomCombo->isEnabled());
    // Still usable: the next good file shows again.
    dialog.SelectionChange(dir.filePath("good.bmp"));
    QCOMPARE(dialog.PixelSizeLabel->text(), QString("3 x 2 pixel"));
  }

  void selectingInTheDialogPreviews() {
    QTemporaryDir dir;
    const QString path = WriteBmp(dir, "small.bmp", 3, 2, 8, 3);
    TOpenVistelDialog dialog;
    dialog.SetInitialDir(dir.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Click the file in the list once the folder has been read.
    auto* list = dialog.findChild<QListView*>("listView");
    QVERIFY(list);
    QModelIndex item;
    // The folder's contents load in the background, so QTRY_VERIFY polls until the first row
    // exists.
    QTRY_VERIFY((item = list->model()->index(0, 0, list->rootIndex())).isValid());
    QCOMPARE(item.data().toString(), QString("small.bmp"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(item).center());
    QTRY_COMPARE(dialog.PixelSizeLabel->text(), QString("3 x 2 pixel"));
    // A single click only previews; the file name stays empty until the dialog is accepted.
    QCOMPARE(QFileInfo(dialog.GetFileName()).fileName(), QString());  // nothing chosen yet
  }

  void previewCheckSwitchesThePreview() {
    QTemporaryDir dir;
    const QString path = WriteBmp(dir, "small.bmp", 3, 2, 8, 3);
    TOpenVistelDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.SelectionChange(path);
    // Unchecking the preview box clears the lines at once, and later selections stay without a
    // preview.
    Click(dialog.PreviewCheck);
    QVERIFY(!dialog.PreviewCheck->isChecked());
    QCOMPARE(dialog.PixelSizeLabel->text(), QString());
    QVERIFY(dialog.PreviewView->GetFBitmap() == nullptr);
    dialog.SelectionChange(path);
    QCOMPARE(dialog.PixelSizeLabel->text(), QString());
    // The preview button loads the current file once while the box stays unchecked; checking the
    // box again keeps the lines filled.
    Click(dialog.PreviewButton);
    QCOMPARE(dialog.PixelSizeLabel->text(), QString("3 x 2 pixel"));
    QVERIFY(!dialog.PreviewCheck->isChecked());
    Click(dialog.PreviewCheck);
    QCOMPARE(dialog.ColorsLabel->text(), QString("16777216 colors (24 bit)"));
  }

  void zoomCombo_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("zoom");
    // Ten percentages plus Fit give the 11 entries checked below.
    for (int percent : {25, 50, 75, 100, 125, 150, 175, 200, 300, 400})
      QTest::newRow(qPrintable(QString("%1%").arg(percent))) << QString("%1%").arg(percent)
                                                            << percent;
    QTest::newRow("Fit") << "Fit" << -1;
  }

  void zoomCombo() {
    QFETCH(QString, entry);
    QFETCH(int, zoom);
    QTemporaryDir dir;
    TOpenVistelDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.SelectionChange(WriteBmp(dir, "wide.bmp", 40, 20, 8, 3));
    QCOMPARE(dialog.ZoomCombo->count(), 11);
    // Starting one index away from the target forces ChooseByKeys to press at least one key: an
    // entry found at index 5 starts from 6, any other entry starts from 5.
    dialog.ZoomCombo->setCurrentIndex(dialog.ZoomCombo->findText(entry) == 5 ? 6 : 5);
    ChooseByKeys(dialog.ZoomCombo, entry);
    if (zoom < 0) {
      const TVistelView* view = dialog.PreviewView;
      // For Fit the expected zoom is the largest percentage at which the 40 x 20 picture fits both
      // ways: a 200 x 100 view gives min(500, 500) = 500.
      zoom = std::min(static_cast<int>(view->width() / 0.4), static_cast<int>(view->height() / 0.2));
    }
    QCOMPARE(dialog.PreviewView->Zoom(), zoom);
  }

  void openExecuteGivesTheChosenFile() {
    QTemporaryDir dir;
    const QString path = WriteBmp(dir, "small.bmp", 3, 2, 8, 3);
    TOpenVistelDialog dialog;
    dialog.SetInitialDir(dir.path());
    // The action is queued before Execute because Execute blocks in the dialog's own event loop
    // until the callback closes it.
    WhenModal<TOpenVistelDialog>([](TOpenVistelDialog* d) {
      NameEdit(d)->setText("small.bmp");
      Click(DialogButton(d, QDialogButtonBox::Open));
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(QFileInfo(dialog.GetFileName()).canonicalFilePath(),
             QFileInfo(path).canonicalFilePath());

    WhenModal<TOpenVistelDialog>(
        [](TOpenVistelDialog* d) { Click(DialogButton(d, QDialogButtonBox::Cancel)); });
    // Cancelling makes Execute return false and also clears the name chosen by the earlier run.
    QVERIFY(!dialog.Execute());
    QCOMPARE(dialog.GetFileName(), QString());
  }

  // --- save dialog -----------------------------------------------------------------------------

  void missingExtensionComesFromTheFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("PNG") << "PNG files (*.png)" << "picture" << "picture.png";
    QTest::newRow("JPEG") << "JPEG files (*.jpg;*.jpeg)" << "picture" << "picture.jpg";
    QTest::newRow("TIFF") << "TIFF files (*.tif;*.tiff)" << "picture" << "picture.tif";
    // With the all-formats filter a bare name gets the default .bmp; the last row shows that an
    // extension the user typed is kept even when it differs from the filter.
    QTest::newRow("all: the default") << "All supported graphics" << "picture" << "picture.bmp";
    QTest::newRow("own extension kept") << "PNG files (*.png)" << "picture.gif" << "picture.gif";
  }

  void missingExtensionComesFromTheFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    TSaveVistelDialog dialog;
    dialog.SetInitialDir(dir.path());
    WhenModal<TSaveVistelDialog>([filter, typed](TSaveVistelDialog* d) {
      ChooseByKeys(TypeCombo(d), filter);
      NameEdit(d)->setText(typed);
      Click(DialogButton(d, QDialogButtonBox::Save));
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(QFileInfo(dialog.GetFileName()).fileName(), saved);
    // Both sides are made absolute so the comparison holds whatever form the temporary path takes.
    QCOMPARE(QFileInfo(dialog.GetFileName()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
  }

  void changingTheFilterReplacesTheExtension() {
    QTemporaryDir dir;
    TSaveVistelDialog dialog;
    dialog.SetInitialDir(dir.path());
    QStringList seen;
    WhenModal<TSaveVistelDialog>([&seen](TSaveVistelDialog* d) {
      NameEdit(d)->setText("holiday.photo.bmp");
      for (const char* filter : {"PNG files (*.png)", "JPEG files (*.jpg;*.jpeg)",
                                 "All supported graphics", "PCX files (*.pcx)"}) {
        ChooseByKeys(TypeCombo(d), filter);
        seen << NameEdit(d)->text();
      }
      NameEdit(d)->setText("noextension");
      ChooseByKeys(TypeCombo(d), "GIF files (*.gif)");
      seen << NameEdit(d)->text();
      Click(DialogButton(d, QDialogButtonBox::Cancel));
    });
    QVERIFY(!dialog.Execute());
    // Only the last extension is replaced, so "holiday.photo" keeps its inner dot; the all-formats
    // filter gives .bmp, and a name with no extension is left alone when the filter changes.
    QCOMPARE(seen, QStringList({"holiday.photo.png", "holiday.photo.jpg", "holiday.photo.bmp",
                                "holiday.photo.pcx", "noextension"}));
  }

  void overwriteIsConfirmed() {
    QTemporaryDir dir;
    WriteBmp(dir, "old.bmp", 3, 2, 8, 3);
    TSaveVistelDialog dialog;
    // The overwrite question must be on for the test below to see it.
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
    dialog.SetInitialDir(dir.path());
    bool asked = false;
    WhenModal<TSaveVistelDialog>([&asked](TSaveVistelDialog* d) {
      // The question comes up while the click is handled; answer it "No".
      WhenModal<QMessageBox>([&asked](QMessageBox* box) {
        asked = true;
        Click(box->button(QMessageBox::No));
      });
      ChooseByKeys(TypeCombo(d), "BMP files (*.bmp)");
      // "old" with the BMP filter becomes old.bmp, the file written above, which brings up the
      // question.
      NameEdit(d)->setText("old");
      Click(DialogButton(d, QDialogButtonBox::Save));
      // Answering No leaves the save dialog open, so it must still be cancelled.
      QVERIFY(d->isVisible());
      Click(DialogButton(d, QDialogButtonBox::Cancel));
    });
    QVERIFY(!dialog.Execute());
    QVERIFY(asked);
  }

  void exOptionsShowPanelParts_data() {
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("advanced");
    QTest::newRow("both") << true << true;
    QTest::newRow("preview only") << true << false;
    QTest::newRow("advanced only") << false << true;
    QTest::newRow("neither") << false << false;
  }

  void exOptionsShowPanelParts() {
    QFETCH(bool, preview);
    QFETCH(bool, advanced);
    TSaveVistelDialog dialog;
    // Clearing first means only the row's flags are set, whatever the dialog starts with.
    dialog.ExOptions.clear();
    if (preview) dialog.ExOptions.insert(sdShowPreview);
    if (advanced) dialog.ExOptions.insert(sdShowAdvanced);
    // Each result starts opposite to its expectation, so the test fails if the callback never
    // runs.
    bool previewShown = !preview, advancedShown = !advanced;
    WhenModal<TSaveVistelDialog>([&](TSaveVistelDialog* d) {
      previewShown = d->PreviewCheck->isVisible();
      advancedShown = d->AdvancedButton->isVisible();
      Click(DialogButton(d, QDialogButtonBox::Cancel));
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(previewShown, preview);
    QCOMPARE(advancedShown, advanced);
  }

  void advancedChangesAreUndoneOnCancel_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("cancelled") << false;
    QTest::newRow("saved") << true;
  }

  void advancedChangesAreUndoneOnCancel() {
    QFETCH(bool, save);
    QTemporaryDir dir;
    TDib picture;
    MakePicture(picture, 3, 2);
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    io.Params.JPEG_Quality = 50;
    TSaveVistelDialog dialog;
    dialog.AttachedVistelIO = &io;
    dialog.SetInitialDir(dir.path());
    int qualityInside = 0;
    QStringList tabs;
    std::pair<int, int> qualityRange;
    // save is copied into the lambda; the other results are captured by reference and stay alive
    // because Execute returns only after the callback has run.
    WhenModal<TSaveVistelDialog>([&, save](TSaveVistelDialog* d) {
      NameEdit(d)->setText("photo.jpg");
      WhenModal<TfIOPreviews>([&tabs, &qualityRange](TfIOPreviews* options) {
        tabs = VisibleTabs(options->PageControl);
        qualityRange = {options->JpegQualityEdit->minimum(), options->JpegQualityEdit->maximum()};
        TypeInto(options->JpegQualityEdit, "90");
        Click(options->OKButton);
      });
      Click(d->AdvancedButton);
      // Read while the save dialog is still open: the options window's OK has already written 90
      // into the record, and only the save dialog's outcome decides whether it stays.
      qualityInside = io.Params.JPEG_Quality;
      Click(DialogButton(d, save ? QDialogButtonBox::Save : QDialogButtonBox::Cancel));
    });
    QCOMPARE(dialog.Execute(), save);
    QCOMPARE(tabs, QStringList({"JPEG"}));
    QCOMPARE(qualityInside, 90);
    // Cancelling the save dialog puts back the 50 held before Advanced was pressed.
    QCOMPARE(io.Params.JPEG_Quality, save ? 90 : 50);
    // The window's range is the one the codec, the settings and --set take, from 0 (which stands
    // for the coarsest, 1).
    QCOMPARE(qualityRange, std::make_pair(0, kJpegQuality.Max));
  }

  void advancedForTifShowsOnlyTiff() {
    TDib picture;
    MakePicture(picture, 3, 2);
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    io.Params.JPEG_Quality = 77;
    io.Params.JPEG_DCTMethod = ioJPEG_FLOAT;
    io.Params.JPEG_Smooth = 12;
    io.Params.JPEG_OptimalHuffman = true;
    io.Params.JPEG_Progressive = true;
    io.Params.JPEG_ColorSpace = ioJPEG_GRAYLEV;
    // The JPEG fields are set away from their defaults, so a TIFF page that wrote JPEG fields
    // would show in the comparisons below.
    const TIOParamsVals before = io.Params;
    TSaveVistelDialog dialog;
    dialog.AttachedVistelIO = &io;
    QStringList tabs;
    QTabWidget::TabPosition position = QTabWidget::North;
    TIOParamsVals inside;
    WhenModal<TSaveVistelDialog>([&](TSaveVistelDialog* d) {
      // An upper-case extension still selects the TIFF page.
      NameEdit(d)->setText("scan.TIF");
      WhenModal<TfIOPreviews>([&](TfIOPreviews* options) {
        tabs = VisibleTabs(options->PageControl);
        position = options->PageControl->tabPosition();
        ChooseByKeys(options->TiffCompressionCombo, "LZW");
        Click(options->OKButton);
      });
      Click(d->AdvancedButton);
      inside = io.Params;
      Click(DialogButton(d, QDialogButtonBox::Cancel));
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(tabs, QStringList({"TIFF"}));
    QCOMPARE(position, QTabWidget::South);
    QCOMPARE(inside.TIFF_Compression, ioTIFF_LZW);
    QCOMPARE(inside.JPEG_Quality, before.JPEG_Quality);
    QCOMPARE(inside.JPEG_DCTMethod, before.JPEG_DCTMethod);
    QCOMPARE(inside.JPEG_Smooth, before.JPEG_Smooth);
    QCOMPARE(inside.JPEG_OptimalHuffman, before.JPEG_OptimalHuffman);
    QCOMPARE(inside.JPEG_Progressive, before.JPEG_Progressive);
    QCOMPARE(inside.JPEG_ColorSpace, before.JPEG_ColorSpace);
    // LZW reached the record while the dialog was open, and the cancel restored the earlier
    // compression.
    QCOMPARE(io.Params.TIFF_Compression, before.TIFF_Compression);
  }

  void advancedPageFollowsTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tab");
    QTest::newRow("jpeg") << "a.jpeg" << "JPEG";
    QTest::newRow("tiff") << "a.tiff" << "TIFF";
    QTest::newRow("gif") << "a.gif" << "GIF";
    QTest::newRow("pcx") << "a.pcx" << "PCX";
    QTest::newRow("png") << "a.PNG" << "PNG";
    QTest::newRow("bmp") << "a.bmp" << "BMP";
    QTest::newRow("webp") << "a.webp" << "WebP";
    QTest::newRow("none: the default") << "a" << "BMP";
    // A name with no extension or an unknown one opens the BMP page, matching the BMP the save
    // falls back to.
    QTest::newRow("unknown: written as BMP") << "a.xyz" << "BMP";
  }

  void advancedPageFollowsTheName() {
    QFETCH(QString, name);
    QFETCH(QString, tab);
    TVistelIO io;
    TSaveVistelDialog dialog;
    dialog.AttachedVistelIO = &io;
    QStringList tabs;
    WhenModal<TSaveVistelDialog>([&](TSaveVistelDialog* d) {
      NameEdit(d)->setText(name);
      WhenModal<TfIOPreviews>([&](TfIOPreviews* options) {
        tabs = VisibleTabs(options->PageControl);
        Click(options->CancelButton);
      });
      Click(d->AdvancedButton);
      Click(DialogButton(d, QDialogButtonBox::Cancel));
    });
    QVERIFY(!dialog.Execute());
    QCOMPARE(tabs, QStringList({tab}));
  }

  // --- format-options window -------------------------------------------------------------------

  void windowCaptionAndCaptions() {
    TVistelIO io;
    TfIOPreviews options(io);
    // Captions are compared exactly as shown, ampersands included, since those mark keyboard
    // shortcuts.
    QCOMPARE(options.windowTitle(), QString("Paramters preview"));
    QCOMPARE(options.PreviewButton->text(), QString("&Preview"));
    QCOMPARE(options.LockPreviewButton->text(), QString("Lock preview"));
    QVERIFY(options.LockPreviewButton->isCheckable());
    QVERIFY(!options.LockPreviewButton->isChecked());
    QStringList labels;
    for (QLabel* label : options.findChildren<QLabel*>()) labels << label->text();
    for (const char* caption :
         {"Source:", "Result:", "Compressed size:", "Original size:", "&Quality:", "&DCT method:",
          "&Smoothing factor:", "P&hotometric:", "&Compression:", "&Image index:", "C&olors:",
          "H&oriz. Position (inch):", "&Vert. Position (inch):", "&Name:", "&Description:",
          "P&age name:", "Page N&umber:", "o&f", "&Colors:", "T&ransparent color:",
          "&Background:", "&Delay time:", "1/100 s", "&Horiz. Position:", "&Vert. Position:",
          "&Filter", "Co&mpression"})
      QVERIFY2(labels.contains(caption), caption);
    QStringList items;
    for (int i = 0; i < options.TiffPhotometCombo->count(); ++i)
      items << options.TiffPhotometCombo->itemText(i);
    // The TIFF photometric test relies on each item's index equalling the record's enum value, so
    // this order matters.
    QCOMPARE(items, QStringList({"WHITEISZERO", "BLACKISZERO", "RGB", "RGBPALETTE", "TRANSPMASK",
                                 "CMYK", "YCBCR", "CIELAB"}));
    items.clear();
    for (int i = 0; i < options.PngCompressionCombo->count(); ++i)
      items << options.PngCompressionCombo->itemText(i);
    // PNG compression runs from NONE through 1 to 8 up to MAX, ten entries in all.
    QCOMPARE(items, QStringList({"NONE", "1", "2", "3", "4", "5", "6", "7", "8", "MAX"}));
  }

  void colourChoices_data() {
    QTest::addColumn<TIOPreviewsPage>("page");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    // The rows begin from SamplesPerPixel 7, so GIF rows expect it left at 7 because the GIF page
    // writes BitsPerSample alone.
    constexpr int kUnchanged = 7;  // GIF writes BitsPerSample alone
    const struct {
      const char* name;
      TIOPreviewsPage page;
      const char* choice;
      int bits, samples;
    } rows[] = {
        {"BMP B/W", ppBMP, "B/W", 1, 1},
        {"BMP 16", ppBMP, "16", 4, 1},
        {"BMP 256", ppBMP, "256", 8, 1},
        {"BMP 65536", ppBMP, "65536", 5, 3},
        {"BMP 16M", ppBMP, "16M", 8, 3},
        {"BMP 16M (32bit)", ppBMP, "16M (32bit)", 8, 3},
        {"TIFF B/W", ppTIFF, "B/W", 1, 1},
        {"TIFF 16", ppTIFF, "16", 4, 1},
        {"TIFF 256", ppTIFF, "256", 8, 1},
        {"TIFF 65536", ppTIFF, "65536", 16, 1},
        {"TIFF 16M", ppTIFF, "16M", 8, 3},
        {"PCX B/W", ppPCX, "B/W", 1, 1},
        {"PCX 16", ppPCX, "16", 4, 1},
        {"PCX 256", ppPCX, "256", 8, 1},
        {"PCX 16M", ppPCX, "16M", 8, 3},
        {"PNG B/W", ppPNG, "B/W", 1, 1},
        {"PNG 256", ppPNG, "256", 8, 1},
        {"PNG 16M", ppPNG, "16M", 8, 3},
        {"GIF B/W", ppGIF, "B/W", 1, kUnchanged},
        {"GIF 4", ppGIF, "4", 2, kUnchanged},
        {"GIF 16", ppGIF, "16", 4, kUnchanged},
        {"GIF 128", ppGIF, "128", 7, kUnchanged},
        {"GIF 256", ppGIF, "256", 8, kUnchanged},
    };
    for (const auto& r : rows)
      QTest::newRow(r.name) << r.page << QString(r.choice) << r.bits << r.samples;
  }

  void colourChoices() {
    QFETCH(TIOPreviewsPage, page);
    QFETCH(QString, choice);
    QFETCH(int, bits);
    QFETCH(int, samples);
    TVistelIO io;
    // 3 and 7 are depths no choice produces, so every row's result shows a real write.
    io.Params.BitsPerSample = 3;
    io.Params.SamplesPerPixel = 7;
    TfIOPreviews options(io);
    options.SetPage(page);
    // Any page not named falls to the GIF combo, which fits because the data rows use only these
    // five pages.
    QComboBox* combo = page == ppBMP    ? options.BmpColorsCombo
                       : page == ppTIFF ? options.TiffColorsCombo
                       : page == ppPCX  ? options.PcxColorsCombo
                       : page == ppPNG  ? options.PngColorsCombo
                                        : options.GifColorsCombo;
    QVERIFY(combo->isEnabled());
    ChooseByKeys(combo, choice);
    Click(options.OKButton);
    // OK accepts the window and writes the chosen depth into the record.
    QCOMPARE(options.result(), int(QDialog::Accepted));
    QCOMPARE(io.Params.BitsPerSample, bits);
    QCOMPARE(io.Params.SamplesPerPixel, samples);
  }

  void recordDepthShownOnOpening_data() {
    QTest::addColumn<TIOPreviewsPage>("page");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("shown");
    QTest::newRow("BMP 24") << ppBMP << 8 << 3 << "16M";
    QTest::newRow("BMP 16-bit file") << ppBMP << 5 << 3 << "65536";
    QTest::newRow("TIFF 16 grey") << ppTIFF << 16 << 1 << "65536";
    // Where a page has no entry for the record's depth the next larger one is shown: PNG has no
    // 16, so 4-bit shows 256, and 2-bit PCX shows 16; GIF shows at most 256 even for 24-bit.
    QTest::newRow("PNG 4-bit: next larger") << ppPNG << 4 << 1 << "256";
    QTest::newRow("PCX 2-bit: next larger") << ppPCX << 2 << 1 << "16";
    QTest::newRow("GIF 24: its most") << ppGIF << 8 << 3 << "256";
    QTest::newRow("GIF 3 bits") << ppGIF << 3 << 1 << "8";
  }

  void recordDepthShownOnOpening() {
    QFETCH(TIOPreviewsPage, page);
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(QString, shown);
    TVistelIO io;
    io.Params.BitsPerSample = bits;
    io.Params.SamplesPerPixel = samples;
    TfIOPreviews options(io);
    options.SetPage(page);
    QComboBox* combo = page == ppBMP    ? options.BmpColorsCombo
                       : page == ppTIFF ? options.TiffColorsCombo
                       : page == ppPCX  ? options.PcxColorsCombo
                       : page == ppPNG  ? options.PngColorsCombo
                                        : options.GifColorsCombo;
    QCOMPARE(combo->currentText(), shown);
  }

  void tiffPhotometricForcesTheColours_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("photometric");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::newRow("WhiteIsZero") << "16M" << "WHITEISZERO" << "B/W" << false << 1 << 1;
    QTest::newRow("BlackIsZero") << "256" << "BLACKISZERO" << "B/W" << false << 1 << 1;
    QTest::newRow("CMYK") << "B/W" << "CMYK" << "16M" << false << 8 << 3;
    QTest::newRow("YCbCr") << "16" << "YCBCR" << "16M" << false << 8 << 3;
    QTest::newRow("CIE Lab") << "256" << "CIELAB" << "16M" << false << 8 << 3;
    QTest::newRow("RGB after B/W") << "B/W" << "RGB" << "16M" << true << 8 << 3;
    QTest::newRow("palette keeps 256") << "256" << "RGBPALETTE" << "256" << true << 8 << 1;
    QTest::newRow("mask keeps 16") << "16" << "TRANSPMASK" << "16" << true << 4 << 1;
    QTest::newRow("mask after B/W") << "B/W" << "TRANSPMASK" << "16M" << true << 8 << 3;
  }

  void tiffPhotometricForcesTheColours() {
    QFETCH(QString, before);
    QFETCH(QString, photometric);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    QFETCH(int, bits);
    QFETCH(int, samples);
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppTIFF);
    // Start from a photometric interpretation that leaves the box alone.
    const int start = before == "B/W" ? int(ioTIFF_WHITEISZERO) : int(ioTIFF_RGB);
    options.TiffPhotometCombo->setCurrentIndex(start);
    options.TiffPhotometChange(false);
    options.TiffColorsCombo->setEnabled(true);
    options.TiffColorsCombo->setCurrentText(before);
    QCOMPARE(options.TiffColorsCombo->currentText(), before);
    // Choosing the new photometric by keys goes through the same change path a user would.
    ChooseByKeys(options.TiffPhotometCombo, photometric);
    QCOMPARE(options.TiffColorsCombo->currentText(), shown);
    QCOMPARE(options.TiffColorsCombo->isEnabled(), enabled);
    Click(options.OKButton);
    QCOMPARE(io.Params.BitsPerSample, bits);
    QCOMPARE(io.Params.SamplesPerPixel, samples);
    QCOMPARE(options.TiffPhotometCombo->currentText(), photometric);
    // The combo's index is read as the enum value, so items must stay in enum order.
    QCOMPARE(int(io.Params.TIFF_PhotometInterpret), options.TiffPhotometCombo->currentIndex());
  }

  void tiffRecordWithCmykOpensForced() {
    TVistelIO io;
    io.Params.TIFF_PhotometInterpret = ioTIFF_CMYK;
    io.Params.BitsPerSample = 8;
    io.Params.SamplesPerPixel = 1;
    TfIOPreviews options(io);
    options.SetPage(ppTIFF);
    // A CMYK record opens showing 16M and locked even though its depth says 8 by 1.
    QCOMPARE(options.TiffColorsCombo->currentText(), QString("16M"));
    QVERIFY(!options.TiffColorsCombo->isEnabled());
  }

  void jpegPageWritesItsFields() {
    TVistelIO io;
    TIOParamsVals before = io.Params;
    TfIOPreviews options(io);
    options.SetPage(ppJPEG);
    // Edit and slider start at the record's default 50 and follow each other.
    QCOMPARE(options.JpegQualityEdit->value(), 50);
    QCOMPARE(options.JpegQualityTrack->value(), 50);
    TypeInto(options.JpegQualityEdit, "75");
    QCOMPARE(options.JpegQualityTrack->value(), 75);
    ChooseByKeys(options.JpegDCTCombo, "FLOAT");
    TypeInto(options.JpegSmoothEdit, "10");
    Click(options.JpegOptimalCheck);
    Click(options.JpegProgressiveCheck);
    ChooseByKeys(options.JpegPhotometCombo, "GrayScale");
    // Pages not shown keep their fields whatever their controls say.
    options.BmpCompressionCombo->setCurrentIndex(1);
    options.PngCompressionCombo->setCurrentIndex(9);
    Click(options.OKButton);
    QCOMPARE(io.Params.JPEG_Quality, 75);
    QCOMPARE(io.Params.JPEG_DCTMethod, ioJPEG_FLOAT);
    QCOMPARE(io.Params.JPEG_Smooth, 10);
    QVERIFY(io.Params.JPEG_OptimalHuffman);
    QVERIFY(io.Params.JPEG_Progressive);
    QCOMPARE(io.Params.JPEG_ColorSpace, ioJPEG_GRAYLEV);
    QCOMPARE(io.Params.BMP_Compression, before.BMP_Compression);
    QCOMPARE(io.Params.PNG_Compression, before.PNG_Compression);
    // The JPEG page has no colour choice, so the depth fields keep their values.
    QCOMPARE(io.Params.BitsPerSample, before.BitsPerSample);
    QCOMPARE(io.Params.SamplesPerPixel, before.SamplesPerPixel);
  }

  void jpegQualityZeroIsTheCoarsest() {
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppJPEG);
    options.JpegQualityTrack->setFocus();
    // Home moves the slider to its minimum, 0, which the record stores as 1.
    QTest::keyClick(options.JpegQualityTrack, Qt::Key_Home);
    QCOMPARE(options.JpegQualityEdit->value(), 0);
    Click(options.OKButton);
    QCOMPARE(io.Params.JPEG_Quality, 1);
  }

  void cancelLeavesTheRecord() {
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppPNG);
    ChooseByKeys(options.PngCompressionCombo, "MAX");
    ChooseByKeys(options.PngFilterCombo, "PAETH");
    Click(options.PngInterlacedCheck);
    Click(options.CancelButton);
    QCOMPARE(options.result(), int(QDialog::Rejected));
    // Cancel keeps the record's defaults, among them compression 5 and no filter.
    QCOMPARE(io.Params.PNG_Compression, 5);
    QCOMPARE(io.Params.PNG_Filter, ioPNG_FILTER_NONE);
    QVERIFY(!io.Params.PNG_Interlaced);
  }

  void pngAndGifPagesWriteTheirFields() {
    TVistelIO io;
    {
      TfIOPreviews options(io);
      options.SetPage(ppPNG);
      ChooseByKeys(options.PngCompressionCombo, "NONE");
      ChooseByKeys(options.PngFilterCombo, "SUB");
      Click(options.PngInterlacedCheck);
      Click(options.OKButton);
    }
    QCOMPARE(io.Params.PNG_Compression, 0);
    QCOMPARE(io.Params.PNG_Filter, ioPNG_FILTER_SUB);
    QVERIFY(io.Params.PNG_Interlaced);
    {
      TfIOPreviews options(io);
      options.SetPage(ppGIF);
      // Index, delay and position are typed and committed with Tab; both boxes start unticked, so
      // one click each turns them on.
      TypeInto(options.GifImageIndexEdit, "4");
      Click(options.GifTransparentCheck);
      Click(options.GifInterlacedCheck);
      TypeInto(options.GifDelayEdit, "25");
      TypeInto(options.GifXPosEdit, "7");
      TypeInto(options.GifYPosEdit, "9");
      Click(options.OKButton);
    }
    QCOMPARE(io.Params.GIF_ImageIndex, 4);
    QVERIFY(io.Params.GIF_Transparent);
    QVERIFY(io.Params.GIF_Interlaced);
    QCOMPARE(io.Params.GIF_DelayTime, 25);
    QCOMPARE(io.Params.GIF_XPos, 7);
    QCOMPARE(io.Params.GIF_YPos, 9);
  }

  void tiffDocumentFields() {
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppTIFF);
    // The text edits start empty, so plain typing sets them, while spin boxes go through TypeInto
    // to replace their values.
    QTest::keyClicks(options.TiffNameEdit, "Letter");
    QTest::keyClicks(options.TiffDescriptionEdit, "Scanned at home");
    QTest::keyClicks(options.TiffPageNameEdit, "Front");
    TypeInto(options.TiffPageNumberEdit, "2");
    TypeInto(options.TiffPageCountEdit, "5");
    TypeInto(options.TiffXPosEdit, "3");
    TypeInto(options.TiffImageIndexEdit, "1");
    Click(options.OKButton);
    QCOMPARE(io.Params.TIFF_DocumentName, std::string("Letter"));
    QCOMPARE(io.Params.TIFF_ImageDescription, std::string("Scanned at home"));
    QCOMPARE(io.Params.TIFF_PageName, std::string("Front"));
    QCOMPARE(io.Params.TIFF_PageNumber, 2);
    QCOMPARE(io.Params.TIFF_PageCount, 5);
    QCOMPARE(io.Params.TIFF_XPos, 3);
    QCOMPARE(io.Params.TIFF_ImageIndex, 1);
  }

  void lockedPreviewFollowsEveryChange() {
    TDib picture;
    MakePicture(picture, 3, 2);
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    // With this flag the lock button starts checked, so every change recomputes the preview at
    // once.
    io.PreviewsParams.insert(ioppDefaultLockPreview);
    TfIOPreviews options(io);
    QVERIFY(options.LockPreviewButton->isChecked());
    options.SetPage(ppBMP);
    TIOParamsVals expected = io.Params;
    QCOMPARE(options.CompressedSizeLabel->text(),
             QString("%1 bytes").arg(CoreBmpSize(picture, expected)));
    QCOMPARE(options.OriginalSizeLabel->text(), QString("24 bytes"));
    ChooseByKeys(options.BmpColorsCombo, "B/W");
    expected.BitsPerSample = 1;
    expected.SamplesPerPixel = 1;
    QCOMPARE(options.CompressedSizeLabel->text(),
             QString("%1 bytes").arg(CoreBmpSize(picture, expected)));
    QCOMPARE(options.OriginalSizeLabel->text(), QString("8 bytes"));
    // The result shows the picture in black and white only.
    const TDib* result = options.ResultView->GetFBitmap();
    QVERIFY(result && result->Width() == 3 && result->Height() == 2);
    // Rows hold 3 pixels of 3 bytes, so 9 bytes are checked per row; the black-and-white result is
    // still held as 24-bit data.
    for (int y = 0; y < 2; ++y)
      for (int i = 0; i < 9; ++i) {
        const int v = result->ScanLine(y)[i];
        QVERIFY2(v == 0 || v == 255, qPrintable(QString::number(v)));
      }
    // The source is not touched.
    QCOMPARE(int(picture.ScanLine(0)[3]), 40);
  }

  void unlockedPreviewWaitsForTheButton() {
    TDib picture;
    MakePicture(picture, 3, 2);
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    TfIOPreviews options(io);
    options.SetPage(ppBMP);
    // Unlocked, neither opening the page nor changing a choice computes anything until Preview is
    // clicked.
    QCOMPARE(options.CompressedSizeLabel->text(), QString());
    ChooseByKeys(options.BmpColorsCombo, "256");
    QCOMPARE(options.CompressedSizeLabel->text(), QString());
    QVERIFY(options.ResultView->GetFBitmap() == nullptr);
    Click(options.PreviewButton);
    TIOParamsVals expected = io.Params;
    expected.BitsPerSample = 8;
    expected.SamplesPerPixel = 1;
    QCOMPARE(options.CompressedSizeLabel->text(),
             QString("%1 bytes").arg(CoreBmpSize(picture, expected)));
    QVERIFY(options.ResultView->GetFBitmap() != nullptr);
    // Locking recomputes at once.
    ChooseByKeys(options.BmpColorsCombo, "16M");
    // Pressing Lock recomputes with the current 16M choice, so only the sample count moves from 1
    // to 3.
    Click(options.LockPreviewButton);
    expected.SamplesPerPixel = 3;
    QCOMPARE(options.CompressedSizeLabel->text(),
             QString("%1 bytes").arg(CoreBmpSize(picture, expected)));
  }

  void lossyResultIsReallyEncoded_data() {
    QTest::addColumn<TIOPreviewsPage>("page");
    QTest::newRow("JPEG") << ppJPEG;
    QTest::newRow("WebP") << ppWEBP;
  }

  void lossyResultIsReallyEncoded() {
    QFETCH(TIOPreviewsPage, page);
    TDib picture;
    MakePicture(picture, 16, 8);
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    // What the core makes of it, or that it refuses.
    std::int64_t size = -1;
    try {
      TDib copy;
      QVERIFY(copy.Assign(picture).ok());
      TVistelIO encoder;
      encoder.StreamHeaders = false;
      encoder.SetAttachedBitmap(&copy);
      TMemoryStream stream;
      if (page == ppJPEG ? encoder.SaveToStreamJpeg(stream) : encoder.SaveToStreamWebP(stream))
        size = stream.Size();
    } catch (const std::exception&) {
    }
    TfIOPreviews options(io);
    options.SetPage(page);
    Click(options.PreviewButton);
    if (size < 0) {
      QCOMPARE(options.CompressedSizeLabel->text(), QString("unavailable"));
      QVERIFY(options.ResultView->GetFBitmap() == nullptr);
    } else {
      QCOMPARE(options.CompressedSizeLabel->text(), QString("%1 bytes").arg(size));
      QVERIFY(options.ResultView->GetFBitmap() != nullptr);
      QCOMPARE(options.ResultView->GetFBitmap()->Width(), 16);
    }
    // 16 pixels of 3 bytes make 48-byte rows, already a multiple of four, and 8 rows make 384.
    QCOMPARE(options.OriginalSizeLabel->text(), QString("384 bytes"));
  }

  void webpPageWritesItsFieldsAndKeepMetadataIsForPhotoFormats() {
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppWEBP);
    QCOMPARE(VisibleTabs(options.PageControl), QStringList{"WebP"});
    QCOMPARE(options.WebpQualityEdit->value(), 75);
    TypeInto(options.WebpQualityEdit, "90");
    QCOMPARE(options.WebpQualityTrack->value(), 90);
    // For WebP the metadata box is enabled and ticked unless the record says otherwise.
    QVERIFY(options.KeepMetadataCheck->isEnabled());
    QVERIFY(options.KeepMetadataCheck->isChecked());
    Click(options.WebpLosslessCheck);
    Click(options.KeepMetadataCheck);
    Click(options.OKButton);
    QCOMPARE(io.Params.WEBP_Quality, 90);
    QVERIFY(io.Params.WEBP_Lossless);
    QVERIFY(!io.Params.KeepMetadata);

    // GIF keeps none: the box is off and its state is not written.
    io.Params.KeepMetadata = true;
    TfIOPreviews gif(io);
    gif.SetPage(ppGIF);
    QVERIFY(!gif.KeepMetadataCheck->isEnabled());
    gif.KeepMetadataCheck->setChecked(false);
    Click(gif.OKButton);
    QVERIFY(io.Params.KeepMetadata);
  }

  void photoLinesShowWhatTheCameraSaid() {
    QTemporaryDir dir;
    TDib picture;
    MakePicture(picture, 8, 6);
    const test::Bytes jpeg = test::WithBlocks(
        test::EncodePicture(picture, ioJPEG), ioJPEG,
        {.Exif = {{"Exif.Image.Model", "Korvane Test Camera"},
                  {"Exif.Photo.DateTimeOriginal", "2021:06:05 14:03:22"},
                  {"Exif.Photo.ExposureTime", "1/250"},
                  {"Exif.Photo.FNumber", "28/10"},
                  {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                  {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 0/1"},
                  {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                  {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 36/1"}}});
    const QString photo =
        WriteBytes(dir, "photo.jpg",
                   QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                              static_cast<qsizetype>(jpeg.size())));
    TOpenVistelDialog dialog;
    dialog.SelectionChange(photo);
    QCOMPARE(dialog.CameraLabel->text(), QString("Camera: Korvane Test Camera"));
    QCOMPARE(dialog.DateLabel->text(), QString("Taken: 2021:06:05 14:03:22"));
    // FNumber 28/10 shows as f/2.8 and the exposure as 1/250 s.
    QCOMPARE(dialog.ExposureLabel->text(), QString("Exposure: 1/250 s  f/2.8"));
    // Degrees, minutes and seconds are joined and rounded to two places: 33 + 51/60 = 33.85 and
    // 151 + 12/60 + 36/3600 = 151.21, each with its reference letter.
    QCOMPARE(dialog.GpsLabel->text(), QString("GPS: 33.85 S  151.21 E"));
    const auto photoLines = {dialog.CameraLabel, dialog.DateLabel, dialog.ExposureLabel,
                             dialog.GpsLabel};
    for (QLabel* label : photoLines) QVERIFY(!label->isHidden());
    // A file that says nothing of a camera shows no such lines.
    dialog.SelectionChange(WriteBmp(dir, "plain.bmp", 3, 2, 8, 3));
    // A file without camera tags hides these lines and empties them, so values from the previous
    // file cannot show.
    for (QLabel* label : photoLines) {
      QVERIFY(label->isHidden());
      QCOMPARE(label->text(), QString());
    }
  }

  void noSourceMeansNoResult() {
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppPCX);
    Click(options.PreviewButton);
    // Without an attached picture there is nothing to encode: the result says unavailable and the
    // original size stays empty.
    QCOMPARE(options.CompressedSizeLabel->text(), QString("unavailable"));
    QCOMPARE(options.OriginalSizeLabel->text(), QString());
  }

  void colourPanelUsesTheFilePalette() {
    TVistelIO io;
    io.Params.SetColorMap({TRGB{0, 0, 255}, TRGB{0, 255, 0}, TRGB{255, 0, 0}});
    TfIOPreviews options(io);
    options.SetPage(ppPNG);
    int swatches = 0;
    // With a colour map the panel opens a picker of its entries rather than the colour dialog;
    // swatch 1 is the green entry.
    WhenModal<TPalettePicker>([&swatches](TPalettePicker* picker) {
      swatches = static_cast<int>(picker->Swatches.size());
      Click(picker->Swatches[1]);
    });
    Click(options.PngBackgroundPanel);
    QCOMPARE(swatches, 3);
    QCOMPARE(options.PngBackgroundPanel->Color(), QColor(0, 255, 0));
    Click(options.OKButton);
    // OK writes the panel's colour into PNG_Background.
    QCOMPARE(io.Params.PNG_Background, (TRGB{0, 255, 0}));
  }

  void colourPanelWithoutPaletteAsksTheColourDialog() {
    TVistelIO io;
    TfIOPreviews options(io);
    options.SetPage(ppGIF);
    WhenModal<QColorDialog>([](QColorDialog* dialog) {
      dialog->setCurrentColor(QColor(10, 20, 30));
      Click(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    Click(options.GifTranspColorPanel);
    WhenModal<QColorDialog>([](QColorDialog* dialog) {
      dialog->setCurrentColor(QColor(200, 100, 50));
      Click(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    });
    Click(options.GifBackgroundPanel);
    Click(options.OKButton);
    // The colour chosen as red 10, green 20, blue 30 is expected in the record with its three
    // components listed in reverse order.
    QCOMPARE(io.Params.GIF_TranspColor, (TRGB{30, 20, 10}));
    // Cancelling the second dialog leaves the background at the record's default.
    QCOMPARE(io.Params.GIF_Background, TRGB{});
  }

  void byteSizes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 bytes";
    QTest::newRow("1023") << qint64(1023) << "1023 bytes";
    // Kb is whole division by 1024, so 1024 and 2047 both show as 1 Kb.
    QTest::newRow("1024") << qint64(1024) << "1 Kb";
    QTest::newRow("2047") << qint64(2047) << "1 Kb";
    // 5 GiB is 5368709120 bytes, beyond 32 bits; divided by 1024 it gives 5242880 Kb.
    QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5242880 Kb";
  }

  void byteSizes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ByteSizeText(bytes), text);
  }
};

// QTEST_MAIN creates the QApplication and runs each private slot as a test; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(FileDialogsTest)
#include "FileDialogsTest.moc"
