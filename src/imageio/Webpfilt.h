// WebP codec through libwebp: any still WebP (or an animation's first frame) in, lossy with a
// quality or lossless out.
#pragma once

#include "imageio/Metadata.h"

namespace korvane {

class TStream;
class TDib;
class TIOParamsVals;
struct TProgressRec;

// Reads a WebP file into a 24-bit bitmap, alpha laid over PNG_Background as the PNG reader lays
// it; the file's ICC profile, Exif and XMP chunks go into params.Metadata, WEBP_Lossless tells
// the file's kind. A file libwebp rejects, one cut short, and one claiming more pixels than its
// bytes can describe (beyond 16 megapixels: 2048 a byte for a lossy picture, 1024 for a
// lossless or transparent one) raise EInvalidGraphic("Unrecognized WebP - reason"); stream
// errors pass unchanged, memory exhaustion as std::bad_alloc. An abort leaves the rows read so
// far.
void ReadWebPStream(TStream& stream, TDib& bitmap, TIOParamsVals& params, bool paramsOnly,
                    TProgressRec& progress);

// Writes a 24- or 1-bit bitmap lossy at WEBP_Quality, or lossless with WEBP_Quality as the
// effort, while WEBP_Lossless. libwebp failures raise EInvalidGraphic("Error on creating WebP");
// stream errors pass unchanged.
void WriteWebPStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                     TProgressRec& progress);

// A WebP file in memory with the ICC profile, Exif and XMP chunks of `metadata` (IPTC has no
// place in WebP). Throws std::runtime_error when libwebp cannot assemble it.
TMetaBytes EmbedWebPMetadata(const TMetaBytes& file, const TPictureMetadata& metadata);

}  // namespace korvane
