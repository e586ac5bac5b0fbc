/*
 * Reads and writes raster images in several formats and exposes their settings by name. Detection
 * probes a stream's first bytes, or a file's first 512, to pick a format. Loading runs the
 * matching codec into a local bitmap and parameter copy, then commits both to the attached bitmap
 * and `Params` only on success. Saving hands the chosen codec to the photo writer. Stream loads
 * and saves of JPEG, PCX and TIFF can be wrapped in a 12-byte tagged length header. `TVistelProc`
 * reduces colours and moves packed DIBs in and out of its bitmap.
 */
#include "imageio/Vistelio.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "imageio/Bmpfilt.h"
#include "imageio/ColorProfile.h"
#include "imageio/FileReplace.h"
#include "imageio/Heiffilt.h"
#include "imageio/Jpegfilt.h"
#include "imageio/Pcxfilter.h"
#include "imageio/Photodata.h"
#include "imageio/Pngfilt.h"
#include "imageio/Pngfiltw.h"
#include "imageio/Webpfilt.h"

namespace korvane {

// Replaces the colour map and keeps `ColorMapCount` equal to its size; the count is exposed by
// name as read-only, so this is the place that keeps the two in step.
void TIOParamsVals::SetColorMap(std::vector<TRGB> map) {
  ColorMap = std::move(map);
  ColorMapCount = static_cast<int>(ColorMap.size());
}

// ---------------------------------------------------------------------------------------------
// Descriptions and names

namespace {

// Position i holds the name of the enum value i: `FileTypeName` and the `FileType` field both
// index this table with the integer value of a `TIOFileType`.
inline constexpr std::array<const char*, 13> kFileTypeNames = {
    "ioUnknown", "ioTIFF", "ioGIF", "ioJPEG", "ioPCX",  "ioBMP", "ioICO",
    "ioCUR",     "ioPNG",  "ioWMF", "ioEMF",  "ioWEBP", "ioHEIF"};
inline constexpr std::array<const char*, 4> kBMPVersionNames = {
    "ioBMP_BM", "ioBMP_BM3", "ioBMP_BMOS2V1", "ioBMP_BMOS2V2"};
inline constexpr std::array<const char*, 2> kBMPCompressionNames = {"ioBMP_UNCOMPRESSED",
                                                                    "ioBMP_RLE"};
inline constexpr std::array<const char*, 5> kJPEGColorSpaceNames = {
    "ioJPEG_RGB", "ioJPEG_GRAYLEV", "ioJPEG_YCbCr", "ioJPEG_CMYK", "ioJPEG_YCbCrK"};
inline constexpr std::array<const char*, 3> kJPEGDctNames = {"ioJPEG_ISLOW", "ioJPEG_IFAST",
                                                             "ioJPEG_FLOAT"};
inline constexpr std::array<const char*, 5> kJPEGScaleNames = {
    "ioJPEG_AUTOCALC", "ioJPEG_FULLSIZE", "ioJPEG_HALF", "ioJPEG_QUARTER", "ioJPEG_EIGHTH"};
inline constexpr std::array<const char*, 2> kPCXCompressionNames = {"ioPCX_UNCOMPRESSED",
                                                                    "ioPCX_RLE"};
inline constexpr std::array<const char*, 9> kTIFFCompressionNames = {
    "ioTIFF_UNCOMPRESSED", "ioTIFF_CCITT1D", "ioTIFF_G3FAX1D", "ioTIFF_G3FAX2D", "ioTIFF_G4FAX",
    "ioTIFF_LZW",          "ioTIFF_OLDJPEG", "ioTIFF_JPEG",    "ioTIFF_PACKBITS"};
inline constexpr std::array<const char*, 8> kTIFFPhotometricNames = {
    "ioTIFF_WHITEISZERO", "ioTIFF_BLACKISZERO", "ioTIFF_RGB",   "ioTIFF_RGBPALETTE",
    "ioTIFF_TRANSPMASK",  "ioTIFF_CMYK",        "ioTIFF_YCBCR", "ioTIFF_CIELAB"};
// Like the other name tables, this is used by `EnumField` both to print a value and to parse a
// name back to its index.
inline constexpr std::array<const char*, 3> kPNGFilterNames = {
    "ioPNG_FILTER_NONE", "ioPNG_FILTER_SUB", "ioPNG_FILTER_PAETH"};

// Maps an enum value to its name by position; any value outside the table, such as -1 or 13 for
// the 13 file-type names, gives the empty string rather than reading past the array.
template <std::size_t N>
const char* Pick(const std::array<const char*, N>& names, int value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[static_cast<std::size_t>(value)]
                                                          : "";
}

}  // namespace

const char* FileTypeName(TIOFileType type) { return Pick(kFileTypeNames, type); }

// Builds a readable description from the format plus one detail parameter, such as TIFF
// compression 5 giving "TIFF Bitmap (TIF) LZW". `ioUnknown` and any value outside the switch give
// "".
std::string GetFileTypeStr(const TIOParamsVals& params) {
  static constexpr std::array<const char*, 9> kTiffDetail = {
      " Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D", " Group 4 Fax",
      " LZW",          " Jpeg v.5", " Jpeg",       " PackBits RLE"};
  // Colour space 0 has an empty detail, so an RGB JPEG reads just "JPEG Bitmap (JPG)"; an
  // out-of-range colour space likewise adds nothing.
  static constexpr std::array<const char*, 5> kJpegDetail = {"", " Gray level", " YCbCr",
                                                             " CMYK", " YCbCrK"};
  switch (params.FileType) {
    case ioTIFF: return std::string("TIFF Bitmap (TIF)") + Pick(kTiffDetail, params.TIFF_Compression);
    case ioGIF: return std::string("CompuServe Bitmap (GIF)") + (params.GIF_Interlaced ? " Interlaced" : "");
    case ioJPEG: return std::string("JPEG Bitmap (JPG)") + Pick(kJpegDetail, params.JPEG_ColorSpace);
    case ioPCX:
      return std::string("PaintBrush (PCX)") +
             (params.PCX_Compression == ioPCX_RLE ? " RLE" : " Uncompressed");
    case ioBMP:
      return std::string("Windows Bitmap (BMP)") +
             (params.BMP_Compression == ioBMP_RLE ? " RLE" : " Uncompressed");
    case ioICO: return "Windows Icon (ICO)";
    case ioCUR: return "Windows Cursor (CUR)";
    case ioPNG:
      return std::string("Portable Network Graphics (PNG)") +
             (params.PNG_Interlaced ? " Interlaced" : "");
    case ioWMF: return "Windows Metafile (WMF)";
    case ioEMF: return "Enhanced Windows Metafile (EMF)";
    case ioWEBP:
      return std::string("WebP Image (WEBP)") + (params.WEBP_Lossless ? " Lossless" : " Lossy");
    case ioHEIF: return "HEIF/AVIF Image (HEIC)";
    case ioUnknown: break;
  }
  return "";
}

// ---------------------------------------------------------------------------------------------
// Content detection

TIOFileType FindStreamFormat(TStream& stream) {
  // Probes at most 16 bytes and puts the position back at once, so each test below, and the helper
  // probes at the end, start from the caller's position. `size` counts the bytes left from there.
  // Tests run in order and the first match wins. An `EStreamError` anywhere gives `ioUnknown`;
  // other exceptions pass to the caller.
  try {
    const std::int64_t start = stream.Position();
    const std::int64_t size = stream.Remaining();
    std::uint8_t head[16] = {};
    const std::size_t got = stream.Read(head, sizeof head);
    stream.SetPosition(start);
    // Text of at most `length` bytes ending at a zero byte.
    const auto text = [&](std::size_t offset, std::size_t length) {
      std::string s;
      for (std::size_t i = offset; i < offset + length && i < got && head[i] != 0; ++i)
        s.push_back(static_cast<char>(head[i]));
      return s;
    };
    const auto starts = [&](const char* tag) {
      const std::size_t n = std::strlen(tag);
      return got >= n && std::memcmp(head, tag, n) == 0;
    };
    // A start-of-image marker and any marker after it: JFIF, EXIF-only camera files and plain
    // streams alike (markers are 0xC0 to 0xFE, fill bytes 0xFF).
    if (size > 12 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] >= 0xC0)
      return ioJPEG;
    // These tag tests match the 12-byte headers that `EndStreamHeader` writes for JPEG, PCX and
    // TIFF: the tag is followed by zero bytes, so `text` stops at the tag's end.
    if (size > 12 && text(0, 5) == "JFIF") return ioJPEG;
    if (size > 13 && starts("GIF")) return ioGIF;
    if (size > 12 && text(0, 5) == "PCX2") return ioPCX;
    // Matches only three letters followed by a zero byte, or a stream shorter than four bytes,
    // because `text` stops at the first zero; a "PCX2" header has already been taken by the test
    // above.
    if (size > 4 && text(0, 4) == "PCX") return ioPCX;
    if (size > 14 && starts("BM")) return ioBMP;
    // A raw PCX file: byte 0 must be 0x0A and byte 1 at most 5, the same range the `PCX_Version`
    // field accepts.
    if (size > 128 && head[0] == 0x0A && head[1] <= 5) return ioPCX;
    if (size > 12 && text(0, 5) == "TIFF") return ioTIFF;
    if (size > 8 && (starts("II") || starts("MM"))) return ioTIFF;
    // The PNG, HEIF, icon and cursor probes get the stream back at its starting position.
    if (size > 8 && IsPNGStream(stream)) return ioPNG;
    if (size > 12 && starts("RIFF") && std::memcmp(head + 8, "WEBP", 4) == 0) return ioWEBP;
    if (size > 12 && IsHeifStream(stream)) return ioHEIF;
    if (ICOTryStream(stream)) return ioICO;
    if (CURTryStream(stream)) return ioCUR;
  } catch (const EStreamError&) {
  }
  return ioUnknown;
}

