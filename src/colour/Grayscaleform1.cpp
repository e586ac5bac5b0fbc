/*
 * Builds the grayscale dialog: a horizontal slider for the weight, a label showing it as a
 * percentage, a button that resets it, and OK and Cancel. GrayAccepted records how the dialog
 * closed; it is cleared each time the dialog is shown, so a caller reads it after the dialog
 * returns.
 */
#include "colour/Grayscaleform1.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "colour/Colortwister.h"
#include "widgets/Slidebar.h"

TGrayScaleForm::TGrayScaleForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GrayScaleForm");
  setWindowTitle("Convert to GrayScale");
  auto* column = new QVBoxLayout(this);
  // The range, default and page step all come from kGrayWeight, so the slider and the reset button
  // share the same default.
  TrackGray = CreateColourTrack(this, "TrackGray", korvane::kGrayWeight, korvane::kGrayPageStep);
  TrackGray->SetOrientation(TSlideBar::orHorizontal);
  TrackGray->setMinimumWidth(260);
  column->addWidget(TrackGray);
  auto* row = new QHBoxLayout;
  // The label is set from the default here because TrackGrayChange runs only when the slider
  // changes.
  LabGray = new QLabel(QString("%1%").arg(korvane::kGrayWeight.Default), this);
  LabGray->setObjectName("LabGray");
  row->addWidget(LabGray);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("Grayscale");
  SpeedButton1->setAutoRaise(true);
  row->addWidget(SpeedButton1);
  column->addLayout(row);
  auto* buttons = new QHBoxLayout;
  Gray_OK = new QPushButton("OK", this);
  Gray_OK->setObjectName("Gray_OK");
  Gray_NOK = new QPushButton("Cancel", this);
  Gray_NOK->setObjectName("Gray_NOK");
  buttons->addWidget(Gray_OK);
  buttons->addWidget(Gray_NOK);
  column->addLayout(buttons);

  connect(TrackGray, &TSlideBar::OnChange, this, [this] { TrackGrayChange(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Gray_OK, &QPushButton::clicked, this, [this] { Gray_OKClick(); });
  connect(Gray_NOK, &QPushButton::clicked, this, [this] { Gray_NOKClick(); });
}

// FormActivate runs before the base showEvent, so a result left from an earlier use is gone before
// the dialog appears.
void TGrayScaleForm::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TGrayScaleForm::FormActivate() {
  GrayAccepted = false;
}

void TGrayScaleForm::TrackGrayChange() {
  LabGray->setText(QString("%1%").arg(TrackGray->Position()));
}

void TGrayScaleForm::SpeedButton1Click() {
  // Resets the slider to kGrayWeight's default, the same value the label starts from.
  TrackGray->SetPosition(korvane::kGrayWeight.Default);
}

void TGrayScaleForm::Gray_OKClick() {
  // The flag is set before accept, so it is already true when the dialog's caller resumes.
  GrayAccepted = true;
  accept();
}

void TGrayScaleForm::Gray_NOKClick() {
  GrayAccepted = false;
  reject();
}
