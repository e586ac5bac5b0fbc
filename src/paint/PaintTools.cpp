#include "paint/PaintTools.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <utility>

#include "engine/Shadow.h"
#include "engine/ShapeCodes.h"
#include "engine/ToolHost.h"
#include "engine/ToolPanel.h"
#include "paint/Abrushdraw.h"
#include "paint/Pressure.h"
#include "paint/Retouch.h"
#include "paint/RetouchPanel.h"
#include "paint/Shape.h"
#include "paint/Text.h"
#include "paint/Textform1.h"
#include "view/Vistelview.h"

using namespace korvane;

void DropTextPiece(IToolHost& host) {
  host.RefreshRect(DropTextPiece(host.Document(), host.Editor(), host.Drag().Rubber));
}

void CloseStroke(IToolHost& host) {
  DropTextPiece(host);
  TDragState& drag = host.Drag();
  if (drag.Stroke && drag.Stroke->Open()) {
    TStroke& stroke = *drag.Stroke;
    if (!stroke.FreeHand) {
      host.Document().RestoreWork();
      host.Drag().Tools.Get<TAutoBrushState>().Grid = {};  // it went with the band
    }
    stroke.EndStroke(stroke.StrokeX1, stroke.StrokeY1);
    host.Editor().OverlayMode = ovNone;
  }
  drag.Stroke.reset();
  if (std::exchange(drag.StrokeUsesScratch, false)) host.Document().ReleaseScratchPixels();
}

namespace {

// Opens the stroke that carries the tool's pixel routine from the press to the release: the undo
// copy and the cleared mask planes are its beginning. False, with nothing begun, when a library
// tool's scratch copy cannot be made.
bool OpenStroke(IToolHost& host, const TToolCapture& capture, int x, int y, int code) {
  TDragState& drag = host.Drag();
  if (capture.UsesScratch) {
    drag.StrokeUsesScratch = host.Document().CloneCleanIntoScratch();
    if (!drag.StrokeUsesScratch) {
      host.ShowStatus("Not enough memory for this tool's brush: nothing was painted");
      return false;
    }
  }
  drag.Stroke = std::make_unique<TStroke>(host.Document(), host.Editor());
  TStroke& stroke = *drag.Stroke;
  stroke.Pixel = capture.Pixel;
  stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
  stroke.ProcessedCopy = capture.ProcessedCopy;
  stroke.BrushColor = capture.BrushColor;
  stroke.Circles = host.FreeHandedCircles();
  stroke.WrapFreeHand = capture.WrapFreeHand;
  stroke.KeepsMarking = capture.Marking;
  stroke.FreeHand = code == ovFreeHand;
  stroke.Refresh = [&host](const TRectI& r) { host.RefreshRect(r); };
  // The shadow is cast before the stroke clears its planes and commits: one undo step.
  if (const TShadowSettings shadow = host.Editor().Shadow; shadow.ShadowType != ShadowNone)
    stroke.EndActions = [&stroke, shadow] { CastStrokeShadow(stroke, shadow); };
  stroke.BeginStroke(x, y);
  return true;
}

}  // namespace

void DrawPress(IToolHost& host, int x, int y, int code, const TToolCapture* capture) {
  TDragState& drag = host.Drag();
  if (code == ovTextStamp && drag.Rubber.TextStampPending) {
    // The click that places the floating piece: it floats on until the release stamps it.
    drag.Rubber.TextStampPending = false;
    if (capture && capture->Pixel && OpenStroke(host, *capture, x, y, code))
      drag.Stroke->Piece = [&rubber = drag.Rubber](TStroke& s) {
        return text::StampTextPiece(s, rubber);
      };
    return;
  }
  CloseStroke(host);
  TDocument& doc = host.Document();
  if (code == ovTextStamp) {
    if (!capture) return;
    host.TextDialog().OpenTextDialog(x, y);
    return;
  }
  if (capture && capture->Pixel) {
    if (!OpenStroke(host, *capture, x, y, code)) return;
  } else if (capture) {
    doc.SaveUndo();
    doc.ClearMaskPlanes(true, false, true);
  }
  host.Drag().Rubber.Begin(host.Editor(), code, x, y);
  host.RefreshView();
}

void BeginShapeStroke(IToolHost& host, const TToolCapture& capture, int x, int y) {
  DrawPress(host, x, y, host.ShapeCode(capture.TwoColorShapes), &capture);
  host.Drag().Rubber.RubberPenWidth = host.Editor().Brush.BrushSize;
}

