/*
 * Fuzz targets for format detection, each image reader, metadata, colour profiles and a
 * save-and-reload round trip. Each reader target first makes a parameters-only read, which must
 * leave its picture empty. It then rewinds and loads through the editor's I/O component over a
 * small fixed picture; a refusal must come as EInvalidGraphic and leave both the picture and the
 * file-name record as they were. Every broken rule ends in Fail, which prints a message and
 * aborts, so libFuzzer records the input as a crash. FuzzEntries lists the targets under short
 * names.
 */
#include "fuzz/FuzzTargets.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/Dib.h"
#include "imageio/Bmpfilt.h"
#include "imageio/ColorProfile.h"
#include "imageio/Giffilter.h"
#include "imageio/Heiffilt.h"
#include "imageio/Jpegfilt.h"
#include "imageio/LzwHooks.h"
#include "imageio/Metadata.h"
#include "imageio/Pcxfilter.h"
#include "imageio/Pngfilt.h"
#include "imageio/Stdquant.h"
#include "imageio/Stream.h"
#include "imageio/Tiffilt.h"
#include "imageio/Vistelio.h"
#include "imageio/Webpfilt.h"

// dav1d, which libheif decodes AV1 with, leaves 40 bytes behind on some damaged pictures even when
// every object libheif handed out is released (seen with the libheif example's own calls too).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

