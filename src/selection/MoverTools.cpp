/*
 * Handles the image mover tool's mouse events and selection commands, and moves pictures between
 * the system clipboard and bottom-up 24-bit bitmaps. Every handler shares the TMoverState held in
 * the host's drag tools. A press calls PrepareMover, then either starts a marker shape stroke in
 * Marker mode or a mode-specific start in MoverDown. MoverMove and the non-Marker part of MoverUp
 * act only while OverlayMode is ovMover, which MoverDown sets only once something has started. The
 * commands find their area through AreaOf, where a view selection counts as a fully marked box,
 * and run the Imagemover operation under RunBusy.
 */
#include "selection/MoverTools.h"

#include <QClipboard>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <cstring>

#include "base/Dib.h"
#include "engine/Shadow.h"
#include "engine/ShapeCodes.h"
#include "engine/ToolHost.h"
#include "engine/ToolPanel.h"
#include "paint/PaintTools.h"
#include "selection/Imagemover.h"
#include "selection/MoverPanel.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

TMoverState& Mover(IToolHost& host) { return host.Drag().Tools.Get<TMoverState>(); }

// The view's selection as the marked box: a rectangle selection is marked fully.
bool TakeSelection(IToolHost& host) {
  TVistelView& view = host.View();
  // Without a selection StrokeBox is left as it was.
  if (!view.HasSelection()) return false;
  const TDocument& doc = host.Document();
  Mover(host).StrokeBox = SelectionToBox(view.GetSelX1(), view.GetSelY1(), view.GetSelX2(),
                                         view.GetSelY2(), doc.ImageWidth(), doc.ImageHeight());
  return true;
}

int TransparencyPercent(IToolHost& host) {
  // Rounded to the nearest percent: a Transparency of half TransparencyScale gives 50.
  return static_cast<int>(
      std::lround(host.Editor().WriteBack.Transparency * 100.0 / TransparencyScale));
}

void Marquee(IToolHost& host, int x, int y) {
  TVistelView& view = host.View();
  const TPoint start = Mover(host).MarqueeStart;
  // The old rectangle is removed first, so each call replaces the selection. MarqueeStart is
  // already in view coordinates, and only the current point needs converting.
  view.DeSelect();
  view.Select(start.x, start.y, view.XBmp2Scr(x), view.YBmp2Scr(y));
}

}  // namespace

bool ClipboardPicture(TDib& out, std::string& why, TColor back) {
  // Cleared first, so an empty `why` on a false return means the clipboard held no picture.
  why.clear();
  QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull() || image.width() < 1 || image.height() < 1) return false;
  if (image.width() > kMaxPasteSide || image.height() > kMaxPasteSide ||
      !out.SetSize(image.width(), image.height())) {
    out.Release();
    why = "The clipboard's picture (" + std::to_string(image.width()) + " x " +
          std::to_string(image.height()) + ") is too large to paste";
    return false;
  }
  if (image.hasAlphaChannel()) {
    // Laid onto the background colour pixel for pixel, whatever scale it was made for.
    image.setDevicePixelRatio(1.0);
    // Opaque RGB32 filled with `back`, so transparent pixels come out in the background colour.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(RedOf(back), GreenOf(back), BlueOf(back)));
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    image = std::move(flat);
  }
  // Three bytes per pixel; each row copies width × 3 bytes.
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  // Bottom-up rows.
  for (int r = 0; r < bgr.height(); ++r)
    std::memcpy(out.Row(bgr.height() - 1 - r), bgr.constScanLine(r),
                static_cast<std::size_t>(3) * bgr.width());
  return true;
}

void PutClipboardPicture(const TDib& picture) {
  // An empty picture leaves the clipboard as it was.
  if (picture.Empty()) return;
  // The QImage views the bitmap's rows in place. mirrored() makes a separate top-down copy, and
  // that copy is what goes on the clipboard.
  const QImage bottomUp(picture.Rows(), picture.Width(), picture.Height(), picture.Stride(),
                        QImage::Format_BGR888);
  QGuiApplication::clipboard()->setImage(bottomUp.mirrored(false, true));
}

