/*
 * Turns the Draw panel's parameters into a per-pixel routine for brush strokes and a whole-image
 * run for "Apply". Both paths first pass the parameters through Checked and take TCombineSettings
 * from the editor state. MakeDrawSetup chooses between DrawMixPixel and DrawPixel and wraps the
 * choice in the setup's pixel routine, which the stroke calls for each pixel; ApplyDraw instead
 * hands a row combiner to ApplyImageRows.
 */
#include "paint/Draw.h"

#include <algorithm>

#include "engine/Document.h"

namespace korvane {

namespace {

// True for "Mixed" and "SolidMix", the sources that need the background colour as a second paint.
bool Mixing(const TDrawParams& params) {
  return params.ColourSource == DrawMixed || params.ColourSource == DrawSolidMix;
}

// The parameters as the engine may trust them: an operation beyond the 21 buttons is "Normal".
TDrawParams Checked(TDrawParams params) {
  // An operation of -1 or 21 becomes "Normal"; the shift is pulled into the shift parameter's own
  // range.
  if (params.DrawOperation < 0 || params.DrawOperation >= kDrawOperationCount)
    params.DrawOperation = ShiftNormal;
  params.DrawShift = kDrawShift.Clamp(params.DrawShift);
  return params;
}

}  // namespace

TDrawCombiner::TDrawCombiner(const TDrawParams& params, const TCombineSettings& settings)
    : fn_(CombineFunction(params.DrawOperation)),
      normal_(params.DrawOperation == ShiftNormal),
      complement_(params.DrawComplement),
      shift_(params.DrawShift),
      settings_(settings) {}

TDrawSetup MakeDrawSetup(const TDrawParams& raw, const TEditorState& editor) {
  const TDrawParams params = Checked(raw);
  const TDrawCombiner combine(params, TCombineSettings::From(editor));
  TDrawSetup setup;
  setup.BrushColor = params.ColourSource == DrawBackground ? editor.BackColor : editor.ForeColor;
  // With a solid stamp there is no intensity to mix by, so the plain routine paints and only
  // TwoColorShapes keeps the mixing choice.
  if (Mixing(params) && !editor.Brush.SolidStamp) {
    const TColorRecord back = editor.BackColor;
    const bool solid = params.ColourSource == DrawSolidMix;
    // The combiner and the background colour are captured by value, so the routine keeps working
    // after this setup returns.
    setup.Pixel = [combine, back, solid](TWriteBack& wb) {
      DrawMixPixel(wb, combine, back, solid);
    };
    return setup;
  }
  setup.TwoColorShapes = Mixing(params);
  setup.Pixel = [combine](TWriteBack& wb) { DrawPixel(wb, combine); };
  return setup;
}

void DrawPixel(TWriteBack& wb, const TDrawCombiner& combine) {
  if (!wb.Admits()) return;
  if (combine.Normal()) {
    wb.WriteBrushPixel();
    return;
  }
  // Combining overwrites BrushColor in place; restoring it afterwards lets the next pixel start
  // from the chosen colour again.
  const TColorRecord saved = wb.BrushColor;
  combine(wb.CurClean, saved, wb.BrushColor);
  wb.WriteBrushPixel();
  wb.BrushColor = saved;
}

void DrawMixPixel(TWriteBack& wb, const TDrawCombiner& combine, const TColorRecord& back,
                  bool solid) {
  if (!wb.Admits()) return;
  if (combine.Normal()) {
    wb.WriteBrushMix(solid, back.PixelBytes.data());
    return;
  }
  const TColorRecord saved = wb.BrushColor;
  TColorRecord second;
  combine(wb.CurClean, back, second);
  combine(wb.CurClean, saved, wb.BrushColor);
  wb.WriteBrushMix(solid, second.PixelBytes.data());
  wb.BrushColor = saved;
}

TApplyOutcome ApplyDraw(TDocument& doc, const TEditorState& editor, const TDrawParams& raw,
                        IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const TDrawParams params = Checked(raw);
  const TCombineSettings settings = TCombineSettings::From(editor);
  // Only the background source paints the background; both mixing sources paint the foreground
  // here.
  const TColorRecord colour =
      params.ColourSource == DrawBackground ? editor.BackColor : editor.ForeColor;
  const int width = doc.ImageWidth();
  const std::ptrdiff_t stride = doc.RowStride();
  const TRowCombiner combiner(params.DrawOperation, params.DrawComplement, params.DrawShift,
                              settings, colour.PixelBytes.data());
  return ApplyImageRows(
      doc, editor, progress, CombineUsesFactor(params.DrawOperation),
      [&](int row, const std::uint8_t* before, std::uint8_t* out, float* factors) {
        // Each row is found from the start of the untouched copy by row times the document's
        // stride.
        combiner.RowWithColour(before + row * stride, width, out, factors);
      });
}

}  // namespace korvane
