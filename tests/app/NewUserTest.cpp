// What a new user meets first, driven through the real window: the changed flag and the question
// before unsaved work goes, the save dialog's options window, hints, dialog placement, fitting
// the picture into the window.
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "app/Dialogs.h"
#include "app/GeneralParams.h"
#include "app/SDIAppForm.h"
#include "app/Usersave1.h"
#include "colour/AdjustPanel.h"
#include "engine/ToolPanel.h"
#include "filters/Filter3x3Panel.h"
#include "imageio/Iopreviews.h"
#include "imageio/Vxopensavedlg.h"
#include "paint/Brushform1.h"
#include "selection/MoverPanel.h"
#include "support/Click.h"
#include "support/FormDocument.h"
#include "support/Modal.h"
#include "view/Vistelview.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

using korvane::test::WhenModal;
using korvane::test::WhenModalIs;

using TButton = QPushButton* TWngForm::*;

// Answers the next message boxes, one after the other, each by one of its buttons, noting their
// titles and texts.
void Answer(std::vector<TButton> buttons, QStringList* seen = nullptr) {
  if (buttons.empty()) return;
  WhenModalIs<TWngForm>([buttons, seen](TWngForm* box) {
    if (seen) *seen << box->windowTitle() + "|" + box->Wngmsg->text().remove(QChar(0x200B));
    QTest::mouseClick(box->*buttons.front(), Qt::LeftButton);
    Answer({buttons.begin() + 1, buttons.end()}, seen);
  });
}
void Answer(TButton button, QStringList* seen = nullptr) { Answer(std::vector{button}, seen); }
const auto kSave = &TWngForm::WngOK;
const auto kDiscard = &TWngForm::WngAlt;
const auto kCancel = &TWngForm::WngNOK;

// Accepts the new-image dialog as it is.
void AcceptNewImage() {
  WhenModalIs<TNewImage>(
      [](TNewImage* dialog) { QTest::mouseClick(dialog->ButOK, Qt::LeftButton); });
}

}  // namespace