namespace {

// The picture a paste takes: the clipboard's, or the buffer with its alpha. False when there is
// none; a clipboard picture beyond the limits says so in the status bar.
bool PasteSource(IToolHost& host, bool clipboard, TDib& clip, const TDib*& picture,
                 const TDib*& mask) {
  // `clip` belongs to the caller, so `picture` may point into it only while the caller's `clip`
  // lives. A clipboard picture never brings a mask; the buffer's mask is passed only when it is
  // not empty.
  TMoverState& mover = Mover(host);
  if (clipboard) {
    std::string why;
    if (!ClipboardPicture(clip, why, host.Editor().BackColor.Color)) {
      if (!why.empty()) host.ShowStatus(why);
      return false;
    }
    picture = &clip;
    mask = nullptr;
    return true;
  }
  if (mover.BufferImage.Empty()) return false;
  picture = &mover.BufferImage;
  mask = mover.BufferMask.Empty() ? nullptr : &mover.BufferMask;
  return true;
}

// What a command works on; a selection's box is left in StrokeBox.
TMarkedArea AreaOf(IToolHost& host) {
  const TDocument& doc = host.Document();
  TMoverState& mover = Mover(host);
  // An empty area, whose empty Box makes every command return early.
  if (!doc.HasDocument()) return {};
  if (!TakeSelection(host)) return CommandArea(doc, mover, nullptr);
  // The selection's box is passed as a copy, separate from the mover's own StrokeBox.
  const TStampBox box = mover.StrokeBox;
  return CommandArea(doc, mover, &box);
}

void Refused(IToolHost& host, const TStatus& status) {
  host.Ask("Error...", status.message());
}

}  // namespace

void MoverCopy(IToolHost& host, bool clipboard) {
  const TMarkedArea area = AreaOf(host);
  if (area.Box.Empty()) return;
  TDocument& doc = host.Document();
  if (!clipboard) {
    // A failure to fill the buffer shows in the status bar only.
    if (TStatus st = CopyToBuffer(doc, area, Mover(host)); !st) host.ShowStatus(st.message());
    return;
  }
  TDib picture;
  // The marked area is copied into `picture` with the background colour, and only a successful
  // copy reaches the clipboard.
  if (TStatus st = CopyMarked(doc, area, host.Editor().BackColor, picture); !st) {
    host.ShowStatus(st.message());
    return;
  }
  PutClipboardPicture(picture);
}

void MoverCut(IToolHost& host, bool cut, bool clipboard) {
  const TMarkedArea area = AreaOf(host);
  if (area.Box.Empty()) return;
  // The clipboard copy comes before the clear, outside the busy run, and works out the area again
  // through AreaOf.
  if (cut && clipboard) MoverCopy(host, true);
  host.RunBusy([&] {
    // Only a cut to the buffer hands the mover state to ClearMarked; Clear and a clipboard cut
    // pass nullptr.
    ClearMarked(host.Document(), area, host.Editor().BackColor,
                cut && !clipboard ? &Mover(host) : nullptr);
  });
}

void MoverClearOut(IToolHost& host) {
  const TMarkedArea area = AreaOf(host);
  if (area.Box.Empty()) return;
  host.RunBusy([&] { ClearOutside(host.Document(), area, host.Editor().BackColor); });
}

void MoverPasteInto(IToolHost& host, bool clipboard, bool bct, int tolerance) {
  const TMarkedArea area = AreaOf(host);
  if (area.Box.Empty()) return;
  TDib clip;
  const TDib* picture = nullptr;
  const TDib* mask = nullptr;
  if (!PasteSource(host, clipboard, clip, picture, mask)) return;
  // Taken before the busy run, from the editor's current transparency.
  const int transparency = TransparencyPercent(host);
  host.RunBusy([&] {
    TDocument& doc = host.Document();
    // The work image is put back before pasting, so the paste does not land on the mover's
    // display.
    doc.RestoreWork();
    PasteInto(doc, area, *picture, mask, transparency, bct, tolerance, host.Editor().BackColor);
  });
}

void MoverCrop(IToolHost& host) {
  const TMarkedArea area = AreaOf(host);
  if (area.Box.Empty()) return;
  TStatus status = TStatus::Ok();
  host.RunBusy([&] {
    // On failure the view keeps its selection and DocumentResized is skipped. The refusal is shown
    // only after the busy run has ended.
    status = CropToMarked(host.Document(), area, host.Editor().BackColor);
    if (!status) return;
    host.View().DeSelect();
    host.DocumentResized();
  });
  if (!status) Refused(host, status);
}

void MoverPasteNew(IToolHost& host, bool clipboard) {
  // Declining stops before the clipboard or buffer is read.
  if (!host.Ask("Paste as new image...",
                "Press OK if you want to paste clipboard/buffer content as new image!"))
    return;
  TDib clip;
  const TDib* picture = nullptr;
  const TDib* mask = nullptr;
  if (!PasteSource(host, clipboard, clip, picture, mask)) return;
  TDocument& doc = host.Document();
  // The background is copied before the busy run, so Flatten and ReplaceWithPicture use the colour
  // at click time.
  const TColorRecord back = host.Editor().BackColor;
  TStatus status = TStatus::Ok();
  host.RunBusy([&] {
    // With no document, the picture is flattened onto the background and becomes a new document
    // instead of replacing one.
    if (!doc.HasDocument()) {
      TDib flat;
      status = Flatten(*picture, mask, back, flat);
      // NewDocumentFrom shows its own refusal.
      if (status) host.NewDocumentFrom(std::move(flat));
      return;
    }
    status = ReplaceWithPicture(doc, *picture, mask, back);
    if (!status) return;
    host.View().DeSelect();
    host.PastedAsNew();
  });
  if (!status) Refused(host, status);
}

