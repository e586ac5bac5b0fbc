#include "imageio/Pcxfilter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace korvane {

namespace {

constexpr const char* kUnrecognized = "unrecognized PCX";
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
constexpr int kHeaderSize = 128;
constexpr int kPaletteSize = 768;

[[noreturn]] void Refuse() {
  throw EInvalidGraphic(kUnrecognized);
}

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void Put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

struct Header {
  int version = 0;
  bool rle = false;
  int bits = 0;
  int planes = 0;
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  int dpiX = 0, dpiY = 0;
  std::array<TRGB, 16> palette{};
};

// Refuses what the decoder cannot lay out: only 1, 2, 4 and 8 bits in one plane and 8 bits in
// three planes fill every pixel.
Header ParseHeader(const std::uint8_t* h) {
  Header p;
  if (h[0] != 10 || h[2] > 1 || h[3] == 0 || h[3] > 8) Refuse();
  p.version = h[1];
  p.rle = h[2] == 1;
  p.bits = h[3];
  p.planes = h[65];
  if (p.planes == 1) {
    if (p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8) Refuse();
  } else if (p.planes != 3 || p.bits != 8) {
    Refuse();
  }
  const int xmin = U16(h + 4), ymin = U16(h + 6), xmax = U16(h + 8), ymax = U16(h + 10);
  if (xmax < xmin || ymax < ymin) Refuse();
  p.width = xmax - xmin + 1;
  p.height = ymax - ymin + 1;
  if (static_cast<std::int64_t>(p.width) * p.height > kMaxPixels) Refuse();
  p.dpiX = U16(h + 12);
  p.dpiY = U16(h + 14);
  if (p.dpiX == 0 || p.dpiY == 0) {
    p.dpiX = gSystemDPIX;
    p.dpiY = gSystemDPIY;
  }
  for (int i = 0; i < 16; ++i)
    p.palette[static_cast<std::size_t>(i)] =
        TRGB{h[16 + 3 * i + 2], h[16 + 3 * i + 1], h[16 + 3 * i]};
  p.bytesPerLine = U16(h + 66);
  const std::int64_t needed = (static_cast<std::int64_t>(p.width) * p.bits + 7) / 8;
  if (p.bytesPerLine < needed) Refuse();
  return p;
}

// The top bit of every byte that is 0xC0 or above (a run marker).
inline std::uint64_t MarkerBits(std::uint64_t w) {
  return w & (w << 1) & 0x8080808080808080ull;
}

// Run-length decoding straight from the stream, one plane line at a time: literal stretches
// copied and runs filled sixteen bytes at a time; a run longer than the rest of a line goes on
// in the next.
class RleSource {
 public:
  // The buffer is no larger than the data it will hold.
  RleSource(TStream& in, std::int64_t size)
      : in_(in),
        left_(size),
        buffer_(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, kChunk)) + kAhead) {
    p_ = end_ = buffer_.data();
  }

  // Fills `count` bytes; false when the data ends first.
  bool Line(std::uint8_t* out, std::size_t count) {
    std::uint8_t* const stop = out + count;
    if (run_ > 0) {
      const std::size_t n = std::min<std::size_t>(run_, count);
      std::memset(out, value_, n);
      out += n;
      run_ -= n;
    }
    while (out < stop) {
      if (end_ - p_ < kAhead && left_ > 0) Refill();
#if defined(__SSE2__)
      out = Windows(out, stop);
#endif
      if (out == stop) break;
      if (p_ == end_) return false;
      const std::uint8_t b = *p_++;
      if (b < 0xC0) {
        *out++ = b;
        continue;
      }
      if (p_ == end_) return false;  // Refill keeps kAhead bytes ahead, so this is the end
      const std::size_t n = b & 0x3F;
      const std::uint8_t v = *p_++;
      const std::size_t room = static_cast<std::size_t>(stop - out);
      if (n <= room) {
        std::memset(out, v, n);
        out += n;
      } else {
        std::memset(out, v, room);
        out = stop;
        run_ = n - room;
        value_ = v;
      }
    }
    return true;
  }

 private:
  static constexpr std::int64_t kChunk = 1 << 18;
  // Bytes of data kept ahead: a window and the longest literal copy from its end.
  static constexpr std::ptrdiff_t kAhead = 80;
  // Room a window's step needs in the line: 64 literals and a run of 63, each stored in whole
  // pieces of 16 bytes.
  static constexpr std::ptrdiff_t kRoom = 128;

