// Bit shift and combining: a pixel, optionally complemented and bit-shifted, combined with a
// colour by one of 23 operations. The whole-image form combines every pixel with the pixel a
// chosen offset away (wrapping at the borders), so "Normal" moves the picture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "colour/Adjust.h"

namespace korvane {

class TDocument;

enum TShiftOperation : int {
  ShiftNormal = 0,
  ShiftXor = 1,
  ShiftAnd = 2,
  ShiftOr = 3,
  ShiftAdd = 4,
  ShiftSub = 5,
  ShiftCAdd = 6,
  ShiftCSub = 7,
  ShiftHigher = 8,
  ShiftLower = 9,
  ShiftMean = 10,
  ShiftMinMax = 11,
  ShiftRandom = 12,
  ShiftEqualize = 13,
  ShiftBurn = 14,
  ShiftSAdd = 15,
  ShiftSSub = 16,
  ShiftMultiply = 17,
  ShiftModulo = 18,
  ShiftCross = 19,
  ShiftIntensity = 20,
  ShiftBump = 21,
  ShiftBumpColor = 22,
};
inline constexpr int kShiftOperationCount = 23;
inline constexpr TParamDecl kShiftOperationParam{nullptr, "Operation", ShiftNormal,
                                                 kShiftOperationCount - 1, ShiftNormal};
inline constexpr TParamDecl kShiftBits{nullptr, "BitShift", -8, 8, 0};
// The offset wraps round the picture, so any size is an offset; the arrows start at 0.
inline constexpr TParamDecl kShiftOffset{nullptr, nullptr, -1000000, 1000000, 0};
inline constexpr TParamDecl kShiftComplement{nullptr, "Complement", 0, 1, 0};

// The captions of the operation buttons, by operation code.
inline constexpr std::array<const char*, kShiftOperationCount> kShiftOperationCaptions = {
    "Normal", "XOR",      "AND",    "OR",       "ADD",      "SUB",       "cADD",  "cSUB",
    "Higher", "Lower",    "Mean",   "MinMax",   "Random",   "Equalize",  "Burn",  "sADD",
    "sSUB",   "Multiply", "Modulo", "A x B",    "Intensity", "Bump",     "BumpColor"};

// What the combining reads besides the pixel and the colour, in pixel byte order.
struct TCombineSettings {
  std::array<std::uint8_t, 3> Low{0, 0, 0};
  std::array<std::uint8_t, 3> High{255, 255, 255};
  std::array<std::uint8_t, 3> Div{255, 255, 255};  // divisor of Multiply; 0 counts as 1
  std::array<std::uint8_t, 3> Back{255, 255, 255};  // base of Bump
  int BumpMultiplier = 1;  // > 0 multiplies, < 0 divides by its magnitude; 0 counts as 1

  static TCombineSettings From(const TEditorState& editor);
};

// Pixel p combined with colour c; bytes in pixel order. Operations outside 0..22 give the
// complemented and shifted pixel. Shifts outside -8..8 are clamped.
TColorRecord CombinePixel(const std::uint8_t* p, const std::uint8_t* c, int operation,
                          bool complement, int shift, const TCombineSettings& settings);
// The same for one operation chosen once: q gets the bytes, the result is the factor.
using TCombineFn = float (*)(const std::uint8_t* p, const std::uint8_t* c, bool complement,
                             int shift, const TCombineSettings& settings, std::uint8_t* q);
TCombineFn CombineFunction(int operation);
// Whether the operation's result carries a factor other than 1 (Equalize, Burn, Intensity).
bool CombineUsesFactor(int operation);
// Whole rows combined by one operation, chosen with its settings once: the settings are laid out
// per byte of a block of pixels, so that rows go through vector kernels that give CombinePixel's
// bytes and factors exactly.
class TRowCombiner {
 public:
  TRowCombiner(int operation, bool complement, int shift, const TCombineSettings& settings);
  // With a colour for RowWithColour.
  TRowCombiner(int operation, bool complement, int shift, const TCombineSettings& settings,
               const std::uint8_t* colour);
  ~TRowCombiner();
  TRowCombiner(const TRowCombiner&) = delete;
  TRowCombiner& operator=(const TRowCombiner&) = delete;

  // Pixel x of `pixels` combined with pixel x of `colours`, for `width` pixels: 3 bytes each into
  // out, which overlaps neither, and for the operations that use factors (CombineUsesFactor) the
  // factor of each into factors; otherwise factors is left alone. Random draws one number per
  // pixel, in order.
  void Row(const std::uint8_t* pixels, const std::uint8_t* colours, int width, std::uint8_t* out,
           float* factors) const;
  // The same with the constructor's colour for every pixel.
  void RowWithColour(const std::uint8_t* pixels, int width, std::uint8_t* out,
                     float* factors) const;

  struct TLanes;

 private:
  std::unique_ptr<TLanes> lanes_;
};

// Each of `width` pixels combined with one colour: 3 bytes per pixel into out and the factor of
// each into factors.
void CombineRowWithColour(const std::uint8_t* pixels, int width, const std::uint8_t* colour,
                          int operation, bool complement, int shift,
                          const TCombineSettings& settings, std::uint8_t* out, float* factors);

struct TShiftParams {
  int ShiftOffsetX = kShiftOffset.Default;  // positive moves content right
  int ShiftOffsetY = kShiftOffset.Default;  // positive moves content up
  int ShiftOperation = kShiftOperationParam.Default;
  bool ShiftComplement = kShiftComplement.Default != 0;
  int ShiftBits = kShiftBits.Default;
};

// The CleanBitmap pixel that lands on (x, memory row) when content moves by the offset; null
// without a document.
const std::uint8_t* ShiftSource(const TDocument& doc, int offsetX, int offsetY, int x, int row);

// Whole image.
TApplyOutcome ApplyShift(TDocument& doc, const TEditorState& editor, const TShiftParams& params,
                         IProgress& progress);

// Brush form: the shifted pixel combined with the pixel under the brush, written over the
// shifted pixel. The document must outlive the routine.
void ShiftPixel(TWriteBack& wb, const TDocument& doc, const TShiftParams& params,
                const TCombineSettings& settings);
PixelRoutine MakeShiftRoutine(const TShiftParams& params, const TEditorState& editor,
                              const TDocument& doc);

}  // namespace korvane
