// The orientation a camera stores with a photo (Exif tag 274): which way the stored rows and
// columns lie in the upright picture.
#pragma once

#include "base/Status.h"

namespace korvane {

class TDib;

// Turns and mirrors a picture stored with `orientation` (1 to 8) so that it stands upright:
// 2 mirrored, 3 turned half round, 4 flipped, 5 transposed, 6 turned a quarter clockwise,
// 7 transposed the other way, 8 turned a quarter anticlockwise. 1 and values outside 1 to 8
// leave it as it is. 24- and 1-bit pictures; the 24-bit ones in row bands on every core. A
// refused allocation leaves the picture as it was.
TStatus OrientUpright(TDib& picture, int orientation);

// Whether the orientation exchanges width and height.
constexpr bool OrientationSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace korvane
