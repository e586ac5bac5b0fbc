// The mouse on the image: presses, moves and releases converted to image pixels and routed to
// the active tool's row of the tool table; the Ctrl gestures (pan, colour pick), the rubber-band
// steps and the colour readout.
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>

#include "app/Glyphs.h"
#include "app/SDIAppForm.h"
#include "app/ToolTable.h"
#include "engine/ShapeMenu.h"
#include "engine/ToolPanel.h"
#include "paint/DrawPanel.h"
#include "paint/PaintTools.h"
#include "view/Vistelview.h"
#include "widgets/ColorShape.h"
#include "widgets/FrameworkColor.h"

using namespace korvane;

int TSDIAppForm::ShapeCode(bool twoColor) const {
  for (QAction* a : PMenu12->actions()) {
    if (!a->isCheckable() || !a->isChecked()) continue;
    const TShapeItem& item = kShapeMenu.at(static_cast<std::size_t>(a->data().toInt()));
    return twoColor ? item.TwoColorCode : item.Code;
  }
  return ovFreeHand;
}

bool TSDIAppForm::FreeHandedCircles() const {
  for (QAction* a : PMenu12->actions())
    if (a->isCheckable() && a->isChecked()) return a->data().toInt() == kFreeHandedCirclesItem;
  return false;
}

int TSDIAppForm::FillTolerance() const {
  return PanelAs<TDrawPanel>(*ToolPanel(ToolDraw)).FillTolUD->value();
}

