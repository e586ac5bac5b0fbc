// Where a photo's orientation, colour profile and metadata join the I/O component's loads and
// saves: the one place the editor, the open dialog's preview and korvane-cli all pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imageio/Vistelio.h"

namespace korvane {

// Formats whose files hold metadata and an ICC profile: JPEG, PNG, TIFF, WebP.
bool HoldsMetadata(TIOFileType format);

// After a reader has filled `picture` (null for a parameters-only read) and `params` from the
// bytes [start, start + length) of `stream` (to its end for length 0): the metadata into
// params.Metadata (JPEG, PNG and TIFF through Exiv2; WebP and HEIF readers hand theirs over),
// the picture turned upright from its Exif orientation when params.ApplyOrientation, and its
// colours converted from an embedded profile to sRGB unless params.KeepFileColors. Width and
// Height follow a quarter turn. Whatever had to be skipped is named in `warning`; a broken
// block never fails the load. The stream's position is kept.
void FinishPhotoLoad(TIOFileType format, TStream& stream, std::int64_t start, std::int64_t length,
                     TDib* picture, TIOParamsVals& params, std::string& warning);

// The blocks a save of `bitmap` in `format` writes: params.Metadata's Exif, XMP and IPTC while
// params.KeepMetadata, and the profile of the picture's colours where the file stores RGB.
TPictureMetadata MetadataToWrite(TIOFileType format, const TDib& bitmap,
                                 const TIOParamsVals& params);

// Runs `write` into `stream`; for a format that holds metadata, through memory, with the blocks
// of MetadataToWrite put into what it wrote (orientation 1, the bitmap's size, no thumbnail).
// Blocks that cannot be written are left out and named in `warning`; the picture is always
// written.
void WritePhoto(TIOFileType format, TStream& stream, const TDib& bitmap,
                const TIOParamsVals& params, const TProgressRec& progress,
                const std::function<void(TStream&)>& write, std::string& warning);

}  // namespace korvane
