/*
 * A modal dialog that edits the colour restriction settings it is given: one radio button per
 * restriction type, an Epsilon slider, and two colour swatches for the range type. The controls
 * are loaded from the settings by FormActivate at construction and on each show the program asks
 * for. The settings themselves change only on "OK", which writes all four values back, emits
 * RestrictChanged with a short status text and closes. Chosen range colours wait in pendingLow_
 * and pendingHigh_ until then, so "Cancel" leaves the settings as they were.
 */
#include "paint/Restrictform1.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "widgets/ColorShape.h"
#include "widgets/FrameworkColor.h"
#include "widgets/Slidebar.h"

using namespace korvane;

namespace {

// A fixed-size dialog frame: CustomizeWindowHint drops the default decorations, so only the title
// and the close button remain.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

// Indexed by type; the blanks line the numbers up and are part of the captions.
constexpr std::array<const char*, kRestrictTypeCount> kCaptions = {
    "  0. No restrictions, apply action to all pixels.",
    "  1. Apply action to all pixels where: MAX(R,G,B) > Epsilon",
    "  2. Apply action to all pixels where: MIN(R,G,B) < Epsilon",
    "  3. Pixel restriction: RGB = FOREGROUND Color (+/- Epsilon)",
    "  4. Pixel restriction: R = G = B (+/- Epsilon)",
    "  5. Red ch. maximal : R = MAX(R,G,B) + Epsilon ",
    "  6. Red ch. medium: R = MID(R,G,B) + Epsilon",
    "  7. Red ch. minimal: R = MIN(R,G,B) - Epsilon",
    "  8. Green ch. maximal: G = MAX(R,G,B) + Epsilon ",
    "  9. Green ch. medium: G = MID(R,G,B) + Epsilon",
    "10. Green ch. minimal: G = MIN(R,G,B) - Epsilon",
    "11. Blue ch. maximal: B = MAX(R,G,B) + Epsilon ",
    "12. Blue ch. medium: B = MID(R,G,B) + Epsilon",
    "13. Blue ch. minimal: B = MIN(R,G,B) - Epsilon",
    "14. Apply action on randomly chosen pixels.",
    "15. Pixel restriction: RGB = BACKGROUND Color (+/- Epsilon)",
    "16. Color range restriction:",
};

}  // namespace

TRestrictForm::TRestrictForm(TRestrictSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName("RestrictForm");
  setWindowTitle("Color restrictions ...");
  setWindowFlags(kFixedDialog);

  auto* group = new QGroupBox("Restriction type", this);
  group->setObjectName("RestGroupBox");
  RestGroup = new QButtonGroup(this);
  auto* column = new QVBoxLayout(group);
  column->setSpacing(2);
  // Each button's id in the group is its type, so checkedId() in RestOKClick yields the type with
  // no lookup.
  for (int type = 0; type < kRestrictTypeCount; ++type) {
    auto* radio = new QRadioButton(kCaptions[static_cast<std::size_t>(type)], group);
    radio->setObjectName(QString("Rest%1").arg(type));
    RestGroup->addButton(radio, type);
    Rest[static_cast<std::size_t>(type)] = radio;
  }
  // Both range swatches are made alike, as 40 by 18 children of the group box.
  const auto shape = [group](const char* name, const char* hint) {
    auto* s = new TColorShape(group);
    s->setObjectName(name);
    s->setFixedSize(40, 18);
    s->setToolTip(hint);
    return s;
  };
  ColorLow = shape("ColorLow", "Lower bound of the colour range");
  ColorHigh = shape("ColorHigh", "Upper bound of the colour range");
  // The types before RestrictRange stack in the column; the range button shares a row with its two
  // swatches.
  for (int type = 0; type < RestrictRange; ++type)
    column->addWidget(Rest[static_cast<std::size_t>(type)]);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(Rest[RestrictRange]);
  rangeRow->addWidget(ColorLow);
  rangeRow->addWidget(ColorHigh);
  rangeRow->addStretch();
  column->addLayout(rangeRow);

  TrackEpsi = new TSlideBar(this);
  TrackEpsi->setObjectName("TrackEpsi");
  TrackEpsi->SetOrientation(TSlideBar::orHorizontal);
  // Page steps and tick marks both fall every 16 units of epsilon.
  TrackEpsi->SetMin(kMinRestrictEpsilon);
  TrackEpsi->SetMax(kMaxRestrictEpsilon);
  TrackEpsi->SetStepPage(16);
  TrackEpsi->SetFrequency(16);
  TrackEpsi->setMinimumWidth(260);
  LabEpsi = new QLabel(this);
  LabEpsi->setObjectName("LabEpsi");
  LabEpsi->setMinimumWidth(30);
  RestOK = new QPushButton("OK", this);
  RestOK->setObjectName("RestOK");
  RestOK->setDefault(true);
  RestDef = new QPushButton("Default", this);
  RestDef->setObjectName("RestDef");
  RestNOK = new QPushButton("Cancel", this);
  RestNOK->setObjectName("RestNOK");

  auto* grid = new QGridLayout(this);
  grid->addWidget(group, 0, 0, 1, 3);
  grid->addWidget(new QLabel("Epsilon", this), 1, 0);
  grid->addWidget(TrackEpsi, 1, 1);
  grid->addWidget(LabEpsi, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RestOK);
  buttons->addWidget(RestDef);
  buttons->addWidget(RestNOK);
  grid->addLayout(buttons, 2, 0, 1, 3);
  // The dialog takes its layout's size and cannot be resized.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(TrackEpsi, &TSlideBar::OnChange, this, [this] { TrackEpsiChange(); });
  connect(RestOK, &QPushButton::clicked, this, [this] { RestOKClick(); });
  connect(RestDef, &QPushButton::clicked, this, [this] { RestDefClick(); });
  connect(RestNOK, &QPushButton::clicked, this, [this] { RestNOKClick(); });
  // The swatches report clicks through callbacks rather than Qt signals.
  ColorLow->OnMouseDown = [this](QMouseEvent*) { ColorLowMouseDown(); };
  ColorHigh->OnMouseDown = [this](QMouseEvent*) { ColorHighMouseDown(); };
  // Loads the controls now, so they show the settings even before the first show.
  FormActivate();
}