void DrawMove(IToolHost& host, int x, int y) {
  TDragState& drag = host.Drag();
  if (drag.Stroke && drag.Stroke->Open())
    ContinueStrokePressed(*drag.Stroke, x, y, host.View().Pressure());
}

void DrawRelease(IToolHost& host, int x, int y) {
  TDragState& drag = host.Drag();
  // The release of the press that opened the text dialog: the new piece floats on.
  if (drag.Rubber.TextStampPending) return;
  const int code = drag.Rubber.Finish(host.Editor(), x, y);
  if (!drag.Stroke || !drag.Stroke->Open()) {
    // The overlay goes with the clean copy.
    host.Document().RestoreWork();
    CloseStroke(host);
    host.RefreshView();
    return;
  }
  TStroke& stroke = *drag.Stroke;
  const TShapeColours colours{host.Editor().ForeColor, host.Editor().BackColor,
                              host.FillTolerance()};
  const auto apply = [&] { ApplyShape(stroke, code, x, y, colours, host.Progress()); };
  // The whole image, which Escape may stop, runs busy.
  if (code == ovThinLine)
    host.RunBusy(apply);
  else
    apply();
  // The stroke commits itself: the whole of it is one undo step.
  stroke.EndStroke(x, y);
  CloseStroke(host);
  host.RefreshView();
}

namespace {

// What a retouch drag keeps from its press to its release. It rides with the stroke as its end
// actions, so it goes wherever the stroke goes (a new document ends both).
struct TRetouchDrag {
  TRetouchParams Params;
  TPoint Press;
  std::shared_ptr<TPushStamp> Push;  // "Push" only
  void operator()() const {
    if (Push) Push->Release();
  }
};

TRetouchDrag* RetouchDragOf(TStroke& stroke) {
  return stroke.EndActions.target<TRetouchDrag>();
}

// The band that shows automatic brushing's stroke while dragging.
int AutoBandCode(int strokeStyle) {
  return strokeStyle == AutoCircles ? ovCircleOutlined
         : strokeStyle == AutoRects ? ovRectOutlined
                                    : ovThinLine;
}

bool IsRetouchBand(int overlay) {
  return overlay == ovThinLine || overlay == ovCircleOutlined || overlay == ovRectOutlined;
}

// Automatic brushing runs once per drag: the popup returns to free hand, which takes the grid
// away. A drag of zero length paints nothing; the grid it took away (with the band's traces) is
// to be drawn again once the stroke has ended, and its spacing is returned.
int RunAutomatic(IToolHost& host, TStroke& stroke, const TRetouchDrag& state, int x, int y) {
  TDocument& doc = host.Document();
  TAutoBrushState& autoBrush = host.Drag().Tools.Get<TAutoBrushState>();
  if (x == state.Press.x && y == state.Press.y) {
    const int shown = autoBrush.Grid.Spacing;
    doc.RestoreWork();
    autoBrush.Grid = {};
    return shown;
  }
  RetouchToFreeHand(host);
  doc.RestoreWork();
  autoBrush.Grid = {};
  const TAutoBrushRun run{autoBrush.Params, state.Params.RetouchMode, state.Params.Watch,
                          state.Push};
  host.RunBusy([&] {
    RunAutoBrush(stroke, host.Editor(), run, state.Press, {x, y}, host.Progress());
  });
  return 0;
}

}  // namespace

