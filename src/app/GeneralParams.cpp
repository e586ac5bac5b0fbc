/*
 * Runs the preferences dialog: the constructor builds three tabbed pages for the two working
 * directories, the file-format defaults and the undo limits, and wires the buttons. The dialog
 * keeps its values in its public fields and in the main window's TFileFormats, which it holds by
 * reference. Each showing copies those kept values into the controls, and only OK copies the
 * controls back, calls OnApplied and closes. Cancel needs to restore only the preview check box,
 * because every other control is refilled from the kept values on the next showing. Both "..."
 * buttons share one folder picker, which writes only into the matching line edit.
 */
#include "app/GeneralParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// formats_ is a reference, so the TFileFormats passed in must outlive the dialog; OKBtnClick
// writes straight into it.
TGeneralParams::TGeneralParams(korvane::TFileFormats& formats, QWidget* parent)
    : QDialog(parent), formats_(formats) {
  setObjectName("GeneralParams");
  setWindowTitle("General Program Parameters...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  auto* directories = new QWidget;
  auto* dirGrid = new QGridLayout(directories);
  // Each directory takes two grid rows: its caption across both columns on row*2, then the edit
  // and its 28-pixel button on row*2+1. The two directories therefore fill rows 0 to 3, and row 4
  // gets the stretch.
  auto dirRow = [&](int row, const char* caption, QLineEdit*& edit, const char* editName,
                    QPushButton*& button, const char* buttonName) {
    dirGrid->addWidget(new QLabel(caption), row * 2, 0, 1, 2);
    edit = new QLineEdit;
    edit->setObjectName(editName);
    button = new QPushButton("...");
    button->setObjectName(buttonName);
    button->setFixedWidth(28);
    dirGrid->addWidget(edit, row * 2 + 1, 0);
    dirGrid->addWidget(button, row * 2 + 1, 1);
  };
  dirRow(0, "User defined filters directory:", DirectoryEdit1, "DirectoryEdit1", SelDir1_btn,
         "SelDir1_btn");
  dirRow(1, "HTML tutorial directory:", DirectoryEdit2, "DirectoryEdit2", SelDir2_btn,
         "SelDir2_btn");
  dirGrid->setRowStretch(4, 1);
  PageControl1->addTab(directories, "Directories");

  auto* fileFormats = new QWidget;
  auto* formGrid = new QGridLayout(fileFormats);
  CheckBox1 = new QCheckBox("SaveAs dialog with preview");
  CheckBox1->setObjectName("CheckBox1");
  // Starts checked, matching previewWas_'s initial true, so a Cancel before the first change
  // leaves it checked.
  CheckBox1->setChecked(true);
  formGrid->addWidget(CheckBox1, 0, 0, 1, 2);
  auto comboRow = [&](int row, const char* caption, QComboBox*& combo, const char* name,
                      const QStringList& items) {
    formGrid->addWidget(new QLabel(caption), row, 0);
    combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(items);
    formGrid->addWidget(combo, row, 1);
  };
  // The order matters: showEvent and OKBtnClick treat index 0 as "GIF89a" and index 1 as "GIF87a".
  comboRow(1, "GIF format version:", GIFCombo, "GIFCombo", {"GIF89a", "GIF87a"});
  // The index is TFileFormats::BMP_Version itself (0 to 3).
  comboRow(2, "BMP format version:", BMPCombo, "BMPCombo",
           {"Win OLD", "Win NEW", "OS/2 v.1.x", "OS/2 v.2.x"});
  // The index is PCX_Version minus 1, so "Ver 5." is index 4 and version 5.
  comboRow(3, "PCX format version:", PCXCombo, "PCXCombo",
           {"Ver 1.", "Ver 2.", "Ver 3.", "Ver 4.", "Ver 5."});
  OrientationCheck = new QCheckBox("Apply EXIF orientation on load");
  OrientationCheck->setObjectName("OrientationCheck");
  formGrid->addWidget(OrientationCheck, 4, 0, 1, 2);
  // Index 1 stands for KeepFileColors being true.
  comboRow(5, "Colour profiles:", ProfileCombo, "ProfileCombo",
           {"convert to sRGB", "keep the file's colours"});
  formGrid->setRowStretch(6, 1);
  PageControl1->addTab(fileFormats, "File Formats");

  auto* undoPage = new QWidget;
  auto* undoGrid = new QGridLayout(undoPage);
  auto spinRow = [&](int row, const char* caption, QSpinBox*& spin, const char* name, int min,
                     int max, const char* suffix) {
    undoGrid->addWidget(new QLabel(caption), row, 0);
    spin = new QSpinBox;
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setSuffix(suffix);
    undoGrid->addWidget(spin, row, 1);
  };
  // QSpinBox clamps setValue to this range, so a kept value outside the engine's limits is shown
  // clamped, and OK then stores the clamped value.
  spinRow(0, "Undo levels:", UndoLevelsEdit, "UndoLevelsEdit", korvane::kUndoLevelsMin,
          korvane::kUndoLevelsMax, "");
  spinRow(1, "Undo memory:", UndoMemoryEdit, "UndoMemoryEdit", korvane::kUndoMemoryMinMB,
          korvane::UndoMemoryMaxMB(), " MiB");
  auto* undoNote = new QLabel("One level keeps only the picture before the last command.");
  undoNote->setWordWrap(true);
  undoGrid->addWidget(undoNote, 2, 0, 1, 2);
  undoGrid->setRowStretch(3, 1);
  PageControl1->addTab(undoPage, "Undo");

  OKBtn = new QPushButton("OK");
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel");
  CancelBtn->setObjectName("CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  setFixedSize(380, 280);

  // One folder picker, owned by the dialog, serves both "..." buttons.
  DirDialog1 = new QFileDialog(this);
  DirDialog1->setObjectName("DirDialog1");
  DirDialog1->setFileMode(QFileDialog::Directory);
  DirDialog1->setOption(QFileDialog::ShowDirsOnly);

  connect(SelDir1_btn, &QPushButton::clicked, this, [this] { Browse(DirectoryEdit1); });
  connect(SelDir2_btn, &QPushButton::clicked, this, [this] { Browse(DirectoryEdit2); });
  connect(OKBtn, &QPushButton::clicked, this, &TGeneralParams::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TGeneralParams::CancelBtnClick);
}

bool TGeneralParams::SavePreview() const { return CheckBox1->isChecked(); }

void TGeneralParams::showEvent(QShowEvent* event) {
  // Records the check box at each showing so that Cancel can put it back.
  previewWas_ = CheckBox1->isChecked();
  DirectoryEdit1->setText(UserFilterDir);
  DirectoryEdit2->setText(TutorialDir);
  // Any version other than "GIF89a" shows as GIF87a, so OK turns an unknown stored string into
  // "GIF87a".
  GIFCombo->setCurrentIndex(formats_.GIF_Version == "GIF89a" ? 0 : 1);
  // Clamping keeps the index valid: a stored BMP_Version of 7 shows index 3, and OK then saves 3.
  BMPCombo->setCurrentIndex(std::clamp(formats_.BMP_Version, 0, 3));
  // A stored PCX_Version of 0 gives index -1, which is clamped to 0, so OK then saves version 1.
  PCXCombo->setCurrentIndex(std::clamp(formats_.PCX_Version - 1, 0, 4));
  OrientationCheck->setChecked(formats_.ApplyOrientation);
  ProfileCombo->setCurrentIndex(formats_.KeepFileColors ? 1 : 0);
  UndoLevelsEdit->setValue(UndoLevels);
  UndoMemoryEdit->setValue(UndoMemoryMB);
  // Centres the fixed 380x280 dialog on the primary screen's free area; when there is no primary
  // screen, it opens where Qt places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TGeneralParams::Browse(QLineEdit* edit) {
  // Only the edit: the choice counts once OK applies the dialog.
  DirDialog1->setDirectory(edit->text());
  // A cancelled picker leaves the edit unchanged.
  if (DirDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = DirDialog1->selectedFiles();
  // Only the first selected path is used; an empty selection changes nothing.
  if (!chosen.isEmpty()) edit->setText(chosen.front());
}

void TGeneralParams::CancelBtnClick() {
  // Everything as it was, the check box too.
  CheckBox1->setChecked(previewWas_);
  reject();
}

void TGeneralParams::OKBtnClick() {
  UserFilterDir = DirectoryEdit1->text();
  TutorialDir = DirectoryEdit2->text();
  formats_.GIF_Version = GIFCombo->currentIndex() == 1 ? "GIF87a" : "GIF89a";
  formats_.BMP_Version = BMPCombo->currentIndex();
  formats_.PCX_Version = PCXCombo->currentIndex() + 1;
  formats_.ApplyOrientation = OrientationCheck->isChecked();
  formats_.KeepFileColors = ProfileCombo->currentIndex() == 1;
  UndoLevels = UndoLevelsEdit->value();
  UndoMemoryMB = UndoMemoryEdit->value();
  // All kept values are written before OnApplied runs, so the callback sees the new ones; an empty
  // callback is skipped.
  if (OnApplied) OnApplied();
  accept();
}
