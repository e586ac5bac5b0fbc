// Flood fill: the 4-connected area around a pixel whose colours lie within a tolerance of that
// pixel's colour, marked in the mask's StampPlane and painted by the stroke's pixel routine like
// any shape. The area is found one row span at a time; what waits to be looked at is one column
// interval per row, so memory grows with the image's rows, never with its pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Param.h"
#include "engine/Stroke.h"

namespace korvane {

// The largest difference, in any of blue, green and red, a pixel may have from the clicked one.
inline constexpr TParamDecl kFillTolerance{"Draw", "FillTolerance", 0, 255, 0};

// The pictures the fill reads and marks: 24-bit pixels and a three-plane mask of the same size,
// rows of `stride` bytes (the row order does not matter to a 4-connected area).
struct TFillPlanes {
  const std::uint8_t* Pixels = nullptr;
  std::uint8_t* Mask = nullptr;  // StampPlane is set to 255 in the area; it must start at 0
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;
};

// Marks the area around memory row `row`, column `col` and returns its box (empty when the
// seed lies outside). The tolerance is clamped to its declaration.
TStampBox FloodFillPlane(const TFillPlanes& planes, int col, int row, int tolerance);

// The flood fill as a shape: the area around image point (x, y) (y down) of the committed image,
// in the stroke's StampPlane, then the stroke's pixel routine over it.
void FloodFillShape(TStroke& stroke, int x, int y, int tolerance);

}  // namespace korvane
