// Whole-image geometry: mirror, flip, negative, resample, rotate, enlarge the canvas and cut
// margins. Each takes the undo copy and commits its result; none goes through the write-back
// (transparency, channels and limits do not apply), and each reads the committed picture, so a
// marking shown on WorkBitmap never reaches the result.
//
// Every command has the same shape, (document, parameters, progress), and its parameters are a
// struct whose fields are declared once below; `k…Fields` lists them with their declarations so
// that a caller can show and set them by name. The work runs in row bands on every core and gives
// the same picture on one thread. A command that changes the size builds the new picture aside
// first: a size the bitmaps cannot have (or memory cannot hold) is refused with a message and
// leaves the picture and the undo copy as they were; so does a stop before the end.
#pragma once

#include <string>

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Param.h"
#include "base/Progress.h"
#include "engine/ApplyRows.h"

namespace korvane {

class TDocument;

// A declared field of a parameter struct.
template <class Params>
struct TParamField {
  const TParamDecl* Decl;
  int Params::*Field;
};

// What a geometry command ended with; `Message` says why it failed.
struct TGeometryResult {
  TApplyOutcome Outcome = TApplyOutcome::NoDocument;
  std::string Message;
};

// Interpolations, as the library numbers them.
inline constexpr int kInterNearest = 0;
inline constexpr int kInterLinear = 1;
inline constexpr int kInterCubic = 2;
inline constexpr int kInterSuper = 3;

// The sides the dialogs offer for a new size.
inline constexpr int kGeometryMinSide = 2;
inline constexpr int kGeometryMaxSide = 20000;

// --- mirror, flip, negative: no parameters ------------------------------------------------------
struct TMirrorParams {};
struct TFlipParams {};
struct TNegativeParams {};

// Left and right exchanged.
TGeometryResult MirrorImage(TDocument& doc, const TMirrorParams& params, IProgress& progress);
// Top and bottom exchanged.
TGeometryResult FlipImage(TDocument& doc, const TFlipParams& params, IProgress& progress);
// Every channel v becomes 255 - v.
TGeometryResult NegativeImage(TDocument& doc, const TNegativeParams& params, IProgress& progress);

// --- resample -----------------------------------------------------------------------------------
inline constexpr TParamDecl kResampleWidth{nullptr, "Width", kGeometryMinSide, kGeometryMaxSide,
                                           400};
inline constexpr TParamDecl kResampleHeight{nullptr, "Height", kGeometryMinSide,
                                            kGeometryMaxSide, 400};
// 0 nearest neighbour, 1 linear, 2 cubic, 3 super-sampling (only when neither side grows; else
// nearest neighbour).
inline constexpr TParamDecl kResampleInterpolation{nullptr, "Interpolation", kInterNearest,
                                                   kInterSuper, kInterNearest};

struct TResampleParams {
  int Width = kResampleWidth.Default;
  int Height = kResampleHeight.Default;
  int Interpolation = kResampleInterpolation.Default;
};
inline constexpr TParamField<TResampleParams> kResampleFields[] = {
    {&kResampleWidth, &TResampleParams::Width},
    {&kResampleHeight, &TResampleParams::Height},
    {&kResampleInterpolation, &TResampleParams::Interpolation},
};

// The interpolation a resample from (w, h) to (nw, nh) uses: super-sampling falls back to nearest
// neighbour when a side grows.
int ResampleInterpolation(int interpolation, int w, int h, int nw, int nh);

// The picture scaled to Width x Height (sides outside the declaration are refused like sizes the
// bitmaps cannot have). The same size changes nothing.
TGeometryResult ResampleImage(TDocument& doc, const TResampleParams& params, IProgress& progress);

// --- rotate -------------------------------------------------------------------------------------
// The turn is Angle / DivFactor degrees, clockwise as seen for a positive angle.
inline constexpr TParamDecl kRotateAngle{nullptr, "Angle", -360, 360, 0};
inline constexpr TParamDecl kRotateDivFactor{nullptr, "DivFactor", 1, 100, 1};
// The centre in pixels, x from the left and y from the bottom; -1: the middle (MaxX / 2, MaxY /
// 2). Larger values are taken as MaxX and MaxY.
inline constexpr TParamDecl kRotateCenterX{nullptr, "CenterX", -1, kGeometryMaxSide, -1};
inline constexpr TParamDecl kRotateCenterY{nullptr, "CenterY", -1, kGeometryMaxSide, -1};
// 0 nearest neighbour, 1 linear, 2 cubic.
inline constexpr TParamDecl kRotateInterpolation{nullptr, "Interpolation", kInterNearest,
                                                 kInterCubic, kInterNearest};

struct TRotateParams {
  int Angle = kRotateAngle.Default;
  int DivFactor = kRotateDivFactor.Default;
  int CenterX = kRotateCenterX.Default;
  int CenterY = kRotateCenterY.Default;
  int Interpolation = kRotateInterpolation.Default;
  TColor Background = clBlack;  // where no source pixel lands (the editor's BackColor)
};
inline constexpr TParamField<TRotateParams> kRotateFields[] = {
    {&kRotateAngle, &TRotateParams::Angle},
    {&kRotateDivFactor, &TRotateParams::DivFactor},
    {&kRotateCenterX, &TRotateParams::CenterX},
    {&kRotateCenterY, &TRotateParams::CenterY},
    {&kRotateInterpolation, &TRotateParams::Interpolation},
};

TGeometryResult RotateImage(TDocument& doc, const TRotateParams& params, IProgress& progress);

// --- canvas -------------------------------------------------------------------------------------
inline constexpr TParamDecl kCanvasWidth{nullptr, "Width", kGeometryMinSide, kGeometryMaxSide,
                                         400};
inline constexpr TParamDecl kCanvasHeight{nullptr, "Height", kGeometryMinSide, kGeometryMaxSide,
                                          400};
// Where the picture goes, 0..8 row by row: upper left, upper centre, upper right, left centre,
// centre, right centre, bottom left, bottom centre, bottom right. Centring rounds toward the top
// left, so an odd extra column or row goes right or bottom.
inline constexpr TParamDecl kCanvasPosition{nullptr, "Position", 0, 8, 4};

inline constexpr int kCanvasUpperLeft = 0;
inline constexpr int kCanvasCenter = 4;
inline constexpr int kCanvasBottomRight = 8;

struct TEnlargeParams {
  int Width = kCanvasWidth.Default;
  int Height = kCanvasHeight.Default;
  int Position = kCanvasPosition.Default;
  TColor Background = clBlack;  // the new canvas (the editor's BackColor)
};
inline constexpr TParamField<TEnlargeParams> kEnlargeFields[] = {
    {&kCanvasWidth, &TEnlargeParams::Width},
    {&kCanvasHeight, &TEnlargeParams::Height},
    {&kCanvasPosition, &TEnlargeParams::Position},
};

// The picture's top-left corner on an enlarged canvas of (width, height) from (w, h).
TPoint CanvasOffset(int position, int w, int h, int width, int height);

// A canvas at least as large as the picture (a side smaller than the picture's is refused), the
// picture placed by Position. The same size changes nothing.
TGeometryResult EnlargeCanvas(TDocument& doc, const TEnlargeParams& params, IProgress& progress);

inline constexpr TParamDecl kMarginLeft{nullptr, "Left", 0, 10, 0};
inline constexpr TParamDecl kMarginRight{nullptr, "Right", 0, 10, 0};
inline constexpr TParamDecl kMarginTop{nullptr, "Top", 0, 10, 0};
inline constexpr TParamDecl kMarginBottom{nullptr, "Bottom", 0, 10, 0};

struct TMarginParams {
  int Left = kMarginLeft.Default;
  int Right = kMarginRight.Default;
  int Top = kMarginTop.Default;
  int Bottom = kMarginBottom.Default;
};
inline constexpr TParamField<TMarginParams> kMarginFields[] = {
    {&kMarginLeft, &TMarginParams::Left},
    {&kMarginRight, &TMarginParams::Right},
    {&kMarginTop, &TMarginParams::Top},
    {&kMarginBottom, &TMarginParams::Bottom},
};

inline constexpr const char* kMarginsLeaveNothing =
    "The margins leave no pixel of the picture: nothing was cut.";

// Whether cutting `margins` from a picture of (w, h) leaves at least one pixel.
bool MarginsLeavePixels(const TMarginParams& margins, int w, int h);

// The picture without the margins (in pixels as seen); margins that leave no pixel are refused
// with kMarginsLeaveNothing.
TGeometryResult CutMargins(TDocument& doc, const TMarginParams& params, IProgress& progress);

}  // namespace korvane
