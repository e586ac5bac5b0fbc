/*
 * Holds every tool's row in one constant array and answers lookups into it by code or by tab. Rows
 * that have a tool-column button come first; the rows without a button follow in tab order and are
 * reached through TabTool. Unset handler members stay null, and those nulls select the default
 * behaviour described in the header. The array lives for the whole program, so the span and the
 * row pointers handed out never dangle.
 */
#include "app/ToolTable.h"

#include <algorithm>
#include <array>

#include "colour/AdjustPanel.h"
#include "colour/ColortwisterPanel.h"
#include "colour/ExchangePanel.h"
#include "colour/HistogramPanel.h"
#include "colour/ShiftPanel.h"
#include "engine/EditorState.h"
#include "filters/Convolve7x7Panel.h"
#include "filters/Filter3x3Panel.h"
#include "filters/IplfiltersPanel.h"
#include "paint/DrawPanel.h"
#include "paint/PaintTools.h"
#include "paint/RetouchPanel.h"
#include "selection/MoverPanel.h"
#include "selection/MoverTools.h"
#include "warp/WarpPanel.h"
#include "warp/WarpTools.h"

using namespace korvane;

namespace {

// Short aliases keep the table rows narrow.
constexpr int kNarrow = kNarrowPanelWidth;
constexpr int kWide = kWidePanelWidth;
constexpr TToolPopup kShapes = TToolPopup::Shapes;

// The designated initializers must follow the member order of TToolEntry. Omitted members keep
// their defaults, so a row without .Button is a tab's tool, and a row without .Capture paints
// nothing on a press.
constexpr std::array kTools = {
    TToolEntry{.Code = ToolAdjust, .Button = "adjust", .Caption = "Adjust", .Panel = "AdjPan",
               .PanelWidth = kNarrow, .StatusText = "Adjust RGB colors ...", .Popup = kShapes,
               .Build = &BuildAdjustPanel, .Capture = &AdjCapture},
    TToolEntry{.Code = ToolColors, .Button = "exch", .Caption = "Colors", .Panel = "ExchPan",
               .PanelWidth = kNarrow, .StatusText = "Color manipulation ...", .Popup = kShapes,
               .Build = &BuildExchangePanel, .Capture = &ExchCapture},
    TToolEntry{.Code = ToolImgCtrl, .Button = "move", .Caption = "ImgCtrl", .Panel = "MovPan",
               .PanelWidth = kNarrow, .StatusText = "Image Control actions ...",
               .Popup = kShapes, .Build = &BuildMoverPanel, .Press = &MoverPress, .Move = &MoverMove, .Release = &MoverUp,
               .Hide = &MoverHide, .Shown = &MoverShown},
    TToolEntry{.Code = ToolWarp, .Button = "warp", .Caption = "Warp", .Panel = "WarpPan",
               .PanelWidth = kNarrow, .StatusText = "Image warping ...",
               .Popup = TToolPopup::None, .Build = &BuildWarpPanel, .Press = &WarpPress,
               .Move = &WarpMove, .Release = &WarpRelease, .HandCursor = &RoiNearCorner,
               .Shown = &WarpShown},
    TToolEntry{.Code = ToolShift, .Button = "shifter", .Caption = "Shift", .Panel = "ShiftPan",
               .PanelWidth = kNarrow, .StatusText = "Shift combining ...", .Popup = kShapes,
               .Build = &BuildShiftPanel, .Capture = &ShiftCapture},
    TToolEntry{.Code = ToolFilterA, .Button = "filter3", .Caption = "FilterA", .Panel = "Flt3Pan",
               .PanelWidth = kNarrow, .StatusText = "Apply 3x3 filters ...", .Popup = kShapes,
               .Build = &BuildFilter3x3Panel, .Capture = &Flt3Capture},
    TToolEntry{.Code = ToolRetouch, .Button = "retouch", .Caption = "Rtch", .Panel = "RtchPan",
               .PanelWidth = kNarrow, .StatusText = "Retouch tools ...",
               .Popup = TToolPopup::Retouch, .Build = &BuildRetouchPanel, .Press = &RetouchPress,
               .Move = &RetouchMove, .Release = &RetouchRelease, .Hide = &RetouchHide,
               .Shown = &RetouchShown},
    TToolEntry{.Code = ToolDraw, .Button = "draw", .Caption = "Draw", .Panel = "DrawPan",
               .PanelWidth = kNarrow, .StatusText = "Drawing ...", .Popup = kShapes,
               .Build = &BuildDrawPanel, .Capture = &DrawCapture},
    TToolEntry{.Code = ToolFilterB, .Button = "IPLfilt", .Caption = "FilterB", .Panel = "IPLPan1",
               .PanelWidth = kNarrow, .StatusText = "IPL Filters ...", .Popup = kShapes,
               .Build = &BuildIplfiltersPanel, .Capture = &IplCapture},
    // The tabs' tools, in tab order.
    TToolEntry{.Code = ToolConvolve7x7, .Caption = "Convolve7x7", .Panel = "Flt7Pan",
               .PanelWidth = kWide, .StatusText = "Convolve 7x7 ...", .Popup = kShapes,
               .Build = &BuildConvolve7x7Panel, .Capture = &Flt7Capture},
    TToolEntry{.Code = ToolColorTwist, .Caption = "ColorTwist", .Panel = "TwistPan",
               .PanelWidth = kWide, .StatusText = "Color Twist ...", .Popup = kShapes,
               .Build = &BuildColortwisterPanel, .Capture = &TwistCapture},
    TToolEntry{.Code = ToolHistogram, .Caption = "Histogram", .Panel = "HistoPan",
               .PanelWidth = kWide, .StatusText = "Histogram & stretching...", .Popup = kShapes,
               .Build = &BuildHistogramPanel, .Capture = &HistoCapture},
};

}  // namespace

// The span views the static array directly, without copying it.
std::span<const TToolEntry> ToolTable() { return kTools; }

// Only rows without a button are counted, starting at 1, so index 0 or a negative index never
// matches. With the table above, 1 gives Convolve7x7, 2 ColorTwist, 3 Histogram, and 4 gives null.
const TToolEntry* TabTool(int index) {
  int tab = 0;
  for (const TToolEntry& t : kTools)
    if (!t.Button && ++tab == index) return &t;
  return nullptr;
}

// A linear search that returns the first row with the code, or null when no row has it.
const TToolEntry* FindTool(int code) {
  const auto it = std::find_if(kTools.begin(), kTools.end(),
                               [code](const TToolEntry& t) { return t.Code == code; });
  return it == kTools.end() ? nullptr : &*it;
}