TIOFileType FindFileFormat(const std::filesystem::path& name) {
  // Every test decides within the first bytes, so only they are read (an unbuffered read: the
  // file stream's buffer would pull in far more); an icon directory longer than the probe does
  // not match.
  constexpr std::size_t kProbeBytes = 512;
  // Opening failures give `ioUnknown` rather than an error; a short file simply gives a shorter
  // probe.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ioUnknown;
  std::vector<std::uint8_t> head(kProbeBytes);
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    // A read interrupted by a signal is retried; end of file (0) or any other error ends the probe
    // with whatever was read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The probe's length becomes `size` in `FindStreamFormat`, so size thresholds there apply to at
  // most 512 bytes: a PCX file needs at least 129 of them.
  head.resize(got);
  TMemoryStream probe(std::move(head));
  return FindStreamFormat(probe);
}

// ---------------------------------------------------------------------------------------------
// Stream header

std::int64_t BeginStreamHeader(TStream& stream) {
  // Reserves 12 zero bytes for a header that `EndStreamHeader` fills later, and returns where they
  // start. The stream must stay seekable, and everything written between the two calls counts as
  // the payload.
  const std::int64_t position = stream.Position();
  const std::uint8_t zeros[12] = {};
  stream.WriteBuffer(zeros, sizeof zeros);
  return position;
}

// Goes back to the reserved header and writes the tag in bytes 0–3, zeros in 4–7 and the payload
// length as 4 little-endian bytes in 8–11, then returns to the end. For example, a header at 100
// and an end at 1112 give length 1000, stored as E8 03 00 00. A length that does not fit in 32
// bits is refused.
void EndStreamHeader(TStream& stream, std::int64_t headerPosition, std::string_view tag) {
  const std::int64_t end = stream.Position();
  const std::int64_t length = end - headerPosition - 12;
  if (length < 0 || length > 0xFFFFFFFFLL) throw EWriteError("Stream write error");
  std::uint8_t header[12] = {};
  std::memcpy(header, tag.data(), std::min<std::size_t>(tag.size(), 4));
  for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  stream.SetPosition(headerPosition);
  stream.WriteBuffer(header, sizeof header);
  stream.SetPosition(end);
}

// Checks the 12-byte header written by `EndStreamHeader` and returns the payload length, leaving
// the stream just after the header. A short read, a different tag, or a length beyond the bytes
// left all throw `EInvalidGraphic`.
std::int64_t ReadStreamHeader(TStream& stream, std::string_view tag) {
  std::uint8_t header[12];
  if (stream.Read(header, sizeof header) != sizeof header ||
      std::memcmp(header, tag.data(), std::min<std::size_t>(tag.size(), 4)) != 0)
    throw EInvalidGraphic("Wrong stream header");
  std::int64_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<std::int64_t>(header[8 + i]) << (8 * i);
  if (length > stream.Remaining()) throw EInvalidGraphic("Wrong stream header");
  return length;
}

// ---------------------------------------------------------------------------------------------
// Parameter fields by name

