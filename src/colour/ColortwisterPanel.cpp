/*
 * Builds the colour-twist panel: a grid of preset buttons, three scaling radio buttons, an Apply
 * button and sixteen edit fields that show and take the matrix. Show writes a TTwistParams into
 * the fields and radios, and Capture reads them back. The preset click goes through Capture and
 * Show, so the fields always hold the matrix that Apply will run. Apply and the brush capture each
 * pass their own copy of the captured matrix on to the library-apply path.
 */
#include "colour/ColortwisterPanel.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QRadioButton>
#include <QToolButton>

#include "base/TextConvert.h"
#include "engine/FilterPanelSupport.h"
#include "widgets/PanelButton.h"

namespace {

constexpr int kFieldLeft = 8;
constexpr int kFieldTop = 220;
constexpr int kFieldWidth = 65;
constexpr int kRowStep = 31;

// The system's decimal point, as a user of this desktop would type it.
QString DecimalText(double v) {
  // Ten significant digits in 'g' form, so 0.3333333 shows as typed and 255 shows without a
  // fraction.
  return QLocale::system().toString(v, 'g', 10);
}

}  // namespace

TColortwisterPanel::TColortwisterPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  presets_ = new QButtonGroup(this);
  presets_->setExclusive(false);  // none down at start; exclusive from the first click on
  for (int i = 0; i < korvane::kTwistPresetCount; ++i) {
    const korvane::TTwistPreset& preset = korvane::kTwistPresets[static_cast<std::size_t>(i)];
    QToolButton* b = PanelButton(pan, preset.Button, preset.Caption, true);
    // Three buttons a row, 90 px apart and 21 px down, so the seventeen presets fill six rows from
    // y 4 to y 109.
    b->setGeometry(8 + 90 * (i % 3), 4 + 21 * (i / 3), 86, 19);
    presets_->addButton(b, i);
    Presets[static_cast<std::size_t>(i)] = b;
  }
  // While the group is not exclusive, the first click checks only the clicked button and then
  // turns exclusivity on; from then on one preset stays down.
  connect(presets_, &QButtonGroup::idClicked, this, [this](int id) {
    if (!presets_->exclusive()) {
      for (QAbstractButton* b : presets_->buttons()) b->setChecked(b == presets_->button(id));
      presets_->setExclusive(true);
    }
    TwistTwisterClick();
  });

  TwistScaling = new QLabel("Scaling", pan);
  TwistScaling->setObjectName("TwistScaling");
  TwistScaling->setGeometry(8, 134, 100, 16);
  const char* names[korvane::kTwistScalingCount] = {"TwistSC31", "TwistSC23", "TwistSC0"};
  auto* scalingGroup = new QButtonGroup(this);
  for (int i = 0; i < korvane::kTwistScalingCount; ++i) {
    auto* radio =
        new QRadioButton(korvane::kTwistScalings[static_cast<std::size_t>(i)].Caption, pan);
    radio->setObjectName(names[i]);
    radio->setGeometry(8 + 90 * i, 152, 88, 18);
    scalingGroup->addButton(radio, i);
    scalings_[static_cast<std::size_t>(i)] = radio;
  }
  TwistSC31 = scalings_[0];
  TwistSC23 = scalings_[1];
  TwistSC0 = scalings_[2];
  // The [-1,1] radio starts checked, matching IdentityTwist's Scaling of 0.
  TwistSC31->setChecked(true);

  TwistApp = PanelButton(pan, "TwistApp", "Apply");
  TwistApp->setGeometry(8, 180, 86, 19);
  connect(TwistApp, &QToolButton::clicked, this, [this] { TwistAppClick(); });

  // Made with the panel rather than at the window's first activation: nothing reads them before.
  for (int k = 0; k < 16; ++k) {
    auto* field = new QLineEdit(pan);
    field->setObjectName(QString("TwistField%1").arg(k));
    // Four columns of 65 px and rows 31 px apart from y 220; field k sits at row k / 4, column k %
    // 4, the same layout as TTwistParams.
    field->setGeometry(kFieldLeft + kFieldWidth * (k % 4), kFieldTop + kRowStep * (k / 4),
                       kFieldWidth, 23);
    Fields[static_cast<std::size_t>(k)] = field;
  }
  // Row 3's colour entries are the layer's own: shown in red, not edited.
  for (int k = 12; k < 15; ++k) {
    QLineEdit* field = Fields[static_cast<std::size_t>(k)];
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Qt::red);
    field->setPalette(palette);
    field->setReadOnly(true);
  }
  Show(korvane::IdentityTwist());
}

void TColortwisterPanel::Show(const korvane::TTwistParams& params) {
  for (std::size_t k = 0; k < Fields.size(); ++k) Fields[k]->setText(DecimalText(params.Values[k]));
  // Scaling indexes the radios without a range check; IdentityTwist, Capture and LoadTwistPreset
  // only ever produce 0 to 2.
  scalings_[static_cast<std::size_t>(params.Scaling)]->setChecked(true);
}

korvane::TTwistParams TColortwisterPanel::Capture() const {
  korvane::TTwistParams p;
  for (std::size_t k = 0; k < Fields.size(); ++k)
    p.Values[k] = korvane::TextToFloat(Fields[k]->text().toStdString(), 0);
  p.Scaling = 0;
  for (int i = 0; i < korvane::kTwistScalingCount; ++i)
    if (scalings_[static_cast<std::size_t>(i)]->isChecked()) p.Scaling = i;
  return p;
}

void TColortwisterPanel::TwistTwisterClick() {
  korvane::TTwistParams p = Capture();
  // checkedId is -1 when no button is down; that is held at 0, which gives the blue-average
  // preset. The preset then rewrites every value.
  korvane::LoadTwistPreset(p, std::max(0, presets_->checkedId()));
  Show(p);
}

void TColortwisterPanel::TwistAppClick() {
  // With no document, nothing is captured or run.
  if (!host_.Document().HasDocument()) return;
  const korvane::TTwistParams p = Capture();
  // The lambda holds its own copy of p, so later edits to the fields do not reach the apply it
  // starts.
  RunLibraryApply(host_, [p](korvane::TDocument& doc, const korvane::TEditorState& editor,
                             korvane::IProgress& progress) {
    return korvane::ApplyColorTwist(doc, editor, p, progress);
  });
}

TToolPanel* BuildColortwisterPanel(IToolHost& host, QFrame* frame) {
  return new TColortwisterPanel(host, frame);
}

korvane::TToolCapture TwistCapture(IToolHost& host, TToolPanel& panel) {
  const korvane::TTwistParams p = PanelAs<TColortwisterPanel>(panel).Capture();
  // The brush twists from the clean image into the scratch image, using the matrix as captured at
  // this moment.
  return LibraryBrushCapture(
      host, [p](IplImage* clean, IplImage* scratch) { korvane::ApplyTwist(p, clean, scratch); });
}
