// Preferences: the two working directories, the default versions of three file formats, what a
// load does with a photo's orientation and colour profile, and the undo history's limits.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "app/Fileformats.h"
#include "engine/UndoHistory.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TGeneralParams : public QDialog {
  Q_OBJECT

 public:
  // `formats` are the main window's kept values, edited in place.
  TGeneralParams(korvane::TFileFormats& formats, QWidget* parent = nullptr);

  QString UserFilterDir;
  QString TutorialDir;
  int UndoLevels = korvane::kUndoLevelsDefault;
  int UndoMemoryMB = korvane::UndoMemoryDefaultMB();
  // The save dialog shows its preview; the check box keeps this between showings only.
  bool SavePreview() const;
  // After OK has applied the dialog: the main window hands the values on.
  std::function<void()> OnApplied;

  QTabWidget* PageControl1;
  QLineEdit* DirectoryEdit1;
  QLineEdit* DirectoryEdit2;
  QPushButton* SelDir1_btn;
  QPushButton* SelDir2_btn;
  QCheckBox* CheckBox1;
  QComboBox* GIFCombo;
  QComboBox* BMPCombo;
  QComboBox* PCXCombo;
  QCheckBox* OrientationCheck;  // "Apply EXIF orientation on load"
  QComboBox* ProfileCombo;      // convert embedded colour profiles to sRGB, or keep them
  QSpinBox* UndoLevelsEdit;
  QSpinBox* UndoMemoryEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QFileDialog* DirDialog1;

  void OKBtnClick();
  // Leaves every kept value as it was.
  void CancelBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Browse(QLineEdit* edit);
  korvane::TFileFormats& formats_;
  bool previewWas_ = true;
};
