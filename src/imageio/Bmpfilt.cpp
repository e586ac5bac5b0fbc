/*
 * Reads and writes Windows and OS/2 BMP files to and from 24-bit bitmaps, and probes icon and
 * cursor directories. ParseHeaders reads the file and info headers, the bit-field masks and the
 * palette, checking each against the bytes available, and leaves the stream at the pixel data.
 * BMPReadStream then checks that the data can hold the picture, fills the parameters, and decodes
 * either row by row or through DecodeRle, run once to check and once to fill. BMPWriteStream picks
 * a depth, converts or quantizes, writes placeholder headers, the palette and the rows, then
 * rewrites the headers with the real sizes and offsets.
 */
#include "imageio/Bmpfilt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace korvane {

namespace {

constexpr const char* kUnrecognized = "unrecognized BMP";
// The pixel-count limit is 2^28; width times height above it is refused.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
constexpr int kFileHeaderSize = 14;
// A run of 255 pixels takes two bytes; deltas and an early end may leave more undefined, but a
// picture needing more than this per byte of its data is not one a real encoder writes.
constexpr std::int64_t kMaxRlePixelsPerByte = 256;

// Every rejection of a malformed file throws the same message.
[[noreturn]] void Refuse() { throw EInvalidGraphic(kUnrecognized); }

// Readers of little-endian fields.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t S32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// Writers of little-endian fields; Put32 is two Put16 calls, low half first.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Pixels per metre to dots per inch, half to even; nonsense falls back to the screen.
int DpiFromPpm(std::int32_t ppm, int fallback) {
  // Example: 2835 pixels per metre gives 28.35 * 2.54 = 72.009, so 72 dpi. Zero or negative values
  // round below 1 and take the fallback.
  const double dpi = std::nearbyint(static_cast<double>(ppm) / 100.0 * 2.54);
  return dpi >= 1 ? static_cast<int>(dpi) : fallback;
}

std::uint32_t PpmFromDpi(int dpi) {
  // Example: 72 dpi gives 7200 / 2.54 = 2834.6, so 2835. Zero, negative and NaN results all fail
  // the test and give 0; large values are clamped to the largest signed 32-bit field.
  const double ppm = std::nearbyint(static_cast<double>(dpi) / 2.54 * 100.0);
  if (!(ppm > 0)) return 0;
  return ppm >= 2147483647.0 ? 2147483647u : static_cast<std::uint32_t>(ppm);
}

// One channel of a bit-field pixel: n bits scaled to 0..255 by round(v * 255 / (2^n - 1)).
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;  // 2^n - 1, 0 for an absent channel

  // A zero mask is an absent channel and succeeds with max 0. Example: 0x7C00 has 10 trailing
  // zeros, leaving 0x1F; 0x1F & 0x20 is 0, so the run is contiguous and max is 31. Mask 0x5 leaves
  // 5, and 5 & 6 is 4, so it fails.
  static bool Make(std::uint32_t mask, Channel& out) {
    out = Channel{};
    out.mask = mask;
    if (mask == 0) return true;
    out.shift = std::countr_zero(mask);
    const std::uint64_t bits = mask >> out.shift;
    if ((bits & (bits + 1)) != 0) return false;  // not one contiguous run
    out.max = bits;
    return true;
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    // 2 * 255 * v is even and (2^n - 1) odd, so the quotient never lies on a half.
    return static_cast<std::uint8_t>((2 * 255 * v + max) / (2 * max));
  }
};

// The info header's fields as read; the height is always stored positive, with its sign kept in
// topDown.
struct Info {
  std::uint32_t headerSize = 0;
  bool os2v1 = false;   // 12-byte header, 3-byte palette entries
  bool os2v2 = false;   // 16 to 64 bytes, OS/2 meanings of compression 3 and 4
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = 0;
  std::int32_t xppm = 0, yppm = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool hasMasks = false;
};

// Compression codes of the info header; any other code is refused.
enum : std::uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Reads and checks the headers and the palette; leaves the stream at the pixel data.
struct Parsed {
  Info info;
  std::array<TRGB, 256> palette{};
  int paletteCount = 0;  // entries usable for lookup
  std::vector<TRGB> colorMap;
  std::int64_t dataSize = 0;  // bytes from the pixel data to the end of what may be read
  Channel red, green, blue;
};

