// The user-file save dialog, the tool form's lists and popups, and the link boxes, driven as a
// user drives them.
#include <QStandardPaths>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/Toolform1.h"
#include "app/Tutorial.h"
#include "app/Usersave1.h"
#include "engine/UserFiles.h"
#include "support/Modal.h"

namespace {

using korvane::test::WhenModal;


// A file that cannot be opened gives an empty array, so a missing file compares as zero bytes.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the user-file layout the tests expect: the description padded with spaces or cut to
// exactly 30 bytes, then payloadSize copies of fill; e.g. "b" with 240 bytes gives a 270-byte
// file.
void PutUserFile(const QString& path, const QByteArray& description, int payloadSize, char fill) {
  QFile file(path);
  // In this void helper a failing QVERIFY returns only from the helper, and the calling test goes
  // on.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(description.leftJustified(30, ' ', true));
  file.write(QByteArray(payloadSize, fill));
}

std::vector<std::uint8_t> Payload(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // Byte i is seed + 3i wrapped to 8 bits, e.g. seed 7 gives 7, 10, 13 and so on, so a shifted or
  // truncated payload does not compare equal.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 3 * i);
  return bytes;
}

// Receives what the link labels ask the shell to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // URLs passed to Open, in the order they arrived.
  QList<QUrl> opened;

 public slots:
  // A slot, so it can be registered by name through QDesktopServices::setUrlHandler.
  void Open(const QUrl& url) { opened << url; }
};

// Press and release may be at different points, so a test can release the button off the label.
void ClickAt(QWidget* widget, QPoint press, QPoint release) {
  QTest::mousePress(widget, Qt::LeftButton, {}, press);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, release);
}

}  // namespace

class SmallDialogsTest : public QObject {
  Q_OBJECT

 private:
  // One temporary directory lasts for the whole run; dir_ is a subfolder inside it, with a space
  // in its name, that init creates and cleanup removes.
  QTemporaryDir temp_;
  QString dir_;
  TToolForm* tools_ = nullptr;
  TUserSave* save_ = nullptr;
  QMenu* menu15_ = nullptr;
  QMenu* menu16_ = nullptr;
  QStringList lutList_;
  // Counts calls to the save dialog's OnRebuild, which are routed through Rebuild.
  int rebuilds_ = 0;
  UrlCatcher catcher_;

  void Rebuild() {
    ++rebuilds_;
    // Rebuilds the tool form's user lists from dir_ into the two menus, and stores the LUT list
    // passed to the last callback in lutList_.
    RebuildUserLists(*tools_, dir_,
                     {menu15_, menu16_, {}, {},
                      [this](const QStringList& list, const QStringList&) { lutList_ = list; }});
  }

  // Shows the save dialog for a kind, types a name and a description and presses a button.
  void SaveThroughDialog(int kind, const QString& name, const QString& description,
                         std::vector<std::uint8_t> payload, bool ok) {
    // FillUserNames runs first, so the kind picks the dialog's extension and directory before
    // exec; the handler set up next types into the dialog and presses OK or Cancel once it is
    // shown.
    save_->FillUserNames(*tools_, dir_, kind);
    save_->Payload = std::move(payload);
    WhenModal([=, this](QWidget* modal) {
      QCOMPARE(modal, save_);
      save_->FileName->setEditText(name);
      save_->FilterName->setText(description);
      QTest::mouseClick(ok ? save_->OKbtn : save_->Cancelbtn, Qt::LeftButton);
    });
    save_->exec();
  }

