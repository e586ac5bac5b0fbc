// Exiv2 0.27 hands its objects out in std::auto_ptr, which C++17 deprecates; the warning is
// about its header, not about this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "imageio/Metadata.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace korvane {

namespace {

// Exiv2's XMP toolkit needs its one-time start on one thread, and a lock for the namespaces it
// registers later, since korvane-cli reads several files side by side. Its warnings would go to
// standard error: the caller hears of a problem through the warning text instead.
void Initialize() {
  // Every public entry point below calls Initialize first; call_once runs the setup only on the
  // first call, and a thread that arrives while it runs waits until it has finished.
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, so the mutex outlives this lambda and stays valid for each later lock request the
    // toolkit makes through the pointer registered below.
    static std::mutex xmpLock;
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // The toolkit hands the registered pointer (&xmpLock) back to this callback and asks it either
    // to lock or to unlock.
    Exiv2::XmpParser::initialize(
        [](void* lock, bool acquire) {
          auto* m = static_cast<std::mutex*>(lock);
          if (acquire)
            m->lock();
          else
            m->unlock();
        },
        &xmpLock);
  });
}

// Gives "The <block> could not be read and was left out." and adds the exception's text in
// brackets only when there is a non-empty one.
void NoteUnreadable(std::string& warning, const char* block, const std::exception* e = nullptr) {
  std::string text = std::string("The ") + block + " could not be read and was left out";
  if (e && *e->what()) text += std::string(" (") + e->what() + ")";
  AddWarning(warning, text + ".");
}

void NoteTooLarge(std::string& warning, const char* block) {
  AddWarning(warning, std::string("The ") + block + " is too large and was left out.");
}

constexpr const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// The Exif block without a leading "Exif\0\0".
const std::uint8_t* ExifStart(const TMetaBytes& exif, std::size_t& size) {
  // When the prefix is present, the returned pointer skips it and the size shrinks by six: a
  // 100-byte block that starts with the prefix yields data + 6 and size 94. Otherwise the whole
  // block is passed on as it is.
  size = exif.size();
  if (size >= sizeof kExifHeader &&
      std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) == 0) {
    size -= sizeof kExifHeader;
    return exif.data() + sizeof kExifHeader;
  }
  return exif.data();
}

Exiv2::ByteOrder DecodeExif(Exiv2::ExifData& exif, const TMetaBytes& block) {
  std::size_t size = 0;
  const std::uint8_t* data = ExifStart(block, size);
  // Eight bytes is the size of a TIFF header, so anything shorter cannot be Exif. The
  // runtime_error thrown here ends up in the caller's catch block.
  if (size < 8 || size > kMaxMetadataBlock) throw std::runtime_error("not an Exif block");
  return Exiv2::ExifParser::decode(exif, data, static_cast<std::uint32_t>(size));
}

// The block as Exiv2 writes it into a JPEG; nothing when no tag of the photo's is left.
TMetaBytes EncodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
  if (exif.empty()) return {};
  Exiv2::Blob blob;
  // A byte order that Exiv2 could not determine is written as little-endian.
  Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order,
                            exif);
  Exiv2::ExifData left;
  // Encoding can leave tags out. The blob is decoded again and returned only if at least one tag
  // comes back from it.
  if (blob.size() < 8) return {};
  Exiv2::ExifParser::decode(left, blob.data(), static_cast<std::uint32_t>(blob.size()));
  if (left.empty()) return {};
  return TMetaBytes(blob.begin(), blob.end());
}

// Blocks beyond the limit are left out.
void DropOversized(TPictureMetadata& metadata, std::string& warning) {
  // A block exactly at the limit is kept; a larger one is emptied. AddWarning's duplicate check
  // keeps each warning text from appearing twice.
  const auto drop = [&warning](auto& block, const char* name) {
    if (block.size() <= kMaxMetadataBlock) return false;
    NoteTooLarge(warning, name);
    block = {};
    return true;
  };
  drop(metadata.Exif, "Exif block");
  drop(metadata.Xmp, "XMP packet");
  drop(metadata.Iptc, "IPTC block");
  drop(metadata.Icc, "colour profile");
}

