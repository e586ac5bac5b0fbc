/*
 * Converts between the brush dialog's control positions and the live brush settings, and keeps
 * both inside their declared ranges. A per-style table lists each style panel's stored fields.
 * Defaults, clamping and read order of the panels all come from that table, and StyleValue and
 * SetStyleValue reach the panel fields by field tag. Size and fade positions sit one above their
 * settings, and capacity is shown as a percent. Load and Apply convert between the two forms, and
 * each clamps the dialog first. ApplyBrushDialog ends by deriving FalloffStep and SolidStamp from
 * the fields it has just copied.
 */
#include "engine/Brush.h"

#include <algorithm>
#include <cmath>

#include "engine/EditorState.h"

namespace korvane {

// Compilation fails if the brush's full capacity stops matching the write-back's
// TransparencyScale.
static_assert(kFullCapacity == TransparencyScale);
// The smallest capacity shows as 1 % and the largest as 100 %: (1 << 22) / 100 = 41943, and (41943
// * 100 + 4194303) >> 22 = 1.
static_assert(CapacityToPercent(kCapacity.Min) == 1 && CapacityToPercent(kFullCapacity) == 100);

namespace {

// The position a line track is held at while the size does not leave room for lines.
constexpr int kRestingLinePosition = 2;
// Below this size position no style has room for separate lines.
constexpr int kMinLinesSizePosition = 5;

// Rounds halves up: 5 gives 3, 4 gives 2.
constexpr int HalfUp(int value) {
  return (value + 1) / 2;
}

constexpr TBrushParam TypeParam(const char* key, int min, int max, int def) {
  return {kBrushTypesSection, key, min, max, def};
}

using F = TStyleField;
// Thickness and count positions are one above the line values, so their track maxima are 51 and
// 101.
constexpr int kThicknessMax = kLineThickness.Max + 1;
constexpr int kCountMax = kLineCount.Max + 1;
constexpr int kScratchMax = 5;   // "No scratch" .. "From point"
constexpr int kLineTypeMax = 3;  // "Parallel " .. "From point"

// Each entry holds a style's stored fields in read and write order, followed by how many of the
// five slots are used. A four-field style's fifth slot is never reached, because end() stops at
// Size. Style 6's count maximum is HalfUp(101) = 51.
const std::array<TStyleParams, kBrushStyleCount> kStyleParams = {{
    {{{{F::Falloff, TypeParam("Br1_FallFact", 0, 100, 100)},
       {F::Variant, TypeParam("Br1_Scratch", 0, kScratchMax, 0)},
       {F::Thickness, TypeParam("Br1_Thickness", 2, kThicknessMax, 2)},
       {F::Count, TypeParam("Br1_ScrNumber", 2, kCountMax, 2)},
       {F::LinesChecked, TypeParam("Br1_LinesChk", 0, 1, 0)}}},
     5},
    {{{{F::Variant, TypeParam("Br2_Scratch", 0, kScratchMax, 0)},
       {F::Thickness, TypeParam("Br2_Thickness", 2, kThicknessMax, 2)},
       {F::Count, TypeParam("Br2_ScrNumber", 2, kCountMax, 2)},
       {F::LinesChecked, TypeParam("Br2_LinesChk", 0, 1, 0)}}},
     4},
    {{{{F::Variant, TypeParam("Br3_Scratch", 0, kLineTypeMax, 0)},
       {F::Thickness, TypeParam("Br3_Thickness", 2, kThicknessMax, 2)},
       {F::VaryIntensity, TypeParam("Br3_VaryIntensity", 0, 255, 0)},
       {F::Count, TypeParam("Br3_ScrNumber", 2, kCountMax, 2)},
       {F::LinesChecked, TypeParam("Br3_LinesChk", 0, 1, 0)}}},
     5},
    {{{{F::Thickness, TypeParam("Br4_Thickness", 2, kThicknessMax, 2)},
       {F::VaryIntensity, TypeParam("Br4_VaryIntensity", 0, 255, 0)},
       {F::Count, TypeParam("Br4_ScrNumber", 2, kCountMax, 2)},
       {F::LinesChecked, TypeParam("Br4_LinesChk", 0, 1, 0)}}},
     4},
    {{{{F::Thickness, TypeParam("Br5_Thickness", 2, kThicknessMax, 2)},
       {F::VaryIntensity, TypeParam("Br5_VaryIntensity", 0, 255, 0)},
       {F::Count, TypeParam("Br5_ScrNumber", 2, kCountMax, 2)},
       {F::LinesChecked, TypeParam("Br5_LinesChk", 0, 1, 0)}}},
     4},
    // Style 6 keeps the spacing itself, not a position.
    {{{{F::Thickness, TypeParam("Br6_Thickness", 2, kThicknessMax, 2)},
       {F::Count, TypeParam("Br6_ScrNumber", 0, HalfUp(kBrushSize.Max + 1), 0)},
       {F::VaryIntensity, TypeParam("Br6_VaryIntensity", 0, 255, 0)},
       {F::Falloff, TypeParam("Br6_FallFact", 0, 100, 100)},
       {F::Variant, TypeParam("Br6_Scratch", 0, 1, 0)}}},
     5},
}};

// In style 6, this Variant value makes ApplyBrushDialog take the falloff percent; any other value
// takes the intensity variation.
constexpr int kStyle6Falloff = 1;  // Br6_Scratch: "Falloff" chosen, 0 for "Vary "

// Keeps the style in 1..6, so the index into kStyleParams stays in range.
int ClampStyle(int style) {
  return kBrushStyle.Clamp(style);
}

}  // namespace

// Clamps to 0..100 before dividing, so 150 gives 1.0.
double SizeVaryFromPercent(int percent) {
  return kSizeVary.Clamp(percent) / 100.0;
}

int SizeVaryToPercent(double sizeVary) {
  // Negative values, zero and NaN all give 0, since the comparison is false for NaN.
  if (!(sizeVary > 0.0)) return 0;  // also NaN
  // Values above 1 are capped first. For 0.07, 7.000000000000001 rounds to 7.
  return kSizeVary.Clamp(static_cast<int>(std::lround(std::min(sizeVary, 1.0) * 100.0)));
}

// For style 6 the ramp length is the number of line periods. Size 40 with thickness 3 and count 5
// gives 40 / 8 = 5. The max guards against a zero period.
std::uint32_t FalloffStepFor(const BrushSettings& brush) {
  if (brush.BrushStyle == ParallelLinesBrush) {
    const int period = std::max(1, brush.LineThickness + brush.LineCount);
    return ComputeFalloffStep(brush.BrushSize / period, brush.FalloffPercent);
  }
  return ComputeFalloffStep(brush.BrushSize, brush.FalloffPercent);
}

// A stamp is solid only when none of falloff, blur, bump, intensity variation or reduced capacity
// applies.
bool IsSolidStamp(const BrushSettings& brush) {
  return !(brush.FalloffPercent > 0 || brush.BlurStamp || brush.BumpStamp ||
           brush.IntensityVary != 0 || brush.Capacity < kFullCapacity);
}

void ClampBrushSettings(BrushSettings& b) {
  b.BrushStyle = kBrushStyle.Clamp(b.BrushStyle);
  b.BrushSize = kBrushSize.Clamp(b.BrushSize);
  b.Capacity = kCapacity.Clamp(b.Capacity);
  b.PressureUse = kPressureUse.Clamp(b.PressureUse);
  b.FalloffPercent = kFalloffPercent.Clamp(b.FalloffPercent);
  // Steps above the solid step paint the same stamp, so they are capped.
  b.FalloffStep = std::min(b.FalloffStep, kSolidFalloffStep);
  // Any nonzero divisor becomes kChalkDivisor.Max, so only 0 and that maximum are stored.
  b.ChalkDivisor = b.ChalkDivisor != 0 ? kChalkDivisor.Max : 0;
  b.Jitter = kJitter.Clamp(b.Jitter);
  b.RepeatCount = kRepeatCount.Clamp(b.RepeatCount);
  // Must come after BrushSize is clamped, so the fade never exceeds the size.
  b.FadeSize = std::min(kFadeSize.Clamp(b.FadeSize), b.BrushSize);
  b.FadeType = kFadeType.Clamp(b.FadeType);
  // The round trip snaps SizeVary to a whole percent within 0..1.
  b.SizeVary = SizeVaryFromPercent(SizeVaryToPercent(b.SizeVary));
  b.ColorVary = kColorVary.Clamp(b.ColorVary);
  b.BlurKernel = kBlurKernel.Clamp(b.BlurKernel);
  b.BlurMargin = kBlurMargin.Clamp(b.BlurMargin);
  b.LineVariant = kLineVariant.Clamp(b.LineVariant);
  b.LineThickness = kLineThickness.Clamp(b.LineThickness);
  b.LineCount = kLineCount.Clamp(b.LineCount);
  b.IntensityVary = kIntensityVary.Clamp(b.IntensityVary);
  b.BumpScale = kBumpScale.Clamp(b.BumpScale);
  b.BumpLimit = kBumpLimit.Clamp(b.BumpLimit);
  b.BumpRoughness = kBumpRoughness.Clamp(b.BumpRoughness);
  b.BumpOffsetX = kBumpOffsetX.Clamp(b.BumpOffsetX);
  b.BumpOffsetY = kBumpOffsetY.Clamp(b.BumpOffsetY);
}

// A value outside the enum falls through to 0.
int StyleValue(const TBrushStyleLines& lines, TStyleField field) {
  switch (field) {
    case F::Falloff:
      return lines.Falloff;
    case F::Variant:
      return lines.Variant;
    case F::Thickness:
      return lines.Thickness;
    case F::Count:
      return lines.Count;
    case F::VaryIntensity:
      return lines.VaryIntensity;
    case F::LinesChecked:
      return lines.LinesChecked ? 1 : 0;
  }
  return 0;
}

void SetStyleValue(TBrushStyleLines& lines, TStyleField field, int value) {
  switch (field) {
    case F::Falloff:
      lines.Falloff = value;
      break;
    case F::Variant:
      lines.Variant = value;
      break;
    case F::Thickness:
      lines.Thickness = value;
      break;
    case F::Count:
      lines.Count = value;
      break;
    case F::VaryIntensity:
      lines.VaryIntensity = value;
      break;
    case F::LinesChecked:
      lines.LinesChecked = value != 0;
      break;
  }
}

// Looks only at the used slots; the first match wins.
std::optional<TBrushParam> TStyleParams::Find(TStyleField field) const {
  for (const TStyleParam& p : *this)
    if (p.Field == field) return p.Param;
  return std::nullopt;
}

const TStyleParams& BrushStyleParams(int style) {
  // Style 0 (no button down) clamps to 1 and so reads style 1's table.
  return kStyleParams[static_cast<std::size_t>(ClampStyle(style) - 1)];
}

// Each panel starts with TBrushStyleLines' member defaults. Declared fields then take their table
// defaults; undeclared ones keep the member defaults.
std::array<TBrushStyleLines, kBrushStyleCount> TBrushDialog::DefaultStyles() {
  std::array<TBrushStyleLines, kBrushStyleCount> styles{};
  for (int s = 1; s <= kBrushStyleCount; ++s)
    for (const TStyleParam& p : BrushStyleParams(s))
      SetStyleValue(styles[static_cast<std::size_t>(s - 1)], p.Field, p.Param.Default);
  return styles;
}

// At size position 2 the fade is held at 2. At size position 11 it may range over 2..11.
TTrackState FadeTrackState(int trackSize) {
  const int min = kFadeTrack.Min;
  if (trackSize > min) return {true, min, std::min(trackSize, kFadeTrack.Max), std::nullopt};
  return {false, min, min, min};
}

// Every style declares Thickness, so dereferencing Find's result is valid. Size position 10 gives
// a maximum of 5; below 5 the track is held at 2.
TTrackState ThicknessTrackState(int style, int trackSize) {
  const int min = BrushStyleParams(style).Find(F::Thickness)->Min;
  if (trackSize >= kMinLinesSizePosition)
    return {true, min, std::max(min, HalfUp(trackSize)), std::nullopt};
  return {false, min, std::max(min, kRestingLinePosition), kRestingLinePosition};
}

// Every style declares Count. Below size position 5 the track is held at 2, even for style 6,
// whose minimum is 0. Style 6 allows half the size position; the other styles allow the full
// position. When their box is unchecked, they are held at half.
TTrackState CountTrackState(int style, int trackSize, bool linesChecked) {
  const TBrushParam decl = *BrushStyleParams(style).Find(F::Count);
  const int rest = std::max(decl.Min, kRestingLinePosition);
  if (trackSize < kMinLinesSizePosition) return {false, decl.Min, rest, kRestingLinePosition};
  if (style == ParallelLinesBrush)
    return {true, decl.Min, std::min(decl.Max, HalfUp(trackSize)), std::nullopt};
  const int max = std::min(decl.Max, trackSize);
  if (linesChecked) return {true, decl.Min, max, std::nullopt};
  return {false, decl.Min, max, HalfUp(trackSize)};
}

namespace {

// A forced position overrides the current one; otherwise the current one is clamped into the
// range.
void Follow(int& position, const TTrackState& state) {
  position = state.Forced ? *state.Forced : std::clamp(position, state.Min, state.Max);
}

}  // namespace

// Must run after TrackSize is clamped, since every state here is computed from it.
void ApplySizeDependencies(TBrushDialog& d) {
  Follow(d.TrackFade, FadeTrackState(d.TrackSize));
  for (int s = 1; s <= kBrushStyleCount; ++s) {
    TBrushStyleLines& lines = d.Lines(s);
    Follow(lines.Thickness, ThicknessTrackState(s, d.TrackSize));
    Follow(lines.Count, CountTrackState(s, d.TrackSize, lines.LinesChecked));
  }
}

// Panel fields are clamped to their style's declarations first; the size dependencies that follow
// may narrow them further.
void ClampBrushDialog(TBrushDialog& d) {
  d.Style = ClampStyle(d.Style);
  d.TrackSize = std::clamp(d.TrackSize, kSizeTrack.Min, kSizeTrack.Max);
  d.TrackQpct = std::clamp(d.TrackQpct, kCapacityTrack.Min, kCapacityTrack.Max);
  d.TrackJitter = kJitter.Clamp(d.TrackJitter);
  d.TrackLoop = kRepeatCount.Clamp(d.TrackLoop);
  d.TrackFade = std::clamp(d.TrackFade, kFadeTrack.Min, kFadeTrack.Max);
  d.FadeType = kFadeType.Clamp(d.FadeType);
  d.PressureUse = kPressureUse.Clamp(d.PressureUse);
  d.TrackSizeVary = kSizeVary.Clamp(d.TrackSizeVary);
  d.TrackColorVary = kColorVary.Clamp(d.TrackColorVary);
  d.BlurKernel = kBlurKernel.Clamp(d.BlurKernel);
  d.BumpScale = kBumpScale.Clamp(d.BumpScale);
  d.BumpLimit = kBumpLimit.Clamp(d.BumpLimit);
  d.BumpRoughness = kBumpRoughness.Clamp(d.BumpRoughness);
  d.BumpOffsetX = kBumpOffsetX.Clamp(d.BumpOffsetX);
  d.BumpOffsetY = kBumpOffsetY.Clamp(d.BumpOffsetY);
  for (int s = 1; s <= kBrushStyleCount; ++s)
    for (const TStyleParam& p : BrushStyleParams(s))
      SetStyleValue(d.Lines(s), p.Field, p.Param.Clamp(StyleValue(d.Lines(s), p.Field)));
  ApplySizeDependencies(d);
}

// Tags form a 3×3 grid. The column (tag % 3) moves x by -1..1 and the row (tag / 3) moves y by
// +1..-1: tag 0 is x - 1, y + 1, and tag 8 is x + 1, y - 1. Tags outside 0..8 do nothing.
void ShiftBumpOffset(TBrushDialog& d, int tag) {
  if (tag < 0 || tag > 8) return;
  if (tag == 4) {
    d.BumpOffsetX = 0;
    d.BumpOffsetY = 0;
    return;
  }
  d.BumpOffsetX = kBumpOffsetX.Clamp(d.BumpOffsetX + tag % 3 - 1);
  d.BumpOffsetY = kBumpOffsetY.Clamp(d.BumpOffsetY + 1 - tag / 3);
}

// Saves the panels, resets every other control, restores the panels, then applies the size
// dependencies to them.
void DefaultBrushDialog(TBrushDialog& dialog) {
  const auto styles = dialog.Styles;
  dialog = TBrushDialog{};
  dialog.Styles = styles;
  ClampBrushDialog(dialog);
}

void LoadBrushDialog(const BrushSettings& b, TBrushDialog& d) {
  d.Style = b.BrushStyle;
  // Positions sit one above the setting: size 10 shows as 11.
  d.TrackSize = b.BrushSize + 1;
  // Rounds up, so a capacity a hair below a whole percent shows as that percent.
  d.TrackQpct = CapacityToPercent(b.Capacity);
  d.TrackJitter = b.Jitter;
  d.TrackLoop = b.RepeatCount;
  d.TrackColorVary = b.ColorVary;
  d.TrackFade = b.FadeSize + 1;
  d.FadeType = b.FadeType;
  d.PressureUse = b.PressureUse;
  d.Connected = b.ConnectedDrawing;
  d.RecalcFalloff = b.RecalcFalloff;
  d.BlurKernel = b.BlurKernel;
  d.Blur = b.BlurStamp;
  d.Bump = b.BumpStamp;
  d.BumpScale = b.BumpScale;
  d.BumpLimit = b.BumpLimit;
  d.BumpRoughness = b.BumpRoughness;
  d.TrackSizeVary = SizeVaryToPercent(b.SizeVary);
  d.Chalk = b.ChalkDivisor != 0;
  d.Invert = b.InvertIntensity;
  d.BumpOffsetX = b.BumpOffsetX;
  d.BumpOffsetY = b.BumpOffsetY;
  ClampBrushDialog(d);
}

void ApplyBrushDialog(const TBrushDialog& dialog, BrushSettings& b) {
  // Works on a clamped copy, so the caller's dialog is left unchanged.
  TBrushDialog d = dialog;
  ClampBrushDialog(d);

  b.BrushStyle = d.Style;
  b.ChalkDivisor = d.Chalk ? kChalkDivisor.Max : 0;
  b.InvertIntensity = d.Invert;
  b.BlurKernel = d.BlurKernel;
  b.BlurStamp = d.Blur;
  // The blur margin is the kernel plus a quarter of the brush size: kernel 5 at size position 41
  // gives 5 + 10 = 15.
  b.BlurMargin = d.Blur ? d.BlurKernel + (d.TrackSize - 1) / 4 : 0;
  b.BrushSize = d.TrackSize - 1;
  // Position 50 gives (50 << 22) / 100 = 2097152.
  b.Capacity = CapacityFromPercent(d.TrackQpct);
  b.Jitter = d.TrackJitter;
  b.RepeatCount = d.TrackLoop;
  b.FadeSize = d.TrackFade - 1;
  b.FadeType = d.FadeType;
  b.PressureUse = d.PressureUse;
  b.SizeVary = SizeVaryFromPercent(d.TrackSizeVary);
  b.ColorVary = d.TrackColorVary;
  b.RecalcFalloff = d.RecalcFalloff;
  b.ConnectedDrawing = d.Connected;
  b.BumpStamp = d.Bump;
  b.BumpScale = d.BumpScale;
  b.BumpLimit = d.BumpLimit;
  b.BumpRoughness = d.BumpRoughness;
  b.BumpOffsetX = d.BumpOffsetX;
  b.BumpOffsetY = d.BumpOffsetY;
  // Both are zeroed so that only the styles that set them below carry them.
  b.FalloffPercent = 0;
  b.IntensityVary = 0;

  const TBrushStyleLines& lines = d.Lines(d.Style);
  // Checked uses the position minus one; unchecked uses half the brush size, so size 10 gives 5.
  const int count = lines.LinesChecked ? lines.Count - 1 : DefaultLineCount(b.BrushSize);
  switch (d.Style) {
    case NeonBrush:
      b.FalloffPercent = lines.Falloff;
      b.LineVariant = lines.Variant;
      b.LineThickness = lines.Thickness - 1;
      b.LineCount = count;
      break;
    case SolidBrush:
      b.LineVariant = lines.Variant;
      b.LineThickness = lines.Thickness - 1;
      b.LineCount = count;
      break;
    case RandomLinesBrush:
      b.LineVariant = lines.Variant;
      b.LineThickness = lines.Thickness - 1;
      b.IntensityVary = lines.VaryIntensity;
      b.LineCount = count;
      break;
    case SplashBrush:
    case CurvedLinesBrush:
      b.LineThickness = lines.Thickness - 1;
      b.IntensityVary = lines.VaryIntensity;
      b.LineCount = count;
      break;
    case ParallelLinesBrush:
      b.LineThickness = lines.Thickness - 1;
      // Style 6 takes the spacing as it is, with no minus one and no checkbox.
      b.LineCount = lines.Count;
      if (lines.Variant == kStyle6Falloff)
        b.FalloffPercent = lines.Falloff;
      else
        b.IntensityVary = lines.VaryIntensity;
      break;
    default:
      break;
  }
  // Runs only after every field is copied, because both derivations read the style, size, falloff,
  // intensity, capacity, blur and bump just set.
  b.FalloffStep = FalloffStepFor(b);
  b.SolidStamp = IsSolidStamp(b);
}

}  // namespace korvane
