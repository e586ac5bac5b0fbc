#include "selection/MoverPanel.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include "colour/Colortwister.h"
#include "colour/Grayscaleform1.h"
#include "widgets/PanelButton.h"
#include "widgets/Slidebar.h"

TMoverPanel::TMoverPanel(IToolHost& host, QFrame* pan) : TToolPanel(host, pan) {
  auto* column = new QVBoxLayout(pan);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  MovGray = PanelButton(pan, "MovGray", "Grayscale");
  column->addWidget(MovGray);
  column->addStretch(1);
  connect(MovGray, &QToolButton::clicked, this, [this] { MovGrayClick(); });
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
