#include "selection/MoverPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ToolHost.h"
#include "colour/Colortwister.h"
#include "colour/Grayscaleform1.h"
#include "selection/Imagemover.h"
#include "view/Vistelview.h"
#include "widgets/PanelButton.h"
#include "widgets/Slidebar.h"

using namespace korvane;

TMoverPanel::TMoverPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  MovMark = PanelButton(pan, "MovMark", "Marker");
  MovMarquee = PanelButton(pan, "MovMarquee", "Marquee");
  MovClone = PanelButton(pan, "MovClone", "Clone");
  MovResize = PanelButton(pan, "MovResize", "Resize");
  MovRoto = PanelButton(pan, "MovRoto", "Rotate");
  MovPaste = PanelButton(pan, "MovPaste", "Paste");
  MovTPaste = PanelButton(pan, "MovTPaste", "Paste BCT");
  MoverModes = PanelChoice(this, column, {MovMark, MovMarquee, MovClone, MovResize, MovRoto,
                                          MovPaste, MovTPaste});
  int mode = MoverMarker;
  for (QAbstractButton* b : MoverModes->buttons()) MoverModes->setId(b, mode++);
  BCTTolText = new QLabel("BCT", pan);
  column->addWidget(BCTTolText);
  UDBCT = ParamSpin(pan, kBctTolerance, "UDBCT", "EdBCT");
  column->addWidget(UDBCT);
  MovChk1 = new QCheckBox("Clipboard", pan);
  MovChk1->setObjectName("MovChk1");
  MovChk1->setChecked(true);
  column->addWidget(MovChk1);
  column->addSpacing(6);
  MovGray = PanelButton(pan, "MovGray", "Grayscale");
  column->addWidget(MovGray);
  column->addStretch(1);
  connect(MoverModes, &QButtonGroup::idClicked, this, [this](int id) { MovMarkClick(id); });
  connect(MovGray, &QToolButton::clicked, this, [this] { MovGrayClick(); });
}

void TMoverPanel::MovMarkClick(int mode) {
  TMoverState& mover = host_.Drag().Mover;
  mover.MoverMode = mode;
  const bool keepsMarking = mode == MoverClone || mode == MoverResize || mode == MoverRotate;
  host_.AttachViewPopup(mode == MoverMarker ? host_.Popup(12) : nullptr);
  if (keepsMarking) return;
  host_.View().DeSelect();
  TDocument& doc = host_.Document();
  if (!doc.HasDocument()) return;
  doc.ClearMaskPlanes(true, false, true);
  ResetMover(mover, doc.ImageWidth(), doc.ImageHeight());
  doc.RestoreWork();
  host_.RefreshView();
}

void TMoverPanel::MovGrayClick() {
  if (!host_.Document().HasDocument()) return;
  TGrayScaleForm& form = host_.GrayScale();
  form.exec();
  if (!form.GrayAccepted) return;
  const int position = form.TrackGray->Position();
  host_.RunBusy([&] {
    korvane::TDocument& doc = host_.Document();
    if (!doc.SaveUndo()) return;
    korvane::GrayTwist(position, doc.WorkImage());
    doc.CommitWork();
  });
}

TToolPanel* BuildMoverPanel(IToolHost& host, QFrame* frame) {
  return new TMoverPanel(host, frame);
}
