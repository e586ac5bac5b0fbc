/*
 * Builds the "Contour Setup ..." dialog and routes its buttons to the engine's contour functions,
 * which share the editor's contour state and the document. The constructor lays out seven style
 * radios, the gray and tolerance percentage bars with their value labels and reset buttons, the
 * clip check box, a fixed-size preview and the Create, Clear and OK buttons. Create passes the
 * chosen style and gray level to CreateContour and, on success, redraws the preview; Clear empties
 * the contour and puts the picture back. Every close passes through done, which runs FormClose
 * before the base class closes the dialog.
 */
#include "paint/Contureform1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/Document.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

// Customize with only the title and close hints leaves the title bar without minimize or maximize
// buttons.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

struct TStyleEntry {
  const char* Name;
  const char* Caption;  // the blanks are part of the captions
};
// Entry i belongs to the radio with button id i + 1, so the order here fixes which style number
// each caption sends to CreateContour.
constexpr std::array<TStyleEntry, kContourStyleCount> kStyles = {{
    {"Conture_SH", "Sobel 3x3 horizontal "},
    {"Conture_SV", "Sobel 3x3 vertical "},
    {"Conture_GL", "Gauss 3x3  + Laplace 3x3  "},
    {"Conture_BH", "Blur 7x7 + HighPass 5x5"},
    {"Conture_ML", "Median 9x9 + Laplace 5x5 "},
    {"Conture_GD", "Gauss 5x5 + ContourDiff"},
    {"Conture_77", "Contour 7x7"},
}};

constexpr const char* kNote =
    "NOTE: Some actions destroy existing contour. \r\n\r\nWhen loading or creating new image, "
    "contour is empty.\r\n\r\nTo make a new contour, press CREATE button";

// The bar takes its range and start position from the declaration; a page step and tick spacing of
// 10 suit a 0..100 percentage.
TSlideBar* PercentBar(QWidget* parent, const char* name, const TParamDecl& decl) {
  auto* bar = new TSlideBar(parent);
  bar->setObjectName(name);
  bar->SetOrientation(TSlideBar::orHorizontal);
  bar->SetMin(decl.Min);
  bar->SetMax(decl.Max);
  bar->SetStepPage(10);
  bar->SetFrequency(10);
  bar->SetPosition(decl.Default);
  bar->setMinimumWidth(160);
  return bar;
}

}  // namespace

TContureForm::TContureForm(TContourState& state, TDocument& doc, QWidget* parent)
    : QDialog(parent), state_(state), doc_(doc) {
  setObjectName("ContureForm");
  setWindowTitle("Contour Setup ...");
  setWindowFlags(kFixedDialog);
  setModal(true);

  auto* styleBox = new QGroupBox("Contour style", this);
  styleBox->setObjectName("ContureStyle");
  StyleGroup = new QButtonGroup(this);
  auto* styleColumn = new QVBoxLayout(styleBox);
  styleColumn->setSpacing(2);
  // Ids start at 1, so checkedId gives styles 1..7 while Styles stays indexed from 0.
  for (int i = 0; i < kContourStyleCount; ++i) {
    const auto u = static_cast<std::size_t>(i);
    auto* radio = new QRadioButton(kStyles[u].Caption, styleBox);
    radio->setObjectName(kStyles[u].Name);
    StyleGroup->addButton(radio, i + 1);
    styleColumn->addWidget(radio);
    Styles[u] = radio;
  }
  // With the first radio checked from the start, checkedId is 1 rather than -1 before the user
  // picks a style.
  Styles[0]->setChecked(true);

  TrackGray = PercentBar(this, "TrackGray", kContourGray);
  LabGray = new QLabel(this);
  LabGray->setObjectName("LabGray");
  LabGray->setMinimumWidth(36);
  GrayButton = new QPushButton("Grayscale", this);
  GrayButton->setObjectName("GrayButton");
  TrackTol = PercentBar(this, "TrackTol", kContourTolerance);
  LabTol = new QLabel(this);
  LabTol->setObjectName("LabTol");
  LabTol->setMinimumWidth(36);
  TolButton = new QPushButton("Tolerance", this);
  TolButton->setObjectName("TolButton");
  ContureClip = new QCheckBox("Use as clipping contour", this);
  ContureClip->setObjectName("ContureClip");
  ContureClip->setChecked(true);

  ConturePrev = new QGroupBox(this);
  ConturePrev->setObjectName("ConturePrev");
  PaintConture = new QLabel(ConturePrev);
  PaintConture->setObjectName("PaintConture");
  // The label's fixed side matches the pixmaps that ShowEmptyPreview and ShowPreview build, so the
  // preview never resizes the dialog.
  PaintConture->setFixedSize(kContourPreviewSide, kContourPreviewSide);
  PaintConture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* prevLayout = new QVBoxLayout(ConturePrev);
  prevLayout->addWidget(PaintConture);

  Conture_CR = new QPushButton("Create", this);
  Conture_CR->setObjectName("Conture_CR");
  Conture_CLR = new QPushButton("Clear", this);
  Conture_CLR->setObjectName("Conture_CLR");
  Conture_OK = new QPushButton("OK", this);
  Conture_OK->setObjectName("Conture_OK");
  Conture_OK->setDefault(true);
  // The note text carries "\r\n" pairs; dropping the '\r' leaves plain line breaks, three
  // paragraphs separated by blank lines.
  auto* note = new QLabel(QString(kNote).remove('\r'), this);
  note->setObjectName("ContureNote");
  note->setWordWrap(true);
  note->setMaximumWidth(260);

  // The preview spans rows 0 and 1 of column 3 and the note rows 2 to 4 below it; the button row
  // sits at row 5 across all four columns.
  auto* grid = new QGridLayout(this);
  grid->addWidget(styleBox, 0, 0, 1, 3);
  grid->addWidget(ConturePrev, 0, 3, 2, 1);
  grid->addWidget(TrackGray, 1, 0);
  grid->addWidget(LabGray, 1, 1);
  grid->addWidget(GrayButton, 1, 2);
  grid->addWidget(TrackTol, 2, 0);
  grid->addWidget(LabTol, 2, 1);
  grid->addWidget(TolButton, 2, 2);
  grid->addWidget(ContureClip, 3, 0, 1, 3);
  grid->addWidget(note, 2, 3, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Conture_CR);
  buttons->addWidget(Conture_CLR);
  buttons->addStretch();
  buttons->addWidget(Conture_OK);
  grid->addLayout(buttons, 5, 0, 1, 4);
  // SetFixedSize keeps the dialog at the layout's size hint, so it cannot be resized.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  // A bar at position 40 shows "40%".
  const auto showPercent = [](QLabel* label, TSlideBar* bar) {
    label->setText(QString("%1%").arg(bar->Position()));
  };
  connect(TrackGray, &TSlideBar::OnChange, this, [=, this] { showPercent(LabGray, TrackGray); });
  connect(TrackTol, &TSlideBar::OnChange, this, [=, this] { showPercent(LabTol, TrackTol); });
  connect(GrayButton, &QPushButton::clicked, this,
          [this] { TrackGray->SetPosition(kContourGray.Default); });
  connect(TolButton, &QPushButton::clicked, this,
          [this] { TrackTol->SetPosition(kContourTolerance.Default); });
  connect(Conture_CR, &QPushButton::clicked, this, [this] { Conture_CRClick(); });
  connect(Conture_CLR, &QPushButton::clicked, this, [this] { Conture_CLRClick(); });
  connect(Conture_OK, &QPushButton::clicked, this, [this] { Conture_OKClick(); });
  // The bars got their positions in PercentBar before these connections existed, so the labels are
  // filled here once.
  showPercent(LabGray, TrackGray);
  showPercent(LabTol, TrackTol);
  ShowEmptyPreview();
}

