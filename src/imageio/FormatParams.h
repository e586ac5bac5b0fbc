// Save parameters declared once: the options window, the codec, the parameter record, the
// settings store and the command line's --set read the same range and default.
#pragma once

#include "base/Param.h"

namespace korvane {

inline constexpr TParamDecl kJpegQuality{"File_Formats", "JPEG_Quality", 1, 100, 50};

}  // namespace korvane
