// PNG writing through libpng 1.6: black and white at one bit, a 256-colour palette from the
// quantizer, or 8-bit RGB handed over as the bitmap's own blue, green, red rows.
//
// As in the reader, the frame that sets libpng's jump point owns nothing with a destructor: the
// source bitmap, the quantizer and the row buffer are made beforehand, and the libpng
// structures belong to a job object that frees them however the write ends.
#include "imageio/Pngfiltw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace korvane {

namespace {

// The same message is raised for failed libpng setup and for a libpng error that left no stream
// exception to rethrow.
constexpr const char* kCreateError = "Error on creating PNG";

// WritePNGStream picks the kind, and EncodePng derives the colour type and bit depth from it:
// Grey1 and Palette1 are 1 bit, the others 8.
enum class Kind {
  Grey1,     // black and white (possibly stored inverted in the bitmap)
  Palette1,  // two colours of a 1-bit bitmap that are not black and white
  Palette8,  // 256 colours from the quantizer
  Rgb8,
};

// The job is libpng's I/O pointer, so WriteFn can reach the stream and store an exception. Copies
// are deleted, because two copies would destroy the same libpng structures.
struct PngWriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  // A stream exception caught in WriteFn waits here across the longjmp until WritePNGStream
  // rethrows it.
  std::exception_ptr pending;

  PngWriteJob() = default;
  PngWriteJob(const PngWriteJob&) = delete;
  PngWriteJob& operator=(const PngWriteJob&) = delete;
  ~PngWriteJob() { Destroy(); }
  // The info structure is passed only once it exists. Nulling both pointers makes a later call,
  // such as the destructor's, do nothing.
  void Destroy() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    png = nullptr;
    info = nullptr;
  }
};

// libpng requires the error handler not to return, so it jumps back to the setjmp in EncodePng,
// which then returns false. The message is dropped.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningFn(png_structp, png_const_charp) {}

// A C++ exception must not pass through libpng's C frames, so it is caught and stored here.
// png_error then jumps only after the handler has finished.
void WriteFn(png_structp png, png_bytep data, png_size_t length) {
  auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    job->stream->WriteBuffer(data, length);
  } catch (...) {
    job->pending = std::current_exception();
    failed = true;
  }
  if (failed) png_error(png, "Write Error");
}

// Buffering and flushing are left to the stream.
void FlushFn(png_structp) {}

// Converts dots per inch to pixels per metre, since an inch is 0.0254 m: 300 dpi gives 11811.02,
// which rounds to 11811. Zero, negative and NaN give 0, and values at or above 2^31 - 1 are capped
// there.
png_uint_32 PpmFromDpi(int dpi) {
  const double ppm = std::nearbyint(static_cast<double>(dpi) * 100.0 / 2.54);
  if (!(ppm > 0)) return 0;
  return ppm >= 2147483647.0 ? 2147483647u : static_cast<png_uint_32>(ppm);
}

// Everything EncodePng reads, pointing at objects that WritePNGStream owns for the whole write.
struct Plan {
  const TDib* source = nullptr;
  Kind kind = Kind::Rgb8;
  bool invert = false;  // Grey1 from a bitmap whose entry 0 is white
  const TVxQuantizer* quantizer = nullptr;
  const TRGB* palette = nullptr;  // 256 entries for Palette8
  // This row buffer is the source width plus 8 bytes, enough for a Palette8 index row and for an
  // inverted 1-bit row.
  std::uint8_t* row = nullptr;    // room for one row of the file
};

// The palette entry of a two-colour bitmap closest to `c`.
int NearestOfTwo(const std::array<TColor, 2>& palette, TColor c) {
  const auto distance = [c](TColor p) {
    return std::abs(RedOf(p) - RedOf(c)) + std::abs(GreenOf(p) - GreenOf(c)) +
           std::abs(BlueOf(p) - BlueOf(c));
  };
  return distance(palette[1]) < distance(palette[0]) ? 1 : 0;
}

