// The drop shadow a shape stroke casts at its release: the stroke's coverage, offset, optionally
// blurred and weakened, laid in the shadow colour under the stroke, before the stroke commits.
#pragma once

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Param.h"

namespace korvane {

class TDocument;
class TStroke;

enum TShadowType : int {
  ShadowNone = 0,
  ShadowDrop = 1,
  ShadowDarkBorder = 2,  // "Drop shadow with dark border on shape"
};

inline constexpr TParamDecl kShadowTypeDecl{nullptr, nullptr, 0, 2, ShadowNone};
inline constexpr TParamDecl kShadowXDecl{nullptr, nullptr, -100, 100, 10};
inline constexpr TParamDecl kShadowYDecl{nullptr, nullptr, -100, 100, 10};
inline constexpr TParamDecl kShadowKernelDecl{nullptr, nullptr, 3, 9, 3};
inline constexpr TParamDecl kShadowCapacityDecl{nullptr, nullptr, 0, 100, 100};

struct TShadowSettings {
  int ShadowType = kShadowTypeDecl.Default;
  int ShadowX = kShadowXDecl.Default;  // positive: to the right
  int ShadowY = kShadowYDecl.Default;  // positive: down in the picture
  bool ShadowBlur = false;
  int ShadowKernel = kShadowKernelDecl.Default;
  TColor ShadowColor = 0;  // black
  int ShadowCapacity = kShadowCapacityDecl.Default;  // percent
};

// Every field held to its declared range.
TShadowSettings ClampShadow(const TShadowSettings& settings);

// Casts the shadow of the stroke painted in WorkImage over `strokeBox` (columns and memory rows,
// AppliedPlane its coverage) and lays the stroke back over it. Returns the area it changed, also
// in columns and memory rows, inside the image; empty for no shadow, an empty box or no document.
TRectI ApplyShadow(TDocument& doc, const TShadowSettings& settings, const TRectI& strokeBox);

// A shape stroke's end action, before its planes are cleared: casts the shadow of what the
// stroke painted and grows its box by the area changed, so the stroke's undo step keeps the
// shadow too and the repaint shows it.
void CastStrokeShadow(TStroke& stroke, const TShadowSettings& settings);

}  // namespace korvane
