// The Draw tool: paint in the foreground, background or a mix of both colours, combined with the
// image by one of 21 operations (the first 21 of the bit-shift combining), under the brush along
// a shape or over the whole image.
#pragma once

#include "base/Progress.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "engine/EditorState.h"
#include "engine/Writeback.h"

namespace korvane {

class TDocument;

inline constexpr int kDrawOperationCount = 21;
inline constexpr TParamDecl kDrawOperationParam{nullptr, "Operation", ShiftNormal,
                                                kDrawOperationCount - 1, ShiftNormal};
// The bit shift is the shift panel's own.
inline constexpr const TParamDecl& kDrawShift = kShiftBits;

// Where the paint's colour comes from.
enum TDrawColourSource : int {
  DrawForeground = 0,
  DrawBackground = 1,
  DrawMixed = 2,     // foreground into background by the stamp's intensity
  DrawSolidMix = 3,  // the same mix, written without the stroke's own blend
};

struct TDrawParams {
  int DrawOperation = ShiftNormal;  // 0..20
  bool DrawComplement = false;
  int DrawShift = kDrawShift.Default;
  int ColourSource = DrawForeground;
  bool WrapFreeHand = false;
};

// What a press (or "Apply") takes from the panel: the colour the stroke paints with, its pixel
// routine, and whether filled shapes get a background-coloured outline.
struct TDrawSetup {
  TColorRecord BrushColor;
  PixelRoutine Pixel;
  bool TwoColorShapes = false;
};
TDrawSetup MakeDrawSetup(const TDrawParams& params, const TEditorState& editor);

// The combining of a press, its operation chosen once: "Normal" keeps the colour.
class TDrawCombiner {
 public:
  TDrawCombiner(const TDrawParams& params, const TCombineSettings& settings);
  bool Normal() const { return normal_; }
  // out := colour combined with the pixel (bytes and factor).
  void operator()(const std::uint8_t* pixel, const TColorRecord& colour, TColorRecord& out) const {
    out.Factor = fn_(pixel, colour.PixelBytes.data(), complement_, shift_, settings_,
                     out.PixelBytes.data());
  }

 private:
  TCombineFn fn_;
  bool normal_;
  bool complement_;
  int shift_;
  TCombineSettings settings_;
};

// The brush routines. DrawPixel combines the clean pixel with the write-back's BrushColor and
// writes the result; DrawMixPixel does the same to both colours and writes their mix (solid:
// "SolidMix"). Both skip pixels the restriction refuses and leave BrushColor as they found it.
void DrawPixel(TWriteBack& wb, const TDrawCombiner& combine);
void DrawMixPixel(TWriteBack& wb, const TDrawCombiner& combine, const TColorRecord& back,
                  bool solid);

// "Apply": every pixel combined with the paint colour ("Mixed" and "SolidMix" paint the
// foreground here) and written with the transparency. A stopped run keeps the rows it finished,
// committed, so the picture and the undo copy agree.
TApplyOutcome ApplyDraw(TDocument& doc, const TEditorState& editor, const TDrawParams& params,
                        IProgress& progress);

}  // namespace korvane