void TContureForm::Conture_CRClick() {
  if (!doc_.HasDocument()) return;
  // The wait cursor is restored before the result is checked, so a failed creation also gets the
  // normal cursor back.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool made = CreateContour(doc_, state_, StyleGroup->checkedId(), TrackGray->Position());
  QApplication::restoreOverrideCursor();
  // On failure the preview, its caption and the view stay as they were and no signal goes out.
  if (!made) return;
  ShowPreview();
  ConturePrev->setTitle("Current conture");
  emit PictureChanged();
}

void TContureForm::Conture_CLRClick() {
  if (!doc_.HasDocument()) return;
  // RestoreWork puts the picture back in place of the edge image, which is why PictureChanged
  // follows ContourCleared.
  ClearContour(doc_, state_);
  doc_.RestoreWork();
  ShowEmptyPreview();
  emit ContourCleared();
  emit PictureChanged();
}

void TContureForm::Conture_OKClick() {
  // Only this path stores the clip setting and the tolerance; any other close leaves them
  // unchanged.
  StoreContourSettings(state_, ContureClip->isChecked(), TrackTol->Position());
  accept();
}

void TContureForm::FormClose() {
  // The status text is sent even without a document; only the restore needs one.
  if (doc_.HasDocument()) doc_.RestoreWork();
  emit ContourClosed(ContourStatusText(state_));
}

void TContureForm::done(int result) {
  // FormClose runs first, so the view is restored and the status sent while the dialog is still
  // open.
  FormClose();
  QDialog::done(result);
}

void TContureForm::ShowEmptyPreview() {
  QPixmap empty(kContourPreviewSide, kContourPreviewSide);
  // The blank takes the palette's button colour so it blends with the dialog.
  empty.fill(palette().color(QPalette::Button));
  PaintConture->setPixmap(empty);
  ConturePrev->setTitle("Conture empty");
}

void TContureForm::ShowPreview() {
  const TContourPreview preview = MakeContourPreview(doc_);
  // A width below 1 means there is no contour image; the previous pixmap stays.
  if (preview.Width < 1) return;
  // The QImage wraps preview.Rgb without copying, 3 bytes per pixel and rows packed: a width of
  // 100 gives 300 bytes per row; preview outlives the image here.
  const QImage image(preview.Rgb.data(), preview.Width, preview.Height, 3 * preview.Width,
                     QImage::Format_RGB888);
  QPixmap shown(kContourPreviewSide, kContourPreviewSide);
  shown.fill(palette().color(QPalette::Button));
  // The temporary painter ends at this statement, finishing the drawing before the pixmap is
  // handed on; an image larger than the side is cut at the right and bottom.
  QPainter(&shown).drawImage(0, 0, image);
  PaintConture->setPixmap(shown);
}