// The photo's own tags: what belongs to the file's structure, and the blocks read on their own,
// stay behind.
void DropFileTags(Exiv2::ExifData& exif) {
  // For each key, only the first matching entry is erased.
  for (const char* key :
       {"Exif.Image.InterColorProfile", "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA",
        "Exif.Image.ImageWidth", "Exif.Image.ImageLength"}) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end()) exif.erase(it);
  }
}

TMetaBytes CopyOf(const Exiv2::DataBuf& buffer) {
  // A null buffer, or a size of zero or less, yields an empty vector.
  if (!buffer.pData_ || buffer.size_ <= 0) return {};
  return TMetaBytes(buffer.pData_, buffer.pData_ + buffer.size_);
}

TMetaBytes IccFromExif(const Exiv2::ExifData& exif) {
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
  if (it == exif.end() || it->size() <= 0) return {};
  TMetaBytes icc(static_cast<std::size_t>(it->size()));
  // Copies the tag's raw bytes.
  it->copy(icc.data(), Exiv2::invalidByteOrder);
  return icc;
}

long LongOf(const Exiv2::ExifData& exif, const char* key, long fallback) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  // An absent tag, or one with no components, yields the fallback. Otherwise the first component
  // is converted to long.
  if (it == exif.end() || it->count() == 0) return fallback;
  return it->toLong();
}

std::string TextOf(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return "";
  std::string text = it->toString();
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Formats with `decimals` places, then strips trailing zeros and a bare point: (2.80, 1) gives
// "2.8" and (4.0, 1) gives "4". With 0 decimals there is no point, so nothing is stripped and 250
// stays "250" rather than becoming "25".
std::string Number(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

double RationalOf(const Exiv2::Exifdatum& datum, long index) {
  const Exiv2::Rational r = datum.toRational(index);
  // A zero denominator yields -1; every caller treats a negative value as absent.
  return r.second != 0 ? static_cast<double>(r.first) / r.second : -1.0;
}

std::string ExposureOf(const Exiv2::ExifData& exif) {
  std::string out;
  const auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += "  ";
    out += part;
  };
  auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime"));
  if (it != exif.end() && it->count() > 0) {
    // A time of 1/250 gives t = 0.004 and "1/250 s"; 2/1 gives "2 s". A time of zero, or the -1
    // for a zero denominator, adds nothing.
    const double t = RationalOf(*it, 0);
    if (t > 0 && t < 1)
      add("1/" + Number(1.0 / t, 0) + " s");
    else if (t >= 1)
      add(Number(t, 1) + " s");
  }
  it = exif.findKey(Exiv2::ExifKey("Exif.Photo.FNumber"));
  if (it != exif.end() && it->count() > 0) {
    const double f = RationalOf(*it, 0);
    if (f > 0) add("f/" + Number(f, 1));
  }
  // An ISO of zero, or a missing one, is skipped. The parts are joined by two spaces, for example
  // "1/250 s  f/2.8  ISO 100".
  const long iso = LongOf(exif, "Exif.Photo.ISOSpeedRatings", 0);
  if (iso > 0) add("ISO " + std::to_string(iso));
  return out;
}

// Degrees from the three rationals of a GPS coordinate; negative when absent.
double DegreesOf(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() < 3) return -1.0;
  // The values 10/1, 30/1 and 36/1 give 10 + 0.5 + 0.01 = 10.51.
  const double d = RationalOf(*it, 0), m = RationalOf(*it, 1), s = RationalOf(*it, 2);
  if (d < 0 || m < 0 || s < 0) return -1.0;
  return d + m / 60.0 + s / 3600.0;
}

