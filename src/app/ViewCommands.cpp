// The main window's view commands: zoom steps and ratios, the floating zoom, centring, scroll
// bars and rulers.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QToolButton>

#include <cmath>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "app/Zoomform1.h"
#include "view/Vistelview.h"
#include "widgets/Rulerbox.h"

void TSDIAppForm::RulersFollowView() {
  // The unit under any ruler pixel is the image pixel the view shows beside it.
  const korvane::TViewGeometry& g = Paint1->Geometry();
  const QPoint start = Paint1->viewport()->mapTo(PanelPaint, QPoint(0, 0));
  const qreal ratio = Paint1->Ratio();
  RulerBoxH->FollowView(g.Zoom, g.ViewX, g.OffsetX(), start.x() - RulerBoxH->x(), ratio);
  RulerBoxV->FollowView(g.Zoom, g.ViewY, g.OffsetY(), start.y() - RulerBoxV->y(), ratio);
  if (StatusPanels[6]) StatusPanels[6]->setText(QString("%1 %").arg(g.Zoom));
}


// --- view commands -------------------------------------------------------------------------

void TSDIAppForm::SetZoomPercent(double percent) {
  editor_.ZoomPercent = percent;
  Paint1->SetZoom(static_cast<int>(percent));
}

bool TSDIAppForm::ZoomIn() {
  if (editor_.ZoomPercent >= kMaxZoomPercent) return false;
  SetZoomPercent(editor_.ZoomPercent * 2);
  return true;
}

bool TSDIAppForm::ZoomOut() {
  if (editor_.ZoomPercent <= kMinZoomPercent) return false;
  SetZoomPercent(editor_.ZoomPercent * 0.5);
  return true;
}

void TSDIAppForm::ImgCtrlZoomInClick() { ZoomIn(); }
void TSDIAppForm::ImgCtrlZoomOutClick() { ZoomOut(); }

void TSDIAppForm::ImgCtrlZoom(QAction* item) { SetZoomPercent(item->data().toInt()); }

void TSDIAppForm::ImgCtrlResetClick() {
  editor_.ZoomPercent = 100;
  Paint1->SetViewXY(0, 0);
  Paint1->SetZoom(100);
}

void TSDIAppForm::PlaceDialog(QDialog* dialog, const QPoint& at) { PlaceClientArea(dialog, at); }

void TSDIAppForm::PlaceUnderButton(QDialog* dialog, QWidget* button) {
  const QPoint origin = frameGeometry().topLeft();
  PlaceDialog(dialog, {origin.x() + button->x() + 4, origin.y() + 43});
}

void TSDIAppForm::fzoomClick() {
  PlaceUnderButton(ZoomForm, fzoom);
  ZoomForm->exec();
}

int TSDIAppForm::FittingZoom(int maxZoom) const {
  // The whole client area, as it is without scroll bars; the zoom counts device pixels, as the
  // view's client size does.
  const QSize client = Paint1->maximumViewportSize() * Paint1->Ratio();
  return korvane::FitZoom(document_.ImageWidth(), document_.ImageHeight(), client.width(),
                          client.height(), maxZoom);
}

void TSDIAppForm::FitInWindowClick() {
  if (!document_.HasDocument()) return;
  SetZoomPercent(FittingZoom(static_cast<int>(kMaxZoomPercent)));
  Paint1->SetViewXY(0, 0);
}

void TSDIAppForm::ImgCtrlRePanClick() {
  Paint1->SetCenter(!Paint1->Center());
  Paint1->SetViewXY(0, 0);
}

void TSDIAppForm::ScrollItemClick() {
  // Triggered from the menu the check has already flipped; from code it has not.
  if (sender() != ScrollItem) ScrollItem->setChecked(!ScrollItem->isChecked());
  Paint1->SetScrollBars(ScrollItem->isChecked() ? ssBoth : ssNone);
}

void TSDIAppForm::HRulerItemClick() {
  if (sender() != HRulerItem) HRulerItem->setChecked(!HRulerItem->isChecked());
  RulerBoxH->setVisible(HRulerItem->isChecked());
}

void TSDIAppForm::VRulerItemClick() {
  if (sender() != VRulerItem) VRulerItem->setChecked(!VRulerItem->isChecked());
  RulerBoxV->setVisible(VRulerItem->isChecked());
}

void TSDIAppForm::ZoomAround(const QPoint& client, bool in) {
  const korvane::TViewGeometry& g = Paint1->Geometry();
  // The image point under the cursor, in unzoomed pixels, stays under the cursor.
  const double px = (client.x() + g.ViewX - g.OffsetX()) * 100.0 / g.Zoom;
  const double py = (client.y() + g.ViewY - g.OffsetY()) * 100.0 / g.Zoom;
  if (!(in ? ZoomIn() : ZoomOut())) return;
  const korvane::TViewGeometry& h = Paint1->Geometry();
  Paint1->SetViewXY(static_cast<int>(std::lround(px * h.Zoom / 100.0 - (client.x() - h.OffsetX()))),
                    static_cast<int>(std::lround(py * h.Zoom / 100.0 - (client.y() - h.OffsetY()))));
}

