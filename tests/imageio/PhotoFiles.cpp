// Exiv2 0.27 hands its objects out in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "PhotoFiles.h"

#include <lcms2.h>
#include <png.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "ImageTestUtil.h"
#include "imageio/LzwHooks.h"
#include "imageio/Stream.h"

namespace korvane::test {

namespace {

// Opens the io, sizes the buffer from it, then seeks to the start so the read does not depend on
// where an earlier operation left the position; the io is closed again before returning.
Bytes IoBytes(Exiv2::BasicIo& io) {
  io.open();
  Bytes out(static_cast<std::size_t>(io.size()));
  io.seek(0, Exiv2::BasicIo::beg);
  io.read(out.data(), static_cast<long>(out.size()));
  io.close();
  return out;
}

void FillExif(Exiv2::ExifData& exif, const PhotoBlocks& blocks) {
  // Exiv2's operator[] finds or adds the key, so a key already present in exif gets the new value
  // rather than a second entry.
  for (const auto& [key, value] : blocks.Exif) exif[key] = value;
  // The thumbnail is attached only when bytes were supplied, so an empty Thumbnail leaves any
  // existing one alone.
  if (!blocks.Thumbnail.empty())
    Exiv2::ExifThumb(exif).setJpegThumbnail(blocks.Thumbnail.data(),
                                            static_cast<long>(blocks.Thumbnail.size()));
}

// WebP goes through the libwebp mux instead of Exiv2: EXIF, XMP and the ICC profile are written as
// separate ICCP, EXIF and "XMP " chunks of the assembled file.
Bytes WebPWithBlocks(const Bytes& file, const PhotoBlocks& blocks) {
  const WebPData data{file.data(), file.size()};
  // The trailing 1 makes the mux keep its own copy of the input, so file only has to live for this
  // call; the deleter frees the mux on every exit, including the throws below.
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&data, 1), WebPMuxDelete);
  if (!mux) throw std::runtime_error("not a WebP file");
  const auto put = [&mux](const char* fourcc, const std::uint8_t* bytes, std::size_t size) {
    const WebPData chunk{bytes, size};
    // A zero-sized block is skipped, so an empty Icc, EXIF blob or XMP packet adds no chunk at
    // all; any other failure throws.
    if (size > 0 && WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) != WEBP_MUX_OK)
      throw std::runtime_error("WebPMuxSetChunk failed");
  };
  Exiv2::ExifData exif;
  FillExif(exif, blocks);
  // RawExif is the starting blob, and keyed values or a thumbnail are encoded into it only when
  // exif is non-empty, so raw bytes alone pass through unchanged.
  Exiv2::Blob exifBlob(blocks.RawExif.begin(), blocks.RawExif.end());
  if (!exif.empty()) Exiv2::ExifParser::encode(exifBlob, Exiv2::littleEndian, exif);
  Exiv2::XmpData xmp;
  for (const auto& [key, value] : blocks.Xmp) xmp[key] = value;
  std::string packet;
  if (!xmp.empty()) Exiv2::XmpParser::encode(packet, xmp);
  put("ICCP", blocks.Icc.data(), blocks.Icc.size());
  put("EXIF", exifBlob.data(), exifBlob.size());
  put("XMP ", reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size());
  // The buffer is zeroed before assembly; its bytes belong to libwebp, so they are copied into the
  // result before WebPDataClear frees them.
  WebPData out;
  WebPDataInit(&out);
  if (WebPMuxAssemble(mux.get(), &out) != WEBP_MUX_OK) throw std::runtime_error("assemble failed");
  Bytes bytes(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  return bytes;
}

// Closes the held lcms2 profile when the holder goes out of scope, so the profiles in
// ConvertedByLcms are released on every return path.
struct LcmsProfile {
  cmsHPROFILE handle;
  ~LcmsProfile() { cmsCloseProfile(handle); }
};

// Two passes: a null buffer only reports the size, and the second call fills a buffer of exactly
// that size. The profile is closed here, so callers must not use the handle afterwards.
Bytes Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

}  // namespace

// Any format without a case, including unknown values, maps to ".bmp".
const char* ExtensionOf(TIOFileType format) {
  switch (format) {
    case ioJPEG:
      return ".jpg";
    case ioPNG:
      return ".png";
    case ioTIFF:
      return ".tif";
    case ioWEBP:
      return ".webp";
    case ioHEIF:
      return ".heic";
    case ioGIF:
      return ".gif";
    case ioPCX:
      return ".pcx";
    default:
      return ".bmp";
  }
}