std::string GpsOf(const Exiv2::ExifData& exif) {
  const double lat = DegreesOf(exif, "Exif.GPSInfo.GPSLatitude");
  const double lon = DegreesOf(exif, "Exif.GPSInfo.GPSLongitude");
  // If either coordinate is missing, the result is empty. Missing hemisphere letters default to N
  // and E, giving for example "10.51 N  20.25 E".
  if (lat < 0 || lon < 0) return "";
  std::string latRef = TextOf(exif, "Exif.GPSInfo.GPSLatitudeRef");
  std::string lonRef = TextOf(exif, "Exif.GPSInfo.GPSLongitudeRef");
  if (latRef.empty()) latRef = "N";
  if (lonRef.empty()) lonRef = "E";
  return Number(lat, 4) + " " + latRef + "  " + Number(lon, 4) + " " + lonRef;
}

// Only fields already in the packet are updated; none are added.
void SetIfPresent(Exiv2::XmpData& xmp, const char* key, long value) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it != xmp.end()) it->setValue(std::to_string(value));
}

// The opener is passed in so that both overloads share this code. A failure anywhere, including
// inside open(), is caught below.
TPictureMetadata ReadImageMetadata(const std::function<Exiv2::Image::AutoPtr()>& open,
                                   std::string& warning) {
  TPictureMetadata metadata;
  Initialize();
  try {
    Exiv2::Image::AutoPtr image = open();
    // A null image yields empty metadata with no warning.
    if (!image.get()) return metadata;
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    // The ICC tag must be read here, because DropFileTags on the next line erases it from the Exif
    // data.
    metadata.Icc = image->iccProfileDefined() ? CopyOf(*image->iccProfile()) : IccFromExif(exif);
    DropFileTags(exif);
    metadata.Exif = EncodeExif(exif, image->byteOrder());
    metadata.Xmp = image->xmpPacket();
    // A packet that exists but parses to no XMP data is reported as unreadable and dropped.
    if (!metadata.Xmp.empty() && image->xmpData().empty()) {
      NoteUnreadable(warning, "XMP packet");
      metadata.Xmp.clear();
    }
    // IPTC is encoded again from the parsed data rather than copied raw.
    if (!image->iptcData().empty())
      metadata.Iptc = CopyOf(Exiv2::IptcParser::encode(image->iptcData()));
  } catch (const std::exception& e) {
    NoteUnreadable(warning, "metadata", &e);
    // Any failure discards everything read so far, including the blocks that did read.
    return TPictureMetadata{};
  }
  // Size limits are applied only on the successful path, after every block has been read.
  DropOversized(metadata, warning);
  return metadata;
}

}  // namespace

// Appends the text after a space, unless it is empty or already appears anywhere in the warning;
// adding "A." twice leaves a single "A.".
void AddWarning(std::string& warning, const std::string& text) {
  if (text.empty() || warning.find(text) != std::string::npos) return;
  if (!warning.empty()) warning += " ";
  warning += text;
}

TPictureMetadata ReadFileMetadata(const std::uint8_t* data, std::size_t size,
                                  std::string& warning) {
  // A null pointer, zero bytes, or a size that cannot fit the long that Exiv2 takes yields empty
  // metadata with no warning.
  if (!data || size == 0 || size > static_cast<std::size_t>(LONG_MAX)) return {};
  return ReadImageMetadata([&] { return Exiv2::ImageFactory::open(data, static_cast<long>(size)); },
                           warning);
}

TPictureMetadata ReadFileMetadata(const std::filesystem::path& file, std::string& warning) {
  return ReadImageMetadata([&] { return Exiv2::ImageFactory::open(file.string()); }, warning);
}

