/*
 * A modal dialog for the picture's new size. Width and height spins sit beside a zoom slider from
 * 10 to 500 percent, which sets the spins to that share of the picture size and previews the zoom
 * on the view through SetViewZoom. Before exec the caller fills in PictureWidth and PictureHeight,
 * and optionally the ViewZoom and SetViewZoom callbacks. Each showing resets the fields from those
 * values. done() puts the saved zoom back however the dialog ends. OK picks the interpolation
 * through ResampleInterpolation, and Params() hands back what OK stored.
 */
#include "selection/Resizeform1.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "selection/GeometryForms.h"

using namespace korvane;

namespace {

// The slider's range is 10 to 500, and 100 stands for the picture's own size.
constexpr TParamDecl kZoomTrack{nullptr, "Zoom", 10, 500, 100};
constexpr int kZoomPageStep = 49;

}  // namespace

TResizeForm::TResizeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ResizeForm");
  setWindowTitle("Resize image...");
  auto* column = new QVBoxLayout(this);
  UDXord = ParamSpin(this, kResampleWidth, "UDXord", "EdXord");
  UDYord = ParamSpin(this, kResampleHeight, "UDYord", "EdYord");
  DialogFields(this, column, {{"Width:", UDXord}, {"Height:", UDYord}});
  Ratio = new QCheckBox("Maintain aspect ratio", this);
  Ratio->setObjectName("Ratio");
  column->addWidget(Ratio);

  auto* zoomRow = new QHBoxLayout;
  zoomRow->addWidget(new QLabel("Zoom:", this));
  TrackZoom = new QSlider(Qt::Horizontal, this);
  TrackZoom->setObjectName("TrackZoom");
  TrackZoom->setRange(kZoomTrack.Min, kZoomTrack.Max);
  TrackZoom->setValue(kZoomTrack.Default);
  TrackZoom->setPageStep(kZoomPageStep);
  TrackZoom->setMinimumWidth(160);
  zoomRow->addWidget(TrackZoom);
  LabZoom = new QLabel("100%", this);
  LabZoom->setObjectName("LabZoom");
  zoomRow->addWidget(LabZoom);
  column->addLayout(zoomRow);
  auto* steps = new QHBoxLayout;
  Mult2 = DialogSpeedButton(this, "Mult2", "1->2");
  Div2 = DialogSpeedButton(this, "Div2", "2->1");
  Reset = DialogSpeedButton(this, "Reset", "1:1");
  steps->addWidget(Mult2);
  steps->addWidget(Div2);
  steps->addWidget(Reset);
  column->addLayout(steps);

  std::vector<QRadioButton*> inter;
  column->addWidget(InterpolationBox(this, Inter,
                                     {{"InterNN", "Nearest neighbour"},
                                      {"InterLinear", "Linear interpolation"},
                                      {"InterCubic", "Cubic convolution"},
                                      {"InterSuper", "Super-sampling"}},
                                     inter));
  InterNN = inter[0];
  InterLinear = inter[1];
  InterCubic = inter[2];
  InterSuper = inter[3];
  const auto buttons = DialogButtonRow(this, column, {{"OKBtn", "OK"}, {"CancelBtn", "Cancel"}});
  OKBtn = buttons[0];
  CancelBtn = buttons[1];

  connect(TrackZoom, &QSlider::valueChanged, this, [this] { TrackZoomChange(); });
  connect(Mult2, &QToolButton::clicked, this, [this] { Mult2Click(); });
  connect(Div2, &QToolButton::clicked, this, [this] { Div2Click(); });
  connect(Reset, &QToolButton::clicked, this, [this] { ResetClick(); });
  connect(UDXord, &QSpinBox::valueChanged, this, [this] { EdXordChange(); });
  connect(UDYord, &QSpinBox::valueChanged, this, [this] { EdYordChange(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TResizeForm::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TResizeForm::FormActivate() {
  // Without a ViewZoom callback, 100 is saved.
  SavedZoom = ViewZoom ? ViewZoom() : 100;
  {
    // Signals are blocked so that filling the spins does not make one follow the other through the
    // aspect ratio.
    const QSignalBlocker holdX(UDXord);
    const QSignalBlocker holdY(UDYord);
    UDXord->setValue(PictureWidth);
    UDYord->setValue(PictureHeight);
  }
  {
    const QSignalBlocker hold(TrackZoom);
    TrackZoom->setValue(kZoomTrack.Default);
  }
  LabZoom->setText("100%");
  if (SetViewZoom) SetViewZoom(kZoomTrack.Default);
  // For 800 × 600 the aspect is about 1.333; a zero height falls back to 1.0.
  ResizeAspect = PictureHeight > 0 ? static_cast<double>(PictureWidth) / PictureHeight : 1.0;
  ResizeAccepted = false;
}

void TResizeForm::TrackZoomChange() {
  const int position = TrackZoom->value();
  LabZoom->setText(QString("%1%").arg(position));
  if (SetViewZoom) SetViewZoom(position);
  // Blocked so that setting both spins from the slider does not start aspect following.
  const QSignalBlocker holdX(UDXord);
  const QSignalBlocker holdY(UDYord);
  // Truncated: at 150 an 800-pixel width becomes 1200, and at 33 a 100-pixel width becomes 33.
  UDXord->setValue(static_cast<int>(PictureWidth * position * 0.01));
  UDYord->setValue(static_cast<int>(PictureHeight * position * 0.01));
}

// The slider clamps to its range, so 300 doubled gives 500.
void TResizeForm::Mult2Click() { TrackZoom->setValue(TrackZoom->value() * 2); }

// Integer halving, clamped to the minimum: 15 becomes 10, not 7.
void TResizeForm::Div2Click() { TrackZoom->setValue(TrackZoom->value() / 2); }

void TResizeForm::ResetClick() { TrackZoom->setValue(kZoomTrack.Default); }

void TResizeForm::EdXordChange() {
  // The height spin follows by 1 / ResizeAspect only while "Maintain aspect ratio" is checked.
  if (Ratio->isChecked()) FollowAspect(UDXord, kResampleWidth, 0, UDYord, 1.0 / ResizeAspect);
}

void TResizeForm::EdYordChange() {
  if (Ratio->isChecked()) FollowAspect(UDYord, kResampleHeight, 0, UDXord, ResizeAspect);
}

void TResizeForm::OKClick() {
  width_ = ParamFieldValue(UDXord, kResampleWidth);
  height_ = ParamFieldValue(UDYord, kResampleHeight);
  // An unchanged size counts as a cancel, so ResizeAccepted stays false and the caller runs
  // nothing.
  if (width_ == PictureWidth && height_ == PictureHeight) {
    reject();
    return;
  }
  // The choice takes both sizes into account, so the method used can differ from the radio button
  // the user checked.
  ResizeInter = ResampleInterpolation(Inter->checkedId(), PictureWidth, PictureHeight, width_,
                                      height_);
  // Super-sampling only shrinks: the dialog shows what is used instead.
  Inter->button(ResizeInter)->setChecked(true);
  ResizeAccepted = true;
  accept();
}

void TResizeForm::done(int result) {
  // Runs for both accept and reject, so the view's zoom always goes back to its value before the
  // dialog opened.
  if (SetViewZoom) SetViewZoom(SavedZoom);
  QDialog::done(result);
}

TResampleParams TResizeForm::Params() const {
  // Holds the values from the last accepted OK; before that, whatever width_, height_ and
  // ResizeInter already contain.
  return {.Width = width_, .Height = height_, .Interpolation = ResizeInter};
}
