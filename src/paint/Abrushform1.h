// "Automatic Brush Setup ...": the grid of automatic brushing, its stroke style, how jitter moves
// line strokes and three options. The grid size takes effect as the bar moves (the grid overlay
// follows it); the rest is stored by "OK", and the close box keeps the settings as they were.
#pragma once

#include <QDialog>

#include "paint/Abrushdraw.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TSlideBar;

class TABrushForm : public QDialog {
  Q_OBJECT

 public:
  explicit TABrushForm(korvane::TAutoBrushParams& params, QWidget* parent = nullptr);

  TSlideBar* TrackGrid;
  QLabel* LabGrid;
  QRadioButton* ABLines;
  QRadioButton* ABCircle;
  QRadioButton* ABRect;
  QRadioButton* ABMoveAll;
  QRadioButton* ABMoveStart;
  QRadioButton* ABMoveEnd;
  QCheckBox* ABrushUpdt;
  QCheckBox* ABrushNPix;
  QCheckBox* ABrushDPrev;
  QLabel* Warning;
  QPushButton* ABOK;

  void TrackGridChange();
  void FormActivate();
  void ABOKClick();

 signals:
  // The grid size moved: a shown grid is to be drawn again at the new spacing.
  void GridChanged(int gridSize);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ReadRadios();

  korvane::TAutoBrushParams& params_;
};