// The start argument is the stream position of the "BM" signature; every position below is
// relative to it and must stay under available.
Parsed ParseHeaders(TStream& stream, std::int64_t start, std::int64_t available) {
  Parsed p;
  Info& h = p.info;
  std::uint8_t fileHeader[kFileHeaderSize];
  // The file header and at least a 12-byte info header must fit.
  if (available < kFileHeaderSize + 12) Refuse();
  stream.ReadBuffer(fileHeader, sizeof fileHeader);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Refuse();
  // The file-size field is ignored: writers often get it wrong, and the stream knows better.
  const std::uint32_t dataOffset = U32(fileHeader + 10);

  std::uint8_t header[64] = {};
  stream.ReadBuffer(header, 4);
  h.headerSize = U32(header);
  // Header sizes 13..15 are refused, as is any header reaching past the available bytes.
  if (h.headerSize < 12 || (h.headerSize > 12 && h.headerSize < 16) ||
      h.headerSize > available - kFileHeaderSize)
    Refuse();
  // Only the first 64 bytes are kept; the rest of a longer header is skipped, since no field read
  // here lies beyond them.
  const std::uint32_t kept = std::min<std::uint32_t>(h.headerSize, 64);
  stream.ReadBuffer(header + 4, kept - 4);
  if (h.headerSize > 64) stream.Seek(h.headerSize - 64, TSeekOrigin::soCurrent);
  std::int64_t position = kFileHeaderSize + static_cast<std::int64_t>(h.headerSize);

  h.os2v1 = h.headerSize == 12;
  // Any header of 16 to 64 bytes other than 40, 52 and 56 is taken as OS/2 2.x, including exactly
  // 64.
  h.os2v2 = !h.os2v1 && h.headerSize <= 64 && h.headerSize != 40 && h.headerSize != 52 &&
            h.headerSize != 56;
  if (h.os2v1) {
    // The 12-byte header has unsigned 16-bit sides, so its height is never negative and
    // compression stays 0.
    h.width = U16(header + 4);
    h.height = U16(header + 6);
    h.bits = U16(header + 10);
  } else {
    h.width = S32(header + 4);
    h.height = S32(header + 8);
    h.bits = U16(header + 14);
    h.compression = U32(header + 16);
    h.xppm = S32(header + 24);
    h.yppm = S32(header + 28);
    h.colorsUsed = U32(header + 32);
  }
  // A negative height marks rows stored top to bottom; the height is 64-bit, so negating the
  // smallest 32-bit value cannot overflow.
  if (h.height < 0) {
    h.topDown = true;
    h.height = -h.height;
  }
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxBitmapSide || h.height > kMaxBitmapSide ||
      h.width * h.height > kMaxPixels)
    Refuse();
  switch (h.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: Refuse();
  }
  switch (h.compression) {
    case kRGB: break;
    case kRLE8: if (h.bits != 8) Refuse(); break;
    case kRLE4: if (h.bits != 4) Refuse(); break;
    case kBitFields:
    case kAlphaBitFields:
      // OS/2 2.x uses 3 for Huffman-coded fax data, which is not supported.
      if (h.os2v2 || (h.bits != 16 && h.bits != 32)) Refuse();
      break;
    default: Refuse();
  }

  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // Headers of 52 bytes or more carry the masks at offset 40; shorter ones are followed by three
    // masks, or four for compression 6. Only the first three are kept.
    if (h.headerSize >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = U32(header + 40 + 4 * i);
    } else {
      const int count = h.compression == kAlphaBitFields ? 4 : 3;
      std::uint8_t masks[16];
      if (position + 4 * count > available) Refuse();
      stream.ReadBuffer(masks, static_cast<std::size_t>(4 * count));
      for (int i = 0; i < 3; ++i) h.masks[i] = U32(masks + 4 * i);
      position += 4 * count;
    }
    h.hasMasks = true;
  } else if (h.bits == 16) {
    // Uncompressed 16-bit pixels use 5-5-5 masks and 32-bit pixels 8-8-8.
    h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
  } else if (h.bits == 32) {
    h.masks[0] = 0xFF0000, h.masks[1] = 0x00FF00, h.masks[2] = 0x0000FF;
  }
  if (h.bits >= 16) {
    if (!Channel::Make(h.masks[0], p.red) || !Channel::Make(h.masks[1], p.green) ||
        !Channel::Make(h.masks[2], p.blue))
      Refuse();
    // A 16-bit pixel cannot carry mask bits above bit 15.
    if (h.bits == 16 && ((h.masks[0] | h.masks[1] | h.masks[2]) >> 16) != 0) Refuse();
  }

  // The palette: counted entries must all be in the file before the pixel data; an implied
  // count (2^bits) shrinks to what fits, as short OS/2 palettes need.
  const int entrySize = h.os2v1 ? 3 : 4;
  // The 12-byte header has no colour count; a zero count means 2^bits entries for up to 8 bits and
  // none above. Example: an 8-bit 12-byte file with its data at offset 74 has room for (74 - 26) /
  // 3 = 16 entries, so the implied 256 shrinks to 16, whereas an explicit count over the room is
  // refused.
  const bool explicitCount = !h.os2v1 && h.colorsUsed != 0;
  std::int64_t entries = explicitCount ? h.colorsUsed : (h.bits <= 8 ? (1 << h.bits) : 0);
  if (dataOffset != 0) {
    if (dataOffset < position || dataOffset >= available) Refuse();
    const std::int64_t room = (dataOffset - position) / entrySize;
    if (entries > room) {
      if (explicitCount) Refuse();
      entries = room;
    }
  }
  if (position + entries * entrySize > available) Refuse();
  // Past 256 entries only the first 256 are read, but the position still counts every entry.
  const std::int64_t keptEntries = std::min<std::int64_t>(entries, 256);
  p.colorMap.resize(static_cast<std::size_t>(keptEntries));
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(keptEntries * entrySize));
  stream.ReadBuffer(raw.data(), raw.size());
  for (std::int64_t i = 0; i < keptEntries; ++i) {
    const std::uint8_t* e = raw.data() + i * entrySize;
    p.colorMap[static_cast<std::size_t>(i)] = TRGB{e[0], e[1], e[2]};
  }
  position += entries * entrySize;
  if (h.bits <= 8) {
    // Lookups are limited to 2^bits entries, and decoding refuses any index at or beyond this
    // count.
    p.paletteCount = static_cast<int>(std::min<std::int64_t>(keptEntries, 1 << h.bits));
    std::copy_n(p.colorMap.begin(), p.paletteCount, p.palette.begin());
  }

  // A zero data offset means the pixel data follows the palette directly.
  if (dataOffset != 0) position = dataOffset;
  if (position >= available) Refuse();
  stream.SetPosition(start + position);
  p.dataSize = available - position;
  return p;
}