 private slots:
  // Qt's own settings (the file dialogs' history) go to a test location, not the user's.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    QVERIFY(temp_.isValid());
    dir_ = temp_.path() + "/user def";
    QVERIFY(QDir().mkpath(dir_));
    tools_ = new TToolForm;
    save_ = new TUserSave;
    menu15_ = new QMenu;
    menu16_ = new QMenu;
    save_->OnRebuild = [this] { Rebuild(); };
    rebuilds_ = 0;
    // A marker value, so a test can tell whether the LUT callback ran.
    lutList_ = {"stale"};
  }

  void cleanup() {
    QDir(dir_).removeRecursively();
    // Every test gets fresh forms and menus from init, and they are deleted here.
    delete tools_;
    delete save_;
    delete menu15_;
    delete menu16_;
  }

  void saveDialogStartsWithItsDefaults() {
    QCOMPARE(save_->windowTitle(), QString("Save 3x3 filter..."));
    QCOMPARE(save_->FileName->currentText(), QString("MyFile"));
    // With no kind chosen yet, the dialog is set up for a 3x3 filter.
    QCOMPARE(save_->Extension, QString(".F33"));
  }

  void okWritesTheFileAndRebuildsTheLists() {
    const auto payload = Payload(korvane::kFilterRecordSize, 7);
    // The name typed with spaces around it is saved as Edges.F33, and the 38-byte description is
    // cut to its first 30 bytes.
    SaveThroughDialog(33, "  Edges ", "A description longer than thirty bytes", payload, true);
    QVERIFY(save_->Written);
    QCOMPARE(rebuilds_, 1);
    const QByteArray file = FileBytes(dir_ + "/Edges.F33");
    // 270 is the 30-byte description plus the 240-byte payload.
    QCOMPARE(file.size(), 270);
    QCOMPARE(file.left(30), QByteArray("A description longer than thir"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(payload.data()), 240), file.mid(30));
    QCOMPARE(menu15_->actions().size(), 1);
    QCOMPARE(menu15_->actions()[0]->text(), QString("A description longer than thir"));

    // The dialog offers the saved name next time, and keeps the name last typed.
    save_->FillUserNames(*tools_, dir_, 33);
    QCOMPARE(save_->FileName->count(), 1);
    QCOMPARE(save_->FileName->itemText(0), QString("Edges"));
    // The list offers "Edges" without its extension, while the edit text keeps the name exactly as
    // it was typed.
    QCOMPARE(save_->FileName->currentText(), QString("  Edges "));
  }

  void okStillRebuildsWhenTheFileCannotBeWritten() {
    // Removing the folder makes the write fail; OK must still trigger one rebuild, which finds no
    // files.
    QVERIFY(QDir(dir_).removeRecursively());
    SaveThroughDialog(77, "Lost", "x", Payload(korvane::kFilterRecordSize, 0), true);
    QVERIFY(!save_->Written);
    QCOMPARE(rebuilds_, 1);
    QVERIFY(menu16_->actions().isEmpty());
  }

  void cancelWritesNothingAndDoesNotRebuild() {
    SaveThroughDialog(44, "Curve", "Tone", Payload(korvane::kLutTableSize, 1), false);
    QCOMPARE(rebuilds_, 0);
    QVERIFY(QDir(dir_).isEmpty());
    // Cancel writes no file and leaves the list that the LUT callback last passed untouched.
    QCOMPARE(lutList_, QStringList{"stale"});
  }

  void fillUserNamesPicksTheKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("names");
    // Extensions match whatever their case, so "sharp.f33" is offered for kind 33; names are
    // offered without their extension; kind 77 finds none.
    QTest::newRow("3x3") << 33 << ".F33" << QStringList{"Blur", "sharp"};
    QTest::newRow("lut") << 44 << ".LUT" << QStringList{"Gamma"};
    QTest::newRow("7x7") << 77 << ".F77" << QStringList{};
  }

  void fillUserNamesPicksTheKind() {
    QFETCH(int, kind);
    QFETCH(QString, extension);
    QFETCH(QStringList, names);
    PutUserFile(dir_ + "/Blur.F33", "b", 240, 0);
    PutUserFile(dir_ + "/sharp.f33", "s", 240, 0);
    PutUserFile(dir_ + "/Gamma.LUT", "g", 1024, 0);
    // A stale entry that FillUserNames must clear before it adds the names for the kind.
    save_->FileName->addItem("left over");
    save_->FillUserNames(*tools_, dir_, kind);
    QCOMPARE(save_->Extension, extension);
    QCOMPARE(save_->Directory, dir_);
    QStringList offered;
    for (int i = 0; i < save_->FileName->count(); ++i) offered << save_->FileName->itemText(i);
    QCOMPARE(offered, names);
  }

  void popupsListTheDescriptionsByPosition() {
    PutUserFile(dir_ + "/a.F33", "First", 240, 1);
    PutUserFile(dir_ + "/b.f33", "Second & more", 240, 2);
    PutUserFile(dir_ + "/c.F33", "Third, thirty characters long!", 240, 3);
    PutUserFile(dir_ + "/d.F77", "Seven", 240, 4);
    PutUserFile(dir_ + "/e.lut", "Tone", 1024, 5);
    QList<QAction*> chosen;
    const TUserMenus menus{menu15_,
                           menu16_,
                           [&chosen](QAction* a) { chosen << a; },
                           {},
                           [this](const QStringList& list, const QStringList&) {
                             lutList_ = list;
                           }};
    // A second rebuild replaces the items instead of adding to them.
    RebuildUserLists(*tools_, dir_, menus);
    RebuildUserLists(*tools_, dir_, menus);

    // Captions are the 30-byte descriptions: "&" is doubled so the menu shows it as written, and
    // the third description is already 30 characters long, so it gets no padding.
    const QStringList captions{QString("First").leftJustified(30),
                               QString("Second & more").leftJustified(30).replace("&", "&&"),
                               "Third, thirty characters long!"};
    const QStringList names{"a.F33", "b.f33", "c.F33"};
    const QList<QAction*> items = menu15_->actions();
    QCOMPARE(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(items[i]->text(), captions[i]);
      QCOMPARE(items[i]->data().toString(), names[i]);
      QVERIFY(items[i]->isCheckable());
      QVERIFY(items[i]->actionGroup() && items[i]->actionGroup()->isExclusive());
    }
    QCOMPARE(menu15_->findChildren<QActionGroup*>().size(), 1);
    QCOMPARE(items[0]->actionGroup(), items[2]->actionGroup());
    // The group is exclusive, so triggering the second item unchecks the third, while the callback
    // records both triggers in order.
    items[2]->trigger();
    items[1]->trigger();
    QCOMPARE(chosen, (QList<QAction*>{items[2], items[1]}));
    QVERIFY(items[1]->isChecked() && !items[2]->isChecked());

    // The 7x7 file goes to the second menu in a group of its own, and the lowercase ".lut" file
    // still reaches the LUT list.
    QCOMPARE(menu16_->actions().size(), 1);
    QCOMPARE(menu16_->actions()[0]->text(), QString("Seven").leftJustified(30));
    QVERIFY(menu16_->actions()[0]->actionGroup() != items[0]->actionGroup());
    QCOMPARE(lutList_, QStringList{QString("Tone").leftJustified(30)});
    QCOMPARE(tools_->FileBox33->FileNames(), (QStringList{"a.F33", "b.f33", "c.F33"}));
  }

  // Files kept where user files used to live are listed after the folder's own, unless the
  // folder has one of the same name; their items name them by path, and read from there.
  void filesKeptElsewhereAreListedToo() {
    const QString old = temp_.path() + "/beside the program";
    QVERIFY(QDir().mkpath(old));
    PutUserFile(dir_ + "/b.F33", "own b", 240, 1);
    PutUserFile(old + "/a.F33", "old a", 240, 2);
    PutUserFile(old + "/b.F33", "old b", 240, 3);
    PutUserFile(old + "/c.lut", "old tone", 1024, 4);
    QStringList lutNames;
    // The list after the callback names the extra folders that are searched after dir_.
    RebuildUserLists(*tools_, dir_,
                     {menu15_, menu16_, {}, {},
                      [&](const QStringList& list, const QStringList& names) {
                        lutList_ = list;
                        lutNames = names;
                      }},
                     {old});
    QStringList captions, entries;
    for (const QAction* item : menu15_->actions()) {
      captions << item->text().trimmed();
      entries << item->data().toString();
    }
    QCOMPARE(captions, (QStringList{"own b", "old a"}));
    // The folder's own file keeps its bare name as data; a file found in the extra folder is named
    // by its full path.
    QCOMPARE(entries, (QStringList{"b.F33", old + "/a.F33"}));
    QCOMPARE(lutList_, QStringList{QString("old tone").leftJustified(30)});
    QCOMPARE(lutNames, QStringList{old + "/c.lut"});
    QDir(old).removeRecursively();
  }

  void emptyDirectoryEmptiesEverything() {
    PutUserFile(dir_ + "/a.F33", "gone soon", 240, 0);
    // The first rebuild makes sure there is something to clear, so the second one must empty the
    // menus, the LUT list and the 3x3 file box.
    Rebuild();
    QCOMPARE(menu15_->actions().size(), 1);
    QVERIFY(QFile::remove(dir_ + "/a.F33"));
    Rebuild();
    QVERIFY(menu15_->actions().isEmpty());
    QVERIFY(menu16_->actions().isEmpty());
    QVERIFY(lutList_.isEmpty());
    QCOMPARE(tools_->FileBox33->count(), 0);
  }

  void toolFormIsNeverShown() {
    QCOMPARE(tools_->windowTitle(), QString("Invisible form for various tools"));
    // show() is called, yet the form stays hidden.
    tools_->show();
    QVERIFY(!tools_->isVisible());
  }

  void tutorialLocalRowPointsAtTheIndex_data() {
    QTest::addColumn<QString>("dir");
    QTest::newRow("plain") << "/home/user/htmtutor";
    // The directory holds '#', '%' and '?', characters with special meaning in a URL.
    QTest::newRow("odd characters") << "/home/user/tutor #1 100%?";
  }

  void tutorialLocalRowPointsAtTheIndex() {
    QFETCH(QString, dir);
    TTutorialBox box;
    box.SetTutorialDir(dir);
    QCOMPARE(box.ProUrlLabel3->text(), dir + "/index.htm");
    QCOMPARE(box.ProUrlLabel3->Url, "file://" + dir + "/index.htm");
    // Url holds the text joined as given, while Target still resolves back to the same local path.
    QCOMPARE(box.ProUrlLabel3->Target().toLocalFile(), dir + "/index.htm");
  }

  void linkOpensOnReleaseOverItAfterAPress() {
    // URLs with the test scheme go to catcher_.Open instead of the desktop, and the handler is
    // removed at the end of the test.
    QDesktopServices::setUrlHandler("korvanetest", &catcher_, "Open");
    catcher_.opened.clear();
    // This label has no Url set, so its caption is the address it opens.
    TLinkLabel captionOnly("korvanetest://caption");
    TLinkLabel withUrl("shown text");
    withUrl.Url = "korvanetest://target";
    for (TLinkLabel* label : {&captionOnly, &withUrl}) {
      label->resize(120, 20);
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
      QVERIFY(label->font().underline());
    }
    // Pressed on it but released elsewhere: nothing opens.
    ClickAt(&withUrl, {5, 5}, {300, 5});
    QVERIFY(catcher_.opened.isEmpty());
    QVERIFY(!withUrl.Visited());
    // A release without a press on it opens nothing either.
    QTest::mouseRelease(&withUrl, Qt::LeftButton, {}, {5, 5});
    QVERIFY(catcher_.opened.isEmpty());

    // A release near the press point on the same label opens its target, and then the label counts
    // as visited and changes colour.
    ClickAt(&withUrl, {5, 5}, {10, 5});
    ClickAt(&captionOnly, {5, 5}, {5, 5});
    QCOMPARE(catcher_.opened,
             (QList<QUrl>{QUrl("korvanetest://target"), QUrl("korvanetest://caption")}));
    QVERIFY(withUrl.Visited());
    QVERIFY(withUrl.palette().color(QPalette::WindowText) != QColor(Qt::blue));
    QDesktopServices::unsetUrlHandler("korvanetest");
  }

  void tutorialBoxOpensTheLocalIndex() {
    QDesktopServices::setUrlHandler("file", &catcher_, "Open");
    catcher_.opened.clear();
    TTutorialBox box;
    QCOMPARE(box.windowTitle(), QString("HTML Tutorial"));
    WhenModal([&box](QWidget* modal) {
      QCOMPARE(modal, &box);
      // The handler clicks the local index row and then presses OK, and Tutorial1Click opens the
      // box modally for dir_.
      ClickAt(box.ProUrlLabel3, {2, 2}, {2, 2});
      QTest::mouseClick(box.OKButton, Qt::LeftButton);
    });
    box.Tutorial1Click(dir_);
    // The handler is removed before the comparison, because a failing QCOMPARE would return from
    // the test and leave it in place.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher_.opened, QList<QUrl>{QUrl::fromLocalFile(dir_ + "/index.htm")});
    QVERIFY(!box.isVisible());
  }

  void aboutBoxShowsNameVersionAndLinks() {
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QString("About"));
    QCOMPARE(box.ProductName->text(), QString("Korvane 24"));
    QCOMPARE(box.Version->text(), QString("Version:  0.43 beta"));
    QCOMPARE(box.ProgramIcon->size(), QSize(100, 120));
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QCOMPARE(box.MailLabel->Target(), QUrl("mailto:korvane@example.org"));
    QCOMPARE(box.HomeLabel->Target(), QUrl("https://korvane.example.org"));
    QVERIFY(box.OKButton->isDefault());
    // Return activates the default OK button, which closes the modal box.
    WhenModal([&box](QWidget*) { QTest::keyClick(&box, Qt::Key_Return); });
    box.About1Click();
    QVERIFY(!box.isVisible());
  }
};

QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"