// Each block is checked on its own: a bad block is cleared with a warning and the others are kept.
// Exif is decoded and encoded again without the file tags, while XMP and IPTC are only parsed and
// stay byte for byte.
void CheckMetadata(TPictureMetadata& metadata, std::string& warning) {
  Initialize();
  DropOversized(metadata, warning);
  if (!metadata.Exif.empty()) {
    try {
      Exiv2::ExifData exif;
      const Exiv2::ByteOrder order = DecodeExif(exif, metadata.Exif);
      // A block that decodes but holds no tag is treated as unreadable.
      if (exif.empty()) throw std::runtime_error("no tag in it");
      DropFileTags(exif);
      metadata.Exif = EncodeExif(exif, order);
    } catch (const std::exception& e) {
      NoteUnreadable(warning, "Exif block", &e);
      metadata.Exif.clear();
    }
  }
  if (!metadata.Xmp.empty()) {
    try {
      Exiv2::XmpData xmp;
      // A nonzero return means the parse failed. The empty message is not shown, because
      // NoteUnreadable is called here without the exception.
      if (Exiv2::XmpParser::decode(xmp, metadata.Xmp) != 0) throw std::runtime_error("");
    } catch (const std::exception&) {
      NoteUnreadable(warning, "XMP packet");
      metadata.Xmp.clear();
    }
  }
  if (!metadata.Iptc.empty()) {
    try {
      Exiv2::IptcData iptc;
      if (Exiv2::IptcParser::decode(iptc, metadata.Iptc.data(),
                                    static_cast<std::uint32_t>(metadata.Iptc.size())) != 0)
        throw std::runtime_error("");
    } catch (const std::exception&) {
      NoteUnreadable(warning, "IPTC block");
      metadata.Iptc.clear();
    }
  }
}

// Exif takes precedence; XMP is consulted only when Exif gave 0.
int MetadataOrientation(const TPictureMetadata& metadata) {
  Initialize();
  long orientation = 0;
  try {
    if (!metadata.Exif.empty()) {
      Exiv2::ExifData exif;
      DecodeExif(exif, metadata.Exif);
      orientation = LongOf(exif, "Exif.Image.Orientation", 0);
    }
    if (orientation == 0 && !metadata.Xmp.empty()) {
      Exiv2::XmpData xmp;
      if (Exiv2::XmpParser::decode(xmp, metadata.Xmp) == 0) {
        const auto it = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (it != xmp.end() && it->count() > 0) orientation = it->toLong();
      }
    }
  } catch (const std::exception&) {
    // A decoding failure, like any value outside 1..8, gives 1.
    return 1;
  }
  return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
}

TPhotoSummary SummarizeMetadata(const TPictureMetadata& metadata) {
  TPhotoSummary summary;
  if (metadata.Exif.empty()) return summary;
  Initialize();
  try {
    Exiv2::ExifData exif;
    DecodeExif(exif, metadata.Exif);
    // Camera: make "M" with model "M X1" gives "M X1", and make "M" with model "X1" gives "M X1".
    // An empty make always passes the prefix test, so the model is used alone.
    const std::string make = TextOf(exif, "Exif.Image.Make");
    const std::string model = TextOf(exif, "Exif.Image.Model");
    // Most cameras repeat the maker in the model's name.
    summary.Camera = model.rfind(make, 0) == 0 || make.empty() ? model
                     : model.empty()                           ? make
                                                               : make + " " + model;
    // The original capture time is preferred, and Image.DateTime is the fallback; the text is kept
    // as stored.
    summary.Date = TextOf(exif, "Exif.Photo.DateTimeOriginal");
    if (summary.Date.empty()) summary.Date = TextOf(exif, "Exif.Image.DateTime");
    summary.Exposure = ExposureOf(exif);
    summary.Gps = GpsOf(exif);
  } catch (const std::exception&) {
    // Any decoding failure gives an empty summary, not a partial one.
    return TPhotoSummary{};
  }
  return summary;
}

