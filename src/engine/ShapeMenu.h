// The shape popup every shape tool shares ("PMenu12"): its items in order, each with the shape
// code it draws and the code of its two-colour form. The menu is built from this list and an
// item's place in it is the item's data, so that the chosen shape is read by place, not caption.
#pragma once

#include <array>
#include <string_view>

#include "engine/ShapeCodes.h"

namespace korvane {

struct TShapeItem {
  const char* Caption;  // "-" for a separator
  int Code;
  int TwoColorCode;
};

inline constexpr std::array<TShapeItem, 15> kShapeMenu = {{
    {"Free Hand", ovFreeHand, ovFreeHand},
    {"Line", ovLine, ovLine},
    {"Rectangle Outlined", ovRectOutlined, ovRectOutlined},
    {"Rectangle Filled", ovRectFilled, ovRectTwoColor},
    {"Ellipse Outlined", ovEllipseOutlined, ovEllipseOutlined},
    {"Ellipse Filled", ovEllipseFilled, ovEllipseTwoColor},
    {"Text", ovTextStamp, ovTextStamp},
    {"Circle Outlined", ovCircleOutlined, ovCircleOutlined},
    {"Circle Filled", ovCircleFilled, ovCircleTwoColor},
    {"-", 0, 0},
    {"Apply on Contour ", ovThinLine, ovThinLine},
    {"-", 0, 0},
    {"Free Handed Circles", ovFreeHand, ovFreeHand},
    {"-", 0, 0},
    {"Flood Fill", ovFloodFill, ovFloodFill},
}};

// The item "Free Handed Circles": free-hand strokes of circles.
inline constexpr int kFreeHandedCirclesItem = 12;
static_assert(std::string_view(kShapeMenu[kFreeHandedCirclesItem].Caption) == "Free Handed Circles");

}  // namespace korvane
