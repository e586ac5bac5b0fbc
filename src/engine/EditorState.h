// The main window's own state, kept free of Qt so that tools and tests can use it headless.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/Dib.h"
#include "engine/Brush.h"
#include "engine/Contour.h"
#include "engine/FilterRecord.h"
#include "engine/LutCurve.h"
#include "engine/Restrictions.h"
#include "engine/Shadow.h"
#include "engine/WritebackSettings.h"

namespace korvane {

inline constexpr const char* CaptionText = "Korvane_24 ";
inline constexpr const char* TempPictureName = "temp_picture.bmp";

// The codes of the tool column and the tabs, written to ActiveTool.
enum TToolCode : int {
  ToolNone = -1,
  ToolAdjust = 0,
  ToolColors = 1,
  ToolImgCtrl = 2,
  ToolWarp = 3,
  ToolShift = 4,
  ToolFilterA = 5,
  ToolRetouch = 7,
  ToolDraw = 8,
  ToolFilterB = 21,
  ToolConvolve7x7 = 22,
  ToolColorTwist = 23,
  ToolHistogram = 24,
};

struct TEditorState {
  int ActiveTool = ToolNone;
  int OverlayMode = 0;
  double ZoomPercent = 100.0;
  int CompositeMode = 5;  // the library's additive compositing
  int RoiWarpMethod = 0;
  int RoiMoveMode = 1;
  bool RoiShown = false;
  int BumpMultiplier = 1;
  bool DocumentLoaded = false;
  std::string CurrentFileName;

  TColorRecord ForeColor, BackColor, DivColor, LowColor, HighColor;
  TRestrictSettings Restrict;
  TWriteBackSettings WriteBack;

  BrushSettings Brush;
  TBrushDialog BrushDialog;  // the brush dialog's kept state, its style panels included

  // The 3x3 and 7x7 tools' coefficients, divisor, bias, mode, centre and wrap.
  TFilterRecord FilterRecord;

  // The contour kept in ContourPlane and its clipping threshold; the shadow shape strokes cast.
  TContourState Contour;
  TShadowSettings Shadow;

  // The user's tone curve of the histogram tab, drawn in the look-up-table dialog.
  TLutTable LutTable = InitLut();

  // The colours every first activation starts from.
  void SetDefaultColors();
};

}  // namespace korvane