void TSDIAppForm::Paint1MouseDown(QMouseEvent* event) {
  if (!document_.HasDocument()) return;
  const QPoint client = event->position().toPoint();
  const QPoint at = Paint1->BitmapAt(event->position());
  const int x = at.x();
  const int y = at.y();
  NoteLeftButton(event);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // Another button, or Ctrl, during a drag would take the drag's release away from it.
  if (leftDrag_ && (ctrl || event->button() != Qt::LeftButton)) return;
  if (ctrl) {
    editor_.OverlayMode = ovCtrlGesture;
    PanAnchor = {x, y};
    PressPoint = client;
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  leftDrag_ = true;
  const TToolEntry* tool = FindTool(editor_.ActiveTool);
  if (!tool) return;
  TToolPanel* panel = ActivePanel();
  if (tool->Press) {
    tool->Press(*this, panel, x, y);
    return;
  }
  // The panel's capture is for this press only.
  TToolCapture capture;
  capture.BrushColor = editor_.ForeColor;
  if (tool->Capture && panel) capture = tool->Capture(*this, *panel);
  BeginShapeStroke(*this, capture, x, y);
}

void TSDIAppForm::NoteLeftButton(const QMouseEvent* event) {
  // A left button no longer held, or pressed anew, ends the earlier drag even when its release
  // went elsewhere (a popup, a modal dialog).
  const bool pressedAnew =
      event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton;
  if (!(event->buttons() & Qt::LeftButton) || pressedAnew) leftDrag_ = false;
}

void TSDIAppForm::ColorReadout(const QPoint& client) {
  // The pixel shown under the cursor: the one a Ctrl-click there would pick.
  const QColor c = Paint1->DisplayedColor(client);
  ColorBlue->setText(QString("B: %1").arg(c.blue()));
  ColorGreen->setText(QString("G: %1").arg(c.green()));
  ColorRed->setText(QString("R: %1").arg(c.red()));
  ColorPass->SetColor(c);
}

void TSDIAppForm::RouteToolMove(int x, int y) {
  // Free hand belongs to the shape stroke whichever tool opened it.
  if (editor_.OverlayMode == ovFreeHand) {
    DrawMove(*this, x, y);
    return;
  }
  const TToolEntry* tool = FindTool(editor_.ActiveTool);
  if (tool && tool->Move) tool->Move(*this, x, y);
}

void TSDIAppForm::Paint1MouseMove(QMouseEvent* event) {
  if (!document_.HasDocument()) return;
  const QPoint client = event->position().toPoint();
  const QPoint at = Paint1->BitmapAt(event->position());
  const int x = at.x();
  const int y = at.y();
  SetStatusPanelText(1, QString(" X = %1 Y = %2").arg(x).arg(y));
  NoteLeftButton(event);
  TDib& work = document_.WorkBitmap();
  TRubberBand& rubber = drag_.Rubber;
  switch (editor_.OverlayMode) {
    case ovNone: {
      ColorReadout(client);
      const TToolEntry* tool = FindTool(editor_.ActiveTool);
      const bool hand = tool && tool->HandCursor && tool->HandCursor(*this, x, y);
      Paint1->viewport()->setCursor(hand ? QCursor(Qt::PointingHandCursor) : ViewCursor(1784));
      return;
    }
    case ovLine: rubber.LineStep(work, x, y, rubber.RubberPenWidth); break;
    case ovThinLine: rubber.LineStep(work, x, y, 1); break;
    case ovRectFilled:
    case ovRectOutlined:
    case ovRectTwoColor: rubber.RectangleStep(work, x, y); break;
    case ovEllipseFilled:
    case ovEllipseOutlined:
    case ovEllipseTwoColor: rubber.EllipseStep(work, x, y); break;
    case ovCircle:
    case ovCircleFilled:
    case ovCircleOutlined:
    case ovCircleTwoColor: rubber.CircleStep(work, x, y); break;
    case ovTextStamp: rubber.TextStampStep(work, document_.PieceBitmap(), x, y); break;
    case ovFloodFill: return;  // a click: the drag paints nothing
    case ovCtrlGesture:
      if (event->modifiers() & Qt::ControlModifier) {
        // The view scrolls so that the image point under the cursor returns to the anchor.
        const double f = editor_.ZoomPercent * 0.01;
        Paint1->SetViewXY(Paint1->ViewX() + static_cast<int>((PanAnchor.x - x) * f),
                          Paint1->ViewY() + static_cast<int>((PanAnchor.y - y) * f));
      }
      return;
    default: RouteToolMove(x, y); return;
  }
  RefreshRect(rubber.Dirty());
}

void TSDIAppForm::FinishCtrlGesture(QMouseEvent* event) {
  const QPoint client = event->position().toPoint();
  if (client == PressPoint) {
    const TColor picked = ToFrameworkColor(Paint1->DisplayedColor(event->position()));
    if (event->button() == Qt::LeftButton)
      SetForeColor(picked);
    else
      SetBackColor(picked);
  }
  editor_.OverlayMode = ovNone;
}

void TSDIAppForm::AskForEveryMove() {
  QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
}

bool TSDIAppForm::HoldImageInput(QObject* watched, QEvent* event) {
  if (event == replaying_ || watched != Paint1->viewport()) return false;
  if (busy_ == 0 && heldInput_.empty()) return false;
  heldInput_.emplace_back(event->clone());
  event->accept();  // taken: a pen's event gets no mouse event made from it
  ScheduleImageInput();
  return true;
}

void TSDIAppForm::ScheduleImageInput() {
  if (replayScheduled_ || busy_ > 0 || heldInput_.empty()) return;
  replayScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        replayScheduled_ = false;
        ReplayImageInput();
      },
      Qt::QueuedConnection);
}

void TSDIAppForm::ReplayImageInput() {
  // One at a time, each handled to its end before the next: a handler's own step keeps what
  // arrives meanwhile behind the rest.
  if (replaying_) return;
  while (busy_ == 0 && !heldInput_.empty()) {
    const std::unique_ptr<QEvent> event = std::move(heldInput_.front());
    heldInput_.pop_front();
    replaying_ = event.get();
    QCoreApplication::sendEvent(Paint1->viewport(), event.get());
    replaying_ = nullptr;
  }
}

void TSDIAppForm::Paint1MouseUp(QMouseEvent* event) {
  if (!document_.HasDocument()) return;
  const QPoint at = Paint1->BitmapAt(event->position());
  const int x = at.x();
  const int y = at.y();
  if (editor_.OverlayMode == ovCtrlGesture) {
    FinishCtrlGesture(event);
    return;
  }
  NoteLeftButton(event);
  if (event->button() != Qt::LeftButton) {
    if (viewPopup_ && !leftDrag_) viewPopup_->popup(event->globalPosition().toPoint());
    return;
  }
  const TToolEntry* tool = FindTool(editor_.ActiveTool);
  if (!tool) return;
  if (tool->Release)
    tool->Release(*this, x, y);
  else
    DrawRelease(*this, x, y);
  PanelPictureChanged();
}
