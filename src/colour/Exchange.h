// Colour exchange: the channels of a pixel swapped, set to their common maximum or minimum,
// rotated, replaced by the foreground, background or a cast colour, or held between the
// background and the foreground; and the whole picture reduced to a palette of a given size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/Color.h"
#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"
#include "engine/Restrictions.h"
#include "engine/Writeback.h"

namespace korvane {

class TDocument;

enum TExchangeCode : int {
  ExchangeRedGreen = 1,
  ExchangeGreenBlue = 2,
  ExchangeBlueRed = 3,
  ExchangeMaxRedGreen = 4,
  ExchangeMaxGreenBlue = 5,
  ExchangeMaxBlueRed = 6,
  ExchangeMaxAll = 7,
  ExchangeMinRedGreen = 8,
  ExchangeMinGreenBlue = 9,
  ExchangeMinBlueRed = 10,
  ExchangeMinAll = 11,
  ExchangeMinMax = 12,
  ExchangeCircular = 13,
  ExchangeForeground = 14,
  ExchangeBackground = 15,
  ExchangeCast = 16,
  ExchangeThreshold = 17,
  ExchangeReduction = 101,
};
// The code buttons' captions, by code from ExchangeRedGreen on, and Reduction's.
inline constexpr std::array<const char*, 17> kExchangeCaptions = {
    "Red-Green", "Green-Blue", "Blue-Red", "Max RG",     "Max GB",     "Max BR",
    "Max RGB",   "Min RG",     "Min GB",   "Min BR",     "Min RGB",    "MinMax",
    "Circular",  "Foreground", "Background", "Cast colors", "Threshold"};
inline constexpr const char* kExchangeReductionCaption = "Reduction";
// The per-pixel codes; Reduction works on the whole picture only.
inline constexpr TParamDecl kExchangeCodeParam{nullptr, "Code", ExchangeRedGreen,
                                               ExchangeThreshold, ExchangeRedGreen};
// "MaxPal": the colours Reduction leaves at most.
inline constexpr TParamDecl kExchangePalette{nullptr, "MaxPal", 2, 256, 256};
// What the cast-colour swatch shows at start, and so what "Cast colors" uses until a choice.
inline constexpr TColor kExchangeCastStart = RGBColor(128, 128, 128);

inline TColorRecord ColorRecordOf(TColor color) {
  TColorRecord r;
  SetColorRecord(r, color);
  return r;
}

struct TExchangeParams {
  int ExchangeCode = kExchangeCodeParam.Default;  // codes other than 1..17 and 101 change nothing
  TColorRecord CastColor = ColorRecordOf(kExchangeCastStart);
  int PaletteSize = kExchangePalette.Default;  // clamped to 2..256 when used
  TColorRecord ForeColor = ColorRecordOf(clBlack);
  TColorRecord BackColor = ColorRecordOf(clWhite);

  // The code and palette size with the editor's foreground and background colours.
  static TExchangeParams From(int code, TColor cast, int paletteSize, const TEditorState& editor);
};

// The per-pixel computation with its per-channel settings laid out once per operation.
class TExchanger {
 public:
  TExchanger(const TExchangeParams& params, const TRestriction& restriction);
  ~TExchanger();
  TExchanger(const TExchanger&) = delete;
  TExchanger& operator=(const TExchanger&) = delete;

  // q := the exchanged pixel p; a pixel the restriction refuses (judged on p) keeps its bytes.
  // q may equal p.
  void Color(const std::uint8_t* p, std::uint8_t* q) const;
  // A row of `width` pixels, the same as Color on each in order; dst does not overlap src.
  void Row(const std::uint8_t* src, std::uint8_t* dst, int width) const;

  // The row kernels' settings, laid out over the bytes of a block of pixels.
  struct TLanes;

 private:
  int code_;
  std::array<std::uint8_t, 3> fore_, back_, cast_;
  TRestriction restriction_;
  std::unique_ptr<TLanes> lanes_;  // null for codes outside 1..17
};

// One pixel: its exchanged bytes and Factor 1. The restriction test is part of it: a pixel
// that fails keeps its bytes.
TColorRecord ExchangeColor(const TExchangeParams& params, const TRestriction& restriction,
                           const std::uint8_t* p);

// Whole image. Codes 1..17: every pixel through ExchangeColor and the write-back, so a pixel
// the restriction refuses still gets the variation and the limits. Reduction: CleanBitmap reduced
// to at most PaletteSize colours (the ordered black-and-white dither at 2), then mixed into the
// picture when the write-back asks for it, else shown as it is; a reduction that runs out of
// memory, or that the user stops, leaves the picture as it was (Failed, Stopped).
TApplyOutcome ApplyExchange(TDocument& doc, const TEditorState& editor,
                            const TExchangeParams& params, IProgress& progress);

// Brush form: a pixel that already has its strength is left; else ExchangeColor of CurClean
// into BrushColor, written with WriteBrushPixel.
void ExchangePixel(TWriteBack& wb, const TExchanger& exchanger);
PixelRoutine MakeExchangeRoutine(const TExchangeParams& params, const TEditorState& editor);

}  // namespace korvane