void FillParams(const Parsed& p, TIOParamsVals& params) {
  const Info& h = p.info;
  // Header size 12 reports OS/2 1.x, 64 OS/2 2.x, 40 version 3; every other size reports the plain
  // version.
  params.BMP_Version = h.os2v1 ? ioBMP_BMOS2V1
                       : h.headerSize == 64 ? ioBMP_BMOS2V2
                       : h.headerSize == 40 ? ioBMP_BM3
                                            : ioBMP_BM;
  params.BMP_Compression =
      h.compression == kRLE8 || h.compression == kRLE4 ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
  params.Width = static_cast<int>(h.width);
  params.Height = static_cast<int>(h.height);
  if (h.os2v1) {
    params.DpiX = gSystemDPIX;
    params.DpiY = gSystemDPIY;
  } else {
    params.DpiX = DpiFromPpm(h.xppm, gSystemDPIX);
    params.DpiY = DpiFromPpm(h.yppm, gSystemDPIY);
  }
  switch (h.bits) {
    // A 16-bit file is reported as 5 bits per sample whatever its masks are.
    case 16: params.BitsPerSample = 5, params.SamplesPerPixel = 3; break;
    case 24:
    case 32: params.BitsPerSample = 8, params.SamplesPerPixel = 3; break;
    default: params.BitsPerSample = h.bits, params.SamplesPerPixel = 1; break;
  }
  params.SetColorMap(p.colorMap);
}

