#include "paint/PaintTools.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/SDIAppForm.h"
#include "paint/DrawPanel.h"
#include "paint/Shape.h"
#include "paint/Stroke.h"
#include "view/Vistelview.h"

using namespace korvane;

bool DrawCapture(TSDIAppForm& form) {
  const TDrawParams params = form.DrawPanel->Capture();
  form.Editor.WrapFreeHand = params.WrapFreeHand;
  TDrawSetup setup = MakeDrawSetup(params, form.Editor);
  form.ToolRoutine = std::move(setup.Pixel);
  form.ToolBrushColor = setup.BrushColor;
  return setup.TwoColorShapes;
}

void CloseStroke(TSDIAppForm& form) {
  if (form.Stroke && form.Stroke->Open()) {
    TStroke& stroke = *form.Stroke;
    if (!stroke.FreeHand) form.Document().RestoreWork();
    stroke.EndStroke(stroke.StrokeX1, stroke.StrokeY1);
  }
  form.Stroke.reset();
}

namespace {

// Opens the stroke that carries the tool's pixel routine from the press to the release: the undo
// copy and the cleared mask planes are its beginning.
void OpenStroke(TSDIAppForm& form, int x, int y, int code) {
  form.Stroke = std::make_unique<TStroke>(form.Document(), form.Editor);
  TStroke& stroke = *form.Stroke;
  stroke.Pixel = std::exchange(form.ToolRoutine, nullptr);
  stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
  stroke.BrushColor = form.ToolBrushColor;
  stroke.Circles = form.FreeHandedCircles();
  stroke.WrapFreeHand = form.Editor.WrapFreeHand;
  stroke.FreeHand = code == ovFreeHand;
  stroke.Refresh = [&form](const TRectI& r) { form.Paint1->UpdateBitmapRect(r); };
  stroke.BeginStroke(x, y);
}

}  // namespace

void DrawPress(TSDIAppForm& form, int x, int y, int code, bool panelRead) {
  CloseStroke(form);
  TDocument& doc = form.Document();
  // The text shape applies its piece once the text tool exists; until then it paints nothing.
  if (panelRead && form.ToolRoutine && code != ovTextStamp) {
    OpenStroke(form, x, y, code);
  } else if (panelRead) {
    doc.SaveUndo();
    doc.ClearMaskPlanes(true, false, true);
  }
  if (code == ovTextStamp) return;
  form.Rubber.Begin(form.Editor, code, x, y);
  form.RefreshView();
}

void DrawMove(TSDIAppForm& form, int x, int y) {
  if (form.Stroke && form.Stroke->Open()) form.Stroke->ContinueStroke(x, y);
}

void DrawRelease(TSDIAppForm& form, int x, int y) {
  const int code = form.Rubber.Finish(form.Editor, x, y);
  if (!form.Stroke || !form.Stroke->Open()) {
    // The overlay goes with the clean copy.
    form.Document().RestoreWork();
    form.RefreshView();
    return;
  }
  TStroke& stroke = *form.Stroke;
  const TShapeColours colours{form.Editor.ForeColor, form.Editor.BackColor};
  std::optional<TSDIAppForm::TBusy> busy;
  if (code == ovThinLine) busy.emplace(form);  // the whole image, which Escape may stop
  ApplyShape(stroke, code, x, y, colours, form.Progress);
  busy.reset();
  // The stroke commits itself: the whole of it is one undo step.
  stroke.EndStroke(x, y);
  form.Stroke.reset();
  form.RefreshView();
}

void RetouchPress(TSDIAppForm& form, int, int) { form.Editor.OverlayMode = ovRetouch; }
void RetouchMove(TSDIAppForm&, int, int) {}
void RetouchRelease(TSDIAppForm& form, int, int) { form.Editor.OverlayMode = ovNone; }