namespace korvane::fuzz {

namespace {

// Aborts instead of returning, so the fuzzer keeps the input that broke the rule; with no detail
// the message just ends in a space.
[[noreturn]] void Fail(const char* what, const char* detail = "") {
  std::fprintf(stderr, "korvane fuzz: %s %s\n", what, detail);
  std::abort();
}

// The picture a refused load must leave as it was.
TDib Before() {
  TDib picture;
  // Three pixels wide and two rows high; the loop below writes 9 bytes per row, three for each
  // pixel.
  if (!picture.SetSize(3, 2)) Fail("no memory for the target");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) picture.Row(y)[x] = static_cast<std::uint8_t>(17 * x + 5 * y);
  return picture;
}

bool Same(const TDib& a, const TDib& b) {
  // ByteSize is compared before memcmp, so memcmp runs only over two buffers of one size, row
  // padding included.
  return a.Width() == b.Width() && a.Height() == b.Height() && a.PixelFormat() == b.PixelFormat() &&
         a.ByteSize() == b.ByteSize() && std::memcmp(a.Rows(), b.Rows(), a.ByteSize()) == 0;
}

// The parameters-only read, as the open dialog's preview makes it.
void ReadParameters(TIOFileType format, TStream& stream) {
  TIOParamsVals params;
  // The LZW coders are installed here as Prepare installs them for a full load, so both reads
  // decode the same way.
  InstallLzwCoders(params);
  TDib unused;
  TProgressRec silent;
  int images = 0;
  switch (format) {
    case ioBMP:
      BMPReadStream(stream, unused, 0, true, silent, params);
      break;
    case ioGIF:
      ReadGifStream(stream, unused, images, true, silent, params);
      break;
    case ioPCX:
      ReadPcxStream(stream, unused, params, true, silent, 0);
      break;
    case ioTIFF:
      TIFFReadStream(unused, stream, images, true, silent, params);
      break;
    case ioJPEG:
      ReadJPegStream(stream, unused, params, true, silent);
      break;
    case ioPNG:
      ReadPNGStream(stream, unused, params, true, silent);
      break;
    case ioWEBP:
      ReadWebPStream(stream, unused, params, true, silent);
      break;
    case ioHEIF:
      ReadHeifStream(stream, unused, params, true, silent);
      break;
    default:
      // Formats without a case read nothing, and the empty check below passes for them.
      break;
  }
  // Each call above passes true for a parameters-only read, so any picture in `unused` means that
  // request was ignored.
  if (!unused.Empty()) Fail("a parameters-only read made a picture");
}

bool LoadThrough(TVistelIO& io, TIOFileType format, TStream& stream) {
  // Formats without a loader give false, which Load treats as a refusal.
  switch (format) {
    case ioBMP:
      return io.LoadFromStreamBMP(stream);
    case ioGIF:
      return io.LoadFromStreamGif(stream);
    case ioPCX:
      return io.LoadFromStreamPCX(stream);
    case ioTIFF:
      return io.LoadFromStreamTIFF(stream);
    case ioJPEG:
      return io.LoadFromStreamJpeg(stream);
    case ioPNG:
      return io.LoadFromStreamPNG(stream);
    case ioWEBP:
      return io.LoadFromStreamWebP(stream);
    case ioHEIF:
      return io.LoadFromStreamHeif(stream);
    default:
      return false;
  }
}

bool SaveThrough(TVistelIO& io, TIOFileType format, TStream& stream) {
  // There is no JPEG or HEIF case, so they give false; FuzzRoundTrip returns before saving either.
  switch (format) {
    case ioBMP:
      return io.SaveToStreamBMP(stream);
    case ioGIF:
      return io.SaveToStreamGif(stream);
    case ioPCX:
      return io.SaveToStreamPCX(stream);
    case ioTIFF:
      return io.SaveToStreamTIFF(stream);
    case ioPNG:
      return io.SaveToStreamPNG(stream);
    case ioWEBP:
      return io.SaveToStreamWebP(stream);
    default:
      return false;
  }
}

// A component as the editor sets it up, over `target`; files carry no stream header.
void Prepare(TVistelIO& io, TDib& target) {
  io.SetAttachedBitmap(&target);
  InstallLzwCoders(io.Params);
  io.StreamHeaders = false;
}

// Loads through the component; a refusal must be the format's own error and leave the picture
// and the record alone. True when a picture was loaded.
bool Load(TVistelIO& io, TIOFileType format, TStream& stream) {
  const TDib& target = *io.Bitmap();
  TDib before;
  if (!before.Assign(target)) Fail("no memory for the copy");
  // A marker name is set and copied so a refused load that rewrites the record is caught below.
  const std::string fileName = io.Params.FileName = "before";
  bool loaded = false;
  try {
    // EInvalidGraphic is the accepted refusal and is swallowed; any other std::exception aborts,
    // and other thrown types pass through.
    loaded = LoadThrough(io, format, stream);
  } catch (const EInvalidGraphic&) {
  } catch (const std::exception& e) {
    Fail("a load failed with another error:", e.what());
  }
  // A successful load may change both the picture and the record freely.
  if (loaded) return true;
  if (!Same(target, before)) Fail("a refused load changed the picture");
  if (io.Params.FileName != fileName) Fail("a refused load changed the record");
  return false;
}

int FuzzReader(TIOFileType format, const std::uint8_t* data, std::size_t size) {
  TMemoryStream stream(data, size);
  try {
    // Damaged or short data may also end the parameters-only read with EStreamError, which is
    // accepted here.
    ReadParameters(format, stream);
  } catch (const EInvalidGraphic&) {
  } catch (const EStreamError&) {
  } catch (const std::exception& e) {
    Fail("a parameters-only read failed with another error:", e.what());
  }
  // The first read moved the stream, so the full load starts again from the first byte.
  stream.SetPosition(0);
  TDib target = Before();
  TVistelIO io;
  Prepare(io, target);
  // The result is ignored; Load enforces its own rules and aborts on a breach.
  Load(io, format, stream);
  return 0;
}

// What a picture is once stored: TIFF and PCX keep one-bit pictures as black and white only,
// TIFF with the lighter of the two colours as white.
TDib Storable(const TDib& picture, TIOFileType format) {
  TDib out;
  if (!out.Assign(picture)) Fail("no memory for the copy");
  // Only a one-bit picture stored as TIFF or PCX differs from its copy.
  if (picture.PixelFormat() != TPixelFormat::pf1bit || (format != ioTIFF && format != ioPCX))
    return out;
  const auto& palette = picture.Palette();
  // When palette entry 0 is the lighter one, every bit is inverted so that, under the
  // black-and-white palette set below, the lighter colour still lands on white; e.g. palette
  // {white, black} turns bit 0 pixels into index 1, white.
  if (format == ioTIFF && ColorLightness(palette[0]) > ColorLightness(palette[1]))
    for (std::size_t i = 0; i < out.ByteSize(); ++i)
      out.Rows()[i] = static_cast<std::uint8_t>(~out.Rows()[i]);
  out.SetPalette({clBlack, clWhite});
  return out;
}

// Both as 24-bit pictures, padding aside.
bool SamePixels(const TDib& a, const TDib& b) {
  TDib a24, b24;
  if (!ConvertTo24Bit(a, a24) || !ConvertTo24Bit(b, b24)) Fail("no memory for the comparison");
  // Different sizes are never equal.
  if (a24.Width() != b24.Width() || a24.Height() != b24.Height()) return false;
  // Only the used width*3 bytes of each row are compared, so row padding never counts.
  const std::size_t used = static_cast<std::size_t>(a24.Width()) * 3;
  for (int y = 0; y < a24.Height(); ++y)
    if (std::memcmp(a24.Row(y), b24.Row(y), used) != 0) return false;
  return true;
}

}  // namespace

int FuzzDetect(const std::uint8_t* data, std::size_t size) {
  // Three junk bytes go ahead of the input and detection starts at position 3, so it must work
  // from a non-zero position and put the stream back there.
  std::array<std::uint8_t, 3> junk = {1, 2, 3};
  TMemoryStream stream(junk.data(), junk.size());
  stream.Seek(0, TSeekOrigin::soEnd);
  stream.WriteBuffer(data, size);
  stream.SetPosition(3);
  const TIOFileType format = FindStreamFormat(stream);
  if (stream.Position() != 3) Fail("detection moved the stream");
  stream.SetPosition(3);
  // A second detection from the same place must give the same format.
  if (FindStreamFormat(stream) != format) Fail("detection changed its mind");
  return 0;
}

int FuzzBmp(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioBMP, data, size);
}
int FuzzGif(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioGIF, data, size);
}
int FuzzPcx(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioPCX, data, size);
}
int FuzzTiff(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioTIFF, data, size);
}
int FuzzJpeg(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioJPEG, data, size);
}
int FuzzPng(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioPNG, data, size);
}

