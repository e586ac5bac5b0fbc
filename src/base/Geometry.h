// Rectangles and points in pixels.
#pragma once

namespace korvane {

struct TRectI {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
};

struct TPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TPointF {
  double x = 0;
  double y = 0;
};

}  // namespace korvane
