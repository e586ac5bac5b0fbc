// A pen's pressure on a stroke: each move scales the stroke's copy of the brush, its size or its
// capacity as the brush's PressureUse says, for that move only, as fading does. A mouse presses
// fully and changes nothing.
#pragma once

#include "engine/Stroke.h"

namespace korvane {

// The pressure held to 0..1; what is not a number counts as none.
double ClampPressure(double pressure);

// One move of an open stroke at the pen's pressure. At 0 the path moves on and nothing is
// painted.
void ContinueStrokePressed(TStroke& stroke, int x, int y, double pressure);

}  // namespace korvane
