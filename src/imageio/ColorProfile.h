// Colour profiles through Little CMS 2: the colours of a picture from the ICC profile its file
// carries to sRGB, which is what the editor shows and paints in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Status.h"

namespace korvane {

class TDib;

// The sRGB profile the editor writes for converted pictures: the same bytes in every run, so
// that a file it wrote is known again.
const std::vector<std::uint8_t>& SRGBProfileBytes();

enum class TProfileKind { Unreadable, Rgb, Grey, Other };
// What lcms2 makes of a profile: unreadable, RGB, grey, or colours of another kind (CMYK, Lab).
TProfileKind ProfileKindOf(const std::vector<std::uint8_t>& icc);
// The profile's own description ("" when it has none or cannot be read).
std::string ProfileDescription(const std::vector<std::uint8_t>& icc);

// Converts a 24-bit picture from the colours `icc` describes to sRGB with the perceptual intent,
// in place, in row bands on every core. A grey profile fits only a grey picture (its 256 greys
// go through lcms2 once). A profile lcms2 cannot read, or that does not fit the picture, is
// refused with the reason, the picture as it was; the editor's own sRGB profile, and any that
// gives a grid of colours over the whole cube back unchanged, change nothing.
TStatus ConvertToSRGB(TDib& picture, const std::vector<std::uint8_t>& icc);

}  // namespace korvane