void RetouchPress(IToolHost& host, TToolPanel* panel, int x, int y) {
  CloseStroke(host);
  TEditorState& editor = host.Editor();
  host.Drag().Rubber.RubberPenWidth = 1;
  editor.OverlayMode = ovRetouch;
  if (!panel) return;
  RetouchShowGrid(host, panel);
  const TRetouchParams params = PanelAs<TRetouchPanel>(*panel).Capture();
  TDocument& doc = host.Document();
  TDragState& drag = host.Drag();
  drag.Stroke = std::make_unique<TStroke>(doc, editor);
  TStroke& stroke = *drag.Stroke;
  TRetouchDrag state{params, {x, y}, nullptr};
  stroke.Pixel = MakeRetouchRoutine(params, editor, doc);
  if (params.RetouchMode == RetouchPush) {
    state.Push = std::make_shared<TPushStamp>();
    stroke.Stamp = [push = state.Push](TStroke& s) { push->Step(s); };
  } else if (params.RetouchMode == RetouchSmudge) {
    stroke.Stamp = MakeSmudgeStamp(editor);
  }
  stroke.EndActions = state;
  stroke.BrushColor = editor.ForeColor;
  PickRetouchColor(doc, x, y, stroke.BrushColor);
  stroke.Circles = params.Circles;
  stroke.WrapFreeHand = params.WrapFreeHand;
  stroke.FreeHand = params.Application == RetouchFreeHand;
  // Free-hand segments stop at a clipping contour.
  stroke.ContourClip = editor.Contour.Clips();
  stroke.ContourThreshold = editor.Contour.ContourThreshold;
  stroke.Refresh = [&host](const TRectI& r) { host.RefreshRect(r); };
  stroke.BeginStroke(x, y);
  if (params.Application == RetouchOnContour)
    drag.Rubber.Begin(editor, ovThinLine, x, y);
  else if (params.Application == RetouchAutomatic)
    drag.Rubber.Begin(editor, AutoBandCode(drag.Tools.Get<TAutoBrushState>().Params.StrokeStyle), x, y);
  else if (state.Push)
    state.Push->Grab(stroke);
  host.RefreshView();
}

void RetouchMove(IToolHost& host, int x, int y) {
  TDragState& drag = host.Drag();
  if (!drag.Stroke || !drag.Stroke->Open()) return;
  TStroke& stroke = *drag.Stroke;
  const TRetouchDrag* state = RetouchDragOf(stroke);
  if (!state || state->Params.Application != RetouchFreeHand) return;
  if (!state->Params.FixedColor) PickRetouchColor(host.Document(), x, y, stroke.BrushColor);
  ContinueStrokePressed(stroke, x, y, host.View().Pressure());
  if (state->Push && !state->Params.FixedColor) state->Push->Regrab(stroke);
}

void RetouchRelease(IToolHost& host, int x, int y) {
  TDragState& drag = host.Drag();
  TEditorState& editor = host.Editor();
  const bool band = IsRetouchBand(editor.OverlayMode);
  if (band) drag.Rubber.Finish(editor, x, y);
  int regrid = 0;
  if (drag.Stroke && drag.Stroke->Open()) {
    TStroke& stroke = *drag.Stroke;
    const TRetouchDrag* state = RetouchDragOf(stroke);
    if (state && state->Params.Application == RetouchAutomatic) {
      regrid = RunAutomatic(host, stroke, *state, x, y);
    } else if (band) {
      // "Apply on Contour" runs over the whole image, which Escape may stop.
      host.RunBusy([&] { ApplyOnContour(stroke, host.Progress()); });
    }
    stroke.EndStroke(x, y);
  } else if (band) {
    host.Document().RestoreWork();  // the band goes with the clean copy
  }
  CloseStroke(host);
  // Not before the end: the stroke's commit would take the grid into the picture.
  if (regrid > 0) ShowAutoBrushGrid(host.Document().WorkBitmap(), drag.Tools.Get<TAutoBrushState>().Grid, regrid - 1);
  editor.OverlayMode = ovNone;
  host.RefreshView();
}

void RetouchToFreeHand(IToolHost& host) {
  if (QMenu* popup = host.Popup(11)) {
    for (QAction* item : popup->actions())
      if (item->text() == "Free Hand (connected)" && !item->isChecked()) item->trigger();
  }
}

void RetouchShown(IToolHost& host, TToolPanel* panel, bool) { RetouchShowGrid(host, panel); }

void RetouchHide(IToolHost& host) {
  HideAutoBrushGrid(host.Document().WorkBitmap(), host.Drag().Tools.Get<TAutoBrushState>().Grid);
  host.RefreshView();
}

void RetouchShowGrid(IToolHost& host, TToolPanel* panel) {
  TAutoBrushState& autoBrush = host.Drag().Tools.Get<TAutoBrushState>();
  TDib& work = host.Document().WorkBitmap();
  if (panel && host.Document().HasDocument() &&
      PanelAs<TRetouchPanel>(*panel).Capture().Application == RetouchAutomatic)
    ShowAutoBrushGrid(work, autoBrush.Grid, autoBrush.Params.GridSize);
  else
    HideAutoBrushGrid(work, autoBrush.Grid);
  host.RefreshView();
}
