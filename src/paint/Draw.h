// The Draw tool: paint in the foreground, background or a mix of both colours, combined with the
// image by one of 21 operations (the first 21 of the bit-shift combining), under the brush along
// a shape or over the whole image.
#pragma once

#include <array>

#include "app/EditorState.h"
#include "app/Progress.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "colour/Writeback.h"

namespace korvane {

class TDocument;

inline constexpr int kDrawOperationCount = 21;
inline constexpr int kMinDrawShift = kMinShiftBits;
inline constexpr int kMaxDrawShift = kMaxShiftBits;
inline constexpr int kDefaultDrawShift = 0;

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
  int DrawShift = kDefaultDrawShift;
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

// The brush routines. DrawPixel combines the clean pixel with the write-back's BrushColor and
// writes the result; DrawMixPixel does the same to both colours and writes their mix. Both skip
// pixels the restriction refuses and leave BrushColor as they found it.
void DrawPixel(TWriteBack& wb, const TDrawParams& params, const TCombineSettings& settings);
void DrawMixPixel(TWriteBack& wb, const TDrawParams& params, const TCombineSettings& settings,
                  const TColorRecord& back);

// "Apply": every pixel combined with the paint colour ("Mixed" and "SolidMix" paint the
// foreground here) and written with the transparency. A stopped run keeps the rows it finished,
// committed, so the picture and the undo copy agree.
TApplyOutcome ApplyDraw(TDocument& doc, const TEditorState& editor, const TDrawParams& params,
                        IProgress& progress);

}  // namespace korvane
