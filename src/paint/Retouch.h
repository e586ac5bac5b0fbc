// The Retouch tool: seventeen brushes that change the picture under the brush from what it was
// at the press: soften, sharpen, lighten, darken, shift toward the picked colour, grey, invert,
// emboss (bump), push and smudge.
//
// Modes 1..15 are pixel routines the stroke engine runs over every stamped pixel. They read only
// CleanBitmap and never test the restrictions. "Push" and "Smudge" place their own stamps: Push
// grabs the picture under the brush at the press and drags it along the path; Smudge smears
// CleanBitmap itself along each segment and then blends the smeared picture over what the stroke
// already painted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Param.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "engine/Writeback.h"

namespace korvane {

class TDocument;

enum TRetouchMode : int {
  RetouchSoften = 1,
  RetouchSharpen = 2,
  RetouchLighten = 3,
  RetouchDarken = 4,
  RetouchHigher = 5,
  RetouchLower = 6,
  RetouchSpread = 7,
  RetouchStretch = 8,
  RetouchSqueez = 9,
  RetouchEqualize = 10,
  RetouchBurn = 11,
  RetouchGray = 12,
  RetouchNegative = 13,
  RetouchIntensity = 14,
  RetouchBump = 15,
  RetouchPush = 16,
  RetouchSmudge = 17,
};
inline constexpr int kRetouchModeCount = 17;
inline constexpr TParamDecl kRetouchModeParam{nullptr, "Mode", RetouchSoften, RetouchSmudge,
                                              RetouchSoften};
// The buttons' captions, by mode - 1.
inline constexpr std::array<const char*, kRetouchModeCount> kRetouchCaptions = {
    "Soften",   "Sharpen",   "Lighten", "Darken",   "Higher", "Lower",
    "Spread",   "Stretch",   "Squeez",  "Equalize", "Burn",   "Gray",
    "Negative", "Intensity", "Bump",    "Push",     "Smudge"};

// How the brush is applied (the retouch popup): free hand and free-handed circles, automatic
// brushing, along the contour.
enum TRetouchApplication : int {
  RetouchFreeHand = 0,
  RetouchAutomatic = 1,
  RetouchOnContour = 3,
};

struct TRetouchParams {
  int RetouchMode = kRetouchModeParam.Default;
  bool FixedColor = true;  // keep the colour (and Push's piece) picked at the press
  bool WrapFreeHand = false;
  int Application = RetouchFreeHand;
  bool Circles = false;  // "Free Handed Circles"
  bool Watch = false;    // automatic brushing shows every grid point's stroke at once
};

// The CleanBitmap colour at image point (x, y), factor 1; false, `colour` untouched, outside.
bool PickRetouchColor(const TDocument& doc, int x, int y, TColorRecord& colour);

// The pixel routine of a mode: modes 1..15, Smudge's SmudgePixel, none for Push and modes
// outside 1..17. The picked colour is the write-back's BrushColor, which the routine leaves as it
// found it. The combining modes choose their operation once, here; the document must outlive the
// routine.
PixelRoutine MakeRetouchRoutine(const TRetouchParams& params, const TEditorState& editor,
                                const TDocument& doc);

// Every channel moved toward the pixel's largest one ("Gray"), and the pixel moved toward its
// complement ("Negative"), by the stamp's strength times the capacity; all three channels,
// without channel switches or variation (Negative keeps to the colour limits). `capacity` is the
// brush's, as the stroke's write-back took it.
void GrayPixel(TWriteBack& wb, std::int32_t capacity);
void NegativePixel(TWriteBack& wb, std::int32_t capacity);

// "Push": the piece of the clean picture under a disc of the brush, with the disc's intensities
// as its alpha, composited "over" WorkBitmap at every whole pixel of the path.
class TPushStamp {
 public:
  // Grabs at the stroke's (StrokeX1, StrokeY1): renders the disc (one ring: a neon brush gives a
  // cone) and copies the picture and the disc inside its box. A box outside the picture grabs
  // nothing, and the steps do nothing until the next grab.
  void Grab(TStroke& stroke);
  // Drops the piece and clears its disc from the mask, then grabs at the stroke's point.
  void Regrab(TStroke& stroke);
  // The stamp routine: without circles, one composite per whole pixel along the segment; with
  // circles, one at the disc's centre.
  void Step(TStroke& stroke);
  void Release();
  bool Grabbed() const { return !piece_.empty(); }

 private:
  void Composite(TStroke& stroke, int qx, int qy, TStampBox& touched) const;

  int originX_ = 0, originY_ = 0;    // the grab point, image coordinates
  TStampBox box_;                    // the piece's box where it was grabbed
  std::vector<std::uint8_t> piece_;  // 3 bytes a pixel, rows in memory order
  std::vector<std::uint8_t> alpha_;  // the disc's intensity, repeated for each of the 3 bytes
};

// "Smudge"'s stamp routine: the segment's smear in place on CleanBitmap (the area kept for the
// undo step first; the editor's channels and limits, no transparency), then the brush stamp with
// the stroke's pixel routine, SmudgePixel.
StampRoutine MakeSmudgeStamp(const TEditorState& editor);

}  // namespace korvane
