#include "paint/DrawPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/SDIAppForm.h"
#include "colour/PanelButton.h"
#include "widgets/OperationColumn.h"

TDrawPanel::TDrawPanel(TSDIAppForm& form) : QObject(form.DrawPan), form_(form) {
  QFrame* pan = form.DrawPan;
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
  sources_->setId(DrawFor, korvane::DrawForeground);
  sources_->setId(DrawBack, korvane::DrawBackground);
  sources_->setId(DrawMixed, korvane::DrawMixed);
  sources_->setId(DrawGrad, korvane::DrawSolidMix);

  Draw_st = new QLabel("Bit Shifting", pan);
  Draw_st->setObjectName("Draw_st");
  column->addWidget(Draw_st);
  DrawSBUD = BitShiftSpin(pan, "DrawSBUD", "DrawSB");
  column->addWidget(DrawSBUD);

  DrawWrap = new QCheckBox("Wrap FH", pan);
  DrawWrap->setObjectName("DrawWrap");
  column->addWidget(DrawWrap);

  ImgDraw = PanelButton(pan, "ImgDraw", "Apply");
  connect(ImgDraw, &QToolButton::clicked, this, [this] { ImgDrawClick(); });
  column->addWidget(ImgDraw);

  DrawBox = new QFrame(pan);
  DrawBox->setObjectName("DrawBox");
  DrawBox->setFrameShape(QFrame::StyledPanel);
  column->addWidget(DrawBox, 1);
  QStringList captions;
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
  p.ColourSource = sources_->checkedId() >= 0 ? sources_->checkedId() : korvane::DrawForeground;
  p.WrapFreeHand = DrawWrap->isChecked();
  return p;
}

void TDrawPanel::ImgDrawClick() {
  korvane::TDocument& doc = form_.Document();
  if (!doc.HasDocument()) return;
  const korvane::TDrawParams params = Capture();
  form_.Editor.WrapFreeHand = params.WrapFreeHand;
  {
    TSDIAppForm::TBusy busy(form_);
    korvane::ApplyDraw(doc, form_.Editor, params, form_.Progress);
  }
  form_.RefreshView();
}

TDrawPanel* BuildDrawPanel(TSDIAppForm& form) { return new TDrawPanel(form); }
