#include "paint/Pressure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvane {

double ClampPressure(double pressure) {
  return pressure > 0.0 ? std::min(pressure, 1.0) : 0.0;
}

void ContinueStrokePressed(TStroke& stroke, int x, int y, double pressure) {
  if (!stroke.Open()) return;
  const double p = ClampPressure(pressure);
  if (p == 1.0) {
    stroke.ContinueStroke(x, y);
    return;
  }
  if (p == 0.0) {
    stroke.StrokeX1 = HoldNear(x);
    stroke.StrokeY1 = HoldNear(y);
    return;
  }
  BrushSettings& brush = stroke.Brush();
  TWriteBack& wb = stroke.WriteBack();
  const int size = brush.BrushSize;
  const std::int32_t capacity = wb.Capacity();
  const int fadeCounter = stroke.FadeCounter;
  if (brush.PressureUse == PressureSize)
    brush.BrushSize = std::max(1, static_cast<int>(std::lround(size * p)));
  else if (brush.PressureUse == PressureCapacity)
    wb.SetCapacity(std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(capacity * p))));
  stroke.ContinueStroke(x, y);
  // A fade step taken on the scaled copy belongs to the unscaled size (a growing fade never
  // passes the brush's own size, so only the floor can bind).
  const bool faded = stroke.FadeActive && stroke.FadeCounter == fadeCounter + 1;
  brush.BrushSize = faded ? std::max(1, size + stroke.FadeDirection) : size;
  wb.SetCapacity(capacity);
}

}  // namespace korvane