// The bitmap stores blue, green, red.
inline void PutPixel(std::uint8_t* px, TRGB c) {
  px[0] = c.b;
  px[1] = c.g;
  px[2] = c.r;
}

// One uncompressed file row into a 24-bit bitmap row.
void DecodeRow(const Parsed& p, const std::uint8_t* in, std::uint8_t* out, int width) {
  const int bits = p.info.bits;
  if (bits <= 8) {
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int x = 0; x < width; ++x, out += 3) {
      // Pixels are packed from the high bits down. Example at 4 bits: x = 0 shifts by 4 and x = 1
      // by 0; at 1 bit, x = 0 shifts by 7.
      const int shift = 8 - bits * (x % perByte + 1);
      const int index = (in[x / perByte] >> shift) & mask;
      if (index >= p.paletteCount) Refuse();
      PutPixel(out, p.palette[static_cast<std::size_t>(index)]);
    }
  } else if (bits == 16) {
    for (int x = 0; x < width; ++x, out += 3, in += 2) {
      const std::uint32_t v = U16(in);
      out[0] = p.blue(v);
      out[1] = p.green(v);
      out[2] = p.red(v);
    }
  } else if (bits == 32) {
    // Without explicit masks the bytes are copied as they stand and the fourth is dropped, the
    // same result as the default 8-8-8 masks.
    if (!p.info.hasMasks) {
      for (int x = 0; x < width; ++x, out += 3, in += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    } else {
      for (int x = 0; x < width; ++x, out += 3, in += 4) {
        const std::uint32_t v = U32(in);
        out[0] = p.blue(v);
        out[1] = p.green(v);
        out[2] = p.red(v);
      }
    }
  }
}

// Rows are padded to a multiple of 4 bytes. Example: 10 pixels at 24 bits give (240 + 31) / 32 * 4
// = 32 bytes.
std::int64_t RowLength(std::int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// Walks RLE4/RLE8 codes, refusing runs and deltas that leave the image. Encoders that pad each
// row write runs into the pixels an uncompressed row would pad with: those are consumed and
// dropped. Without a target it only checks, so that nothing is allocated for a file that will be
// refused. Returns false when stopped through Aborting.
bool DecodeRle(const Parsed& p, const std::uint8_t* data, std::size_t size, TDib* target,
               TProgressRec* progress) {
  const bool rle8 = p.info.compression == kRLE8;
  const std::int64_t width = p.info.width, height = p.info.height;
  const int bits = rle8 ? 8 : 4;
  // The pixels a padded row holds. Example: RLE4 at width 5 gives a 4-byte row, so 8 pixels; runs
  // may reach x = 8, and pixels from x = 5 on are dropped.
  const std::int64_t padded = RowLength(width, bits) * 8 / bits;
  std::int64_t x = 0, y = 0;
  std::size_t i = 0;
  const auto pixel = [&](std::int64_t px, int index) {
    // The index is checked even without a target, so the checking pass refuses exactly what the
    // filling pass would.
    if (index >= p.paletteCount) Refuse();
    if (!target || px >= width) return;
    // As in the uncompressed path, file rows map to bitmap rows in order, except that top-down
    // files are flipped.
    const int row = static_cast<int>(p.info.topDown ? height - 1 - y : y);
    PutPixel(target->Row(row) + 3 * px, p.palette[static_cast<std::size_t>(index)]);
  };
  const auto rows = [&](std::int64_t n) {
    if (progress && n > 0) progress->Advance(n);
  };
  while (y < height) {
    // Data that stops before the end code or the top row's line end is a truncated file.
    if (i + 2 > size) Refuse();
    const int a = data[i], b = data[i + 1];
    i += 2;
    if (a > 0) {
      if (x + a > padded) Refuse();
      for (int k = 0; k < a; ++k)
        pixel(x + k, rle8 ? b : (k & 1 ? b & 15 : b >> 4));
      x += a;
    } else if (b == 0) {
      x = 0;
      ++y;
      rows(1);
      if (progress && progress->Aborted()) return false;
    } else if (b == 1) {
      break;
    } else if (b == 2) {
      if (i + 2 > size) Refuse();
      x += data[i];
      const int dy = data[i + 1];
      i += 2;
      if (x > width || y + dy >= height) Refuse();
      y += dy;
      rows(dy);
    } else {
      // Absolute mode: b (3 or more) literal pixels, padded to an even byte count. Example: RLE4
      // with b = 5 takes 3 bytes and advances 4.
      const std::size_t bytes = rle8 ? b : (static_cast<std::size_t>(b) + 1) / 2;
      if (i + bytes > size || x + b > padded) Refuse();
      for (int k = 0; k < b; ++k) {
        const std::uint8_t v = data[i + (rle8 ? k : k / 2)];
        pixel(x + k, rle8 ? v : (k & 1 ? v & 15 : v >> 4));
      }
      x += b;
      i += bytes + (bytes & 1);
    }
  }
  return true;
}

}  // namespace