void TRestrictForm::FormActivate() {
  // Clamping lets a stored type outside the table still check an existing button.
  Rest[static_cast<std::size_t>(ClampRestrictType(settings_.RestrictType))]->setChecked(true);
  TrackEpsi->SetPosition(ClampRestrictEpsilon(settings_.RestrictEpsilon));
  // The label is refreshed here directly, so it shows the loaded position.
  TrackEpsiChange();
  // Swatch edits go to these copies; the settings are written only in RestOKClick.
  pendingLow_ = settings_.RestrictLow;
  pendingHigh_ = settings_.RestrictHigh;
  ColorLow->SetColor(FrameworkColor(pendingLow_));
  ColorHigh->SetColor(FrameworkColor(pendingHigh_));
}

void TRestrictForm::TrackEpsiChange() { LabEpsi->setText(QString::number(TrackEpsi->Position())); }

void TRestrictForm::RestOKClick() {
  // FormActivate always checks a button, so checkedId() is never -1 here.
  settings_.RestrictType = RestGroup->checkedId();
  settings_.RestrictEpsilon = TrackEpsi->Position();
  settings_.RestrictLow = pendingLow_;
  settings_.RestrictHigh = pendingHigh_;
  emit RestrictChanged(StatusText());
  accept();
}

// Resets the type and epsilon only; the range colours keep their pending values.
void TRestrictForm::RestDefClick() {
  Rest[RestrictNone]->setChecked(true);
  TrackEpsi->SetPosition(kDefaultRestrictEpsilon);
}

void TRestrictForm::RestNOKClick() { reject(); }

void TRestrictForm::ColorLowMouseDown() { ChooseColor(ColorLow, pendingLow_); }
void TRestrictForm::ColorHighMouseDown() { ChooseColor(ColorHigh, pendingHigh_); }

void TRestrictForm::ChooseColor(TColorShape* shape, TColor& pending) {
  // On a cancelled colour dialog getColor returns an invalid colour, and the pending value and
  // swatch stay as they were.
  const QColor chosen = QColorDialog::getColor(shape->Color(), this);
  if (!chosen.isValid()) return;
  pending = ToFrameworkColor(chosen);
  shape->SetColor(chosen);
}

void TRestrictForm::Default() {
  // Controls left by an earlier showing, or settings changed since, must not reach "OK".
  FormActivate();
  RestDefClick();
}

// Uses the clamped type, the same button FormActivate would check.
QString TRestrictForm::StatusText() const {
  return QString("Restrict: %1").arg(ClampRestrictType(settings_.RestrictType));
}

void TRestrictForm::showEvent(QShowEvent* event) {
  // Not when the window system shows it again after a minimise: the user's edits stay.
  if (!event->spontaneous()) FormActivate();
  QDialog::showEvent(event);
}
