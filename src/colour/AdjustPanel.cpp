/*
 * Builds the Adjust panel inside the given frame and wires its controls: five mode buttons in one
 * exclusive group, three vertical percent sliders whose labels follow them, a reset button per
 * slider, a lock check box, two exclusive base buttons and Apply. Capture turns the controls into
 * TAdjustParams. Apply hands that to ApplyAdjust through ApplyToImage, and AdjCapture turns it
 * into the brush routine. Programmatic slider moves go through SetQuietly, which blocks the
 * slider's signals, so syncing the locked sliders never re-enters TrackChange.
 */
#include "colour/AdjustPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/PanelButton.h"
#include "widgets/Slidebar.h"

TAdjustPanel::TAdjustPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(4, 4, 4, 4);

  modes_ = new QButtonGroup(this);
  auto* modeColumn = new QVBoxLayout;
  modeColumn->setSpacing(0);
  const std::pair<QToolButton**, const char*> modes[] = {
      {&AdjBri, "AdjBri"}, {&AdjCos, "AdjCos"}, {&AdjMax, "AdjMax"}, {&AdjMid, "AdjMid"},
      {&AdjMin, "AdjMin"}};
  // Group ids start at 1 and rise in the order Bri, Cos, Max, Mid, Min, so a checked id is the
  // TAdjustMode value itself; the caption index id - AdjustBrightness runs 0..4.
  int id = korvane::kAdjustModeParam.Min;
  for (const auto& [button, name] : modes) {
    *button = PanelButton(pan, name,
                          korvane::kAdjustModeCaptions[static_cast<std::size_t>(id - korvane::AdjustBrightness)],
                          true);
    modes_->addButton(*button, id++);
    modeColumn->addWidget(*button);
  }
  // Matches kAdjustModeParam's default, AdjustBrightness.
  AdjBri->setChecked(true);
  column->addLayout(modeColumn);

  // The colour sliders, red, green and blue, each with its value below.
  TSlideBar** tracks[3] = {&TrackRed, &TrackGreen, &TrackBlue};
  QLabel** labels[3] = {&TrackRedLab, &TrackGreenLab, &TrackBlueLab};
  const char* names[3] = {"TrackRed", "TrackGreen", "TrackBlue"};
  auto* sliders = new QHBoxLayout;
  for (int k = 0; k < 3; ++k) {
    auto* track = new QVBoxLayout;
    *tracks[k] = CreateColourTrack(pan, names[k], korvane::kAdjustPercent, korvane::kAdjustPageStep);
    (*tracks[k])->SetOrientation(TSlideBar::orVertical);
    *labels[k] = new QLabel(QString::number(korvane::kAdjustPercent.Default), pan);
    (*labels[k])->setObjectName(QString(names[k]) + "Lab");
    (*labels[k])->setAlignment(Qt::AlignCenter);
    track->addWidget(*tracks[k], 1, Qt::AlignHCenter);
    track->addWidget(*labels[k]);
    sliders->addLayout(track);
    QLabel* label = *labels[k];
    // Keeps the label equal to the slider on every user move; quiet moves emit nothing, so
    // SetQuietly sets the label itself.
    connect(*tracks[k], &TSlideBar::OnChange, label,
            [label](TSlideBar* bar) { label->setText(QString::number(bar->Position())); });
  }
  column->addLayout(sliders, 1);

  auto* resets = new QHBoxLayout;
  resets->setSpacing(1);
  ResetRed = PanelButton(pan, "ResetRed", "R", false);
  ResetGreen = PanelButton(pan, "ResetGreen", "G", false);
  ResetBlue = PanelButton(pan, "ResetBlue", "B", false);
  for (QToolButton* b : {ResetRed, ResetGreen, ResetBlue}) resets->addWidget(b);
  column->addLayout(resets);

  AdjChkBox = new QCheckBox("Lock", pan);
  AdjChkBox->setObjectName("AdjChkBox");
  column->addWidget(AdjChkBox);

  auto* bases = new QButtonGroup(this);
  AdjMaxPerc = PanelButton(pan, "AdjMaxPerc", "Max %", true);
  AdjCurPerc = PanelButton(pan, "AdjCurPerc", "Current %", true);
  bases->addButton(AdjMaxPerc);
  bases->addButton(AdjCurPerc);
  (korvane::kAdjustFromMax.Default != 0 ? AdjMaxPerc : AdjCurPerc)->setChecked(true);
  column->addWidget(AdjMaxPerc);
  column->addWidget(AdjCurPerc);

  ImgApp = PanelButton(pan, "ImgApp", "Apply", false);
  column->addWidget(ImgApp);
  column->addStretch();

  for (TSlideBar* bar : {TrackRed, TrackGreen, TrackBlue})
    connect(bar, &TSlideBar::OnChange, this, [this](TSlideBar* b) { TrackChange(b); });
  connect(ResetRed, &QToolButton::clicked, this, [this] { ResetClick(TrackRed, TrackRedLab); });
  connect(ResetGreen, &QToolButton::clicked, this,
          [this] { ResetClick(TrackGreen, TrackGreenLab); });
  connect(ResetBlue, &QToolButton::clicked, this, [this] { ResetClick(TrackBlue, TrackBlueLab); });
  connect(ImgApp, &QToolButton::clicked, this, [this] { ImgAppClick(); });
}