void PrepareMover(IToolHost& host) {
  TMoverState& mover = Mover(host);
  // Refreshed on every press, in every mode.
  mover.Transparency = TransparencyPercent(host);
  // Only Marker mode discards the marking; the other modes keep it for their drags.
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
  // With no document, no mode starts, OverlayMode stays as it was, and the move and release
  // handlers ignore the drag.
  if (!doc.HasDocument()) return;
  TVistelView& view = host.View();
  switch (mover.MoverMode) {
    case MoverMarquee:
      editor.OverlayMode = ovMover;
      view.DeSelect();
      // The start is kept twice: in view pixels for the marquee rectangle, and in bitmap pixels
      // for the drag.
      mover.MarqueeStart = {view.XBmp2Scr(x), view.YBmp2Scr(y)};
      mover.DragStart = {x, y};
      mover.DragOffset = {0, 0};
      mover.StrokeBox = EmptyStrokeBox(doc.ImageWidth(), doc.ImageHeight());
      return;
    case MoverPaste:
    case MoverPasteBct: {
      // The paste modes need the panel to read the "Clipboard" box and the tolerance spin; without
      // a panel the press does nothing.
      if (!panel) return;
      const TMoverPanel& p = PanelAs<TMoverPanel>(*panel);
      TDib clip;
      const TDib* picture = nullptr;
      const TDib* mask = nullptr;
      if (!PasteSource(host, p.MovChk1->isChecked(), clip, picture, mask)) return;
      // BeginPaste takes a copy, so that the drag never changes the buffer.
      if (!BeginPaste(doc, mover, x, y, *picture, mask, mover.MoverMode == MoverPasteBct,
                      p.UDBCT->value() + 1, editor.BackColor))
        return;
      editor.OverlayMode = ovMover;
      host.RefreshView();
      return;
    }
    case MoverClone:
    case MoverResize:
    case MoverRotate: {
      // A view selection makes the piece opaque and also puts its box in StrokeBox before the drag
      // begins.
      const bool opaque = TakeSelection(host);
      if (!BeginPieceDrag(doc, mover, x, y, opaque)) return;
      // Set only after the drag has begun, so a failed start leaves the move and release handlers
      // idle.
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
  // An empty changed rectangle skips the repaint.
  if (changed.Width > 0 && changed.Height > 0) host.RefreshRect(changed);
}

void MoverUp(IToolHost& host, int x, int y) {
  TDocument& doc = host.Document();
  TEditorState& editor = host.Editor();
  TMoverState& mover = Mover(host);
  if (mover.MoverMode == MoverMarker) {
    DrawRelease(host, x, y);
    // Marker mode's release finishes the shape stroke and, with a document, turns the stroke into
    // the marking.
    if (doc.HasDocument()) FinishMarking(doc, mover);
    host.RefreshView();
    return;
  }
  if (editor.OverlayMode != ovMover) return;
  // Cleared before the release work, so a second release does nothing.
  editor.OverlayMode = ovNone;
  if (mover.MoverMode == MoverMarquee) {
    Marquee(host, x, y);
    // A marquee release with no selection leaves an empty StrokeBox covering the picture's size.
    if (!TakeSelection(host)) mover.StrokeBox = EmptyStrokeBox(doc.ImageWidth(), doc.ImageHeight());
    return;
  }
  const TShadowSettings shadow = editor.Shadow;
  // The flag is true when the view has no selection. The callback converts between the row and
  // column box and an x, y, width, height rectangle: rows 10 to 30 and columns 5 to 25 become x 5,
  // y 10, 20 × 20, and the shadowed rectangle comes back the same way.
  MoverRelease(doc, mover, x, y, !host.View().HasSelection(), [&doc, shadow](const TStampBox& b) {
    const TRectI r = ApplyShadow(
        doc, shadow, TRectI{b.ColFrom, b.RowFrom, b.ColTo - b.ColFrom, b.RowTo - b.RowFrom});
    return TStampBox{r.Y, r.Y + r.Height, r.X, r.X + r.Width};
  });
  host.RefreshView();
}

void MoverShown(IToolHost&, TToolPanel* panel, bool chosen) {
  // The click goes through the mode group, so MovMarkClick runs with MoverMarker just as if the
  // user had pressed the button.
  if (chosen && panel) PanelAs<TMoverPanel>(*panel).MovMark->click();
}

void MoverHide(IToolHost& host) {
  if (!host.Document().HasDocument()) return;
  TMoverState& mover = Mover(host);
  if (mover.Dragging()) {
    // A piece still in the air goes back: nothing of it was committed.
    ResetMover(mover, host.Document().ImageWidth(), host.Document().ImageHeight());
    host.Editor().OverlayMode = ovNone;
  }
  // The work image is restored and the view repainted even when no piece was being dragged.
  host.Document().RestoreWork();
  host.RefreshView();
}
