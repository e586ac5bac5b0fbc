#include "paint/PaintTools.h"

#include <memory>
#include <utility>

#include "app/ToolHost.h"
#include "app/ToolPanel.h"
#include "paint/Pressure.h"
#include "paint/Retouch.h"
#include "paint/RetouchPanel.h"
#include "paint/Shadow.h"
#include "paint/Shape.h"
#include "paint/ShapeCodes.h"
#include "view/Vistelview.h"

using namespace korvane;

void CloseStroke(IToolHost& host) {
  TDragState& drag = host.Drag();
  if (drag.Stroke && drag.Stroke->Open()) {
    TStroke& stroke = *drag.Stroke;
    if (!stroke.FreeHand) host.Document().RestoreWork();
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
  CloseStroke(host);
  TDocument& doc = host.Document();
  // The text shape applies its piece once the text tool exists; until then it paints nothing.
  if (capture && capture->Pixel && code != ovTextStamp) {
    if (!OpenStroke(host, *capture, x, y, code)) return;
  } else if (capture) {
    doc.SaveUndo();
    doc.ClearMaskPlanes(true, false, true);
  }
  if (code == ovTextStamp) return;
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
  std::shared_ptr<TPushStamp> Push;  // "Push" only
  void operator()() const {
    if (Push) Push->Release();
  }
};

TRetouchDrag* RetouchDragOf(TStroke& stroke) {
  return stroke.EndActions.target<TRetouchDrag>();
}

}  // namespace

void RetouchPress(IToolHost& host, TToolPanel* panel, int x, int y) {
  CloseStroke(host);
  TEditorState& editor = host.Editor();
  host.Drag().Rubber.RubberPenWidth = 1;
  editor.OverlayMode = ovRetouch;
  if (!panel) return;
  const TRetouchParams params = PanelAs<TRetouchPanel>(*panel).Capture();
  // Automatic brushing has a stroke of its own; until it exists the drag paints nothing.
  if (params.Application == RetouchAutomatic) return;
  TDocument& doc = host.Document();
  TDragState& drag = host.Drag();
  drag.Stroke = std::make_unique<TStroke>(doc, editor);
  TStroke& stroke = *drag.Stroke;
  TRetouchDrag state{params, nullptr};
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
  const bool band = editor.OverlayMode == ovThinLine;
  if (band) drag.Rubber.Finish(editor, x, y);
  if (drag.Stroke && drag.Stroke->Open()) {
    TStroke& stroke = *drag.Stroke;
    // "Apply on Contour" runs over the whole image, which Escape may stop.
    if (band) host.RunBusy([&] { ApplyOnContour(stroke, host.Progress()); });
    stroke.EndStroke(x, y);
  } else if (band) {
    host.Document().RestoreWork();  // the band goes with the clean copy
  }
  CloseStroke(host);
  editor.OverlayMode = ovNone;
  host.RefreshView();
}