// Works on a copy, so the caller's metadata is unchanged. A block that fails to decode or encode
// is cleared rather than passed on as it was.
TPictureMetadata MetadataForSave(const TPictureMetadata& metadata, int width, int height) {
  Initialize();
  TPictureMetadata out = metadata;
  if (!out.Exif.empty()) {
    try {
      Exiv2::ExifData exif;
      const Exiv2::ByteOrder order = DecodeExif(exif, out.Exif);
      // operator[] adds these tags when they are absent, unlike the XMP fields below, which are
      // only updated when present.
      exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
      exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(width);
      exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(height);
      // The embedded thumbnail is removed.
      Exiv2::ExifThumb(exif).erase();
      out.Exif = EncodeExif(exif, order);
    } catch (const std::exception&) {
      out.Exif.clear();
    }
  }
  if (!out.Xmp.empty()) {
    try {
      Exiv2::XmpData xmp;
      if (Exiv2::XmpParser::decode(xmp, out.Xmp) != 0) throw std::runtime_error("");
      SetIfPresent(xmp, "Xmp.tiff.Orientation", 1);
      SetIfPresent(xmp, "Xmp.exif.PixelXDimension", width);
      SetIfPresent(xmp, "Xmp.exif.PixelYDimension", height);
      SetIfPresent(xmp, "Xmp.tiff.ImageWidth", width);
      SetIfPresent(xmp, "Xmp.tiff.ImageLength", height);
      std::string packet;
      if (Exiv2::XmpParser::encode(packet, xmp) != 0) throw std::runtime_error("");
      out.Xmp = packet;
    } catch (const std::exception&) {
      out.Xmp.clear();
    }
  }
  return out;
}

// Parses the encoded file in memory, merges the blocks in, writes, and returns the whole new file.
// Unlike the other entry points, this one lets Exiv2's exceptions reach the caller.
TMetaBytes EmbedFileMetadata(const TMetaBytes& file, const TPictureMetadata& metadata) {
  if (file.empty() || file.size() > static_cast<std::size_t>(LONG_MAX))
    throw std::runtime_error("no file to write the metadata into");
  Initialize();
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  if (!image.get()) throw std::runtime_error("unknown file type");
  image->readMetadata();
  if (!metadata.Exif.empty()) {
    Exiv2::ExifData exif;
    DecodeExif(exif, metadata.Exif);
    // Over the file's own tags: a TIFF keeps the ones that describe its pixels.
    Exiv2::ExifData& target = image->exifData();
    // For each tag, the file's first entry with the same key is erased before the new one is
    // added, so the photo's value wins. File tags absent from the photo's block stay.
    for (const Exiv2::Exifdatum& datum : exif) {
      const auto it = target.findKey(Exiv2::ExifKey(datum.key()));
      if (it != target.end()) target.erase(it);
      target.add(datum);
    }
  }
  if (!metadata.Xmp.empty()) image->setXmpPacket(metadata.Xmp);
  if (!metadata.Iptc.empty()) {
    Exiv2::IptcData iptc;
    // IPTC that fails to parse is skipped silently, without an exception.
    if (Exiv2::IptcParser::decode(iptc, metadata.Iptc.data(),
                                  static_cast<std::uint32_t>(metadata.Iptc.size())) == 0)
      image->setIptcData(iptc);
  }
  if (!metadata.Icc.empty()) {
    Exiv2::DataBuf icc(metadata.Icc.data(), static_cast<long>(metadata.Icc.size()));
    image->setIccProfile(icc, false);
  }
  // The metadata is written into the image's in-memory I/O, which is then reopened and read back
  // whole.
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  if (io.open() != 0) throw std::runtime_error("the written file cannot be read back");
  const long size = io.size();
  // The size is clamped at zero so that a negative size never becomes a huge allocation; a size of
  // zero, or a short read, then throws below.
  TMetaBytes out(static_cast<std::size_t>(std::max(size, 0L)));
  io.seek(0, Exiv2::BasicIo::beg);
  if (size <= 0 || io.read(out.data(), size) != size) {
    io.close();
    throw std::runtime_error("the written file cannot be read back");
  }
  io.close();
  return out;
}

}  // namespace korvane

#pragma GCC diagnostic pop
