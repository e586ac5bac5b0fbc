/*
 * Joins a picture's metadata, orientation and colour profile to loads and saves. After a reader
 * runs, FinishPhotoLoad fills params.Metadata, turns the picture upright and either converts or
 * drops its ICC profile. Before a save, MetadataToWrite picks the blocks to write. WritePhoto
 * encodes into memory, embeds those blocks and copies the result to the stream. The helpers decide
 * which formats are read from the file's bytes and whether a save stores RGB colours.
 */
#include "imageio/Photodata.h"

#include <exception>
#include <utility>
#include <vector>

#include "imageio/ColorProfile.h"
#include "imageio/Metadata.h"
#include "imageio/Orientation.h"
#include "imageio/Pngfiltw.h"
#include "imageio/Webpfilt.h"

namespace korvane {

namespace {

// Exiv2 reads these from the whole file; the other readers take their blocks themselves.
bool MetadataFromFile(TIOFileType format) {
  return format == ioJPEG || format == ioPNG || format == ioTIFF;
}

TPictureMetadata ReadMetadataOf(TStream& stream, std::int64_t start, std::int64_t length,
                                std::string& warning) {
  // A length of 0 (or less) means up to the stream's end: start 100, length 0 and size 500 give
  // end 500, a range of 400 bytes.
  const std::int64_t end = length > 0 ? start + length : stream.Size();
  // An empty or inverted range yields empty metadata rather than an error.
  if (end <= start) return {};
  // A file on disk is left to Exiv2, which reads only what it needs; memory is used in place.
  if (auto* file = dynamic_cast<TFileStream*>(&stream); file && start == 0 && length == 0)
    return ReadFileMetadata(file->Path(), warning);
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
    return ReadFileMetadata(memory->Bytes().data() + start, static_cast<std::size_t>(end - start),
                            warning);
  // For any other stream the range is copied out, and the caller's position is restored
  // afterwards. A short read shrinks the buffer to what arrived.
  const std::int64_t position = stream.Position();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - start));
  stream.SetPosition(start);
  bytes.resize(stream.Read(bytes.data(), bytes.size()));
  stream.SetPosition(position);
  return ReadFileMetadata(bytes.data(), bytes.size(), warning);
}