namespace {

// One named parameter: its name, the format it belongs to, a getter that renders it as text, and a
// setter that parses and validates text.
struct Field {
  const char* name;
  TIOFileType format;  // ioUnknown: a general field
  // Always present: every field can be read.
  std::string (*get)(const TIOParamsVals&);
  TStatus (*set)(TIOParamsVals&, std::string_view);  // null: filled by loads only
};

// Produces messages like "\"abc\" is not an integer from 0 to 9"; `SetIOParamText` then prefixes
// the parameter name.
TStatus BadValue(std::string_view value, const char* expected) {
  return TStatus::Error("\"" + std::string(value) + "\" is not " + expected);
}

// Succeeds only if the whole text is a decimal integer: "12a", " 12", "+5" and "" all fail, while
// "-3" parses. A value beyond `long long` fails with `result_out_of_range`.
bool ParseInt(std::string_view text, long long& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// Each byte goes through `unsigned char` first, because passing a negative `char` to `tolower` is
// undefined.
std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string RGBText(TRGB c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Builds an integer field for member M that accepts only values in [Lo, Hi]. The range check
// happens on the `long long` before narrowing, so "3000000000" is rejected and never wraps into an
// `int`. The unary plus turns the capture-free lambda into a plain function pointer, so both arms
// of the conditional have the setter's type and `writable == false` gives a null setter.
template <int TIOParamsVals::*M, int Lo, int Hi>
Field IntField(const char* name, TIOFileType format, bool writable = true) {
  return Field{name, format, [](const TIOParamsVals& p) { return std::to_string(p.*M); },
               writable ? +[](TIOParamsVals& p, std::string_view v) {
                 long long n = 0;
                 if (!ParseInt(v, n) || n < Lo || n > Hi)
                   return BadValue(v, ("an integer from " + std::to_string(Lo) + " to " +
                                       std::to_string(Hi)).c_str());
                 p.*M = static_cast<int>(n);
                 return TStatus::Ok();
               }
                        : nullptr};
}

// Accepts "true", "false", "1" or "0" in any case, so "TRUE" works but "yes" does not; the member
// changes only on a valid value.
template <bool TIOParamsVals::*M>
Field BoolField(const char* name, TIOFileType format) {
  return Field{name, format, [](const TIOParamsVals& p) { return std::string(p.*M ? "true" : "false"); },
               [](TIOParamsVals& p, std::string_view v) {
                 const std::string s = Lower(v);
                 if (s == "true" || s == "1") p.*M = true;
                 else if (s == "false" || s == "0") p.*M = false;
                 else return BadValue(v, "true, false, 1 or 0");
                 return TStatus::Ok();
               }};
}

// Any text is accepted, including the empty string.
template <std::string TIOParamsVals::*M>
Field StringField(const char* name, TIOFileType format, bool writable = true) {
  return Field{name, format, [](const TIOParamsVals& p) { return p.*M; },
               writable ? +[](TIOParamsVals& p, std::string_view v) {
                 p.*M = std::string(v);
                 return TStatus::Ok();
               }
                        : nullptr};
}

// Parses "red,green,blue". The first two parts end at a comma; the third is everything left, so
// "1,2,3,4" fails on "3,4" and "1,2" fails for want of a second comma. "255,128,0" sets red 255,
// green 128 and blue 0, and the braces list them as blue, green, red. Each part must be 0–255 with
// no spaces, and the member changes only when all three parse.
template <TRGB TIOParamsVals::*M>
Field RGBField(const char* name, TIOFileType format) {
  return Field{name, format, [](const TIOParamsVals& p) { return RGBText(p.*M); },
               [](TIOParamsVals& p, std::string_view v) {
                 long long c[3] = {};
                 std::string_view rest = v;
                 for (int i = 0; i < 3; ++i) {
                   const std::size_t comma = i < 2 ? rest.find(',') : rest.size();
                   if (comma == std::string_view::npos || !ParseInt(rest.substr(0, comma), c[i]) ||
                       c[i] < 0 || c[i] > 255)
                     return BadValue(v, "a colour red,green,blue (0 to 255 each)");
                   rest = i < 2 ? rest.substr(comma + 1) : std::string_view();
                 }
                 p.*M = TRGB{static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]),
                             static_cast<std::uint8_t>(c[0])};
                 return TStatus::Ok();
               }};
}

// Builds a field for an enum member M named by the table `Names`. Text is matched case-sensitively
// against a name, or taken as that name's index: "ioBMP_RLE" and "1" set the same value. The error
// message lists every name.
template <auto M, const auto& Names>
Field EnumField(const char* name, TIOFileType format, bool writable = true) {
  return Field{name, format,
               [](const TIOParamsVals& p) { return std::string(Pick(Names, static_cast<int>(p.*M))); },
               writable ? +[](TIOParamsVals& p, std::string_view v) {
                 using E = std::remove_reference_t<decltype(p.*M)>;
                 for (std::size_t i = 0; i < Names.size(); ++i)
                   if (v == Names[i]) {
                     p.*M = static_cast<E>(i);
                     return TStatus::Ok();
                   }
                 long long n = 0;
                 if (ParseInt(v, n) && n >= 0 && n < static_cast<long long>(Names.size())) {
                   p.*M = static_cast<E>(n);
                   return TStatus::Ok();
                 }
                 std::string all;
                 for (const char* n2 : Names) all += (all.empty() ? "" : ", ") + std::string(n2);
                 return BadValue(v, ("one of " + all + " or its number").c_str());
               }
                        : nullptr};
}

// Only the two exact version strings are stored; any other text, in any case, is refused.
Field GifVersionField() {
  return Field{"GIF_Version", ioGIF, [](const TIOParamsVals& p) { return p.GIF_Version; },
               [](TIOParamsVals& p, std::string_view v) {
                 if (v != "GIF87a" && v != "GIF89a") return BadValue(v, "GIF87a or GIF89a");
                 p.GIF_Version = std::string(v);
                 return TStatus::Ok();
               }};
}

// Read-only text describing the ICC profile kept in the metadata.
Field ColorProfileField() {
  return Field{"ColorProfile", ioUnknown,
               [](const TIOParamsVals& p) { return ProfileDescription(p.Metadata.Icc); }, nullptr};
}

// Read-only; `SetColorMap` is what changes the count.
Field ColorMapCountField() {
  return Field{"ColorMapCount", ioUnknown,
               [](const TIOParamsVals& p) { return std::to_string(p.ColorMapCount); }, nullptr};
}

using P = TIOParamsVals;
// Upper bound for pixel sizes and DPI, and both bounds for TIFF positions.
constexpr int kBig = 1000000;

// Built once on first use as a function-local static. The list order is the order `IOParamNames`
// reports, and lookup is by exact, case-sensitive name. Fields with `false`, or built without a
// setter, can only change through a load.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      StringField<&P::FileName>("FileName", ioUnknown, false),
      EnumField<&P::FileType, kFileTypeNames>("FileType", ioUnknown, false),
      IntField<&P::BitsPerSample, 1, 16>("BitsPerSample", ioUnknown),
      IntField<&P::SamplesPerPixel, 1, 4>("SamplesPerPixel", ioUnknown),
      IntField<&P::Width, 0, kBig>("Width", ioUnknown, false),
      IntField<&P::Height, 0, kBig>("Height", ioUnknown, false),
      IntField<&P::DpiX, 1, kBig>("DpiX", ioUnknown),
      IntField<&P::DpiY, 1, kBig>("DpiY", ioUnknown),
      ColorMapCountField(),
      BoolField<&P::ApplyOrientation>("ApplyOrientation", ioUnknown),
      BoolField<&P::KeepFileColors>("KeepFileColors", ioUnknown),
      BoolField<&P::KeepMetadata>("KeepMetadata", ioUnknown),
      IntField<&P::EXIF_Orientation, 1, 8>("EXIF_Orientation", ioUnknown, false),
      ColorProfileField(),
      EnumField<&P::BMP_Version, kBMPVersionNames>("BMP_Version", ioBMP),
      EnumField<&P::BMP_Compression, kBMPCompressionNames>("BMP_Compression", ioBMP),
      GifVersionField(),
      IntField<&P::GIF_ImageIndex, 0, 65535>("GIF_ImageIndex", ioGIF),
      IntField<&P::GIF_XPos, 0, 65535>("GIF_XPos", ioGIF),
      IntField<&P::GIF_YPos, 0, 65535>("GIF_YPos", ioGIF),
      IntField<&P::GIF_DelayTime, 0, 65535>("GIF_DelayTime", ioGIF),
      BoolField<&P::GIF_Transparent>("GIF_Transparent", ioGIF),
      RGBField<&P::GIF_TranspColor>("GIF_TranspColor", ioGIF),
      BoolField<&P::GIF_Interlaced>("GIF_Interlaced", ioGIF),
      IntField<&P::GIF_WinWidth, 0, 65535>("GIF_WinWidth", ioGIF),
      IntField<&P::GIF_WinHeight, 0, 65535>("GIF_WinHeight", ioGIF),
      RGBField<&P::GIF_Background>("GIF_Background", ioGIF),
      IntField<&P::GIF_Ratio, 0, 255>("GIF_Ratio", ioGIF),
      EnumField<&P::JPEG_ColorSpace, kJPEGColorSpaceNames>("JPEG_ColorSpace", ioJPEG),
      IntField<&P::JPEG_Quality, kJpegQuality.Min, kJpegQuality.Max>(kJpegQuality.Key, ioJPEG),
      EnumField<&P::JPEG_DCTMethod, kJPEGDctNames>("JPEG_DCTMethod", ioJPEG),
      BoolField<&P::JPEG_OptimalHuffman>("JPEG_OptimalHuffman", ioJPEG),
      IntField<&P::JPEG_Smooth, 0, 100>("JPEG_Smooth", ioJPEG),
      BoolField<&P::JPEG_Progressive>("JPEG_Progressive", ioJPEG),
      EnumField<&P::JPEG_Scale, kJPEGScaleNames>("JPEG_Scale", ioJPEG),
      IntField<&P::PCX_Version, 0, 5>("PCX_Version", ioPCX),
      EnumField<&P::PCX_Compression, kPCXCompressionNames>("PCX_Compression", ioPCX),
      EnumField<&P::TIFF_Compression, kTIFFCompressionNames>("TIFF_Compression", ioTIFF),
      IntField<&P::TIFF_ImageIndex, 0, 65535>("TIFF_ImageIndex", ioTIFF),
      EnumField<&P::TIFF_PhotometInterpret, kTIFFPhotometricNames>("TIFF_PhotometInterpret",
                                                                   ioTIFF),
      IntField<&P::TIFF_PlanarConf, 1, 2>("TIFF_PlanarConf", ioTIFF),
      IntField<&P::TIFF_XPos, -kBig, kBig>("TIFF_XPos", ioTIFF),
      IntField<&P::TIFF_YPos, -kBig, kBig>("TIFF_YPos", ioTIFF),
      StringField<&P::TIFF_DocumentName>("TIFF_DocumentName", ioTIFF),
      StringField<&P::TIFF_ImageDescription>("TIFF_ImageDescription", ioTIFF),
      StringField<&P::TIFF_PageName>("TIFF_PageName", ioTIFF),
      IntField<&P::TIFF_PageNumber, 0, 65535>("TIFF_PageNumber", ioTIFF),
      IntField<&P::TIFF_PageCount, 0, 65535>("TIFF_PageCount", ioTIFF),
      BoolField<&P::PNG_Interlaced>("PNG_Interlaced", ioPNG),
      RGBField<&P::PNG_Background>("PNG_Background", ioPNG),
      EnumField<&P::PNG_Filter, kPNGFilterNames>("PNG_Filter", ioPNG),
      IntField<&P::PNG_Compression, 0, 9>("PNG_Compression", ioPNG),
      IntField<&P::ICO_ImageIndex, 0, 65535>("ICO_ImageIndex", ioICO),
      IntField<&P::CUR_ImageIndex, 0, 65535>("CUR_ImageIndex", ioCUR),
      IntField<&P::CUR_XHotSpot, 0, 65535>("CUR_XHotSpot", ioCUR),
      IntField<&P::CUR_YHotSpot, 0, 65535>("CUR_YHotSpot", ioCUR),
      IntField<&P::WEBP_Quality, 0, 100>("WEBP_Quality", ioWEBP),
      BoolField<&P::WEBP_Lossless>("WEBP_Lossless", ioWEBP),
  };
  return fields;
}

