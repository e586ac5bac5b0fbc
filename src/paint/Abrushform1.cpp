/*
 * Builds the automatic-brush setup dialog and edits a TAutoBrushParams held by reference, in
 * place. The grid bar writes GridSize into the parameters on each move and emits GridChanged. The
 * stroke-style and jitter radios are read into the parameters each time the dialog is shown, and
 * again on OK. The three check boxes are written only by OK. The radios start at lines and both
 * ends when built and are not set from the parameters, so a choice shown carries over only while
 * the dialog object lives.
 */
#include "paint/Abrushform1.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

// A dialog with only a title bar and a close button, fixed in size.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

// Makes a named radio button owned by the group box and stacks it in that box's column; radios
// sharing a parent exclude each other.
QRadioButton* Radio(QWidget* parent, QVBoxLayout* column, const char* name, const char* caption) {
  auto* radio = new QRadioButton(caption, parent);
  radio->setObjectName(name);
  column->addWidget(radio);
  return radio;
}

// Same for a check box, started from the stored setting so OK writes back unchanged whatever the
// user left alone.
QCheckBox* Check(QWidget* parent, QVBoxLayout* column, const char* name, const char* caption,
                 bool checked) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  column->addWidget(box);
  return box;
}

}  // namespace

TABrushForm::TABrushForm(TAutoBrushParams& params, QWidget* parent)
    : QDialog(parent, kFixedDialog), params_(params) {
  setObjectName("ABrushForm");
  setWindowTitle("Automatic Brush Setup ...");
  auto* column = new QVBoxLayout(this);

  auto* grid = new QGroupBox("Grid size", this);
  auto* gridRow = new QHBoxLayout(grid);
  TrackGrid = new TSlideBar(grid);
  TrackGrid->setObjectName("TrackGrid");
  TrackGrid->SetOrientation(TSlideBar::orHorizontal);
  TrackGrid->SetMin(kAutoGridSize.Min);
  TrackGrid->SetMax(kAutoGridSize.Max);
  TrackGrid->SetStepPage(10);
  TrackGrid->SetFrequency(10);
  // A stored size outside 2..100 is shown clamped; the parameters are not touched until the bar
  // moves.
  TrackGrid->SetPosition(kAutoGridSize.Clamp(params_.GridSize));
  TrackGrid->setMinimumWidth(220);
  LabGrid = new QLabel(grid);
  LabGrid->setObjectName("LabGrid");
  LabGrid->setMinimumWidth(30);
  gridRow->addWidget(TrackGrid, 1);
  gridRow->addWidget(LabGrid);
  column->addWidget(grid);

  auto* style = new QGroupBox("Stroke style", this);
  auto* styleColumn = new QVBoxLayout(style);
  ABLines = Radio(style, styleColumn, "ABLines", "Line strokes");
  ABCircle = Radio(style, styleColumn, "ABCircle", "Filled circles (pointialize)");
  ABRect = Radio(style, styleColumn, "ABRect", "Filled rectangles (mozaic) ");
  // The radios start at their first choice here, and FormActivate later copies this choice into
  // the parameters.
  ABLines->setChecked(true);
  column->addWidget(style);

  auto* move = new QGroupBox("Stroke movement (lines)", this);
  auto* moveColumn = new QVBoxLayout(move);
  ABMoveAll = Radio(move, moveColumn, "ABMoveAll",
                    "Apply jittering on both starting and ending coordinates");
  ABMoveStart =
      Radio(move, moveColumn, "ABMoveStart", "Apply jittering  only to starting coordinates ");
  ABMoveEnd = Radio(move, moveColumn, "ABMoveEnd", "Apply jittering  only to ending coordinates");
  ABMoveAll->setChecked(true);
  column->addWidget(move);

  ABrushUpdt =
      Check(this, column, "ABrushUpdt", "Save processed pixeles for new step ", params_.CopyBack);
  ABrushNPix =
      Check(this, column, "ABrushNPix", "Get new pixel value when jittered ", params_.PickAtJitter);
  ABrushDPrev = Check(this, column, "ABrushDPrev", "Draw over previous brush stroke",
                      params_.DrawOverPrevious);

  Warning = new QLabel(
      "WARNING: Using jitterring and  brushes with fall-off efect (airbrush, neonbrush) may "
      "significally increase drawing time !!!",
      this);
  Warning->setObjectName("Warning");
  Warning->setWordWrap(true);
  column->addWidget(Warning);

  ABOK = new QPushButton("OK", this);
  ABOK->setObjectName("ABOK");
  ABOK->setDefault(true);
  column->addWidget(ABOK, 0, Qt::AlignHCenter);

  // Connected after the initial SetPosition, so building the dialog neither writes GridSize nor
  // emits GridChanged; that is why the label is filled by hand below.
  connect(TrackGrid, &TSlideBar::OnChange, this, [this] { TrackGridChange(); });
  connect(ABOK, &QPushButton::clicked, this, [this] { ABOKClick(); });
  LabGrid->setText(QString::number(TrackGrid->Position()));
}

void TABrushForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // After the base show, the radios' current choice is stored, so the parameters hold it even if
  // the dialog is then closed with the close box.
  FormActivate();
}

void TABrushForm::TrackGridChange() {
  // Position 10, for example, stores GridSize 10, whose grid points lie 11 pixels apart.
  const int size = kAutoGridSize.Clamp(TrackGrid->Position());
  LabGrid->setText(QString::number(size));
  params_.GridSize = size;
  // Emitted on every move, so a shown grid overlay can follow the bar at once rather than waiting
  // for OK.
  emit GridChanged(size);
}

void TABrushForm::ReadRadios() {
  // Lines is the fallback when neither of the other two radios is checked.
  params_.StrokeStyle = ABCircle->isChecked() ? AutoCircles
                        : ABRect->isChecked() ? AutoRects
                                              : AutoLines;
  params_.JitterTarget = ABMoveStart->isChecked() ? JitterStartOnly
                         : ABMoveEnd->isChecked() ? JitterEndOnly
                                                  : JitterBothEnds;
}

void TABrushForm::FormActivate() {
  ReadRadios();
}

void TABrushForm::ABOKClick() {
  ReadRadios();
  // The check boxes reach the parameters only here, so the close box leaves them as they were.
  params_.CopyBack = ABrushUpdt->isChecked();
  params_.PickAtJitter = ABrushNPix->isChecked();
  params_.DrawOverPrevious = ABrushDPrev->isChecked();
  accept();
}