int FuzzWebP(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioWEBP, data, size);
}
int FuzzHeif(const std::uint8_t* data, std::size_t size) {
  return FuzzReader(ioHEIF, data, size);
}

int FuzzMetadata(const std::uint8_t* data, std::size_t size) {
  std::string warning;
  TPictureMetadata read = ReadFileMetadata(data, size, warning);
  TPictureMetadata bare;
  // The raw bytes are also handed to each block directly, skipping the file parser, so the checks
  // below see unparsed data too.
  bare.Exif.assign(data, data + size);
  bare.Xmp.assign(reinterpret_cast<const char*>(data), size);
  bare.Iptc.assign(data, data + size);
  CheckMetadata(bare, warning);
  // A small JPEG to write them into.
  static const std::vector<std::uint8_t> jpeg = [] {
    const TDib picture = Before();
    TMemoryStream stream;
    TIOParamsVals params;
    TProgressRec silent;
    WriteJPegStream(stream, picture, params, silent);
    return stream.Bytes();
  }();
  for (const TPictureMetadata* metadata : {&read, &bare}) {
    const int orientation = MetadataOrientation(*metadata);
    if (orientation < 1 || orientation > 8) Fail("an orientation outside 1 to 8");
    (void)SummarizeMetadata(*metadata);
    // The 3 and 2 match the picture inside the JPEG; metadata prepared for a save must carry
    // orientation 1.
    const TPictureMetadata saved = MetadataForSave(*metadata, 3, 2);
    if (MetadataOrientation(saved) != 1) Fail("metadata for a save keeps an orientation");
    // Embedding may throw any std::exception on this input; only aborts and sanitizer reports
    // count as failures.
    try {
      (void)EmbedFileMetadata(jpeg, saved);
    } catch (const std::exception&) {
    }
  }
  return 0;
}

int FuzzProfile(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> icc(data, data + size);
  (void)ProfileKindOf(icc);
  (void)ProfileDescription(icc);
  TDib picture = Before();
  TDib grey;
  if (!grey.SetSize(3, 2)) Fail("no memory for the picture");
  // Two targets: the patterned picture and a same-sized one left as SetSize makes it.
  for (TDib* target : {&picture, &grey}) {
    TDib before;
    if (!before.Assign(*target)) Fail("no memory for the copy");
    // A successful conversion may change the picture; only a refused one must leave it byte for
    // byte.
    if (!ConvertToSRGB(*target, icc) && !Same(*target, before))
      Fail("a refused conversion changed the picture");
  }
  return 0;
}

int FuzzRoundTrip(const std::uint8_t* data, std::size_t size) {
  TMemoryStream in(data, size);
  const TIOFileType format = FindStreamFormat(in);
  // JPEG and lossy WebP are lossy by design.
  if (format != ioBMP && format != ioGIF && format != ioPCX && format != ioTIFF &&
      format != ioPNG && format != ioWEBP)
    return 0;
  TDib picture = Before();
  TVistelIO io;
  Prepare(io, picture);
  // Inputs that do not load end the run here without a failure.
  if (!Load(io, format, in)) return 0;
  // Lossy WebP cannot come back exactly, so only lossless pictures go on.
  if (format == ioWEBP && !io.Params.WEBP_Lossless) return 0;
  // CMYK is stored through a lossy conversion by design; RGB is what must come back exactly.
  if (io.Params.TIFF_PhotometInterpret == ioTIFF_CMYK)
    io.Params.TIFF_PhotometInterpret = ioTIFF_RGB;
  TMemoryStream out;
  try {
    // A false from the save counts as a failure, just as a thrown error does.
    if (!SaveThrough(io, format, out)) Fail("the save stopped");
  } catch (const std::exception& e) {
    Fail("a picture just read could not be written:", e.what());
  }
  out.SetPosition(0);
  TDib again;
  TVistelIO reader;
  Prepare(reader, again);
  try {
    if (!LoadThrough(reader, format, out)) Fail("the written file did not load");
  } catch (const std::exception& e) {
    Fail("the written file was refused:", e.what());
  }
  // The reloaded picture is compared with what the format can store, not with the picture as
  // loaded.
  if (!SamePixels(again, Storable(picture, format))) Fail("the round trip changed pixels");
  return 0;
}

std::span<const TFuzzEntry> FuzzEntries() {
  // Static storage, so the returned span stays valid after the call.
  static constexpr TFuzzEntry kEntries[] = {
      {"detect", &FuzzDetect}, {"bmp", &FuzzBmp},
      {"gif", &FuzzGif},       {"pcx", &FuzzPcx},
      {"tiff", &FuzzTiff},     {"jpeg", &FuzzJpeg},
      {"png", &FuzzPng},       {"roundtrip", &FuzzRoundTrip},
      {"webp", &FuzzWebP},     {"heif", &FuzzHeif},
      {"metadata", &FuzzMetadata}, {"profile", &FuzzProfile},
  };
  return kEntries;
}

}  // namespace korvane::fuzz
