#include "paint/Draw.h"

#include <algorithm>
#include <cstring>

#include "app/Document.h"

namespace korvane {

namespace {

bool Mixing(const TDrawParams& params) {
  return params.ColourSource == DrawMixed || params.ColourSource == DrawSolidMix;
}

// The parameters as the engine may trust them: an operation beyond the 21 buttons is "Normal".
TDrawParams Checked(TDrawParams params) {
  if (params.DrawOperation < 0 || params.DrawOperation >= kDrawOperationCount)
    params.DrawOperation = ShiftNormal;
  params.DrawShift = std::clamp(params.DrawShift, kMinDrawShift, kMaxDrawShift);
  return params;
}

TColorRecord Combined(const std::uint8_t* pixel, const TColorRecord& colour,
                      const TDrawParams& params, const TCombineSettings& settings) {
  return CombinePixel(pixel, colour.PixelBytes.data(), params.DrawOperation,
                      params.DrawComplement, params.DrawShift, settings);
}

bool Refused(const TWriteBack& wb) {
  return wb.Restriction().Active() && !RestrictionTest(wb.Restriction(), wb.CurClean);
}

}  // namespace

TDrawSetup MakeDrawSetup(const TDrawParams& raw, const TEditorState& editor) {
  const TDrawParams params = Checked(raw);
  const TCombineSettings settings = TCombineSettings::From(editor);
  TDrawSetup setup;
  setup.BrushColor = params.ColourSource == DrawBackground ? editor.BackColor : editor.ForeColor;
  if (Mixing(params) && !editor.Brush.SolidStamp) {
    const TColorRecord back = editor.BackColor;
    setup.Pixel = [params, settings, back](TWriteBack& wb) {
      DrawMixPixel(wb, params, settings, back);
    };
    return setup;
  }
  setup.TwoColorShapes = Mixing(params);
  setup.Pixel = [params, settings](TWriteBack& wb) { DrawPixel(wb, params, settings); };
  return setup;
}

void DrawPixel(TWriteBack& wb, const TDrawParams& params, const TCombineSettings& settings) {
  if (Refused(wb)) return;
  if (params.DrawOperation == ShiftNormal) {
    wb.WriteBrushPixel();
    return;
  }
  const TColorRecord saved = wb.BrushColor;
  wb.BrushColor = Combined(wb.CurClean, saved, params, settings);
  wb.WriteBrushPixel();
  wb.BrushColor = saved;
}

void DrawMixPixel(TWriteBack& wb, const TDrawParams& params, const TCombineSettings& settings,
                  const TColorRecord& back) {
  if (Refused(wb)) return;
  const bool solid = params.ColourSource == DrawSolidMix;
  if (params.DrawOperation == ShiftNormal) {
    wb.WriteBrushMix(solid, back.PixelBytes.data());
    return;
  }
  const TColorRecord saved = wb.BrushColor;
  const TColorRecord second = Combined(wb.CurClean, back, params, settings);
  wb.BrushColor = Combined(wb.CurClean, saved, params, settings);
  wb.WriteBrushMix(solid, second.PixelBytes.data());
  wb.BrushColor = saved;
}

TApplyOutcome ApplyDraw(TDocument& doc, const TEditorState& editor, const TDrawParams& raw,
                        IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const TDrawParams params = Checked(raw);
  const TCombineSettings settings = TCombineSettings::From(editor);
  const TColorRecord colour =
      params.ColourSource == DrawBackground ? editor.BackColor : editor.ForeColor;
  const int width = doc.ImageWidth();
  const std::ptrdiff_t stride = doc.RowStride();
  const bool factors = CombineUsesFactor(params.DrawOperation);
  return ApplyImageRows(
      doc, editor, progress, factors,
      [&](int row, const std::uint8_t* before, std::uint8_t* out, float* factor) {
        if (params.DrawOperation == ShiftNormal) {
          for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, colour.PixelBytes.data(), 3);
          return;
        }
        const std::uint8_t* p = before + row * stride;
        for (int x = 0; x < width; ++x) {
          const TColorRecord c = Combined(p + 3 * x, colour, params, settings);
          std::memcpy(out + 3 * x, c.PixelBytes.data(), 3);
          factor[x] = c.Factor;
        }
      });
}

}  // namespace korvane