void BMPReadStream(TStream& stream, TDib& bitmap, std::int64_t totalSize, bool paramsOnly,
                   TProgressRec& progress, TIOParamsVals& params) {
  try {
    const std::int64_t start = stream.Position();
    // A positive totalSize limits how far the parse may read; otherwise everything to the stream's
    // end may be read.
    std::int64_t available = stream.Size() - start;
    if (totalSize > 0) available = std::min(available, totalSize);
    const Parsed p = ParseHeaders(stream, start, available);
    const Info& h = p.info;
    // Parameters are filled into a copy, so the caller's are only changed when the read succeeds
    // or when only parameters are wanted.
    TIOParamsVals filled = params;
    FillParams(p, filled);
    const int width = static_cast<int>(h.width), height = static_cast<int>(h.height);
    if (h.compression == kRGB || h.compression == kBitFields || h.compression == kAlphaBitFields) {
      // Uncompressed data must hold every padded row in full.
      if (RowLength(h.width, h.bits) * h.height > p.dataSize) Refuse();
    } else if (p.dataSize > std::numeric_limits<std::int32_t>::max() ||
               h.width * h.height > p.dataSize * kMaxRlePixelsPerByte) {
      Refuse();
    }
    if (paramsOnly) {
      params = std::move(filled);
      return;
    }

    TDib out;
    progress.SetTotal(height);
    if (h.compression == kRLE8 || h.compression == kRLE4) {
      std::vector<std::uint8_t> data(static_cast<std::size_t>(p.dataSize));
      stream.ReadBuffer(data.data(), data.size());
      // The check-only pass throws through Refuse before any bitmap is allocated; its result is
      // ignored because it has no progress to abort through.
      DecodeRle(p, data.data(), data.size(), nullptr, nullptr);
      if (!out.SetSize(width, height, TPixelFormat::pf24bit, TDibPages::OnFirstWrite))
        Refuse();
      // An abort returns with neither the bitmap nor the parameters changed.
      if (!DecodeRle(p, data.data(), data.size(), &out, &progress)) return;
    } else {
      if (!out.SetSize(width, height, TPixelFormat::pf24bit, TDibPages::OnFirstWrite))
        Refuse();
      const std::size_t rowLength = static_cast<std::size_t>(RowLength(h.width, h.bits));
      const std::size_t used = static_cast<std::size_t>(3) * width;
      // Bottom-up 24-bit rows need neither reordering nor conversion.
      if (h.bits == 24 && !h.topDown) {
        // The file's rows are the bitmap's rows, in the same order: read them in large blocks
        // straight into the bitmap (one system call, no copy through the stream's buffer), then
        // report row by row as usual.
        const int block =
            static_cast<int>(std::max<std::size_t>(1, (std::size_t{4} << 20) / rowLength));
        // Example: a 3000-byte row gives blocks of 4 MiB / 3000 = 1398 rows; a row over 4 MiB
        // gives blocks of one row.
        for (int first = 0; first < height; first += block) {
          if (progress.Aborted()) return;
          const int rows = std::min(block, height - first);
          stream.ReadBuffer(out.Row(first), rowLength * static_cast<std::size_t>(rows));
          for (int r = first; r < first + rows; ++r) {
            if (progress.Aborted()) return;
            // The row's padding bytes past 3 * width are cleared.
            std::memset(out.Row(r) + used, 0, rowLength - used);
            progress.Advance();
          }
        }
      } else {
        std::vector<std::uint8_t> row(h.bits == 24 ? 0 : rowLength);
        for (int fileRow = 0; fileRow < height; ++fileRow) {
          if (progress.Aborted()) return;
          std::uint8_t* target = out.Row(h.topDown ? height - 1 - fileRow : fileRow);
          if (h.bits == 24) {
            stream.ReadBuffer(target, rowLength);
            std::memset(target + used, 0, rowLength - used);
          } else {
            stream.ReadBuffer(row.data(), rowLength);
            DecodeRow(p, row.data(), target, width);
          }
          progress.Advance();
        }
      }
    }
    // An abort leaves the caller's bitmap and parameters as they were.
    if (progress.Aborted()) return;
    bitmap = std::move(out);
    params = std::move(filled);
  } catch (const EInvalidGraphic&) {
    throw;
  } catch (const std::exception&) {
    // Short reads, failed seeks and exhausted memory all mean the same to the user.
    throw EInvalidGraphic(kUnrecognized);
  }
}