// A linear search; the first entry with an equal name wins.
const Field* FindField(std::string_view name) {
  for (const Field& f : Fields())
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

// Lists the general fields plus those of `format`; `ioUnknown` yields only the general ones.
std::vector<std::string> IOParamNames(TIOFileType format) {
  std::vector<std::string> names;
  for (const Field& f : Fields())
    if (f.format == ioUnknown || f.format == format) names.emplace_back(f.name);
  return names;
}

// Unknown names give `nullopt`, which callers can tell apart from a field whose text is empty.
std::optional<std::string> GetIOParamText(const TIOParamsVals& params, std::string_view name) {
  const Field* f = FindField(name);
  if (!f) return std::nullopt;
  return f->get(params);
}

// Each setter assigns only after its text validates, so on any error the parameters are left as
// they were. A validation error comes back as "Name: \"v\" is not ….".
TStatus SetIOParamText(TIOParamsVals& params, std::string_view name, std::string_view value) {
  const Field* f = FindField(name);
  if (!f) return TStatus::Error("There is no parameter \"" + std::string(name) + "\".");
  if (!f->set) return TStatus::Error("The parameter " + std::string(name) + " is set by loading only.");
  TStatus s = f->set(params, value);
  if (!s) return TStatus::Error(std::string(name) + ": " + s.message() + ".");
  return s;
}

// ---------------------------------------------------------------------------------------------
// Codec dispatch

namespace {

// Only these three formats get the 12-byte stream header on stream loads and saves; for every
// other format `nullptr` means raw data.
const char* StreamTag(TIOFileType format) {
  switch (format) {
    case ioJPEG: return "JFIF";
    case ioPCX: return "PCX2";
    case ioTIFF: return "TIFF";
    default: return nullptr;
  }
}

// Runs the decoder for `format`. With `paramsOnly` set it fills `params` without a picture.
// `size`, the header's payload length or 0, reaches only the BMP and PCX readers. The image counts
// the GIF and TIFF readers report are dropped. Formats without a reader here throw
// `EInvalidGraphic`.
void RunReader(TIOFileType format, TStream& stream, TDib& bitmap, TIOParamsVals& params,
               bool paramsOnly, TProgressRec& progress, std::int64_t size) {
  int images = 0;
  switch (format) {
    case ioBMP: BMPReadStream(stream, bitmap, size, paramsOnly, progress, params); return;
    case ioGIF: ReadGifStream(stream, bitmap, images, paramsOnly, progress, params); return;
    case ioPCX: ReadPcxStream(stream, bitmap, params, paramsOnly, progress, size); return;
    case ioTIFF: TIFFReadStream(bitmap, stream, images, paramsOnly, progress, params); return;
    case ioJPEG: ReadJPegStream(stream, bitmap, params, paramsOnly, progress); return;
    case ioPNG: ReadPNGStream(stream, bitmap, params, paramsOnly, progress); return;
    case ioWEBP: ReadWebPStream(stream, bitmap, params, paramsOnly, progress); return;
    case ioHEIF: ReadHeifStream(stream, bitmap, params, paramsOnly, progress); return;
    case ioICO: throw EInvalidGraphic("unrecognized ICO");
    case ioCUR: throw EInvalidGraphic("unrecognized CUR");
    case ioWMF: throw EInvalidGraphic("unrecognized WMF");
    case ioEMF: throw EInvalidGraphic("unrecognized EMF");
    case ioUnknown: break;
  }
  throw EInvalidGraphic("unrecognized image format");
}

// Every format not listed, `ioBMP` included, is written as BMP; HEIF is refused with an error.
void RunWriter(TIOFileType format, TStream& stream, const TDib& bitmap, TIOParamsVals& params,
               TProgressRec& progress) {
  switch (format) {
    case ioGIF: WriteGifStream(stream, bitmap, params, progress); return;
    case ioPCX: WritePcxStream(stream, bitmap, params, progress); return;
    case ioTIFF: TIFFWriteStream(stream, false, bitmap, progress, params); return;
    case ioJPEG: WriteJPegStream(stream, bitmap, params, progress); return;
    case ioPNG: WritePNGStream(stream, bitmap, params, progress); return;
    case ioWEBP: WriteWebPStream(stream, bitmap, params, progress); return;
    case ioHEIF: throw EInvalidGraphic("HEIF and AVIF files can be read but not written");
    default: BMPWriteStream(stream, bitmap, params, progress); return;
  }
}

// The message a failed load reports, from the codec's own message.
std::string LoadMessage(TIOFileType format, bool stream, const std::string& codec) {
  // For example, a GIF stream whose codec says "bad block" gives "bad block : unrecognized GIF
  // stream". JPEG and PNG files drop the codec text and give only the fixed message.
  const std::string suffix = stream ? " stream" : "";
  switch (format) {
    case ioGIF: return codec + " : unrecognized GIF" + suffix;
    case ioTIFF: return codec + " : unrecognized TIFF" + suffix;
    case ioPNG: return stream ? codec + " : unrecognized PNG stream" : "unrecognized PNG";
    case ioJPEG: return stream ? codec : "unrecognized JPEG";
    case ioPCX: return "unrecognized PCX" + suffix;
    case ioBMP: return "unrecognized BMP" + suffix;
    default: return codec;
  }
}

// Called inside a catch block: rethrows the current error as the format's load error. GIF, PCX
// and BMP report every failure that way; the others let files that cannot be opened and
// exhausted memory pass unchanged.
[[noreturn]] void RethrowLoadError(TIOFileType format, bool stream) {
  // Must run inside a catch handler, since the bare `throw` rethrows the exception being handled.
  // Exceptions not derived from `std::exception` match no handler here and leave unchanged.
  try {
    throw;
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(LoadMessage(format, stream, e.what()));
  } catch (const EReadError& e) {
    throw EInvalidGraphic(LoadMessage(format, stream, e.what()));
  } catch (const std::exception& e) {
    if (format == ioGIF || format == ioPCX || format == ioBMP)
      throw EInvalidGraphic(LoadMessage(format, stream, e.what()));
    throw;
  }
}

// From the file name's last "." on ("" without one); a leading dot counts, so ".bmp" is BMP.
std::string Extension(const std::filesystem::path& name) {
  // For example, "Photo.JPG" gives ".jpg", "a.tar.gz" gives ".gz" and "README" gives "".
  const std::string file = name.filename().string();
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : Lower(file.substr(dot));
}

// Extensions are compared in lower case. Anything unlisted gives `ioUnknown`, which `LoadFromFile`
// treats as "do not load". WMF, EMF, ICO and CUR map to formats that `RunReader` rejects.
TIOFileType LoadFormatOf(const std::string& ext) {
  if (ext == ".jpg" || ext == ".jpeg") return ioJPEG;
  if (ext == ".png") return ioPNG;
  if (ext == ".tif" || ext == ".tiff") return ioTIFF;
  if (ext == ".pcx") return ioPCX;
  if (ext == ".gif") return ioGIF;
  if (ext == ".wmf") return ioWMF;
  if (ext == ".emf") return ioEMF;
  if (ext == ".bmp") return ioBMP;
  if (ext == ".cur") return ioCUR;
  if (ext == ".ico") return ioICO;
  if (ext == ".webp") return ioWEBP;
  if (ext == ".heic" || ext == ".heif" || ext == ".hif" || ext == ".avif") return ioHEIF;
  return ioUnknown;
}

// Unlike loading, an unlisted or missing extension saves as BMP.
TIOFileType SaveFormatOf(const std::string& ext) {
  if (ext == ".jpg" || ext == ".jpeg") return ioJPEG;
  if (ext == ".pcx") return ioPCX;
  if (ext == ".gif") return ioGIF;
  if (ext == ".tif" || ext == ".tiff") return ioTIFF;
  if (ext == ".png") return ioPNG;
  if (ext == ".webp") return ioWEBP;
  if (ext == ".heic" || ext == ".heif" || ext == ".hif" || ext == ".avif") return ioHEIF;
  return ioBMP;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVistelIO

TVistelIO::~TVistelIO() {
  // Unregisters from the view so it no longer calls back into this object once it is gone.
  if (view_) view_->RemoveBitmapChangeEvent(this);
}

// Drops both the view and the bitmap pointer; the bitmap is not deleted here.
void TVistelIO::Detach() {
  if (view_) view_->RemoveBitmapChangeEvent(this);
  view_ = nullptr;
  bitmap_ = nullptr;
}

// Reattaching the same view is a no-op, so the event stays registered exactly once. With a view,
// `bitmap_` points at the view's own bitmap; `nullptr` leaves nothing attached.
void TVistelIO::SetAttachedVistel(IVistelView* view) {
  if (view == view_) return;
  Detach();
  view_ = view;
  if (view_) {
    view_->RegisterBitmapChangeEvent(this);
    bitmap_ = &view_->GetFBitmap();
  }
}

// Works on a caller-held bitmap with no view: `Background` and `Update` then use the local state,
// and the caller keeps the bitmap alive.
void TVistelIO::SetAttachedBitmap(TDib* bitmap) {
  Detach();
  bitmap_ = bitmap;
}

// The view can swap its bitmap; following it here keeps `bitmap_` from pointing at the old one.
void TVistelIO::BitmapChanged(IVistelView& sender) {
  if (&sender == view_) bitmap_ = &sender.GetFBitmap();
}

// Clears the pointers without unregistering, because the view is already being destroyed.
void TVistelIO::ViewDestroyed(IVistelView& sender) {
  if (&sender != view_) return;
  view_ = nullptr;
  bitmap_ = nullptr;
}

// With a view, the view's background is the only one used; `background_` serves only when no view
// is attached.
TColor TVistelIO::Background() const { return view_ ? view_->GetBackground() : background_; }

void TVistelIO::SetBackground(TColor color) {
  if (view_) view_->SetBackGround(color);
  else background_ = color;
}

void TVistelIO::Update() {
  if (view_) view_->Update();
}

// Without a bitmap this does nothing.
void TVistelIO::Clear() {
  if (!bitmap_) return;
  FillBitmap(*bitmap_, Background());
  Update();
}

// The record lets codecs report progress through `OnProgress` with this object as sender, and read
// the `Aborting` flag so a handler can stop a load or save.
TProgressRec TVistelIO::MakeProgress() {
  TProgressRec progress;
  progress.fOnProgress = &OnProgress;
  progress.Sender = this;
  progress.Aborting = &Aborting;
  return progress;
}

// Decodes into a local picture and a copy of `Params`, so a throw, an abort or an empty result
// leaves both the bitmap and `Params` unchanged. The caller must have checked that `bitmap_` is
// set, because a successful load moves the picture into it.
bool TVistelIO::Load(TIOFileType format, TStream& stream, Origin origin,
                     const std::string& fileName) {
  Aborting = false;
  Warning.clear();
  // `ClearPhotoData` clears the per-photo data on this copy before decoding fills it again.
  TIOParamsVals params = Params;
  params.ClearPhotoData();
  // A PNG without a background chunk keeps the current background; WebP and HEIF have none.
  if (format == ioPNG || format == ioWEBP || format == ioHEIF)
    params.PNG_Background = ToRGB(Background());
  TDib picture;
  TProgressRec progress = MakeProgress();
  const bool fromStream = origin == Origin::Stream;
  try {
    // A header is read only for stream loads, with `StreamHeaders` on, of a format that has a tag;
    // file loads are always raw.
    const char* tag = fromStream && StreamHeaders ? StreamTag(format) : nullptr;
    std::int64_t dataStart = stream.Position(), length = 0;
    if (tag) {
      length = ReadStreamHeader(stream, tag);
      dataStart = stream.Position();
      RunReader(format, stream, picture, params, false, progress, length);
      // Seeking to the end of the declared payload leaves the stream just after this image,
      // however many bytes the codec consumed.
      stream.SetPosition(dataStart + length);
    } else {
      RunReader(format, stream, picture, params, false, progress, 0);
    }
    // `FinishPhotoLoad` gets the payload's start and length (length 0 without a header) plus the
    // picture, and may add to `Warning`.
    if (!Aborting && !picture.Empty())
      FinishPhotoLoad(format, stream, dataStart, length, &picture, params, Warning);
  } catch (...) {
    RethrowLoadError(format, fromStream);
  }
  if (Aborting || picture.Empty()) return false;

  *bitmap_ = std::move(picture);
  Params = std::move(params);
  Params.FileName = fileName;
  Params.FileType = format;
  // A GIF sets the background to its transparent colour when it has one, otherwise to its
  // background colour. A PNG sets it to `PNG_Background`, which was seeded above from the current
  // background.
  if (format == ioGIF)
    SetBackground(ToColor(Params.GIF_Transparent ? Params.GIF_TranspColor : Params.GIF_Background));
  else if (format == ioPNG)
    SetBackground(ToColor(Params.PNG_Background));
  if (view_) view_->SetDPI(Params.DpiX, Params.DpiY);
  Update();
  return true;
}

// The file is opened here, apart from decoding, so that open failures are not worded as format
// errors. The stream stays open through `Load` and closes on return.
bool TVistelIO::LoadFile(TIOFileType format, const std::filesystem::path& name) {
  if (!bitmap_) return false;
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(name, TFileMode::fmOpenRead);
  } catch (const EFOpenError& e) {
    // A file that cannot be opened says why in the system's words: the codecs' own texts are for
    // files that exist and are malformed. GIF, PCX and BMP still raise their own error type.
    if (format == ioGIF || format == ioPCX || format == ioBMP) throw EInvalidGraphic(e.what());
    throw;
  } catch (...) {
    // Other failures while opening go through the usual load-error wrapping.
    RethrowLoadError(format, false);
  }
  return Load(format, *file, Origin::File, name.string());
}

// Stream loads record an empty file name, and may read a stream header.
bool TVistelIO::LoadStream(TIOFileType format, TStream& stream) {
  if (!bitmap_) return false;
  return Load(format, stream, Origin::Stream, "");
}

// The format comes from the extension alone, not the content. An unknown extension clears the file
// name and type and returns false without opening the file.
bool TVistelIO::LoadFromFile(const std::filesystem::path& name) {
  if (!bitmap_) return false;
  const TIOFileType format = LoadFormatOf(Extension(name));
  if (format == ioUnknown) {
    Params.FileName.clear();
    Params.FileType = ioUnknown;
    return false;
  }
  return LoadFile(format, name);
}

// Reserves the header first when one applies and fills it only after the codec finishes. An abort
// returns false before the header is filled. The caller must ensure `bitmap_` is set and not
// empty, as the public save methods do.
bool TVistelIO::Save(TIOFileType format, TStream& stream, bool withHeader) {
  Aborting = false;
  Warning.clear();
  TProgressRec progress = MakeProgress();
  const char* tag = withHeader && StreamHeaders ? StreamTag(format) : nullptr;
  const std::int64_t header = tag ? BeginStreamHeader(stream) : 0;
  // `WritePhoto` is given the codec writer as a callback, together with the bitmap and parameters.
  WritePhoto(format, stream, *bitmap_, Params, progress,
             [&](TStream& out) { RunWriter(format, out, *bitmap_, Params, progress); }, Warning);
  if (Aborting) return false;
  if (tag) EndStreamHeader(stream, header, tag);
  return true;
}

// Files never get the stream header. `ReplaceFile` receives the save as a callback.
bool TVistelIO::SaveFile(TIOFileType format, const std::filesystem::path& name) {
  if (!bitmap_ || bitmap_->Empty()) return false;
  return ReplaceFile(name, [&](TStream& file) { return Save(format, file, false); });
}

// `extension` picks the format in any case, and unknown text saves as BMP; `shown` is passed to
// `WriteToDescriptor` unchanged.
bool TVistelIO::SaveToDescriptor(int fd, std::string_view extension, std::string_view shown) {
  if (!bitmap_ || bitmap_->Empty()) return false;
  const TIOFileType format = SaveFormatOf(Lower(extension));
  return WriteToDescriptor(fd, shown, [&](TStream& out) { return Save(format, out, false); });
}

// Stream saves carry the 12-byte header for JPEG, PCX and TIFF when `StreamHeaders` is on.
bool TVistelIO::SaveStream(TIOFileType format, TStream& stream) {
  if (!bitmap_ || bitmap_->Empty()) return false;
  return Save(format, stream, true);
}

// No empty-bitmap check is needed here; `SaveFile` makes it.
bool TVistelIO::SaveToFile(const std::filesystem::path& name) {
  return SaveFile(SaveFormatOf(Extension(name)), name);
}

// Each of these fixes the format whatever the file name's extension says.
bool TVistelIO::LoadFromFileBMP(const std::filesystem::path& n) { return LoadFile(ioBMP, n); }
bool TVistelIO::LoadFromFileGif(const std::filesystem::path& n) { return LoadFile(ioGIF, n); }
bool TVistelIO::LoadFromFilePCX(const std::filesystem::path& n) { return LoadFile(ioPCX, n); }
bool TVistelIO::LoadFromFileTIFF(const std::filesystem::path& n) { return LoadFile(ioTIFF, n); }
bool TVistelIO::LoadFromFileJpeg(const std::filesystem::path& n) { return LoadFile(ioJPEG, n); }
bool TVistelIO::LoadFromFilePNG(const std::filesystem::path& n) { return LoadFile(ioPNG, n); }
bool TVistelIO::LoadFromFileWebP(const std::filesystem::path& n) { return LoadFile(ioWEBP, n); }
bool TVistelIO::LoadFromFileHeif(const std::filesystem::path& n) { return LoadFile(ioHEIF, n); }
bool TVistelIO::SaveToFileBMP(const std::filesystem::path& n) { return SaveFile(ioBMP, n); }
bool TVistelIO::SaveToFileGif(const std::filesystem::path& n) { return SaveFile(ioGIF, n); }
bool TVistelIO::SaveToFilePCX(const std::filesystem::path& n) { return SaveFile(ioPCX, n); }
bool TVistelIO::SaveToFileTIFF(const std::filesystem::path& n) { return SaveFile(ioTIFF, n); }
bool TVistelIO::SaveToFileJpeg(const std::filesystem::path& n) { return SaveFile(ioJPEG, n); }
bool TVistelIO::SaveToFilePNG(const std::filesystem::path& n) { return SaveFile(ioPNG, n); }
bool TVistelIO::SaveToFileWebP(const std::filesystem::path& n) { return SaveFile(ioWEBP, n); }
// Each of these fixes the stream's format; JPEG, PCX and TIFF may also expect a header.
bool TVistelIO::LoadFromStreamBMP(TStream& s) { return LoadStream(ioBMP, s); }
bool TVistelIO::LoadFromStreamGif(TStream& s) { return LoadStream(ioGIF, s); }
bool TVistelIO::LoadFromStreamPCX(TStream& s) { return LoadStream(ioPCX, s); }
bool TVistelIO::LoadFromStreamTIFF(TStream& s) { return LoadStream(ioTIFF, s); }
bool TVistelIO::LoadFromStreamJpeg(TStream& s) { return LoadStream(ioJPEG, s); }
bool TVistelIO::LoadFromStreamPNG(TStream& s) { return LoadStream(ioPNG, s); }
bool TVistelIO::LoadFromStreamWebP(TStream& s) { return LoadStream(ioWEBP, s); }
bool TVistelIO::LoadFromStreamHeif(TStream& s) { return LoadStream(ioHEIF, s); }
bool TVistelIO::SaveToStreamBMP(TStream& s) { return SaveStream(ioBMP, s); }
bool TVistelIO::SaveToStreamGif(TStream& s) { return SaveStream(ioGIF, s); }
bool TVistelIO::SaveToStreamPCX(TStream& s) { return SaveStream(ioPCX, s); }
bool TVistelIO::SaveToStreamTIFF(TStream& s) { return SaveStream(ioTIFF, s); }
bool TVistelIO::SaveToStreamJpeg(TStream& s) { return SaveStream(ioJPEG, s); }
bool TVistelIO::SaveToStreamPNG(TStream& s) { return SaveStream(ioPNG, s); }
bool TVistelIO::SaveToStreamWebP(TStream& s) { return SaveStream(ioWEBP, s); }

// Detects the format from content and reads only the parameters, with no pixels kept and no
// progress reported. ICO and CUR are recognised, but their parameters are not read. Any exception,
// or unrecognised content, sets `FileType` to `ioUnknown` and leaves the other parameters, the
// file name included, as they were.
void TVistelIO::ParamsFromFile(const std::filesystem::path& name) {
  try {
    const TIOFileType format = FindFileFormat(name);
    if (format == ioUnknown) {
      Params.FileType = ioUnknown;
      return;
    }
    TIOParamsVals params = Params;
    params.ClearPhotoData();
    if (format != ioICO && format != ioCUR) {
      TFileStream file(name, TFileMode::fmOpenRead);
      TDib unused;
      TProgressRec silent;
      RunReader(format, file, unused, params, true, silent, 0);
      std::string ignored;
      // No picture is passed and the header offsets are 0, because the file is read raw from its
      // start.
      FinishPhotoLoad(format, file, 0, 0, nullptr, params, ignored);
    }
    Params = std::move(params);
    Params.FileType = format;
    Params.FileName = name.string();
  } catch (...) {
    Params.FileType = ioUnknown;
  }
}

// ---------------------------------------------------------------------------------------------
// Packed DIB and the processing component

std::vector<std::uint8_t> EncodePackedDib(const TDib& bitmap) {
  // Builds a 40-byte info header: its size, the width, the height, planes 1 at offset 12, the bit
  // count at 14 and the image size at 20, with every other field zero. Only a 1-bit bitmap gets a
  // palette, two 4-byte entries stored blue, green, red, zero; any other format is given a bit
  // count of 24. A 1-bit image therefore takes 48 + `ByteSize()` bytes, and an empty bitmap gives
  // an empty vector.
  if (bitmap.Empty()) return {};
  const bool mono = bitmap.PixelFormat() == TPixelFormat::pf1bit;
  const std::size_t paletteBytes = mono ? 8 : 0;
  std::vector<std::uint8_t> out(40 + paletteBytes + bitmap.ByteSize(), 0);
  std::uint8_t* h = out.data();
  const auto put32 = [](std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(h, 40);
  put32(h + 4, static_cast<std::uint32_t>(bitmap.Width()));
  put32(h + 8, static_cast<std::uint32_t>(bitmap.Height()));
  h[12] = 1;
  h[14] = static_cast<std::uint8_t>(mono ? 1 : 24);
  put32(h + 20, static_cast<std::uint32_t>(bitmap.ByteSize()));
  if (mono) {
    for (int i = 0; i < 2; ++i) {
      const TColor c = bitmap.Palette()[static_cast<std::size_t>(i)];
      h[40 + 4 * i] = BlueOf(c);
      h[41 + 4 * i] = GreenOf(c);
      h[42 + 4 * i] = RedOf(c);
    }
  }
  std::memcpy(out.data() + 40 + paletteBytes, bitmap.Rows(), bitmap.ByteSize());
  return out;
}

// Data under 12 bytes, or a null pointer, is refused before decoding.
TStatus DecodePackedDib(const std::uint8_t* data, std::size_t size, TDib& target) {
  if (!data || size < 12) return TStatus::Error("unrecognized BMP");
  // A packed DIB is a BMP file without its file header; offset 0 means "after the palette".
  TMemoryStream stream;
  // Only "BM" is set; the size and offset fields of the 14-byte file header stay zero.
  const std::uint8_t header[14] = {'B', 'M'};
  stream.WriteBuffer(header, sizeof header);
  stream.WriteBuffer(data, size);
  stream.SetPosition(0);
  TIOParamsVals params;
  TProgressRec silent;
  try {
    // Any codec error becomes an error status instead of an exception; the parameters read along
    // the way are discarded.
    BMPReadStream(stream, target, 0, false, silent, params);
  } catch (const std::exception& e) {
    return TStatus::Error(e.what());
  }
  return TStatus::Ok();
}

// Requires a non-empty 24-bit bitmap and changes its pixels in place, keeping 24 bits. More than 2
// colours quantises to a palette of `colors` entries; 2 or fewer, zero and negatives included,
// dithers to black and white.
TStatus TVistelProc::ConvertTo(int colors) {
  if (!bitmap_ || bitmap_->Empty() || bitmap_->PixelFormat() != TPixelFormat::pf24bit)
    return TStatus::Error("Colour reduction needs a 24-bit image.");
  TDib& bmp = *bitmap_;
  const int width = bmp.Width(), height = bmp.Height();
  const auto report = [&](int rowsDone) {
    if (OnProgress)
      OnProgress(this, static_cast<int>(100.0 / (height + 0.5) * rowsDone));
  };
  if (colors > 2) {
    std::vector<TRGB> palette(static_cast<std::size_t>(colors));
    const TVxQuantizer quantizer(bmp, palette.data(), colors);
    for (int y = 0; y < height; ++y) {
      // Pixels are stored blue, green, red, so palette colours are written back in that byte
      // order.
      std::uint8_t* px = bmp.ScanLine(y);
      for (int x = 0; x < width; ++x, px += 3) {
        const TRGB c = palette[static_cast<std::size_t>(quantizer.GetPixelIndex(px))];
        px[0] = c.b;
        px[1] = c.g;
        px[2] = c.r;
      }
      report(y + 1);
    }
    return TStatus::Ok();
  }
  // The dither keeps the document's 24 bits per pixel: black and white pixels, not a 1-bit bitmap.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>((width + 7) / 8));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* px = bmp.ScanLine(y);
    OrderedDitherRow(px, bits.data(), width, y);
    for (int x = 0; x < width; ++x, px += 3) {
      // The bits are read most significant first: x = 10 reads byte 1, bit 5. A set bit gives
      // white (255), a clear bit black.
      const std::uint8_t v = (bits[static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1 ? 255 : 0;
      px[0] = px[1] = px[2] = v;
    }
    report(y + 1);
  }
  return TStatus::Ok();
}

// Gives an empty vector when no bitmap is attached or the bitmap is empty.
std::vector<std::uint8_t> TVistelProc::CopyToPackedDib() const {
  return bitmap_ ? EncodePackedDib(*bitmap_) : std::vector<std::uint8_t>{};
}

// Decodes straight into the attached bitmap; nothing here redraws a view.
TStatus TVistelProc::PasteFromPackedDib(const std::uint8_t* data, std::size_t size) {
  if (!bitmap_) return TStatus::Error("No bitmap is attached.");
  return DecodePackedDib(data, size, *bitmap_);
}

}  // namespace korvane
