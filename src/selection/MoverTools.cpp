#include "selection/MoverTools.h"

#include <QClipboard>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QSpinBox>

#include <cmath>
#include <cstring>

#include "app/ToolHost.h"
#include "app/ToolPanel.h"
#include "base/Dib.h"
#include "paint/PaintTools.h"
#include "paint/Shadow.h"
#include "paint/ShapeCodes.h"
#include "selection/Imagemover.h"
#include "selection/MoverPanel.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

TMoverState& Mover(IToolHost& host) { return host.Drag().Mover; }

// The view's selection as the marked box: a rectangle selection is marked fully.
bool TakeSelection(IToolHost& host) {
  TVistelView& view = host.View();
  if (!view.HasSelection()) return false;
  const TDocument& doc = host.Document();
  Mover(host).StrokeBox = SelectionToBox(view.GetSelX1(), view.GetSelY1(), view.GetSelX2(),
                                         view.GetSelY2(), doc.ImageWidth(), doc.ImageHeight());
  return true;
}

void Marquee(IToolHost& host, int x, int y) {
  TVistelView& view = host.View();
  const TPoint start = Mover(host).MarqueeStart;
  view.DeSelect();
  view.Select(start.x, start.y, view.XBmp2Scr(x), view.YBmp2Scr(y));
}

}  // namespace

bool ClipboardPicture(TDib& out, std::string& why) {
  why.clear();
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull() || image.width() < 1 || image.height() < 1) return false;
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  const TStatus status = out.SetSize(bgr.width(), bgr.height());
  if (!status || bgr.width() > kMaxPasteSide || bgr.height() > kMaxPasteSide) {
    out.Release();
    why = "The clipboard's picture (" + std::to_string(image.width()) + " x " +
          std::to_string(image.height()) + ") is too large to paste";
    return false;
  }
  // Bottom-up rows.
  for (int r = 0; r < bgr.height(); ++r)
    std::memcpy(out.Row(bgr.height() - 1 - r), bgr.constScanLine(r),
                static_cast<std::size_t>(3) * bgr.width());
  return true;
}

void PrepareMover(IToolHost& host) {
  TEditorState& editor = host.Editor();
  TMoverState& mover = Mover(host);
  mover.Transparency = static_cast<int>(
      std::lround(editor.WriteBack.Transparency * 100.0 / TransparencyScale));
  if (!MoverMarkerMode(host)) return;
  TDocument& doc = host.Document();
  if (!doc.HasDocument()) return;
  ResetMover(mover, doc.ImageWidth(), doc.ImageHeight());
  doc.ClearMaskPlanes(true, false, true);
  doc.RestoreWork();
}

bool MoverMarkerMode(IToolHost& host) { return Mover(host).MoverMode == MoverMarker; }

void MoverPress(IToolHost& host, TToolPanel* panel, int x, int y) {
  PrepareMover(host);
  if (!MoverMarkerMode(host)) {
    MoverDown(host, panel, x, y);
    return;
  }
  TToolCapture capture;
  capture.Pixel = MakeMarkerRoutine(host.Editor());
  SetColorRecord(capture.BrushColor, 0x00FFFFFF);
  // The marking stays shown on WorkBitmap only, for the mover's later drags.
  capture.Marking = true;
  BeginShapeStroke(host, capture, x, y);
}

void MoverDown(IToolHost& host, TToolPanel* panel, int x, int y) {
  TDocument& doc = host.Document();
  TEditorState& editor = host.Editor();
  TMoverState& mover = Mover(host);
  if (!doc.HasDocument()) return;
  TVistelView& view = host.View();
  switch (mover.MoverMode) {
    case MoverMarquee:
      editor.OverlayMode = ovMover;
      view.DeSelect();
      mover.MarqueeStart = {view.XBmp2Scr(x), view.YBmp2Scr(y)};
      mover.DragStart = {x, y};
      mover.DragOffset = {0, 0};
      mover.StrokeBox = EmptyStrokeBox(doc.ImageWidth(), doc.ImageHeight());
      return;
    case MoverPaste:
    case MoverPasteBct: {
      if (!panel) return;
      const TMoverPanel& p = PanelAs<TMoverPanel>(*panel);
      TDib clip;
      const TDib* picture = &mover.BufferImage;
      const TDib* mask = mover.BufferMask.Empty() ? nullptr : &mover.BufferMask;
      if (p.MovChk1->isChecked()) {
        std::string why;
        if (!ClipboardPicture(clip, why)) {
          if (!why.empty()) host.ShowStatus(why);
          return;
        }
        picture = &clip;
        mask = nullptr;
      }
      if (picture->Empty()) return;
      // The buffer is taken as it is: a copy, so that the drag never changes it.
      const TDib& pic = *picture;
      if (!BeginPaste(doc, mover, x, y, pic, mask, mover.MoverMode == MoverPasteBct,
                      p.UDBCT->value() + 1, editor.BackColor))
        return;
      editor.OverlayMode = ovMover;
      host.RefreshView();
      return;
    }
    case MoverClone:
    case MoverResize:
    case MoverRotate: {
      const bool opaque = TakeSelection(host);
      if (!BeginPieceDrag(doc, mover, x, y, opaque)) return;
      editor.OverlayMode = ovMover;
      host.RefreshView();
      return;
    }
    default: return;
  }
}

void MoverMove(IToolHost& host, int x, int y) {
  if (host.Editor().OverlayMode != ovMover) return;
  TMoverState& mover = Mover(host);
  if (mover.MoverMode == MoverMarquee) {
    Marquee(host, x, y);
    return;
  }
  const TRectI changed = MoverDrag(host.Document(), mover, x, y);
  if (changed.Width > 0 && changed.Height > 0) host.RefreshRect(changed);
}

void MoverUp(IToolHost& host, int x, int y) {
  TDocument& doc = host.Document();
  TEditorState& editor = host.Editor();
  TMoverState& mover = Mover(host);
  if (mover.MoverMode == MoverMarker) {
    DrawRelease(host, x, y);
    if (doc.HasDocument()) FinishMarking(doc, mover);
    host.RefreshView();
    return;
  }
  if (editor.OverlayMode != ovMover) return;
  editor.OverlayMode = ovNone;
  if (mover.MoverMode == MoverMarquee) {
    Marquee(host, x, y);
    if (!TakeSelection(host)) mover.StrokeBox = EmptyStrokeBox(doc.ImageWidth(), doc.ImageHeight());
    return;
  }
  const TShadowSettings shadow = editor.Shadow;
  MoverRelease(doc, mover, x, y, !host.View().HasSelection(), [&doc, shadow](const TStampBox& b) {
    const TRectI r = ApplyShadow(
        doc, shadow, TRectI{b.ColFrom, b.RowFrom, b.ColTo - b.ColFrom, b.RowTo - b.RowFrom});
    return TStampBox{r.Y, r.Y + r.Height, r.X, r.X + r.Width};
  });
  host.RefreshView();
}

void MoverHide(IToolHost& host) {
  if (!host.Document().HasDocument()) return;
  TMoverState& mover = Mover(host);
  if (mover.Dragging()) {
    // A piece still in the air goes back: nothing of it was committed.
    ResetMover(mover, host.Document().ImageWidth(), host.Document().ImageHeight());
    host.Editor().OverlayMode = ovNone;
  }
  host.Document().RestoreWork();
  host.RefreshView();
}