// Whether the file this save writes stores RGB colours, which an RGB profile describes.
bool StoresRgb(TIOFileType format, const TDib& bitmap, const TIOParamsVals& params) {
  // Palette and one-bit bitmaps never carry a profile.
  if (bitmap.PixelFormat() != TPixelFormat::pf24bit) return false;
  // One sample of one bit is written as a bilevel image, whose colours an RGB profile cannot
  // describe.
  const bool blackWhite = params.SamplesPerPixel == 1 && params.BitsPerSample == 1;
  switch (format) {
    case ioJPEG:
      return params.JPEG_ColorSpace == ioJPEG_YCbCr || params.JPEG_ColorSpace == ioJPEG_RGB;
    case ioPNG:
      return !blackWhite;
    case ioTIFF:
      return !blackWhite && (params.TIFF_PhotometInterpret == ioTIFF_RGB ||
                             params.TIFF_PhotometInterpret == ioTIFF_RGBPALETTE ||
                             params.TIFF_PhotometInterpret == ioTIFF_YCBCR);
    case ioWEBP:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool HoldsMetadata(TIOFileType format) {
  return MetadataFromFile(format) || format == ioWEBP;
}

void FinishPhotoLoad(TIOFileType format, TStream& stream, std::int64_t start, std::int64_t length,
                     TDib* picture, TIOParamsVals& params, std::string& warning) {
  TPictureMetadata& metadata = params.Metadata;
  // Metadata must be in place first, because the orientation below is read from it.
  if (MetadataFromFile(format))
    metadata = ReadMetadataOf(stream, start, length, warning);
  else
    CheckMetadata(metadata, warning);

  // A HEIF picture comes out of libheif already turned by the file's own transformations.
  const int orientation = format == ioHEIF ? 1 : MetadataOrientation(metadata);
  params.EXIF_Orientation = orientation;
  // When the turn swaps sides, a 4000×3000 record becomes 3000×4000. With a null picture, turned
  // stays Ok, so a parameters-only read still reports the upright size.
  if (params.ApplyOrientation && orientation != 1) {
    TStatus turned = TStatus::Ok();
    if (picture) turned = OrientUpright(*picture, orientation);
    if (!turned)
      AddWarning(warning, "The picture could not be turned upright: " + turned.message());
    else if (OrientationSwapsSides(orientation))
      std::swap(params.Width, params.Height);
  }

  if (metadata.Icc.empty()) return;
  // Runs after the turn, and only while a profile is present.
  if (picture && picture->PixelFormat() != TPixelFormat::pf24bit) {
    // Two colours chosen from a palette: nothing to manage.
    metadata.Icc.clear();
  } else if (params.KeepFileColors) {
    if (ProfileKindOf(metadata.Icc) == TProfileKind::Unreadable) {
      AddWarning(warning, "The colour profile could not be read; the picture is shown as sRGB.");
      metadata.Icc.clear();
    }
  } else if (picture) {
    // Once the pixels are converted, they are sRGB, so the kept profile becomes sRGB's own. A
    // later save then describes them correctly.
    if (const TStatus s = ConvertToSRGB(*picture, metadata.Icc); s) {
      metadata.Icc = SRGBProfileBytes();
    } else {
      AddWarning(warning, s.message() + " The picture is shown as sRGB.");
      metadata.Icc.clear();
    }
  }
}

TPictureMetadata MetadataToWrite(TIOFileType format, const TDib& bitmap,
                                 const TIOParamsVals& params) {
  TPictureMetadata out;
  if (!HoldsMetadata(format)) return out;
  // The file's profile is never copied with the other blocks. It goes out only through the check
  // below, which applies even when KeepMetadata is off.
  if (params.KeepMetadata) {
    out = params.Metadata;
    out.Icc.clear();
    // WebP has no place for IPTC records.
    if (format == ioWEBP) out.Iptc.clear();
  }
  if (!params.Metadata.Icc.empty() && StoresRgb(format, bitmap, params) &&
      ProfileKindOf(params.Metadata.Icc) == TProfileKind::Rgb)
    out.Icc = params.Metadata.Icc;
  return out;
}

void WritePhoto(TIOFileType format, TStream& stream, const TDib& bitmap,
                const TIOParamsVals& params, const TProgressRec& progress,
                const std::function<void(TStream&)>& write, std::string& warning) {
  const TPictureMetadata metadata = MetadataToWrite(format, bitmap, params);
  // With nothing to embed, the writer goes straight to the stream and skips the copy through
  // memory.
  if (metadata.Empty()) {
    write(stream);
    return;
  }
  TMemoryStream encoded;
  write(encoded);
  // An aborted encode leaves the stream untouched.
  if (progress.Aborted()) return;
  TMetaBytes file;
  try {
    TPictureMetadata blocks = MetadataForSave(metadata, bitmap.Width(), bitmap.Height());
    if (format == ioWEBP) {
      file = EmbedWebPMetadata(encoded.Bytes(), blocks);
    } else if (format == ioPNG && !blocks.Icc.empty()) {
      // Exiv2 0.27 names no profile in the iCCP chunk, which libpng's readers then ignore.
      const TMetaBytes icc = std::move(blocks.Icc);
      // The moved-from vector is cleared so that blocks.Empty() looks only at the remaining Exif,
      // XMP and IPTC.
      blocks.Icc.clear();
      file = WithPngProfile(
          blocks.Empty() ? encoded.Bytes() : EmbedFileMetadata(encoded.Bytes(), blocks), icc);
    } else {
      file = EmbedFileMetadata(encoded.Bytes(), blocks);
    }
  } catch (const std::exception& e) {
    AddWarning(warning, std::string("The metadata could not be written and was left out (") +
                            e.what() + ").");
    // If embedding fails, the encoded picture is still written, without its metadata.
    file = std::move(encoded.Bytes());
  }
  stream.WriteBuffer(file.data(), file.size());
}

}  // namespace korvane