// Returns true when the image is written or the progress record was aborted, and false when libpng
// jumped back through ErrorFn. The header chunks must all be set before png_write_info, and rows
// only follow it.
bool EncodePng(PngWriteJob& job, const Plan& plan, const TIOParamsVals& params,
               TProgressRec& progress) {
  // A libpng error, including the one WriteFn raises, returns here with a nonzero value.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  png_infop info = job.info;
  png_set_write_fn(png, &job, WriteFn, FlushFn);

  const TDib& source = *plan.source;
  const png_uint_32 width = static_cast<png_uint_32>(source.Width());
  const png_uint_32 height = static_cast<png_uint_32>(source.Height());
  const int colorType = plan.kind == Kind::Grey1 ? PNG_COLOR_TYPE_GRAY
                        : plan.kind == Kind::Rgb8 ? PNG_COLOR_TYPE_RGB
                                                  : PNG_COLOR_TYPE_PALETTE;
  const int depth = plan.kind == Kind::Grey1 || plan.kind == Kind::Palette1 ? 1 : 8;
  png_set_IHDR(png, info, width, height, depth, colorType,
               params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

  const TColor background = ToColor(params.PNG_Background);
  png_color entries[256] = {};
  png_color_16 bkgd{};
  if (plan.kind == Kind::Palette8) {
    for (int i = 0; i < 256; ++i)
      entries[i] = png_color{plan.palette[i].r, plan.palette[i].g, plan.palette[i].b};
    png_set_PLTE(png, info, entries, 256);
    // The background's index is whatever the quantizer maps it to, as for any pixel.
    bkgd.index = static_cast<png_byte>(plan.quantizer->GetRGBIndex(params.PNG_Background));
  } else if (plan.kind == Kind::Palette1) {
    const auto& two = source.Palette();
    for (int i = 0; i < 2; ++i)
      entries[i] = png_color{RedOf(two[static_cast<std::size_t>(i)]),
                             GreenOf(two[static_cast<std::size_t>(i)]),
                             BlueOf(two[static_cast<std::size_t>(i)])};
    png_set_PLTE(png, info, entries, 2);
    bkgd.index = static_cast<png_byte>(NearestOfTwo(two, background));
  } else if (plan.kind == Kind::Grey1) {
    // In Grey1, sample 1 is white, so a light background becomes 1: (200, 200, 200) has lightness
    // 198.
    bkgd.gray = ColorLightness(background) >= 128 ? 1 : 0;
  } else {
    // Samples at the image's own depth: 8 bits.
    bkgd.red = params.PNG_Background.r;
    bkgd.green = params.PNG_Background.g;
    bkgd.blue = params.PNG_Background.b;
  }

  const png_uint_32 ppmX = PpmFromDpi(params.DpiX), ppmY = PpmFromDpi(params.DpiY);
  // The pHYs chunk is written only when both resolutions convert to a positive value.
  if (ppmX > 0 && ppmY > 0) png_set_pHYs(png, info, ppmX, ppmY, PNG_RESOLUTION_METER);
  // Any filter setting other than SUB and PAETH writes with no filter.
  switch (params.PNG_Filter) {
    case ioPNG_FILTER_SUB: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB); break;
    case ioPNG_FILTER_PAETH: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH); break;
    default: png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE); break;
  }
  png_set_bKGD(png, info, &bkgd);
  // zlib levels run from 0 to 9, so other values are clamped.
  png_set_compression_level(png, std::clamp(params.PNG_Compression, 0, 9));
  // The bitmap's 24-bit rows are blue, green, red, and libpng swaps them to RGB as it writes.
  png_set_bgr(png);
  png_write_info(png, info);
  // With Adam7 this returns 7 passes, otherwise 1, and each pass takes every row again.
  const int passes = png_set_interlace_handling(png);

  // Bytes in a 1-bit row: width 10 needs 2.
  const std::size_t packed = (width + 7) / 8;
  progress.SetTotal(static_cast<std::int64_t>(passes) * height);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      // An abort stops here without png_write_end, and the caller sees a normal return.
      if (progress.Aborted()) return true;
      const std::uint8_t* in = source.ScanLine(static_cast<int>(y));
      png_bytep out = const_cast<png_bytep>(in);  // libpng does not write into the rows it gets
      if (plan.kind == Kind::Palette8) {
        for (png_uint_32 x = 0; x < width; ++x)
          plan.row[x] = static_cast<std::uint8_t>(plan.quantizer->GetPixelIndex(in + 3 * x));
        out = plan.row;
      } else if (plan.invert) {
        // Whole bytes are inverted, padding bits included, so 0 means black as Grey1 requires.
        for (std::size_t i = 0; i < packed; ++i) plan.row[i] = static_cast<std::uint8_t>(~in[i]);
        out = plan.row;
      }
      png_write_row(png, out);
      progress.Advance();
    }
  png_write_end(png, info);
  return true;
}

}  // namespace

void WritePNGStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                    TProgressRec& progress) {
  if (bitmap.Empty()) throw EInvalidGraphic("There is no image to write");
  Plan plan;
  TDib converted;
  plan.source = &bitmap;
  // One sample of one bit gives a 1-bit file. Any other bitmap is first made black and white, and
  // a failed MakeBlackWhite is reported as std::bad_alloc.
  if (params.SamplesPerPixel == 1 && params.BitsPerSample == 1) {
    if (bitmap.PixelFormat() != TPixelFormat::pf1bit) {
      if (TStatus s = MakeBlackWhite(bitmap, converted); !s) throw std::bad_alloc();
      plan.source = &converted;
    }
    const auto& two = plan.source->Palette();
    // Black-then-white maps straight onto grey. White-then-black is written as grey with every
    // byte inverted.
    if (two[0] == clBlack && two[1] == clWhite) {
      plan.kind = Kind::Grey1;
    } else if (two[0] == clWhite && two[1] == clBlack) {
      plan.kind = Kind::Grey1;
      plan.invert = true;
    } else {
      // Grey would lose the two colours.
      plan.kind = Kind::Palette1;
    }
  } else {
    // The palette and RGB kinds both read 24-bit rows, so other formats are converted first.
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
      if (TStatus s = ConvertTo24Bit(bitmap, converted); !s) throw std::bad_alloc();
      plan.source = &converted;
    }
    plan.kind = params.SamplesPerPixel == 1 ? Kind::Palette8 : Kind::Rgb8;
  }

  // The palette always holds 256 zero-initialised entries. Entries past the quantizer's count stay
  // black but are still written to PLTE.
  std::vector<TRGB> palette(256);
  std::unique_ptr<TVxQuantizer> quantizer;
  if (plan.kind == Kind::Palette8) {
    quantizer = std::make_unique<TVxQuantizer>(*plan.source, palette.data(), 256);
    plan.quantizer = quantizer.get();
    plan.palette = palette.data();
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(plan.source->Width()) + 8);
  plan.row = row.data();

  PngWriteJob job;
  job.stream = &stream;
  // The error pointer given to libpng is unused, because ErrorFn only jumps.
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, ErrorFn, WarningFn);
  if (!job.png) throw EInvalidGraphic(kCreateError);
  job.info = png_create_info_struct(job.png);
  if (!job.info) throw EInvalidGraphic(kCreateError);
  if (EncodePng(job, plan, params, progress)) return;
  // A stream exception is rethrown as it was, while any other libpng failure becomes kCreateError.
  if (job.pending) std::rethrow_exception(job.pending);
  throw EInvalidGraphic(kCreateError);
}

// Copies the signature and IHDR, inserts the new iCCP chunk, then copies every later chunk except
// any old iCCP. Trailing bytes shorter than a chunk header are dropped.
std::vector<std::uint8_t> WithPngProfile(const std::vector<std::uint8_t>& png,
                                         const std::vector<std::uint8_t>& icc) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The bytes are 8 for the signature, 12 for IHDR's length, type and CRC, and 13 for IHDR's data,
  // 33 in all.
  constexpr std::size_t kHeaderEnd = 8 + 12 + 13;  // the signature and the IHDR chunk
  // Offset 12 is the first chunk's type, after the signature and the 4-byte length.
  if (png.size() < kHeaderEnd || std::memcmp(png.data(), kSignature, 8) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    throw std::runtime_error("not a PNG file");
  const auto be32 = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // The keyword PNG requires (1 to 79 characters), compression method 0, the deflated profile.
  static constexpr char kName[] = "ICC Profile";
  // sizeof kName counts the terminating null, which separates the keyword. The byte pushed next is
  // compression method 0, so the deflated data starts at offset 13.
  std::vector<std::uint8_t> data(kName, kName + sizeof kName);
  data.push_back(0);
  // compressBound gives the worst-case size, and the buffer is cut to the actual size once
  // compress2 has set it.
  uLongf packed = compressBound(static_cast<uLong>(icc.size()));
  data.resize(data.size() + packed);
  if (compress2(data.data() + sizeof kName + 1, &packed, icc.data(), static_cast<uLong>(icc.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("the profile could not be compressed");
  data.resize(sizeof kName + 1 + packed);

  std::vector<std::uint8_t> out(png.begin(), png.begin() + kHeaderEnd);
  const std::size_t chunkStart = out.size();
  put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), {'i', 'C', 'C', 'P'});
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the chunk type and data but not the length, hence the 4-byte skip past
  // chunkStart.
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, out.data() + chunkStart + 4, static_cast<uInt>(data.size() + 4))));
  for (std::size_t at = kHeaderEnd; at + 12 <= png.size();) {
    // A chunk occupies its stated length plus 12 bytes. The next < at test catches a sum that
    // wrapped around.
    const std::size_t next = at + 12 + be32(png.data() + at);
    if (next > png.size() || next < at) throw std::runtime_error("a PNG chunk runs past the end");
    if (std::memcmp(png.data() + at + 4, "iCCP", 4) != 0)
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                 png.begin() + static_cast<std::ptrdiff_t>(next));
    at = next;
  }
  return out;
}

}  // namespace korvane
