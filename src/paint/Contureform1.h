// "Contour Setup ...": creates the contour from the picture in one of seven styles, shows it in
// the view and the preview while the dialog is open, clears it, and sets whether it clips and how
// high its threshold lies. The contour state is the editor's; the picture is the document's.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

#include "engine/Contour.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TSlideBar;

namespace korvane {
class TDocument;
}

class TContureForm : public QDialog {
  Q_OBJECT

 public:
  TContureForm(korvane::TContourState& state, korvane::TDocument& doc, QWidget* parent = nullptr);

  // Conture_SH, Conture_SV, Conture_GL, Conture_BH, Conture_ML, Conture_GD, Conture_77.
  std::array<QRadioButton*, korvane::kContourStyleCount> Styles{};
  QButtonGroup* StyleGroup;  // ids are the styles 1..7
  TSlideBar* TrackGray;
  QLabel* LabGray;
  QPushButton* GrayButton;  // "Grayscale": back to the default
  TSlideBar* TrackTol;
  QLabel* LabTol;
  QPushButton* TolButton;  // "Tolerance"
  QCheckBox* ContureClip;
  QGroupBox* ConturePrev;
  QLabel* PaintConture;
  QPushButton* Conture_CR;
  QPushButton* Conture_CLR;
  QPushButton* Conture_OK;

  void Conture_CRClick();
  void Conture_CLRClick();
  // Stores the clip setting, the tolerance and the threshold, then closes.
  void Conture_OKClick();
  // Every way of closing: the edge image leaves the view and the status is told.
  void FormClose();

  void done(int result) override;
  // The preview blank and its caption "Conture empty": the contour was cleared, here or by a
  // new picture.
  void ShowEmptyPreview();

 signals:
  // The view shows something new (the edge image, or the picture again after a clear).
  void PictureChanged();
  // The dialog closed; the status text for panel 3.
  void ContourClosed(const QString& statusText);
  // "Clear" emptied the contour.
  void ContourCleared();

 private:
  void ShowPreview();

  korvane::TContourState& state_;
  korvane::TDocument& doc_;
};
