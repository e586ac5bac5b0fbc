/*
 * Builds the Draw panel as one column of controls and reads them back as TDrawParams. The
 * constructor creates, from top to bottom, the Normal/Complement pair, the four colour sources,
 * the bit shift spin, "Wrap FH", the fill tolerance, "Apply" and the framed column of 21 operation
 * buttons. Capture reads the controls as they stand; DrawCapture uses it for each press and
 * ImgDrawClick hands it to ApplyToImage with ApplyDraw for the whole image.
 */
#include "paint/DrawPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "paint/FloodFill.h"
#include "widgets/OperationColumn.h"
#include "widgets/PanelButton.h"

TDrawPanel::TDrawPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  DrawNorm = PanelButton(pan, "DrawNorm", "Normal");
  DrawComp = PanelButton(pan, "DrawComp", "Complement");
  PanelChoice(this, column, {DrawNorm, DrawComp});
  column->addSpacing(4);

  DrawFor = PanelButton(pan, "DrawFor", "Foreground");
  DrawBack = PanelButton(pan, "DrawBack", "Background");
  DrawMixed = PanelButton(pan, "DrawMixed", "Mixed");
  DrawGrad = PanelButton(pan, "DrawGrad", "SolidMix");
  sources_ = PanelChoice(this, column, {DrawFor, DrawBack, DrawMixed, DrawGrad});
  // The source buttons' ids are the colour source values themselves, so checkedId maps straight
  // onto ColourSource.
  sources_->setId(DrawFor, korvane::DrawForeground);
  sources_->setId(DrawBack, korvane::DrawBackground);
  sources_->setId(DrawMixed, korvane::DrawMixed);
  sources_->setId(DrawGrad, korvane::DrawSolidMix);

  Draw_st = new QLabel("Bit Shifting", pan);
  Draw_st->setObjectName("Draw_st");
  column->addWidget(Draw_st);
  DrawSBUD = ParamSpin(pan, korvane::kDrawShift, "DrawSBUD", "DrawSB");
  column->addWidget(DrawSBUD);

  DrawWrap = new QCheckBox("Wrap FH", pan);
  DrawWrap->setObjectName("DrawWrap");
  column->addWidget(DrawWrap);

  FillTol_st = new QLabel("Fill tolerance", pan);
  FillTol_st->setObjectName("FillTol_st");
  column->addWidget(FillTol_st);
  // Capture does not read this spin; the fill tolerance is its own setting.
  FillTolUD = ParamSpin(pan, korvane::kFillTolerance, "FillTolUD", "FillTolEd");
  column->addWidget(FillTolUD);

  ImgDraw = PanelButton(pan, "ImgDraw", "Apply");
  connect(ImgDraw, &QToolButton::clicked, this, [this] { ImgDrawClick(); });
  column->addWidget(ImgDraw);

  DrawBox = new QFrame(pan);
  DrawBox->setObjectName("DrawBox");
  DrawBox->setFrameShape(QFrame::StyledPanel);
  // Stretch factor 1 gives the operation frame all the column's spare height.
  column->addWidget(DrawBox, 1);
  QStringList captions;
  // Only the first 21 shift captions are taken, so a button's index is its operation number.
  for (int i = 0; i < korvane::kDrawOperationCount; ++i)
    captions << korvane::kShiftOperationCaptions[static_cast<std::size_t>(i)];
  operations_ = new TOperationColumn(DrawBox, "DrawOp", captions, "DrawBoxSU", "DrawBoxSD");
  DrawBoxSU = operations_->Up;
  DrawBoxSD = operations_->Down;
}

const std::vector<QToolButton*>& TDrawPanel::Operations() const { return operations_->Buttons; }
int TDrawPanel::FirstShown() const { return operations_->FirstShown(); }
void TDrawPanel::DrawBoxSUClick() { operations_->ScrollUp(); }
void TDrawPanel::DrawBoxSDClick() { operations_->ScrollDown(); }

korvane::TDrawParams TDrawPanel::Capture() const {
  korvane::TDrawParams p;
  p.DrawOperation = operations_->Checked();
  p.DrawComplement = DrawComp->isChecked();
  p.DrawShift = DrawSBUD->value();
  // checkedId is -1 when no source is checked; that case falls back to the foreground.
  p.ColourSource = sources_->checkedId() >= 0 ? sources_->checkedId() : korvane::DrawForeground;
  p.WrapFreeHand = DrawWrap->isChecked();
  return p;
}

void TDrawPanel::ImgDrawClick() {
  // Capture is passed as a callable, so the settings are read when the apply runs rather than now.
  ApplyToImage([this] { return Capture(); }, &korvane::ApplyDraw);
}

TToolPanel* BuildDrawPanel(IToolHost& host, QFrame* frame) { return new TDrawPanel(host, frame); }

korvane::TToolCapture DrawCapture(IToolHost& host, TToolPanel& panel) {
  const korvane::TDrawParams params = PanelAs<TDrawPanel>(panel).Capture();
  korvane::TDrawSetup setup = korvane::MakeDrawSetup(params, host.Editor());
  korvane::TToolCapture capture;
  capture.Pixel = std::move(setup.Pixel);
  capture.BrushColor = setup.BrushColor;
  capture.TwoColorShapes = setup.TwoColorShapes;
  // MakeDrawSetup does not carry the wrap flag, so it is copied from the parameters directly.
  capture.WrapFreeHand = params.WrapFreeHand;
  return capture;
}