#if defined(__SSE2__)
  // Decodes windows of 64 bytes of data while the line has room for whatever one step gives.
  // The markers of a window are found at once, so that finding the next one takes a few bit
  // operations rather than a load that waits for the step before. Bytes stored past what a step
  // decodes are overwritten by the steps after.
  std::uint8_t* Windows(std::uint8_t* out, const std::uint8_t* stop) {
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
    while (end_ - p_ >= kAhead && stop - out >= kRoom) {
      const std::uint8_t* const base = p_;
      std::uint64_t high = 0;  // bit i: byte i is 0xC0 or above, a marker or a run's value
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * k));
        const auto bits = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), top)));
        high |= std::uint64_t{bits} << (16 * k);
      }
      std::size_t pos = 0;
      for (;;) {
        // The first byte of 0xC0 or above from pos on is a marker: the value after each marker
        // is passed over.
        const auto m = static_cast<std::size_t>(std::countr_zero(high));  // 64 when none
        const std::size_t literals = m - pos;
        for (std::size_t k = 0; k == 0 || k < literals; k += 16)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos + k)));
        out += literals;
        if (m == 64) {
          pos = 64;
          break;
        }
        const std::size_t n = base[m] & 0x3F;
        const std::uint64_t fill = base[m + 1] * 0x0101010101010101ull;
        for (std::size_t k = 0; k == 0 || k < n; k += 8) std::memcpy(out + k, &fill, 8);
        out += n;
        pos = m + 2;
        if (pos >= 64 || stop - out < kRoom) break;
        high &= ~std::uint64_t{0} << pos;
      }
      p_ = base + pos;
    }
    return out;
  }
#endif

  void Refill() {
    const std::size_t kept = static_cast<std::size_t>(end_ - p_);
    std::memmove(buffer_.data(), p_, kept);
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left_, kChunk));
    in_.ReadBuffer(buffer_.data() + kept, want);
    left_ -= static_cast<std::int64_t>(want);
    p_ = buffer_.data();
    end_ = p_ + kept + want;
  }

  TStream& in_;
  std::int64_t left_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t run_ = 0;
  std::uint8_t value_ = 0;
};

#if defined(__x86_64__) || defined(__i386__)
using TPicks = std::array<std::array<char, 16>, 3>;

// Sixteen bytes, each taken from one of three vectors as `picks` says (-128: from none of them).
__attribute__((target("ssse3"))) inline __m128i Gather(const __m128i (&from)[3],
                                                       const TPicks& picks) {
  __m128i bytes = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k)
    bytes = _mm_or_si128(
        bytes, _mm_shuffle_epi8(from[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                             picks[static_cast<std::size_t>(k)].data()))));
  return bytes;
}

// Sixteen pixels a step: each 16-byte piece of the output takes its blue, green and red bytes
// from the three plane lines by one shuffle each. Returns the pixels done.
__attribute__((target("ssse3"))) int InterleaveSsse3(const std::uint8_t* r, const std::uint8_t* g,
                                                     const std::uint8_t* b, std::uint8_t* px,
                                                     int width) {
  // kPick[piece][plane][i]: the pixel whose byte goes to position i, or -128 for none.
  static constexpr auto kPick = [] {
    std::array<TPicks, 3> pick{};
    for (int piece = 0; piece < 3; ++piece)
      for (int i = 0; i < 16; ++i)
        for (int plane = 0; plane < 3; ++plane) {
          const int q = 16 * piece + i;
          pick[piece][plane][i] = static_cast<char>(q % 3 == plane ? q / 3 : -128);
        }
    return pick;
  }();
  const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
  int x = 0;
  for (; x + 16 <= width; x += 16, px += 48) {
    const __m128i planes[3] = {load(b + x), load(g + x), load(r + x)};
    for (int piece = 0; piece < 3; ++piece)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 16 * piece), Gather(planes, kPick[piece]));
  }
  return x;
}
#endif