// Works on a copy so the caller's picture is untouched. Formats without a case here, ioHEIF and
// ioPCX among them, are written as BMP.
Bytes EncodePicture(const TDib& picture, TIOFileType format, TIOParamsVals params) {
  TDib copy;
  if (!copy.Assign(picture)) throw std::bad_alloc();
  TVistelIO io;
  io.StreamHeaders = false;
  io.Params = params;
  // Must come after the Params assignment, which would otherwise replace the installed coders.
  InstallLzwCoders(io.Params);
  io.SetAttachedBitmap(&copy);
  TMemoryStream stream;
  bool written = false;
  switch (format) {
    case ioJPEG:
      written = io.SaveToStreamJpeg(stream);
      break;
    case ioPNG:
      written = io.SaveToStreamPNG(stream);
      break;
    case ioTIFF:
      written = io.SaveToStreamTIFF(stream);
      break;
    case ioWEBP:
      written = io.SaveToStreamWebP(stream);
      break;
    case ioGIF:
      written = io.SaveToStreamGif(stream);
      break;
    default:
      written = io.SaveToStreamBMP(stream);
      break;
  }
  if (!written) throw std::runtime_error("the picture was not written");
  return stream.Bytes();
}

Bytes WithBlocks(const Bytes& file, TIOFileType format, const PhotoBlocks& blocks) {
  if (format == ioWEBP) return WebPWithBlocks(file, blocks);
  // Other formats are opened from memory by Exiv2; reading the existing metadata first keeps it,
  // with the supplied keys added or overwritten on top.
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  FillExif(image->exifData(), blocks);
  for (const auto& [key, value] : blocks.Xmp) image->xmpData()[key] = value;
  for (const auto& [key, value] : blocks.Iptc) image->iptcData()[key] = value;
  if (!blocks.Icc.empty()) {
    Exiv2::DataBuf icc(blocks.Icc.data(), static_cast<long>(blocks.Icc.size()));
    // false turns off Exiv2's validity test, so deliberately malformed profiles such as
    // GreedyProfile's can still be embedded.
    image->setIccProfile(icc, false);
  }
  image->writeMetadata();
  return IoBytes(image->io());
}

