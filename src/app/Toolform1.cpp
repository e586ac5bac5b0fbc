/*
 * Lists the user's filter and LUT files in three hidden list boxes, one for each extension, and
 * turns those lists into popup menus and a LUT list. RebuildUserLists points every box at the
 * directories, refreshes it, and only then rebuilds the popups, because the popups read the boxes'
 * entries. An entry is a bare name for a file in the box's own directory and an absolute path for
 * a file found in one of the other directories.
 */
#include "app/Toolform1.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QVBoxLayout>

#include "engine/UserFiles.h"

namespace {

// encodeName gives the bytes of the path in the file system's local encoding.
std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The action group of a rebuilt popup, found again at the next rebuild.
QActionGroup* FreshGroup(QMenu* menu, const QString& name) {
  // clear() drops the menu's actions but not its action groups, so the groups from the last
  // rebuild are deleted here; otherwise they would pile up on every rebuild.
  for (QActionGroup* old : menu->findChildren<QActionGroup*>(name, Qt::FindDirectChildrenOnly))
    delete old;
  auto* group = new QActionGroup(menu);
  group->setObjectName(name);
  group->setExclusive(true);
  return group;
}

// Each item carries its file's name: the list may be re-read (by the save dialog) without the
// popup being rebuilt, and a position would then name another file.
void RebuildPopup(QMenu* menu, const QString& groupName, const TFileListBox& box,
                  const std::function<void(QAction*)>& handler) {
  if (!menu) return;
  menu->clear();
  QActionGroup* group = FreshGroup(menu, groupName);
  const QStringList names = box.Entries();
  const QStringList descriptions = UserDescriptions(box);
  // Descriptions and names both come from the same box's entries, so index i refers to the same
  // file in each.
  for (int i = 0; i < descriptions.size(); ++i) {
    // A description's "&" is text, not a mnemonic.
    QString caption = descriptions[i];
    QAction* item = menu->addAction(caption.replace('&', "&&"));
    item->setCheckable(true);
    item->setData(names[i]);
    group->addAction(item);
    if (handler)
      QObject::connect(item, &QAction::triggered, menu, [handler, item] { handler(item); });
  }
}

}  // namespace

TFileListBox::TFileListBox(const QString& extension, QWidget* parent)
    : QListWidget(parent), Extension(extension) {}

void TFileListBox::Update() {
  // The box's own directory is listed first, so when the same name appears in several directories,
  // the own file wins and later copies are skipped.
  clear();
  QStringList names;
  const auto list = [&](const QString& dir, bool own) {
    for (const std::string& local : korvane::ListUserFiles(LocalPath(dir), LocalPath(Extension))) {
      const QString name = QFile::decodeName(QByteArray::fromStdString(local));
      if (names.contains(name)) continue;
      names << name;
      auto* entry = new QListWidgetItem(name, this);
      // Only files from other directories store a full path; Entries falls back to the bare name
      // when this data is empty.
      if (!own) entry->setData(Qt::UserRole, QDir(dir).absoluteFilePath(name));
    }
  };
  list(Directory, true);
  for (const QString& other : OtherDirectories)
    if (QDir(other).absolutePath() != QDir(Directory).absolutePath()) list(other, false);
}

QStringList TFileListBox::FileNames() const {
  QStringList names;
  for (int i = 0; i < count(); ++i) names << item(i)->text();
  return names;
}

QStringList TFileListBox::Entries() const {
  QStringList entries;
  for (int i = 0; i < count(); ++i) {
    const QString path = item(i)->data(Qt::UserRole).toString();
    entries << (path.isEmpty() ? item(i)->text() : path);
  }
  return entries;
}

TToolForm::TToolForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ToolForm");
  setWindowTitle("Invisible form for various tools");
  FileBox33 = new TFileListBox(".f33", this);
  FileBox33->setObjectName("FileBox33");
  FileBox77 = new TFileListBox(".f77", this);
  FileBox77->setObjectName("FileBox77");
  LUTBox = new TFileListBox(".lut", this);
  LUTBox->setObjectName("LUTBox");
  auto* layout = new QVBoxLayout(this);
  for (QWidget* box : {FileBox33, FileBox77, LUTBox}) layout->addWidget(box);
}

// Kinds 33 and 77 select the filter boxes and kind 44 the LUT box; any other kind gives null.
TFileListBox* TToolForm::BoxOfKind(int kind) const {
  switch (kind) {
    case 33:
      return FileBox33;
    case 44:
      return LUTBox;
    case 77:
      return FileBox77;
    default:
      return nullptr;
  }
}

void TToolForm::setVisible(bool visible) {
  // Only hiding is passed on to QDialog, so a request to show this form has no effect and it never
  // appears.
  if (!visible) QDialog::setVisible(false);
}

QStringList UserDescriptions(const TFileListBox& box) {
  QStringList descriptions;
  const std::string dir = LocalPath(box.Directory);
  const std::string extension = LocalPath(box.Extension);
  for (const QString& entry : box.Entries())
    descriptions << QString::fromStdString(
        korvane::ReadUserFile(dir, LocalPath(entry), extension, false, nullptr));
  return descriptions;
}

void RebuildUserLists(TToolForm& tools, const QString& dir, const TUserMenus& menus,
                      const QStringList& others) {
  for (TFileListBox* box : {tools.FileBox33, tools.FileBox77, tools.LUTBox}) {
    box->Directory = dir;
    box->OtherDirectories = others;
    box->Update();
  }
  RebuildPopup(menus.PMenu15, "UserGroup151", *tools.FileBox33, menus.P15Click);
  RebuildPopup(menus.PMenu16, "UserGroup161", *tools.FileBox77, menus.P16Click);
  // The LUT list is filled only when a callback is set, and it receives the descriptions paired
  // with their entries.
  if (menus.FillLutList)
    menus.FillLutList(UserDescriptions(*tools.LUTBox), tools.LUTBox->Entries());
}