// The red, green and blue plane lines of a row as blue, green, red pixels, in one pass.
void InterleavePlanes(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                      std::uint8_t* px, int width) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) x = InterleaveSsse3(r, g, b, px, width);
  px += 3 * static_cast<std::ptrdiff_t>(x);
#endif
  for (; x < width; ++x, px += 3) {
    px[0] = b[x];
    px[1] = g[x];
    px[2] = r[x];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The inverse, sixteen pixels a step: each plane's 16 bytes gathered from the three pieces of
// the pixels by one shuffle each. Returns the pixels done.
__attribute__((target("ssse3"))) int SplitSsse3(const std::uint8_t* px, std::uint8_t* r,
                                                std::uint8_t* g, std::uint8_t* b, int width) {
  // kGather[plane][piece][i]: where pixel i's byte lies in the piece, or -128 elsewhere.
  static constexpr auto kGather = [] {
    std::array<TPicks, 3> gather{};
    for (int plane = 0; plane < 3; ++plane)
      for (int piece = 0; piece < 3; ++piece)
        for (int i = 0; i < 16; ++i) {
          const int q = 3 * i + plane;
          gather[plane][piece][i] = static_cast<char>(q / 16 == piece ? q % 16 : -128);
        }
    return gather;
  }();
  const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
  std::uint8_t* const out[3] = {b, g, r};
  int x = 0;
  for (; x + 16 <= width; x += 16, px += 48) {
    const __m128i pieces[3] = {load(px), load(px + 16), load(px + 32)};
    for (int plane = 0; plane < 3; ++plane)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[plane] + x), Gather(pieces, kGather[plane]));
  }
  return x;
}
#endif

// The inverse: blue, green, red pixels into red, green and blue plane lines.
void SplitPlanes(const std::uint8_t* px, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b,
                 int width) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) x = SplitSsse3(px, r, g, b, width);
  px += 3 * static_cast<std::ptrdiff_t>(x);
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 4 <= width; x += 4, px += 12) {
      std::uint32_t w[3];
      std::memcpy(w, px, 12);
      const std::uint32_t B =
          (w[0] & 0xFF) | (w[0] >> 16 & 0xFF00) | (w[1] & 0xFF0000) | (w[2] << 16 & 0xFF000000);
      const std::uint32_t G = (w[0] >> 8 & 0xFF) | (w[1] << 8 & 0xFF00) | (w[1] >> 8 & 0xFF0000) |
                              (w[2] << 8 & 0xFF000000);
      const std::uint32_t R =
          (w[0] >> 16 & 0xFF) | (w[1] & 0xFF00) | (w[2] << 16 & 0xFF0000) | (w[2] & 0xFF000000);
      std::memcpy(r + x, &R, 4);
      std::memcpy(g + x, &G, 4);
      std::memcpy(b + x, &B, 4);
    }
  }
  for (; x < width; ++x, px += 3) {
    b[x] = px[0];
    g[x] = px[1];
    r[x] = px[2];
  }
}

void FillParams(const Header& h, const std::vector<TRGB>& colorMap, TIOParamsVals& params) {
  params.Width = h.width;
  params.Height = h.height;
  params.DpiX = h.dpiX;
  params.DpiY = h.dpiY;
  params.BitsPerSample = h.bits;
  params.SamplesPerPixel = h.planes;
  params.PCX_Version = h.version;
  params.PCX_Compression = h.rle ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
  params.SetColorMap(colorMap);
}

}  // namespace