namespace {

// RLE codes of one row of indices, as the writer emits them.
class RleRowWriter {
 public:
  RleRowWriter(bool rle4, std::vector<std::uint8_t>& out) : rle4_(rle4), out_(out) {}

  void Row(const std::uint8_t* idx, int width) {
    int literalStart = 0;
    int i = 0;
    while (i < width) {
      // Two equal neighbours start a run: the pending literals are written first, then a run of up
      // to 255. RLE4 packs the index into both nibbles. Example: 3, 3, 3, 5 gives (3, 0x33) and
      // then (1, 0x50).
      if (i + 1 < width && idx[i] == idx[i + 1]) {
        Literal(idx + literalStart, i - literalStart);
        int run = 1;
        while (i + run < width && run < 255 && idx[i + run] == idx[i]) ++run;
        Emit(static_cast<std::uint8_t>(run),
             rle4_ ? static_cast<std::uint8_t>(idx[i] << 4 | idx[i]) : idx[i]);
        i += run;
        literalStart = i;
      } else {
        ++i;
        // A literal stretch is written as soon as it reaches 255 pixels, the largest count one
        // code can hold.
        if (i - literalStart == 255) {
          Literal(idx + literalStart, 255);
          literalStart = i;
        }
      }
    }
    Literal(idx + literalStart, width - literalStart);
    // Each row ends with the end-of-line code; the end-of-bitmap code is written once after the
    // last row.
    Emit(0, 0);
  }

 private:
  void Emit(std::uint8_t a, std::uint8_t b) {
    out_.push_back(a);
    out_.push_back(b);
  }
  void Literal(const std::uint8_t* idx, int n) {
    if (n <= 0) return;
    // One or two literals are written as runs, since absolute mode needs at least 3 pixels (counts
    // 1 and 2 are escapes); an RLE4 run of 2 alternates its nibbles, so it holds two different
    // indices exactly.
    if (n == 1) {
      Emit(1, rle4_ ? static_cast<std::uint8_t>(idx[0] << 4) : idx[0]);
    } else if (n == 2) {
      if (rle4_) {
        Emit(2, static_cast<std::uint8_t>(idx[0] << 4 | idx[1]));
      } else {
        Emit(1, idx[0]);
        Emit(1, idx[1]);
      }
    } else {
      Emit(0, static_cast<std::uint8_t>(n));
      std::size_t bytes = 0;
      if (rle4_) {
        for (int k = 0; k < n; k += 2, ++bytes)
          out_.push_back(static_cast<std::uint8_t>(idx[k] << 4 | (k + 1 < n ? idx[k + 1] : 0)));
      } else {
        out_.insert(out_.end(), idx, idx + n);
        bytes = static_cast<std::size_t>(n);
      }
      // Absolute data is padded to an even byte count, as the reader expects.
      if (bytes & 1) out_.push_back(0);
    }
  }

  bool rle4_;
  std::vector<std::uint8_t>& out_;
};

}  // namespace

void BMPWriteStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                    TProgressRec& progress) {
  if (bitmap.Empty()) throw EInvalidGraphic("There is no image to write");
  // 1 and 4 bits are taken as requested; otherwise a single sample gives 8 bits and anything else
  // 24. Example: 8 bits and 3 samples give 24; 2 bits and 1 sample give 8.
  const int bits = params.BitsPerSample == 1 || params.BitsPerSample == 4 ? params.BitsPerSample
                   : params.SamplesPerPixel == 1                          ? 8
                                                                          : 24;
  const bool os2v1 = params.BMP_Version == ioBMP_BMOS2V1;
  // 12-byte headers for OS/2 1.x, 64 for OS/2 2.x, 40 for every other version.
  const std::uint32_t headerSize = os2v1 ? 12 : params.BMP_Version == ioBMP_BMOS2V2 ? 64 : 40;
  // RLE is written only at 4 or 8 bits and never with the 12-byte header.
  const bool rle = !os2v1 && params.BMP_Compression == ioBMP_RLE && (bits == 4 || bits == 8);
  const int width = bitmap.Width(), height = bitmap.Height();
  // The 12-byte header has 16-bit sides.
  if (os2v1 && (width > 0xFFFF || height > 0xFFFF)) throw EInvalidGraphic("Image too large for BMP");

  // The pixels to write: a black-and-white bitmap for 1 bit, a 24-bit one otherwise.
  TDib converted;
  const TDib* source = &bitmap;
  if (bits == 1) {
    if (TStatus s = MakeBlackWhite(bitmap, converted); !s) throw std::bad_alloc();
    source = &converted;
  } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    if (TStatus s = ConvertTo24Bit(bitmap, converted); !s) throw std::bad_alloc();
    source = &converted;
  }
  const int paletteSize = bits <= 8 ? 1 << bits : 0;
  std::vector<TRGB> palette(static_cast<std::size_t>(paletteSize));
  std::unique_ptr<TVxQuantizer> quantizer;
  if (bits == 4 || bits == 8) {
    // The quantizer builds the palette of 16 or 256 entries and later maps each pixel to an index.
    quantizer = std::make_unique<TVxQuantizer>(*source, palette.data(), paletteSize);
  } else if (bits == 1) {
    // The 1-bit palette is the converted bitmap's two entries.
    palette = {ToRGB(source->Palette()[0]), ToRGB(source->Palette()[1])};
  }
  // The palette written is reported back through the parameters.
  if (bits <= 8) params.SetColorMap(palette);

  const std::int64_t start = stream.Position();
  // The file header is written as a placeholder and rewritten at the end with the file size and
  // data offset.
  std::uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
  stream.WriteBuffer(fileHeader, sizeof fileHeader);

  std::uint8_t info[64] = {};
  const auto makeInfo = [&](std::uint32_t imageSize) {
    Put32(info, headerSize);
    if (os2v1) {
      Put16(info + 4, static_cast<std::uint32_t>(width));
      Put16(info + 6, static_cast<std::uint32_t>(height));
      Put16(info + 8, 1);
      Put16(info + 10, static_cast<std::uint32_t>(bits));
      return;
    }
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height));
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<std::uint32_t>(bits));
    Put32(info + 16, rle ? (bits == 4 ? kRLE4 : kRLE8) : kRGB);
    Put32(info + 20, imageSize);
    Put32(info + 24, PpmFromDpi(params.DpiX));
    Put32(info + 28, PpmFromDpi(params.DpiY));
    // The colour count is the palette size, 0 at 24 bits.
    Put32(info + 32, static_cast<std::uint32_t>(paletteSize));
    Put32(info + 36, std::uint32_t{1} << bits);
  };
  // The first pass writes an image size of 0; the real size is put in once the data is written.
  makeInfo(0);
  stream.WriteBuffer(info, headerSize);
  for (const TRGB& c : palette) {
    const std::uint8_t entry[4] = {c.b, c.g, c.r, 0};
    // The 12-byte header uses 3-byte palette entries.
    stream.WriteBuffer(entry, os2v1 ? 3 : 4);
  }
  const std::int64_t dataStart = stream.Position();

  const std::size_t rowLength = static_cast<std::size_t>(RowLength(width, bits));
  std::vector<std::uint8_t> row(rowLength, 0);
  std::vector<std::uint8_t> indices(bits == 4 || bits == 8 ? static_cast<std::size_t>(width) : 0);
  std::vector<std::uint8_t> codes;
  RleRowWriter rleWriter(bits == 4, codes);
  const std::size_t used24 = static_cast<std::size_t>(3) * width;
  const std::uint8_t zeros[4] = {0, 0, 0, 0};
  progress.SetTotal(height);
  for (int y = 0; y < height; ++y) {
    if (progress.Aborted()) return;
    const std::uint8_t* in = source->Row(y);
    if (bits == 24) {
      stream.WriteBuffer(in, used24);
      stream.WriteBuffer(zeros, rowLength - used24);
    } else if (bits == 1) {
      const std::size_t bytes = static_cast<std::size_t>((width + 7) / 8);
      std::memcpy(row.data(), in, bytes);
      // Bits past the width in the last byte are cleared. Example: width 10 gives 2 bytes, and
      // 0xFF00 >> 2 keeps the top 2 bits (0xC0).
      if (width & 7) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width & 7));
      stream.WriteBuffer(row.data(), rowLength);
    } else {
      for (int x = 0; x < width; ++x)
        indices[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(quantizer->GetPixelIndex(in + 3 * x));
      if (rle) {
        codes.clear();
        rleWriter.Row(indices.data(), width);
        // RLE rows have their own length, so the padded row buffer is not used.
        stream.WriteBuffer(codes.data(), codes.size());
      } else if (bits == 8) {
        std::memcpy(row.data(), indices.data(), indices.size());
        stream.WriteBuffer(row.data(), rowLength);
      } else {
        std::fill(row.begin(), row.end(), 0);
        // Even pixels go into the high nibble and odd ones into the low.
        for (int x = 0; x < width; ++x)
          row[static_cast<std::size_t>(x / 2)] |=
              static_cast<std::uint8_t>(x & 1 ? indices[static_cast<std::size_t>(x)]
                                              : indices[static_cast<std::size_t>(x)] << 4);
        stream.WriteBuffer(row.data(), rowLength);
      }
    }
    progress.Advance();
  }
  if (progress.Aborted()) return;
  if (rle) {
    const std::uint8_t end[2] = {0, 1};
    stream.WriteBuffer(end, 2);
  }

  const std::int64_t end = stream.Position();
  // Any size or offset past 32 bits makes the file unwritable.
  const auto field = [](std::int64_t v) {
    if (v > std::numeric_limits<std::uint32_t>::max()) throw EInvalidGraphic("Image too large for BMP");
    return static_cast<std::uint32_t>(v);
  };
  // File size at offset 2, data offset at 10; then the stream is left at the end of the data.
  Put32(fileHeader + 2, field(end - start));
  Put32(fileHeader + 10, field(dataStart - start));
  makeInfo(field(end - dataStart));
  stream.SetPosition(start);
  stream.WriteBuffer(fileHeader, sizeof fileHeader);
  stream.WriteBuffer(info, headerSize);
  stream.SetPosition(end);
}

