// What a photo carries besides its pixels, read and written through Exiv2: the Exif block, the
// XMP packet, the IPTC records and the ICC profile of its colours. They travel in the parameter
// record from the load that read them to the saves that write them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane {

using TMetaBytes = std::vector<std::uint8_t>;

struct TPictureMetadata {
  TMetaBytes Exif;  // a TIFF structure, as after "Exif\0\0" in a JPEG
  std::string Xmp;  // the packet
  TMetaBytes Iptc;  // the IIM records
  TMetaBytes Icc;   // the profile of the picture's colours; empty: sRGB without a profile

  bool Empty() const { return Exif.empty() && Xmp.empty() && Iptc.empty() && Icc.empty(); }
  friend bool operator==(const TPictureMetadata&, const TPictureMetadata&) = default;
};

// A block beyond this is skipped when read.
inline constexpr std::size_t kMaxMetadataBlock = std::size_t{8} << 20;

// The Exif, XMP, IPTC and ICC profile of a JPEG, PNG or TIFF file in memory. A block that cannot
// be read, or is larger than kMaxMetadataBlock, is left out and named in `warning`; nothing here
// throws for bad data. Structural TIFF tags (sizes, strips, compression) and the file's further
// images stay behind: they belong to the file, not to the photo.
TPictureMetadata ReadFileMetadata(const std::uint8_t* data, std::size_t size, std::string& warning);
// The same for a file on disk, of which Exiv2 reads only what it needs.
TPictureMetadata ReadFileMetadata(const std::filesystem::path& file, std::string& warning);

// Adds a sentence to a warning text, once.
void AddWarning(std::string& warning, const std::string& text);

// Blocks a codec took from its file itself (WebP, HEIF): an Exif block may start with
// "Exif\0\0"; one that Exiv2 cannot parse, or any block beyond kMaxMetadataBlock, is dropped and
// named in `warning`.
void CheckMetadata(TPictureMetadata& metadata, std::string& warning);

// The orientation (1 to 8) the Exif block gives, or else the XMP packet; 1 without either.
int MetadataOrientation(const TPictureMetadata& metadata);

// What the open dialog shows of a photo; "" for what it does not carry.
struct TPhotoSummary {
  std::string Camera;    // "Canon EOS 5D"
  std::string Date;      // "2021:06:05 14:03:22"
  std::string Exposure;  // "1/250 s  f/8  ISO 100"
  std::string Gps;       // "48.8584 N  2.2945 E"
};
TPhotoSummary SummarizeMetadata(const TPictureMetadata& metadata);

// The metadata a file of `width` x `height` upright pixels carries: orientation 1, the pixel size
// in Exif (and in XMP where it gives one), the Exif thumbnail dropped (it shows the old picture).
// Blocks that cannot be parsed are dropped.
TPictureMetadata MetadataForSave(const TPictureMetadata& metadata, int width, int height);

// Writes the blocks into an encoded JPEG, PNG or TIFF file in memory; the file's own TIFF
// structure stays. Throws std::runtime_error with Exiv2's reason when it cannot.
TMetaBytes EmbedFileMetadata(const TMetaBytes& file, const TPictureMetadata& metadata);

}  // namespace korvane