void ReadPcxStream(TStream& stream, TDib& bitmap, TIOParamsVals& params, bool paramsOnly,
                   TProgressRec& progress, std::int64_t size) {
  try {
    const std::int64_t available = stream.Remaining();
    if (size <= 0 || size > available) size = available;
    if (size < kHeaderSize) Refuse();
    std::uint8_t raw[kHeaderSize];
    stream.ReadBuffer(raw, sizeof raw);
    const Header h = ParseHeader(raw);

    std::int64_t dataSize = size - kHeaderSize;
    std::vector<TRGB> colorMap;
    if (h.planes == 1 && h.bits == 8) {
      // The palette closes the file, introduced by 0x0C.
      if (dataSize < kPaletteSize + 1) Refuse();
      const std::int64_t dataStart = stream.Position();
      stream.SetPosition(dataStart + dataSize - kPaletteSize - 1);
      std::uint8_t tail[kPaletteSize + 1];
      stream.ReadBuffer(tail, sizeof tail);
      if (tail[0] != 0x0C) Refuse();
      colorMap.resize(256);
      for (std::size_t i = 0; i < 256; ++i)
        colorMap[i] = TRGB{tail[1 + 3 * i + 2], tail[1 + 3 * i + 1], tail[1 + 3 * i]};
      stream.SetPosition(dataStart);
      dataSize -= kPaletteSize + 1;
    } else if (h.planes == 1) {
      colorMap.assign(h.palette.begin(), h.palette.begin() + (1 << h.bits));
    }

    // Enough data for every line: stored as they are, or at the 63 bytes a run pair can give.
    const std::size_t lineBytes = static_cast<std::size_t>(h.bytesPerLine) * h.planes;
    const std::int64_t rawBytes = static_cast<std::int64_t>(lineBytes) * h.height;
    if (h.rle ? dataSize * 63 / 2 < rawBytes : dataSize < rawBytes) Refuse();

    TIOParamsVals filled = params;
    FillParams(h, colorMap, filled);
    if (paramsOnly) {
      params = std::move(filled);
      return;
    }

    const bool mono = h.planes == 1 && h.bits == 1;
    TDib out;
    if (!out.SetSize(h.width, h.height, mono ? TPixelFormat::pf1bit : TPixelFormat::pf24bit,
                     TDibPages::OnFirstWrite))
      Refuse();
    std::array<std::array<std::uint8_t, 4>, 256> lut{};
    for (std::size_t i = 0; i < colorMap.size(); ++i)
      lut[i] = {colorMap[i].b, colorMap[i].g, colorMap[i].r, 0};
    RleSource rle(stream, h.rle ? dataSize : 0);
    std::vector<std::uint8_t> line(lineBytes);
    const std::size_t bpl = static_cast<std::size_t>(h.bytesPerLine);
    const int width = h.width;
    progress.SetTotal(h.height);
    for (int y = 0; y < h.height; ++y) {
      if (progress.Aborted()) return;
      if (h.rle) {
        if (!rle.Line(line.data(), lineBytes)) Refuse();
      } else {
        stream.ReadBuffer(line.data(), lineBytes);
      }
      const std::uint8_t* in = line.data();
      std::uint8_t* px = out.ScanLine(y);
      if (mono) {
        const std::size_t bytes = static_cast<std::size_t>((width + 7) / 8);
        std::memcpy(px, in, bytes);
      } else if (h.planes == 3) {
        InterleavePlanes(in, in + bpl, in + 2 * bpl, px, width);
      } else {
        const int bits = h.bits;
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        const auto colour = [&](int x) {
          const int index =
              bits == 8 ? in[x] : (in[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask;
          return lut[static_cast<std::size_t>(index)].data();
        };
        // Four bytes a pixel, the fourth overwritten by the next; the last pixel gets three.
        for (int x = 0; x + 1 < width; ++x, px += 3) std::memcpy(px, colour(x), 4);
        std::memcpy(px, colour(width - 1), 3);
      }
      progress.Advance();
    }
    if (progress.Aborted()) return;
    bitmap = std::move(out);
    params = std::move(filled);
  } catch (const EInvalidGraphic&) {
    throw;
  } catch (const std::exception&) {
    throw EInvalidGraphic(kUnrecognized);
  }
}

namespace {

#if defined(__SSE2__)
// The line from `i` on in windows of 64 bytes while 80 are left (a window, and the longest
// literal copy from its end): the bytes that equal the next one and the markers of a window are
// found at once, the literal stretches between them copied 16 bytes at a time. Stored bytes past
// what is written are overwritten after, or lie in the 16 bytes of slack after the output.
// Returns where it stopped.
std::size_t EncodeWindows(const std::uint8_t* in, std::size_t count, std::size_t i,
                          std::uint8_t*& out) {
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
  const auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto mask = [](__m128i bytes) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(bytes))};
  };
  while (count - i >= 80) {
    const std::uint8_t* const base = in + i;
    std::uint64_t equal = 0, stops = 0;  // bit j: byte j equals byte j + 1; or also a marker
    for (int k = 0; k < 4; ++k) {
      const __m128i v = load(base + 16 * k);
      const std::uint64_t same = mask(_mm_cmpeq_epi8(v, load(base + 16 * k + 1)));
      const std::uint64_t high = mask(_mm_cmpeq_epi8(_mm_and_si128(v, top), top));
      equal |= same << (16 * k);
      stops |= (same | high) << (16 * k);
    }
    std::size_t pos = 0;
    for (;;) {
      const auto at = static_cast<std::size_t>(std::countr_zero(stops));  // 64 when none
      for (std::size_t k = 0; k == 0 || k < at - pos; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), load(base + pos + k));
      out += at - pos;
      if (at == 64) {
        pos = 64;
        break;
      }
      // The run of the byte at `at`: the equal bytes after it in the window (through byte 64),
      // and any beyond, at most 63 and not past the line.
      const std::uint8_t v = base[at];
      std::size_t n = 1 + static_cast<std::size_t>(std::countr_zero(~(equal >> at)));
      while (n < 63 && at + n < count - i && base[at + n] == v) ++n;
      n = std::min<std::size_t>(n, 63);
      if (n > 1 || v >= 0xC0) *out++ = static_cast<std::uint8_t>(0xC0 + n);
      *out++ = v;
      pos = at + n;
      if (pos >= 64) break;
      stops &= ~std::uint64_t{0} << pos;
    }
    i += pos;
  }
  return i;
}
#endif

