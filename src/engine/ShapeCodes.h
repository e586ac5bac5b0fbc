// Shape and overlay codes, shared by the mouse routing, the rubber bands and the shape engine.
#pragma once

namespace korvane {

// The codes of OverlayMode: the shape a press draws (the shape popup's choices, which the
// rubber band shows while dragging and ApplyShape applies at the release) and the drags that are
// not shapes.
enum TOverlayCode : int {
  ovNone = 0,
  ovLine = 1,
  ovRectFilled = 3,
  ovEllipseFilled = 4,
  ovCircle = 5,
  ovTextStamp = 6,
  ovRectOutlined = 7,
  ovEllipseOutlined = 8,
  ovCircleFilled = 9,
  ovCircleOutlined = 10,
  ovThinLine = 11,
  ovRectTwoColor = 12,
  ovEllipseTwoColor = 13,
  ovCircleTwoColor = 14,
  ovFloodFill = 15,
  ovCtrlGesture = 20,
  ovRetouch = 21,
  ovFreeHand = 22,
  ovRegionOutline = 23,
  ovMover = 24,
};

}  // namespace korvane