PhotoLoad LoadPhoto(const Bytes& file, TIOFileType format,
                    const std::function<void(TIOParamsVals&)>& setup) {
  TempDir dir;
  // The file is named with ExtensionOf, so the same format code decides both the name and the
  // encoder's default.
  const std::filesystem::path path = dir / (std::string("photo") + ExtensionOf(format));
  WriteBytes(path, file);
  PhotoLoad result;
  TVistelIO io;
  InstallLzwCoders(io.Params);
  // setup runs after the LZW coders are installed, so a test can still replace them.
  if (setup) setup(io.Params);
  io.SetAttachedBitmap(&result.Picture);
  try {
    // A thrown exception is turned into Error instead of escaping, and Params and Warning are
    // copied out whether or not the load succeeded.
    result.Loaded = io.LoadFromFile(path);
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  result.Params = io.Params;
  result.Warning = io.Warning;
  return result;
}

std::map<std::string, std::string> ReadTags(const Bytes& file) {
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  std::map<std::string, std::string> tags;
  // Keys carry their family prefix, so the three loops cannot collide; a key repeated within one
  // family keeps its last value.
  for (const Exiv2::Exifdatum& d : image->exifData()) tags[d.key()] = d.toString();
  for (const Exiv2::Xmpdatum& d : image->xmpData()) tags[d.key()] = d.toString();
  for (const Exiv2::Iptcdatum& d : image->iptcData()) tags[d.key()] = d.toString();
  return tags;
}

Bytes ReadProfile(const Bytes& file) {
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  // An empty result means the file has no embedded profile.
  if (!image->iccProfileDefined()) return {};
  const Exiv2::DataBuf* icc = image->iccProfile();
  return Bytes(icc->pData_, icc->pData_ + icc->size_);
}

// Reads only up to the header chunks with an in-memory reader and returns the iCCP profile as
// libpng decompresses it, or empty when there is none or libpng reports an error.
Bytes ProfileSeenByLibpng(const Bytes& png) {
  struct Reader {
    const Bytes* bytes;
    std::size_t at = 0;
  } reader{&png};
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  Bytes out;
  // png_error longjmps back here with a nonzero value, skipping to the cleanup and leaving out
  // empty.
  if (setjmp(png_jmpbuf(read)) == 0) {
    png_set_read_fn(read, &reader, [](png_structp p, png_bytep data, png_size_t length) {
      auto* r = static_cast<Reader*>(png_get_io_ptr(p));
      // Written as a subtraction so at plus length cannot overflow; at never passes size, so the
      // subtraction does not wrap.
      if (r->bytes->size() - r->at < length) png_error(p, "short");
      std::memcpy(data, r->bytes->data() + r->at, length);
      r->at += length;
    });
    png_read_info(read, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // The profile pointer belongs to libpng and is copied before the read struct is destroyed.
    if (png_get_iCCP(read, info, &name, &compression, &profile, &length))
      out.assign(profile, profile + length);
  }
  png_destroy_read_struct(&read, &info, nullptr);
  return out;
}

Bytes WideGamutProfile() {
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  // Red, green and blue primaries with a D65 white; one gamma-2.2 curve object serves all three
  // channels and is freed once.
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return Saved(profile);
}

Bytes GreedyProfile() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsSetProfileVersion(profile, 2.1);  // so that lcms2 writes the table as 'mft2'
  cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
  // A 3-in, 3-out 16-bit CLUT with 2 grid points per axis stores 2^3 × 3 × 2 = 48 bytes of table.
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, table);
  cmsPipelineFree(table);
  Bytes icc = Saved(profile);
  static constexpr std::uint8_t kLut16[4] = {'m', 'f', 't', '2'};
  const auto at = std::search(icc.begin(), icc.end(), std::begin(kLut16), std::end(kLut16));
  if (at == icc.end()) return {};
  // After this, a reader trusting the header expects 255^3 × 3 × 2 = 99,488,250 bytes of table
  // while the file still holds 48. The first "mft2" found is patched; an empty result means none
  // was found.
  at[10] = 255;  // the grid points, after the type, 4 reserved bytes and the channel counts
  return icc;
}

Bytes SrgbProfileOfAnotherWriter() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  // Same colorimetry as cmsCreate_sRGBProfile, but a different description tag, so the bytes
  // differ from lcms2's own sRGB.
  cmsMLUsetASCII(description, "en", "US", "sRGB of another writer");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  return Saved(profile);
}

Bytes GreyProfile() {
  // Gamma 1.8 on a D50 white point.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return Saved(profile);
}

TDib ConvertedByLcms(const TDib& picture, const Bytes& icc) {
  const LcmsProfile source{
      cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()))};
  const LcmsProfile srgb{cmsCreate_sRGBProfile()};
  const bool grey = cmsGetColorSpace(source.handle) == cmsSigGrayData;
  // A grey source reads TYPE_GRAY_8, which uses only the first byte of samples, so in.r alone
  // drives the grey result.
  cmsHTRANSFORM transform = cmsCreateTransform(source.handle, grey ? TYPE_GRAY_8 : TYPE_RGB_8,
                                               srgb.handle, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  TDib out = MakeBitmap(picture.Width(), picture.Height(), [&](int x, int y) {
    const Rgb in = PixelAt(picture, x, y);
    const std::uint8_t samples[3] = {in.r, in.g, in.b};
    std::uint8_t result[3] = {};
    cmsDoTransform(transform, samples, result, 1);
    return Rgb{result[0], result[1], result[2]};
  });
  // The transform is deleted here, before the two LcmsProfile destructors close the profiles it
  // was built from.
  cmsDeleteTransform(transform);
  return out;
}

// Walks a's dimensions, so b must be at least as large. Example: every channel off by 1 gives mse
// 1 and 10 × log10(65025) ≈ 48.13 dB; identical pictures return the cap of 99.
double Psnr(const TDib& a, const TDib& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const Rgb p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      for (const auto& [u, v] : {std::pair{p.r, q.r}, std::pair{p.g, q.g}, std::pair{p.b, q.b}})
        sum += (u - v) * (u - v);
    }
  const double mse = sum / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace korvane::test

#pragma GCC diagnostic pop
