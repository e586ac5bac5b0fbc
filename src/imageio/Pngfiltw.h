// PNG writing through libpng.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

class TStream;
class TDib;
class TIOParamsVals;
struct TProgressRec;

// SamplesPerPixel 1 with BitsPerSample 1: one bit, grey for black and white, else a two-entry
// palette; SamplesPerPixel 1 otherwise: a 256-entry palette from the quantizer; else 8-bit RGB.
// libpng failures raise EInvalidGraphic("Error on creating PNG"); stream errors pass unchanged.
void WritePNGStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                    TProgressRec& progress);

// A PNG file in memory with `icc` as its iCCP chunk, named, right after the header, in place of
// any it had. Throws std::runtime_error for a file that does not start as a PNG.
std::vector<std::uint8_t> WithPngProfile(const std::vector<std::uint8_t>& png,
                                         const std::vector<std::uint8_t>& icc);

}  // namespace korvane