class TestNewUser : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    form_ = new TSDIAppForm;
    form_->resize(900, 700);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
  }
  void cleanup() {
    delete form_;
    QDir::setCurrent(previousDir_);
  }

  // The flag across the commands that set and clear it, and the caption's star with it.
  void theChangedFlagFollowsCommands() {
    const QString file = dir_->filePath("flag.bmp");
    struct Step {
      const char* what;
      std::function<void()> act;
      bool changed;
    };
    const std::vector<Step> steps = {
        {"New", [this] { AcceptNewImage(), form_->NewItemClick(); }, false},
        {"Clear Image", [this] { form_->ClearItemClick(); }, true},
        {"Save As", [this, file] { SaveAs(file); }, false},
        {"Apply", [this] { Click(Adjust().ImgApp); }, true},
        {"Save", [this] { Answer(kSave), form_->SaveItemClick(); }, false},
        {"Undo", [this] { form_->UndoItemClick(); }, true},
        {"Redo: the saved picture again", [this] { form_->RedoItemClick(); }, false},
        {"Undo again", [this] { form_->UndoItemClick(); }, true},
        {"Revert", [this] { Answer(kSave), form_->RevertItemClick(); }, false},
        {"a stroke", [this] { Drag({10, 10}, {60, 40}); }, true},
        {"Open, discarding", [this, file] { Answer(kDiscard), form_->OpenFile(file); }, false},
        // Back to the picture as opened, never saved since.
        {"Apply on the opened picture", [this] { Click(Adjust().ImgApp); }, true},
        {"Undo to the picture as opened", [this] { form_->UndoItemClick(); }, false},
        {"Redo", [this] { form_->RedoItemClick(); }, true},
        {"Undo by its key",
         [this] { Reactivate(), QTest::keyClick(form_, Qt::Key_Z, Qt::ControlModifier); }, false},
        {"a stroke", [this] { Drag({10, 10}, {60, 40}); }, true},
        {"Undo of the stroke", [this] { form_->UndoItemClick(); }, false},
        // A command that changes no pixel, then Undo: nothing to take back, nothing changed.
        {"Apply that changes nothing",
         [this] { Adjust().TrackRed->SetPosition(0), Click(Adjust().ImgApp); }, true},
        {"Undo after it", [this] { form_->UndoItemClick(); }, false},
        // Nor is there a question about it before another picture comes.
        {"Apply that changes nothing, then Open",
         [this, file] {
           Click(Adjust().ImgApp);
           QObject watching;  // its end ends the watch
           bool asked = false;
           std::function<void()> watch = [&] {
             if (auto* box = qobject_cast<TWngForm*>(QApplication::activeModalWidget())) {
               asked = true;
               box->reject();
               return;
             }
             QTimer::singleShot(0, &watching, watch);
           };
           QTimer::singleShot(0, &watching, watch);
           QVERIFY(form_->OpenFile(file));
           QVERIFY(!asked);
         },
         false},
    };
    QVERIFY(form_->ToolButton(ToolAdjust));
    test::ClickShown(form_->ToolButton(ToolAdjust));
    // Apply and the brush change pixels: a command that changes none changes nothing.
    Adjust().TrackRed->SetPosition(40);
    for (const Step& step : steps) {
      step.act();
      QVERIFY2(form_->Document().Modified() == step.changed, step.what);
      QVERIFY2(form_->windowTitle().endsWith(" *") == step.changed,
               qPrintable(QString(step.what) + ": " + form_->windowTitle()));
    }
  }

  // The three answers, through each command that would lose the picture.
  void theQuestionBeforeLosingChanges() {
    const QString other = dir_->filePath("other.bmp");
    Touch(other);
    struct Command {
      const char* what;
      std::function<void()> run;
      // Whether the command went on: the window closed, or another picture came.
      std::function<bool()> wentOn;
    };
    const std::vector<Command> commands = {
        {"close box", [this] { form_->close(); }, [this] { return !form_->isVisible(); }},
        {"Exit", [this] { form_->ExitItemClick(); }, [this] { return !form_->isVisible(); }},
        {"New", [this] { AcceptNewImage(), form_->NewItemClick(); },
         [this] { return form_->Document().ImageWidth() == 400; }},
        {"Open", [this, other] { form_->OpenFile(other); },
         [this] { return form_->Document().ImageWidth() == 7; }},
    };
    for (const Command& c : commands) {
      QString what = c.what;
      // Cancel: everything stays.
      ChangedPicture();
      QStringList seen;
      Answer(kCancel, &seen);
      c.run();
      QCOMPARE(seen, QStringList{"Save...|Save changes to \"base.bmp\"?"});
      QVERIFY2(!c.wentOn() && form_->isVisible(), qPrintable(what));
      QVERIFY(form_->Document().Modified());
      QCOMPARE(WorkPixel(), RGBColor(1, 2, 3));
      // Save, and the save fails: the command stops.
      form_->Editor().CurrentFileName = dir_->filePath("missing/here.bmp").toStdString();
      Answer({kSave, kSave});  // the question, then the failure's report
      c.run();
      QVERIFY2(!c.wentOn() && form_->isVisible(), qPrintable(what));
      // Save: written, then the command goes on.
      const QString saved = dir_->filePath(what.remove(' ') + ".bmp");
      form_->Editor().CurrentFileName = saved.toStdString();
      Answer(kSave);
      c.run();
      QVERIFY2(QFile::exists(saved), qPrintable(what));
      QVERIFY2(c.wentOn(), qPrintable(what));
      // Discard: the command goes on and nothing is written.
      form_->show();
      QVERIFY(QTest::qWaitForWindowExposed(form_));
      ChangedPicture();
      const QString dropped = dir_->filePath("dropped.bmp");
      form_->Editor().CurrentFileName = dropped.toStdString();
      Answer(kDiscard);
      c.run();
      QVERIFY2(c.wentOn(), qPrintable(what));
      QVERIFY(!QFile::exists(dropped));
      form_->show();
      QVERIFY(QTest::qWaitForWindowExposed(form_));
    }
    // Nothing changed: no question at all.
    ChangedPicture();
    Answer(kDiscard);
    form_->OpenFile(other);
    form_->close();
    QVERIFY(!form_->isVisible());
  }

  // A picture never written is saved through the save dialog; cancelling that cancels the close.
  void savingAPictureNeverWrittenAsksForAName() {
    AcceptNewImage();
    form_->NewItemClick();
    form_->ClearItemClick();
    Answer(kSave);
    WhenModalIs<TSaveVistelDialog>([](TSaveVistelDialog* dialog) { dialog->reject(); });
    form_->close();
    QVERIFY(form_->isVisible());
    QVERIFY(!QFile::exists(dir_->filePath(TempPictureName)));
  }

  // The options window shows the picture, its encoding and the real size while the save dialog
  // is open, for every format.
  void theOptionsWindowPreviewsEveryFormat() {
    Touch(dir_->filePath("picture.bmp"));
    QVERIFY(form_->OpenFile(dir_->filePath("picture.bmp")));
    for (const char* ext : {"bmp", "gif", "jpg", "pcx", "png", "tif"}) {
      const QString name = dir_->filePath(QString("preview.") + ext);
      QString size;
      bool shown = false;
      WhenModalIs<TSaveVistelDialog>([&, name](TSaveVistelDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        edit->setText(name);
        WhenModalIs<TfIOPreviews>([&](TfIOPreviews* options) {
          QTest::mouseClick(options->PreviewButton, Qt::LeftButton);
          shown = options->ResultView->GetFBitmap() && options->SourceView->GetFBitmap();
          size = options->CompressedSizeLabel->text();
          options->reject();
        });
        QTest::mouseClick(dialog->AdvancedButton, Qt::LeftButton);
        dialog->reject();
      });
      form_->SavAsItemClick();
      QVERIFY2(shown, ext);
      QVERIFY2(!size.isEmpty() && size != "unavailable", qPrintable(QString(ext) + ": " + size));
    }
  }

  // A hint "short|long": the short part is the tooltip, the long one (or the short) shows in
  // panel 0 only, and panel 0 gets its text back.
  void hintsShowInTheFirstPanelOnly() {
    test::ClickShown(form_->ToolButton(ToolDraw));
    const QString status = form_->StatusPanelText(0);
    QCOMPARE(form_->undo->toolTip(), QString("Undo"));
    const QString others = form_->StatusPanelText(2) + form_->StatusPanelText(4);
    struct Case {
      QString tip, shown;
    };
    for (const Case& c : {Case{"Undo|", "Undo"}, Case{"Undo|Take the last change back",
                                                      "Take the last change back"},
                          Case{"Plain", "Plain"}}) {
      QStatusTipEvent tip(c.tip);
      QApplication::sendEvent(form_->undo, &tip);
      QCOMPARE(form_->StatusPanels[0]->text(), c.shown);
      QCOMPARE(form_->StatusPanelText(2) + form_->StatusPanelText(4), others);
      QVERIFY(form_->StatusBar->currentMessage().isEmpty());
      QStatusTipEvent away("");
      QApplication::sendEvent(form_->undo, &away);
      QCOMPARE(form_->StatusPanels[0]->text(), status);
    }
  }

  // Shown twice, a dialog placed under its speed button opens at the same place.
  void dialogsOpenWhereTheyOpenedBefore() {
    QPoint first;
    for (int showing = 0; showing < 3; ++showing) {
      QPoint at;
      WhenModalIs<TBrushForm>([&at](TBrushForm* dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        at = dialog->frameGeometry().topLeft();
        dialog->reject();
      });
      form_->brushesClick();
      if (showing == 0)
        first = at;
      else
        QCOMPARE(at, first);
    }
  }

  void fitInWindowShowsTheWholePicture() {
    AcceptNewImage();
    form_->NewImage->UDWidth->setValue(3000);
    form_->NewImage->UDHeight->setValue(1000);
    form_->NewItemClick();
    Reactivate();
    QTest::keyClick(form_, Qt::Key_9, Qt::ControlModifier);
    const QSize client = form_->Paint1->viewport()->size();
    const TViewGeometry& g = form_->Paint1->Geometry();
    QVERIFY(g.ZoomedWidth() <= client.width() && g.ZoomedHeight() <= client.height());
    QVERIFY(g.ZoomedWidth() > client.width() - 30 || g.ZoomedHeight() > client.height() - 10);
    QCOMPARE(form_->StatusPanels[6]->text(), QString("%1 %").arg(g.Zoom));
    QVERIFY(form_->FitItem->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_9));
  }

  void standardShortcutsAreInTheMenus() {
    // The platform's own keys may add to these; Save As and Quit have none on plain X11.
    const std::pair<QAction*, const char*> keys[] = {
        {form_->NewItem, "Ctrl+N"},   {form_->OpenItem, "Ctrl+O"},  {form_->SaveItem, "Ctrl+S"},
        {form_->SavAsItem, "Ctrl+Shift+S"}, {form_->UndoItem, "Ctrl+Z"},
        {form_->ExitItem, "Ctrl+Q"},  {form_->ExitItem, "Alt+X"}};
    for (const auto& [item, key] : keys) {
      QVERIFY2(item->shortcuts().contains(QKeySequence(key)), qPrintable(item->text() + key));
      // The one the menu shows.
      QVERIFY(item->shortcut() == QKeySequence(key) || item == form_->ExitItem);
    }
    QVERIFY(!form_->RecentMenu->title().contains("&R"));
    // Ctrl+Z undoes, as the menu says.
    AcceptNewImage();
    form_->NewItemClick();
    form_->ClearItemClick();
    QVERIFY(form_->Document().Modified());
    const TColor cleared = WorkPixel();
    Reactivate();
    QTest::keyClick(form_, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(WorkPixel() != cleared);
  }

  // The question before losing changes: Save stays its default answer after a Cancel, and it
  // opens at the same place every time.
  void theQuestionKeepsItsDefaultAndItsPlace() {
    ChangedPicture();
    QPoint first;
    for (int showing = 0; showing < 3; ++showing) {
      QPoint at;
      bool saveIsDefault = false;
      WhenModalIs<TWngForm>([&](TWngForm* box) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        at = box->geometry().topLeft();
        saveIsDefault = box->WngOK->isDefault() && !box->WngNOK->isDefault();
        // As a user would: the focus on Cancel, then a click on it.
        box->WngNOK->setFocus();
        QTest::mouseClick(box->WngNOK, Qt::LeftButton);
      });
      form_->close();
      QVERIFY(form_->isVisible());
      QVERIFY2(saveIsDefault, qPrintable(QString::number(showing)));
      if (showing == 0)
        first = at;
      else
        QCOMPARE(at, first);
    }
  }

  // Save of a picture with no file of its own (new, or pasted over an opened one) asks for a
  // name, in the folder last used, rather than writing a placeholder where the program runs;
  // Save As of an opened picture opens at its file.
  void saveWithoutAFileOfItsOwnAsksForAName() {
    QVERIFY(QDir(dir_->path()).mkdir("photos"));
    const QString photos = dir_->filePath("photos");
    const QString photo = photos + "/photo.bmp";
    Touch(photo);
    struct Case {
      const char* what;
      std::function<void()> make;
      void (TSDIAppForm::*command)();
      QString folder, name;
    };
    const std::vector<Case> cases = {
        {"New", [this] { AcceptNewImage(), form_->NewItemClick(); }, &TSDIAppForm::SaveItemClick,
         dir_->path(), ""},
        {"Paste new over an opened picture",
         [this, photo] {
           QVERIFY(form_->OpenFile(photo));
           QImage pasted(4, 3, QImage::Format_RGB32);
           pasted.fill(qRgb(1, 2, 3));
           QGuiApplication::clipboard()->setImage(pasted);
           test::ClickShown(form_->ToolButton(ToolImgCtrl));
           Answer(kSave);  // "Paste as new image..."
           Click(PanelAs<TMoverPanel>(*form_->ToolPanel(ToolImgCtrl)).MovPasteNew);
           QCOMPARE(form_->Document().ImageWidth(), 4);
           QVERIFY2(!form_->windowTitle().contains("photo.bmp"), qPrintable(form_->windowTitle()));
         },
         &TSDIAppForm::SaveItemClick, photos, ""},
        {"Save As of an opened picture", [this, photo] { QVERIFY(form_->OpenFile(photo)); },
         &TSDIAppForm::SavAsItemClick, photos, "photo.bmp"},
    };
    for (const Case& c : cases) {
      if (form_->Document().HasDocument() && form_->Document().Modified()) Answer(kDiscard);
      c.make();
      const QByteArray photoBytes = FileBytes(photo);
      QString folder, name;
      WhenModalIs<TSaveVistelDialog>([&](TSaveVistelDialog* dialog) {
        folder = dialog->directory().absolutePath();
        name = dialog->NameText();
        dialog->reject();
      });
      (form_->*c.command)();
      QCOMPARE(folder, QDir(c.folder).absolutePath());
      QCOMPARE(name, c.name);
      QVERIFY2(!QFile::exists(dir_->filePath(TempPictureName)), c.what);
      QCOMPARE(FileBytes(photo), photoBytes);
    }
  }

  // A fresh set-up has no user-file folder: the first Save Filter makes it, the filter is listed
  // and comes back when picked.
  void theFirstUserFilterMakesItsFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/userdef";
    QCOMPARE(form_->GeneralParams->UserFilterDir, folder);
    QDir(folder).removeRecursively();  // as on a new user's machine
    auto& filters = PanelAs<TFilter3x3Panel>(*form_->ToolPanel(ToolFilterA));
    Click(form_->ToolButton(ToolFilterA));
    test::PickFromPopup(filters.Flt3Pred, form_->PMenu13, "Grease");
    const QStringList grease = Coefficients(filters);
    SaveFilter(filters, "Mine", "my grease");
    QVERIFY(QFileInfo(folder + "/Mine.F33").isFile());
    test::PickFromPopup(filters.Flt3Pred, form_->PMenu13, "Blur");
    QVERIFY(Coefficients(filters) != grease);
    test::PickFromPopup(filters.Flt3User, form_->PMenu15, QString("my grease").leftJustified(30));
    QCOMPARE(Coefficients(filters), grease);
  }

  // A user file that cannot be written says why, naming the file.
  void aUserFileThatCannotBeWrittenSaysWhy() {
    const QString blocker = dir_->filePath("not-a-folder");
    Touch(blocker);
    form_->GeneralParams->UserFilterDir = blocker + "/userdef";
    auto& filters = PanelAs<TFilter3x3Panel>(*form_->ToolPanel(ToolFilterA));
    Click(form_->ToolButton(ToolFilterA));
    QStringList seen;
    Answer(kSave, &seen);
    SaveFilter(filters, "Mine", "mine");
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.front().startsWith("Error...|Cannot write \"" + blocker + "/userdef/Mine.F33\""),
             qPrintable(seen.front()));
    QVERIFY2(seen.front().contains("Not a directory"), qPrintable(seen.front()));
  }

  // A missing file says why in the system's words; a long message stays inside its box.
  void messagesSayWhyAndFitTheirBox() {
    QStringList seen;
    Answer(kSave, &seen);
    QVERIFY(!form_->OpenFile(dir_->filePath("nowhere.bmp")));
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.front().contains("No such file or directory"), qPrintable(seen.front()));

    const QString longPath = QDir::tempPath() + "/" + QString("very_long_folder_name_").repeated(8);
    WhenModalIs<TWngForm>([](TWngForm* box) {
      QVERIFY(QTest::qWaitForWindowExposed(box));
      const QRect text = box->Wngmsg->geometry();
      QVERIFY(text.right() < box->WngOK->geometry().left());
      QVERIFY(text.bottom() <= box->height());
      QVERIFY(box->Wngmsg->heightForWidth(text.width()) <= text.height());
      box->reject();
    });
    form_->Confirm("Error...", "Cannot open file \"" + longPath + "\". No such file or directory");
  }

 private:
  // The offscreen platform leaves a closed modal dialog the active window; a window manager
  // gives the activation back to the main window.
  void Reactivate() {
    QApplication::setActiveWindow(form_);
    QTRY_COMPARE(QApplication::activeWindow(), form_);
  }

  TAdjustPanel& Adjust() { return PanelAs<TAdjustPanel>(*form_->ToolPanel(ToolAdjust)); }
  static QStringList Coefficients(const TFilter3x3Panel& filters) {
    QStringList texts;
    for (const QLineEdit* f : filters.Fields) texts << f->text();
    return texts;
  }
  void SaveFilter(TFilter3x3Panel& filters, const QString& name, const QString& description) {
    WhenModalIs<TUserSave>([name, description](TUserSave* dialog) {
      dialog->FileName->setEditText(name);
      dialog->FilterName->setText(description);
      test::Click(dialog->OKbtn);
    });
    Click(filters.Flt3Save);
  }
  static QByteArray FileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  TColor WorkPixel() { return test::WorkPixel(*form_, 1, 1); }
  void Click(QWidget* w) { test::ClickShown(w); }

  // A picture `width` x 5 written to `file`.
  void Touch(const QString& file, int width = 7) {
    TDib picture;
    QVERIFY(picture.SetSize(width, 5));
    FillBitmap(picture, RGBColor(9, 8, 7));
    TVistelIO io;
    io.SetAttachedBitmap(&picture);
    QVERIFY(io.SaveToFile(file.toStdString()));
  }

  // A 300-pixel-wide picture opened from a file, with a change not saved yet.
  void ChangedPicture() {
    const QString base = dir_->filePath("base.bmp");
    Touch(base, 300);
    if (form_->Document().HasDocument() && form_->Document().Modified()) Answer(kDiscard);
    QVERIFY(form_->OpenFile(base));
    form_->ClearItemClick();  // an undoable change
    test::SetColorAt(form_->Document().WorkBitmap(), 1, 1, RGBColor(1, 2, 3));
    QVERIFY(form_->Document().Modified());
  }

  void SaveAs(const QString& file) {
    WhenModalIs<TSaveVistelDialog>([file](TSaveVistelDialog* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(edit);
      edit->setText(file);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    form_->SavAsItemClick();
  }

  void Drag(QPoint from, QPoint to) {
    QWidget* vp = form_->Paint1->viewport();
    const auto at = [this](QPoint p) {
      return QPoint(form_->Paint1->XBmp2Scr(p.x()), form_->Paint1->YBmp2Scr(p.y()));
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, at(from));
    QTest::mouseMove(vp, at(to));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(to));
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QString previousDir_;
  TSDIAppForm* form_ = nullptr;
};

QTEST_MAIN(TestNewUser)
#include "NewUserTest.moc"