// One plane line, runs of at most 63 equal bytes, never across the line's end; at most two
// bytes out for each byte in, and up to 16 stored after what it wrote. Returns the end of what
// was written.
std::uint8_t* EncodeLine(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  i = EncodeWindows(in, count, i, out);
#endif
  while (i < count) {
    if constexpr (std::endian::native == std::endian::little) {
      if (count - i >= 8) {
        // Bytes that differ from the next one and are no marker are runs of one, written as they
        // are: find the first byte that is not. The lowest flagged byte of the zero-byte test is
        // exact, and so is the minimum. The 8 bytes stored fit, as output never outruns 2 x input.
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        const std::uint64_t next = (w ^ (w >> 8)) | 0xFF00000000000000ull;
        const std::uint64_t equal = (next - 0x0101010101010101ull) & ~next & 0x8080808080808080ull;
        const std::uint64_t stops = equal | MarkerBits(w);
        const int literals = stops ? std::countr_zero(stops) >> 3 : 7;
        if (literals > 0) {
          std::memcpy(out, &w, 8);
          out += literals;
          i += static_cast<std::size_t>(literals);
          continue;
        }
      }
    }
    const std::uint8_t v = in[i];
    std::size_t n = 1;
    while (i + n < count && n < 63 && in[i + n] == v) ++n;
    if (n > 1 || v >= 0xC0) *out++ = static_cast<std::uint8_t>(0xC0 + n);
    *out++ = v;
    i += n;
  }
  return out;
}

}  // namespace

void WritePcxStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                    TProgressRec& progress) {
  if (bitmap.Empty()) throw EInvalidGraphic("There is no image to write");
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width > 65535 || height > 65535) throw EInvalidGraphic("Image too large for PCX");

  // Depths other than 1, 4, 8 and 24 go to the next one that holds them.
  int depth = 1;
  if (params.BitsPerSample != 1) {
    const int asked = params.BitsPerSample * params.SamplesPerPixel;
    depth = asked <= 4 ? 4 : asked <= 8 ? 8 : 24;
  }
  const bool rle = params.PCX_Compression == ioPCX_RLE;

  TDib converted;
  const TDib* source = &bitmap;
  if (depth == 1) {
    if (TStatus s = MakeBlackWhite(bitmap, converted); !s) throw std::bad_alloc();
    source = &converted;
  } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    if (TStatus s = ConvertTo24Bit(bitmap, converted); !s) throw std::bad_alloc();
    source = &converted;
  }
  std::vector<TRGB> palette;
  std::unique_ptr<TVxQuantizer> quantizer;
  if (depth == 4 || depth == 8) {
    palette.resize(depth == 4 ? 16 : 256);
    quantizer =
        std::make_unique<TVxQuantizer>(*source, palette.data(), static_cast<int>(palette.size()));
  } else if (depth == 1) {
    palette = {ToRGB(source->Palette()[0]), ToRGB(source->Palette()[1])};
  }

  const int bits = depth == 24 ? 8 : depth;
  const int planes = depth == 24 ? 3 : 1;
  int bytesPerLine = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
  bytesPerLine += bytesPerLine & 1;

  std::uint8_t header[kHeaderSize] = {};
  header[0] = 10;
  header[1] = static_cast<std::uint8_t>(params.PCX_Version);
  header[2] = rle ? 1 : 0;
  header[3] = static_cast<std::uint8_t>(bits);
  Put16(header + 8, width - 1);
  Put16(header + 10, height - 1);
  Put16(header + 12, std::clamp(params.DpiX, 0, 65535));
  Put16(header + 14, std::clamp(params.DpiY, 0, 65535));
  if (depth <= 4) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
      header[16 + 3 * i] = palette[i].r;
      header[16 + 3 * i + 1] = palette[i].g;
      header[16 + 3 * i + 2] = palette[i].b;
    }
  }
  header[65] = static_cast<std::uint8_t>(planes);
  Put16(header + 66, bytesPerLine);
  Put16(header + 68, depth == 24 ? 0 : 1);
  stream.WriteBuffer(header, sizeof header);

  const std::size_t bpl = static_cast<std::size_t>(bytesPerLine);
  std::vector<std::uint8_t> lines(bpl * static_cast<std::size_t>(planes), 0);
  std::vector<std::uint8_t> coded(lines.size() * 2 + 16);
  progress.SetTotal(height);
  for (int y = 0; y < height; ++y) {
    if (progress.Aborted()) return;
    const std::uint8_t* px = source->ScanLine(y);
    std::uint8_t* line = lines.data();
    if (depth == 1) {
      const std::size_t bytes = static_cast<std::size_t>((width + 7) / 8);
      std::memcpy(line, px, bytes);
      if (width & 7) line[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width & 7));
    } else if (depth == 24) {
      SplitPlanes(px, line, line + bpl, line + 2 * bpl, width);
    } else if (depth == 8) {
      for (int x = 0; x < width; ++x, px += 3)
        line[x] = static_cast<std::uint8_t>(quantizer->GetPixelIndex(px));
    } else {
      std::fill(lines.begin(), lines.end(), 0);
      for (int x = 0; x < width; ++x, px += 3) {
        const int index = quantizer->GetPixelIndex(px);
        line[x / 2] = static_cast<std::uint8_t>(line[x / 2] | (x & 1 ? index : index << 4));
      }
    }
    if (rle) {
      std::uint8_t* end = coded.data();
      for (int p = 0; p < planes; ++p) end = EncodeLine(line + p * bpl, bpl, end);
      stream.WriteBuffer(coded.data(), static_cast<std::size_t>(end - coded.data()));
    } else {
      stream.WriteBuffer(line, lines.size());
    }
    progress.Advance();
  }
  if (progress.Aborted()) return;
  if (depth == 8) {
    std::uint8_t tail[kPaletteSize + 1];
    tail[0] = 0x0C;
    for (std::size_t i = 0; i < 256; ++i) {
      tail[1 + 3 * i] = palette[i].r;
      tail[1 + 3 * i + 1] = palette[i].g;
      tail[1 + 3 * i + 2] = palette[i].b;
    }
    stream.WriteBuffer(tail, sizeof tail);
  }
}

void ReadPcx(const std::filesystem::path& name, TDib& bitmap, TIOParamsVals& params,
             bool paramsOnly, TProgressRec& progress) {
  TFileStream file(name, TFileMode::fmOpenRead);
  ReadPcxStream(file, bitmap, params, paramsOnly, progress, 0);
}

void WritePcx(const std::filesystem::path& name, const TDib& bitmap, TIOParamsVals& params,
              TProgressRec& progress) {
  TFileStream file(name, TFileMode::fmCreate);
  WritePcxStream(file, bitmap, params, progress);
  file.Close();
}

}  // namespace korvane