korvane::TAdjustParams TAdjustPanel::Capture() const {
  // checkedId() is -1 when no button is checked; the default mode is used then.
  const int mode =
      modes_->checkedId() < 0 ? korvane::kAdjustModeParam.Default : modes_->checkedId();
  // FromPercents takes red, green, blue in that order; "Max %" checked means percentages of 255,
  // else of the channel's own value.
  return korvane::TAdjustParams::FromPercents(mode, AdjMaxPerc->isChecked(), TrackRed->Position(),
                                              TrackGreen->Position(), TrackBlue->Position());
}

void TAdjustPanel::ImgAppClick() {
  ApplyToImage([this] { return Capture(); }, &korvane::ApplyAdjust);
}

namespace {

// Puts a slider at `position` without telling its listeners, and its label with it.
void SetQuietly(TSlideBar* bar, QLabel* label, int position) {
  {
    // While the blocker lives, SetPosition emits no OnChange, so neither TrackChange nor the label
    // lambda runs; the label is therefore set after the scope.
    const QSignalBlocker detached(bar);
    bar->SetPosition(position);
  }
  label->setText(QString::number(position));
}

}  // namespace

void TAdjustPanel::TrackChange(TSlideBar* bar) {
  // Unlocked, only the moved slider changes, and its own connection updates its label.
  if (!AdjChkBox->isChecked()) return;
  const int position = bar->Position();
  // The moved slider is set too; that is harmless, since it gets its own position with signals
  // blocked.
  SetQuietly(TrackRed, TrackRedLab, position);
  SetQuietly(TrackGreen, TrackGreenLab, position);
  SetQuietly(TrackBlue, TrackBlueLab, position);
}

void TAdjustPanel::ResetClick(TSlideBar* bar, QLabel* label) {
  const int zero = korvane::kAdjustPercent.Default;
  // Locked, all three return to 0 so they stay equal.
  if (!AdjChkBox->isChecked()) {
    SetQuietly(bar, label, zero);
    return;
  }
  SetQuietly(TrackRed, TrackRedLab, zero);
  SetQuietly(TrackGreen, TrackGreenLab, zero);
  SetQuietly(TrackBlue, TrackBlueLab, zero);
}

TToolPanel* BuildAdjustPanel(IToolHost& host, QFrame* frame) {
  return new TAdjustPanel(host, frame);
}

korvane::TToolCapture AdjCapture(IToolHost& host, TToolPanel& panel) {
  korvane::TToolCapture capture;
  capture.Pixel = korvane::MakeAdjustRoutine(PanelAs<TAdjustPanel>(panel).Capture(), host.Editor());
  // The brush paints in the editor's foreground colour.
  capture.BrushColor = host.Editor().ForeColor;
  return capture;
}