namespace {

// Probes an icon or cursor directory without consuming it: more than 22 bytes must remain, the
// reserved word must be 0, the type must match and the count must be positive. Each 16-byte entry
// needs a zero reserved byte, a nonzero size at 8 and a data offset at 12 no earlier than the end
// of the entries read so far. Stream errors count as a failed probe, and the position is always
// restored.
bool TryDirectory(TStream& stream, int type) {
  const std::int64_t start = stream.Position();
  bool ok = false;
  try {
    if (stream.Size() - start > 22) {
      std::uint8_t head[6];
      stream.ReadBuffer(head, 6);
      const int count = U16(head + 4);
      ok = U16(head) == 0 && U16(head + 2) == type && count > 0;
      for (int i = 0; ok && i < count; ++i) {
        std::uint8_t entry[16];
        stream.ReadBuffer(entry, 16);
        const std::uint32_t entryEnd = static_cast<std::uint32_t>(6 + 16 * (i + 1));
        ok = entry[3] == 0 && U32(entry + 8) != 0 && U32(entry + 12) >= entryEnd;
      }
    }
  } catch (const EStreamError&) {
    ok = false;
  }
  stream.SetPosition(start);
  return ok;
}

}  // namespace

bool ICOTryStream(TStream& stream) { return TryDirectory(stream, 1); }
bool CURTryStream(TStream& stream) { return TryDirectory(stream, 2); }

}  // namespace korvane
