// The PCX codec: round trips of every layout, RLE and plain; the writer's bytes where they are
// prescribed; headers assembled byte by byte with one field wrong; and the shared PCX suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "imageio/Pcxfilter.h"
#include "imageio/Vistelio.h"
#include "support/TestData.h"

namespace korvane {
namespace {

using test::FirstDifference;
using test::MakeBitmap;
using test::PixelAt;
using test::Rgb;

using Bytes = std::vector<std::uint8_t>;

// Describes one PCX file field by field for BuildPcx. The defaults make a valid 3 x 2 picture with
// 8 bits, one plane and RLE encoding 1, because xmax and ymax are inclusive (width = xmax - xmin +
// 1). Each line holds 4 bytes, which is one more than the width.
struct PcxSpec {
  int manufacturer = 10;
  int version = 5;
  int encoding = 1;
  int bits = 8;
  int xmin = 0, ymin = 0, xmax = 2, ymax = 1;
  int dpiX = 72, dpiY = 72;
  // Only the first 16 colours are written, into the 48 header bytes from offset 16. An empty
  // vector leaves those bytes zero.
  std::vector<Rgb> headerPalette;
  int planes = 1;
  // Bytes per plane line, taken as given. Tests set it below the width, above it, or odd to reach
  // the reader's checks and padding.
  int bytesPerLine = 4;
  Bytes data;
  // When empty, BuildPcx writes neither the marker nor the entries. The entry count is not
  // checked, so the 769-byte block is exact only for 256 colours.
  std::optional<std::vector<Rgb>> palette;  // 256 entries after 0x0C
};

// Writes little-endian into bytes that already exist. `at + 1` must lie inside `b`, which holds
// for the offsets below 128 that BuildPcx uses.
void Put16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Builds a zero-filled 128-byte header and sets each field at its fixed offset. The reserved byte
// 64 and the tail after 69 stay zero. The data follows at offset 128 unchanged, so tests can give
// RLE or plain bytes that are deliberately short or wrong.
Bytes BuildPcx(const PcxSpec& s) {
  Bytes b(128, 0);
  b[0] = static_cast<std::uint8_t>(s.manufacturer);
  b[1] = static_cast<std::uint8_t>(s.version);
  b[2] = static_cast<std::uint8_t>(s.encoding);
  b[3] = static_cast<std::uint8_t>(s.bits);
  Put16(b, 4, s.xmin);
  Put16(b, 6, s.ymin);
  Put16(b, 8, s.xmax);
  Put16(b, 10, s.ymax);
  Put16(b, 12, s.dpiX);
  Put16(b, 14, s.dpiY);
  for (std::size_t i = 0; i < s.headerPalette.size() && i < 16; ++i) {
    b[16 + 3 * i] = s.headerPalette[i].r;
    b[17 + 3 * i] = s.headerPalette[i].g;
    b[18 + 3 * i] = s.headerPalette[i].b;
  }
  b[65] = static_cast<std::uint8_t>(s.planes);
  Put16(b, 66, s.bytesPerLine);
  // The palette-info word at offset 68 is always 1 in files built here.
  Put16(b, 68, 1);
  b.insert(b.end(), s.data.begin(), s.data.end());
  // A palette adds 1 + 3 x 256 = 769 bytes at the very end of the file.
  if (s.palette) {
    b.push_back(0x0C);
    for (const Rgb& c : *s.palette) b.insert(b.end(), {c.r, c.g, c.b});
  }
  return b;
}

// Entry i is {i, 255 - i, 7}, so every index decodes to a different colour. For example, index 5
// reads back as {5, 250, 7}.
std::vector<Rgb> Grey256() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p[static_cast<std::size_t>(i)] = Rgb{v, static_cast<std::uint8_t>(255 - i), 7};
  }
  return p;
}

// `error` stays empty on success. It holds the message of an EInvalidGraphic; any other exception
// leaves Read.
struct ReadResult {
  TDib bitmap;
  TIOParamsVals params;
  std::string error;
};

// `size` 0 is passed through unchanged. A nonzero size bounds the bytes taken as PCX, as
// SizeBoundsTheDataAndFindsThePalette shows. With `paramsOnly` set, only the params are filled.
ReadResult Read(const Bytes& file, std::int64_t size = 0, bool paramsOnly = false) {
  ReadResult r;
  TMemoryStream in(file);
  TProgressRec progress;
  try {
    ReadPcxStream(in, r.bitmap, r.params, paramsOnly, progress, size);
  } catch (const EInvalidGraphic& e) {
    r.error = e.what();
  }
  return r;
}

// Returns every byte written to a fresh memory stream, header included, so offsets in the tests
// count from the file's start.
Bytes Write(const TDib& bitmap, TIOParamsVals& params) {
  TMemoryStream out;
  TProgressRec progress;
  WritePcxStream(out, bitmap, params, progress);
  return out.Bytes();
}

// Colours on the quantizer's 8-level grid survive a palette exactly.
TDib GridPicture(int width, int height, int colours) {
  // k runs from 0 to colours - 1. Red is 8 x (k % 8 + 1), green is 8 x (k / 8 % 8 + 9) and blue is
  // 8 x (k / 64 + 20). For example, k = 13 gives {48, 80, 160}. Distinct k give distinct colours,
  // so a picture holds at most `colours` colours and fits a 16- or 256-entry palette.
  return MakeBitmap(width, height, [colours](int x, int y) {
    const int k = (x * 5 + y * 3 + (x * y) % 7) % colours;
    return Rgb{static_cast<std::uint8_t>(8 * (k % 8 + 1)),
               static_cast<std::uint8_t>(8 * (k / 8 % 8 + 9)),
               static_cast<std::uint8_t>(8 * (k / 64 + 20))};
  });
}

TDib Photo(int width, int height) {
  // The casts wrap modulo 256. For example, x = 9 gives blue (9 / 3) x 90 = 270, which becomes 14.
  // Neighbouring pixels differ, so this picture has more colours than a palette holds and suits
  // 24-bit files.
  return MakeBitmap(width, height, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 11 + 200),
               static_cast<std::uint8_t>((x / 3) * 90)};
  });
}

// Runs of 1 to 90 equal bytes, each followed by up to 19 bytes at random: a quarter of all
// values are 0xC0 or above.
Bytes Stretches(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes raw;
  while (raw.size() < size) {
    // Runs of up to 90 bytes are longer than one PCX run of 63, so encoders must split them.
    raw.insert(raw.end(), 1 + rng() % 90, static_cast<std::uint8_t>(rng()));
    for (std::size_t k = rng() % 20; k > 0; --k) raw.push_back(static_cast<std::uint8_t>(rng()));
  }
  // Cuts the last run or stretch so the result is exactly `size` bytes.
  raw.resize(size);
  return raw;
}

// The plainest encoder, a byte at a time: runs of up to 63 equal bytes, a single byte of 0xC0
// and above as a run of one. Counts the runs that cross a multiple of `lineBytes`.
void AppendRuns(const std::uint8_t* bytes, std::size_t size, Bytes& out, std::size_t lineBytes = 0,
                int* crossings = nullptr) {
  for (std::size_t i = 0; i < size;) {
    std::size_t n = 1;
    while (i + n < size && n < 63 && bytes[i + n] == bytes[i]) ++n;
    // A lone byte below 0xC0 stands for itself. A longer run, or any byte of 0xC0 and above, needs
    // a count byte 0xC0 + n, and n at most 63 keeps that count within 0xFF. Examples: five 9s give
    // C5 09, a lone 0xC5 gives C1 C5, and a lone 0x20 gives 20.
    if (n > 1 || bytes[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + n));
    out.push_back(bytes[i]);
    if (crossings && i / lineBytes != (i + n - 1) / lineBytes) ++*crossings;
    i += n;
  }
}

// Writes the picture with `bits` x `samples`, RLE and plain, and reads back the same pixels and
// the record the file was written with.
void ExpectRoundTrips(const TDib& picture, int bits, int samples) {
  // Each layout is written both ways. Version 3 and the unequal resolutions 150 and 75 are set so
  // that the read-back values show they came from the file and not from defaults.
  for (const TIOPCXCompression compression : {ioPCX_RLE, ioPCX_UNCOMPRESSED}) {
    SCOPED_TRACE(compression == ioPCX_RLE ? "RLE" : "plain");
    TIOParamsVals params;
    params.BitsPerSample = bits;
    params.SamplesPerPixel = samples;
    params.PCX_Compression = compression;
    params.PCX_Version = 3;
    params.DpiX = 150;
    params.DpiY = 75;
    const Bytes file = Write(picture, params);
    const ReadResult r = Read(file);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(FirstDifference(r.bitmap, picture), "");
    // Only 1-bit files read back as a 1-bit bitmap. Palette files of 4 and 8 bits come back as
    // 24-bit.
    EXPECT_EQ(r.bitmap.PixelFormat(), bits == 1 ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
    EXPECT_EQ(r.params.BitsPerSample, bits);
    EXPECT_EQ(r.params.SamplesPerPixel, samples);
    EXPECT_EQ(r.params.PCX_Version, 3);
    EXPECT_EQ(r.params.PCX_Compression, compression);
    EXPECT_EQ(r.params.Width, picture.Width());
    EXPECT_EQ(r.params.Height, picture.Height());
    EXPECT_EQ(r.params.DpiX, 150);
    EXPECT_EQ(r.params.DpiY, 75);
    // Two, 16 or 256 entries for 1, 4 or 8 bits, and none for three samples.
    EXPECT_EQ(r.params.ColorMapCount, samples == 3 ? 0 : 1 << bits);
  }
}

TDib BlackAndWhite(int width, int height) {
  return MakeBitmap(width, height, [](int x, int y) {
    // A pixel is black where (x + 1)(y + 1) leaves remainder 1 mod 3. For example, (0, 0) is black
    // and (1, 0) is white. There are only two colours, so the 1-bit round trip is exact.
    return (x * y + x + y) % 3 ? Rgb{255, 255, 255} : Rgb{};
  });
}

TEST(PcxCodec, RoundTripsOfEveryLayout) {
  {
    SCOPED_TRACE("24 bits, odd width");
    // Width 13 is odd, so each plane line carries a padding byte.
    ExpectRoundTrips(Photo(13, 5), 8, 3);
  }
  {
    SCOPED_TRACE("24 bits, bytes of 0xC0 and above");
    // Every byte is 0xC0 or above, so even single bytes must be written with a count.
    ExpectRoundTrips(MakeBitmap(6, 3,
                                [](int x, int y) {
                                  return Rgb{static_cast<std::uint8_t>(0xC0 + x), 0xFF,
                                             static_cast<std::uint8_t>(0xC0 + 9 * y)};
                                }),
                     8, 3);
  }
  {
    SCOPED_TRACE("24 bits, short runs among markers");
    ExpectRoundTrips(
        MakeBitmap(61, 9,
                   [](int x, int y) {
                     // Pixel groups of 1, 2 or 3 columns, depending on the row, make short runs.
                     // The green and every fifth blue byte are forced to 0xC0 and above.
                     const auto v = static_cast<std::uint8_t>(((x / (1 + y % 3)) * 77 + y) & 0xFF);
                     return Rgb{v, static_cast<std::uint8_t>(v | 0xC0),
                                static_cast<std::uint8_t>(x % 5 ? v : 0xC3)};
                   }),
        8, 3);
  }
  {
    SCOPED_TRACE("8 bits");
    ExpectRoundTrips(GridPicture(17, 6, 200), 8, 1);
  }
  {
    SCOPED_TRACE("4 bits, odd width");
    ExpectRoundTrips(GridPicture(9, 4, 16), 4, 1);
  }
  {
    SCOPED_TRACE("1 bit, width not a multiple of 8");
    ExpectRoundTrips(BlackAndWhite(11, 3), 1, 1);
  }
}

// Widths 1 to 9 give plane lines of odd and even lengths before the writer pads them to even,
// and mono lines whose last byte holds 1 to 8 pixels.
class PcxWidth : public ::testing::TestWithParam<int> {};

TEST_P(PcxWidth, EveryLayoutRoundTrips) {
  const int w = GetParam();
  {
    SCOPED_TRACE("24 bits");
    ExpectRoundTrips(MakeBitmap(w, 3,
                                [](int x, int y) {
                                  // The first two red bytes are an equal pair of 0xC7, which is a
                                  // run of a marker byte. Blue mixes 0xC0 with 5.
                                  return Rgb{static_cast<std::uint8_t>(x < 2 ? 0xC7 : 40 * x), 0xFF,
                                             static_cast<std::uint8_t>((x + y) % 3 ? 0xC0 : 5)};
                                }),
                     8, 3);
  }
  {
    SCOPED_TRACE("8 bits");
    ExpectRoundTrips(GridPicture(w, 3, 200), 8, 1);
  }
  {
    SCOPED_TRACE("4 bits");
    ExpectRoundTrips(GridPicture(w, 3, 16), 4, 1);
  }
  {
    SCOPED_TRACE("1 bit");
    ExpectRoundTrips(BlackAndWhite(w, 3), 1, 1);
  }
}

// Range excludes its end, so widths 1 to 9 are tested.
INSTANTIATE_TEST_SUITE_P(OneToNine, PcxWidth, ::testing::Range(1, 10));

TEST(PcxCodec, OneBitKeepsTheTwoColoursInTheHeaderDarkerFirst) {
  const Rgb light{240, 230, 10}, dark{10, 20, 150};
  const TDib two = MakeBitmap(10, 2, [&](int x, int) { return x % 3 ? light : dark; });
  TIOParamsVals params;
  params.BitsPerSample = 1;
  const Bytes f = Write(two, params);
  // Bytes 16 to 21 are the first two header colours. The darker colour {10, 20, 150} comes before
  // the lighter one.
  EXPECT_EQ(Bytes(f.begin() + 16, f.begin() + 22), (Bytes{10, 20, 150, 240, 230, 10}));
  EXPECT_EQ(f[3], 1);
  EXPECT_EQ(f[65], 1);
  // A width of 10 pixels at one bit each needs (10 + 7) / 8 = 2 bytes per line.
  EXPECT_EQ(test::Le16(f, 66), 2);
  // The file shows as black and white: bit 1 (the lighter colour) is white.
  const ReadResult r = Read(f);
  ASSERT_EQ(r.error, "");
  // Pixel (0, 0) was the dark colour and reads as black. Pixel (1, 1) was light and reads as
  // white, whatever the header colours were.
  EXPECT_EQ(PixelAt(r.bitmap, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelAt(r.bitmap, 1, 1), (Rgb{255, 255, 255}));
}

TEST(PcxCodec, WriterHeaderAndPalettes) {
  TIOParamsVals params;
  params.PCX_Version = 5;
  params.DpiX = 300;
  params.DpiY = 300;
  params.SamplesPerPixel = 1;
  params.BitsPerSample = 8;
  Bytes f = Write(GridPicture(5, 3, 30), params);
  EXPECT_EQ(f[0], 10);
  EXPECT_EQ(f[1], 5);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 8);
  EXPECT_EQ(test::Le16(f, 4), 0);
  // The header stores the inclusive last column and row: 4 for width 5 and 2 for height 3.
  EXPECT_EQ(test::Le16(f, 8), 4);
  EXPECT_EQ(test::Le16(f, 10), 2);
  EXPECT_EQ(test::Le16(f, 12), 300);
  EXPECT_EQ(f[65], 1);
  EXPECT_EQ(test::Le16(f, 66), 6);  // 5 rounded up to even
  EXPECT_EQ(test::Le16(f, 68), 1);
  // The 256-entry palette takes 769 bytes, its 0x0C marker included, so the marker sits exactly
  // 769 bytes from the end.
  ASSERT_GT(f.size(), 128u + 769u);
  EXPECT_EQ(f[f.size() - 769], 0x0C);

  params.BitsPerSample = 4;
  f = Write(GridPicture(5, 3, 16), params);
  EXPECT_EQ(f[3], 4);
  EXPECT_EQ(test::Le16(f, 66), 4);
  // A 4-bit file keeps its colours in the header, so no trailing palette follows the data.
  EXPECT_LT(f.size(), 128u + 769u);

  params.SamplesPerPixel = 3;
  params.BitsPerSample = 8;
  f = Write(GridPicture(5, 3, 16), params);
  EXPECT_EQ(f[65], 3);
  // A three-sample file writes 0 in the palette-info word at offset 68, where palette files have
  // 1.
  EXPECT_EQ(test::Le16(f, 68), 0);
}

TEST(PcxCodec, RunLengthBytes) {
  // Default params give RLE with 8 bits in 3 planes, which all the cases here expect.
  TIOParamsVals params;  // 8 bits x 3 planes, RLE
  struct Case {
    const char* name;
    TDib picture;
    int bytesPerLine;
    Bytes data;
  };
  std::vector<Case> cases;
  // 7 pixels: 8 bytes per line, the padding byte encoded with each plane line.
  cases.push_back({"odd width padded and encoded",
                   MakeBitmap(7, 1,
                              [](int x, int) {
                                // Red is seven literals then a zero padding byte. Green is a run
                                // of seven 20s, C7 14, then its padding. Blue, seven 0xC7, becomes
                                // C7 C7, and its padding differs, so it ends the run.
                                return Rgb{static_cast<std::uint8_t>(x + 1), 20, 0xC7};
                              }),
                   8,
                   {1, 2, 3, 4, 5, 6, 7, 0, 0xC7, 20, 0, 0xC7, 0xC7, 0}});
  // Each of the three plane lines is split into a run of 63 (0xFF) and a run of 37 (0xE5).
  cases.push_back({"100 equal bytes are runs of 63 and 37",
                   MakeBitmap(100, 1,
                              [](int, int) {
                                return Rgb{9, 9, 9};
                              }),
                   100,
                   {0xFF, 9, 0xE5, 9, 0xFF, 9, 0xE5, 9, 0xFF, 9, 0xE5, 9}});
  // Width 1 pads each line to 2 bytes. 0xC5 needs the count C1, while 0xBF stays a lone literal.
  cases.push_back({"a single 0xC5 is a run of 1",
                   MakeBitmap(1, 1,
                              [](int, int) {
                                return Rgb{0xC5, 1, 0xBF};
                              }),
                   2,
                   {0xC1, 0xC5, 0, 1, 0, 0xBF, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes f = Write(c.picture, params);
    EXPECT_EQ(test::Le16(f, 66), c.bytesPerLine);
    EXPECT_EQ(Bytes(f.begin() + 128, f.end()), c.data);
  }
  // Runs never cross a line: two rows of one colour give one run per plane line.
  const Bytes f = Write(MakeBitmap(4, 2, [](int, int) { return Rgb{5, 5, 5}; }), params);
  // Two rows of four 5s in three planes give six lines, each with its own run C4 05. A single run
  // across lines would read C8 05.
  EXPECT_EQ(Bytes(f.begin() + 128, f.end()),
            (Bytes{0xC4, 5, 0xC4, 5, 0xC4, 5, 0xC4, 5, 0xC4, 5, 0xC4, 5}));

  params.PCX_Compression = ioPCX_UNCOMPRESSED;
  const Bytes plain = Write(MakeBitmap(3, 1,
                                       [](int x, int) {
                                         return Rgb{0xC1, static_cast<std::uint8_t>(x), 0xFF};
                                       }),
                            params);
  EXPECT_EQ(plain[2], 0);
  // Encoding byte 0 stores lines raw: 0xC1 and 0xFF appear without counts, and each line of 3 is
  // padded to 4.
  EXPECT_EQ(Bytes(plain.begin() + 128, plain.end()),
            (Bytes{0xC1, 0xC1, 0xC1, 0, 0, 1, 2, 0, 0xFF, 0xFF, 0xFF, 0}));
}

// Lines long enough for the writer's 64-byte windows, and just too short for them: the bytes
// are those of the plainest encoder, line by line (the padding byte of an odd width included).
TEST(PcxCodec, WideLinesAreCodedAsByteByByte) {
  constexpr int kHeight = 4;
  // The widths sit on either side of 80 and 144, plus one long line of 1001. The odd widths also
  // exercise the padding byte.
  for (const int width : {79, 80, 81, 143, 144, 1001}) {
    SCOPED_TRACE(width);
    const auto w = static_cast<std::size_t>(width);
    // Seeding with the width keeps each case's bytes the same from run to run.
    const Bytes raw = Stretches(w * 3 * kHeight, static_cast<unsigned>(width));
    // Raw bytes are laid out by row, then by plane, then by column, so each plane line is w
    // consecutive bytes.
    const auto at = [&](int y, int plane, int x) {
      return raw[(static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(plane)) * w +
                 static_cast<std::size_t>(x)];
    };
    TIOParamsVals params;  // 8 bits x 3 planes, RLE
    const Bytes file = Write(MakeBitmap(width, kHeight,
                                        [&](int x, int y) {
                                          return Rgb{at(y, 0, x), at(y, 1, x), at(y, 2, x)};
                                        }),
                             params);
    Bytes expected;
    for (int y = 0; y < kHeight; ++y)
      for (int plane = 0; plane < 3; ++plane) {
        Bytes line(raw.begin() +
                       static_cast<std::ptrdiff_t>(
                           (static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(plane)) * w),
                   raw.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * 3 +
                                                              static_cast<std::size_t>(plane) + 1) *
                                                             w));
        // The writer rounds the line up to even, so an odd line gains a zero byte before encoding.
        if (width & 1) line.push_back(0);
        // The line is encoded on its own with no line length, so no run reaches into the next
        // line.
        AppendRuns(line.data(), line.size(), expected);
      }
    EXPECT_EQ(Bytes(file.begin() + 128, file.end()), expected);
  }
}

TEST(PcxCodec, ReaderLayouts) {
  {
    // A run may go on into the next line: 8 bytes of index 5 fill both 4-byte lines.
    PcxSpec s;
    // C8 05 gives eight bytes of 5. That fills the first 4-byte line and goes on through the
    // second, so all six pixels read as {5, 250, 7}.
    s.data = {0xC8, 5};
    s.palette = Grey256();
    const ReadResult r = Read(BuildPcx(s));
    ASSERT_EQ(r.error, "");
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(r.bitmap, x, y), (Rgb{5, 250, 7}));
  }
  {
    // 4 bits: high nibble first, the header palette; a window away from the origin.
    PcxSpec s;
    s.bits = 4;
    s.xmin = 10, s.xmax = 12, s.ymin = 3, s.ymax = 3;
    s.bytesPerLine = 2;
    s.headerPalette = std::vector<Rgb>(16);
    for (int i = 0; i < 16; ++i)
      s.headerPalette[static_cast<std::size_t>(i)] = Rgb{static_cast<std::uint8_t>(i * 10), 1, 2};
    // The nibbles are 3, C, 7 and 0. The three pixels take 3, 12 and 7, giving red 30, 120 and 70,
    // and the last nibble is padding.
    s.data = {0x3C, 0x70};
    const ReadResult r = Read(BuildPcx(s));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.bitmap.Width(), 3);
    EXPECT_EQ(r.bitmap.Height(), 1);
    EXPECT_EQ(PixelAt(r.bitmap, 0, 0).r, 30);
    EXPECT_EQ(PixelAt(r.bitmap, 1, 0).r, 120);
    EXPECT_EQ(PixelAt(r.bitmap, 2, 0).r, 70);
    EXPECT_EQ(r.params.ColorMapCount, 16);
  }
  {
    // 2 bits: four pixels a byte, the first four header colours.
    PcxSpec s;
    s.bits = 2;
    s.encoding = 0;
    s.xmax = 4, s.ymax = 0;
    s.bytesPerLine = 2;
    s.headerPalette = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    // With encoding 0 the bytes are taken raw. 00 01 10 11 is indices 0 to 3, and the fifth pixel
    // is 10, index 2, so red reads 1, 2, 3, 4, 3.
    s.data = {0b00011011, 0b10000000};
    const ReadResult r = Read(BuildPcx(s));
    ASSERT_EQ(r.error, "");
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(PixelAt(r.bitmap, x, 0).r, (Bytes{1, 2, 3, 4, 3}[static_cast<std::size_t>(x)]));
  }
}

// Plane lines of every layout filled with runs and literal stretches, then coded by an encoder
// that knows nothing of lines: runs of up to 63 over all the lines at once, so that runs cross
// line ends and row ends, and single bytes of 0xC0 and above as runs of one.
struct CrossingCase {
  const char* name;
  // bytesPerLine may exceed the minimum, as in the padded and odd-line cases. The reader must skip
  // the extra bytes.
  int bits, planes, width, bytesPerLine;
};

void PrintTo(const CrossingCase& c, std::ostream* os) {
  *os << c.name;
}

class PcxCrossingRuns : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(PcxCrossingRuns, DecodeToThePlaneLinesTheyStandFor) {
  const CrossingCase& c = GetParam();
  constexpr int kHeight = 16;
  const auto bpl = static_cast<std::size_t>(c.bytesPerLine);
  // This is one row across all planes and is the unit that Stretches fills kHeight times.
  // Crossings are counted per plane line of `bpl`.
  const std::size_t lineBytes = bpl * static_cast<std::size_t>(c.planes);
  const Bytes raw = Stretches(lineBytes * kHeight, static_cast<unsigned>(c.width * 31 + c.bits));
  PcxSpec s;
  s.bits = c.bits;
  s.planes = c.planes;
  s.xmax = c.width - 1;
  s.ymax = kHeight - 1;
  s.bytesPerLine = c.bytesPerLine;
  int crossings = 0;
  AppendRuns(raw.data(), raw.size(), s.data, bpl, &crossings);
  // Fails any case whose data holds no run crossing a plane-line end, so every case exercises that
  // path.
  ASSERT_GT(crossings, 0) << "no run crosses a line end";
  // Only an 8-bit, one-plane file gets the trailing palette. The 16 header colours serve the 4-bit
  // cases and are left in the header for the others.
  if (c.bits == 8 && c.planes == 1) s.palette = Grey256();
  for (int i = 0; i < 16; ++i)
    s.headerPalette.push_back(Rgb{static_cast<std::uint8_t>(i * 10), 1, 2});

  const auto at = [&](int plane, int x, int y) {
    return raw[(static_cast<std::size_t>(y) * static_cast<std::size_t>(c.planes) +
                static_cast<std::size_t>(plane)) *
                   bpl +
               static_cast<std::size_t>(x)];
  };
  const std::vector<Rgb> grey = Grey256();
  const TDib expected = MakeBitmap(c.width, kHeight, [&](int x, int y) {
    if (c.planes == 3) return Rgb{at(0, x, y), at(1, x, y), at(2, x, y)};
    if (c.bits == 8) return grey[at(0, x, y)];
    if (c.bits == 4) {
      // An even x takes the high nibble of byte x / 2.
      const int index = (at(0, x / 2, y) >> (x % 2 ? 0 : 4)) & 15;
      return s.headerPalette[static_cast<std::size_t>(index)];
    }
    // The most significant bit is the leftmost pixel. Bits beyond the width in the last byte are
    // ignored, as are bytes beyond the width in a padded line.
    return (at(0, x / 8, y) >> (7 - x % 8)) & 1 ? Rgb{255, 255, 255} : Rgb{};
  });
  const ReadResult r = Read(BuildPcx(s));
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(FirstDifference(r.bitmap, expected), "");
}

// Lines of 128 bytes and more also take the reader's path of 64-byte windows.
INSTANTIATE_TEST_SUITE_P(EveryLayout, PcxCrossingRuns,
                         ::testing::Values(CrossingCase{"Planes3Width1", 8, 3, 1, 1},
                                           CrossingCase{"Planes3Width5OddLines", 8, 3, 5, 5},
                                           CrossingCase{"Planes3Width5PaddedLines", 8, 3, 5, 6},
                                           CrossingCase{"Planes3Width71", 8, 3, 71, 71},
                                           CrossingCase{"Planes3Width72", 8, 3, 72, 72},
                                           CrossingCase{"Planes3Width127", 8, 3, 127, 127},
                                           CrossingCase{"Planes3Width128", 8, 3, 128, 128},
                                           CrossingCase{"Planes3Width129", 8, 3, 129, 129},
                                           CrossingCase{"Planes3Width100OddLines", 8, 3, 100, 101},
                                           CrossingCase{"Planes3Width300", 8, 3, 300, 300},
                                           CrossingCase{"Bits8Width3", 8, 1, 3, 3},
                                           CrossingCase{"Bits8Width130", 8, 1, 130, 130},
                                           CrossingCase{"Bits4Width7", 4, 1, 7, 4},
                                           CrossingCase{"Bits4Width301", 4, 1, 301, 151},
                                           CrossingCase{"Bits1Width9", 1, 1, 9, 2},
                                           CrossingCase{"Bits1Width700", 1, 1, 700, 88},
                                           CrossingCase{"Bits1Width2001", 1, 1, 2001, 251}),
                         [](const ::testing::TestParamInfo<CrossingCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(PcxCodec, Resolution) {
  PcxSpec s;
  s.data = {0xC8, 5};
  s.palette = Grey256();
  s.dpiX = s.dpiY = 300;
  ReadResult r = Read(BuildPcx(s));
  EXPECT_EQ(r.params.DpiX, 300);
  EXPECT_EQ(r.params.DpiY, 300);
  // A zero vertical resolution drops both values to the system ones, even though the horizontal
  // value of 300 is kept in the file.
  s.dpiY = 0;
  r = Read(BuildPcx(s));
  EXPECT_EQ(r.params.DpiX, gSystemDPIX);
  EXPECT_EQ(r.params.DpiY, gSystemDPIY);
}

TEST(PcxCodec, BadFilesAreRefusedAndLeaveTheTargetAlone) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  // Each case starts from the valid default file (3 x 2, 8 bits, RLE, palette) and changes only
  // what its lambda sets.
  const auto with = [](auto change) {
    PcxSpec s;
    s.data = {0xC8, 5};
    s.palette = Grey256();
    change(s);
    return BuildPcx(s);
  };
  cases.push_back({"manufacturer 11", with([](PcxSpec& s) { s.manufacturer = 11; })});
  cases.push_back({"encoding 2", with([](PcxSpec& s) { s.encoding = 2; })});
  cases.push_back({"16 bits", with([](PcxSpec& s) { s.bits = 16; })});
  cases.push_back({"0 bits", with([](PcxSpec& s) { s.bits = 0; })});
  cases.push_back({"4 planes", with([](PcxSpec& s) {
                     s.planes = 4;
                     s.bits = 1;
                   })});
  cases.push_back({"8 bits in 2 planes", with([](PcxSpec& s) { s.planes = 2; })});
  cases.push_back({"3 planes of 1 bit", with([](PcxSpec& s) {
                     s.planes = 3;
                     s.bits = 1;
                     s.palette.reset();
                   })});
  cases.push_back({"3 bits", with([](PcxSpec& s) { s.bits = 3; })});
  cases.push_back({"xmax before xmin", with([](PcxSpec& s) {
                     s.xmin = 5;
                     s.xmax = 4;
                   })});
  cases.push_back({"ymax before ymin", with([](PcxSpec& s) {
                     s.ymin = 1;
                     s.ymax = 0;
                   })});
  // Two bytes per line are fewer than the three pixels of the default width need.
  cases.push_back({"bytes per line below the width", with([](PcxSpec& s) { s.bytesPerLine = 2; })});
  // With 800 data bytes there is room for 769 more, but the byte where the marker would be is
  // zero.
  cases.push_back({"no palette marker", with([](PcxSpec& s) {
                     s.palette.reset();
                     s.data.resize(800, 0);
                   })});
  // Only 2 data bytes follow the header, far fewer than a 769-byte palette needs.
  cases.push_back({"no room for the palette", with([](PcxSpec& s) { s.palette.reset(); })});
  // C5 05 gives 5 bytes, but two lines of 4 need 8.
  cases.push_back({"RLE data ends early", with([](PcxSpec& s) { s.data = {0xC5, 5}; })});
  cases.push_back({"RLE data ends inside a run", with([](PcxSpec& s) {
                     s.bits = 4, s.bytesPerLine = 2, s.palette.reset();
                     // C2 01 fills one line of 2, and then the count C3 has no value byte after
                     // it.
                     s.data = {0xC2, 1, 0xC3};
                   })});
  cases.push_back({"plain data too short", with([](PcxSpec& s) {
                     // Two raw lines of 2 bytes need 4, and only 3 are given.
                     s.encoding = 0, s.bits = 1, s.bytesPerLine = 2, s.palette.reset();
                     s.data = {1, 2, 3};
                   })});
  cases.push_back({"65535 x 65535 in a few bytes", with([](PcxSpec& s) {
                     // The header declares a 65535 x 65535 picture of 8192 bytes per line, while
                     // the data is only C8 05.
                     s.bits = 1, s.xmax = s.ymax = 65534, s.bytesPerLine = 8192, s.palette.reset();
                   })});
  cases.push_back({"more lines than the runs can give", with([](PcxSpec& s) {
                     s.bits = 1, s.xmax = 15999, s.ymax = 9999, s.bytesPerLine = 2000,
                     s.palette.reset();
                     // 500 pairs of FF FF decode to 500 x 63 = 31500 bytes, against 2000 x 10000
                     // needed.
                     s.data = Bytes(1000, 0xFF);
                   })});
  // A header cut at 60 bytes, with byte 0 set to 10 like a real file.
  cases.push_back({"only part of the header", Bytes(60, 10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDib target = GridPicture(3, 2, 3);
    TIOParamsVals params;
    TMemoryStream in(c.file);
    TProgressRec progress;
    try {
      ReadPcxStream(in, target, params, false, progress, 0);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      // Every refusal here carries the same message.
      EXPECT_STREQ(e.what(), "unrecognized PCX");
    }
    // A refused file leaves both the bitmap and the params as they were before the call.
    EXPECT_EQ(FirstDifference(target, GridPicture(3, 2, 3)), "");
    EXPECT_EQ(params.Width, TIOParamsVals().Width);
  }
}

TEST(PcxCodec, SizeBoundsTheDataAndFindsThePalette) {
  PcxSpec s;
  s.data = {0xC8, 5};
  s.palette = Grey256();
  Bytes file = BuildPcx(s);
  // The size counts the PCX bytes only, not the 0xEE filler appended after them.
  const auto pcxSize = static_cast<std::int64_t>(file.size());
  file.insert(file.end(), 1000, 0xEE);  // whatever follows in the stream
  const ReadResult r = Read(file, pcxSize);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(PixelAt(r.bitmap, 2, 1), (Rgb{5, 250, 7}));
  // Without the size, the 769 bytes from the end of the stream lie in the filler, so the read is
  // expected to fail.
  EXPECT_NE(Read(file).error, "");
}

TEST(PcxCodec, ParamsOnlyLeavesTheBitmap) {
  PcxSpec s;
  s.data = {0xC8, 5};
  s.palette = Grey256();
  // The third argument asks for the header only. Width, height and palette size come back while
  // the bitmap stays empty.
  const ReadResult r = Read(BuildPcx(s), 0, true);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.bitmap.Empty());
  EXPECT_EQ(r.params.Width, 3);
  EXPECT_EQ(r.params.Height, 2);
  EXPECT_EQ(r.params.ColorMapCount, 256);
}

TEST(PcxCodec, AbortStopsReadingAndWriting) {
  TIOParamsVals params;
  const TDib picture = Photo(20, 10);
  const Bytes file = Write(picture, params);
  bool aborting = false;
  // The handler asks to abort once progress reaches 50 percent.
  const TProgressEvent handler = [&](void*, int percent) { aborting = percent >= 50; };
  TProgressRec progress;
  progress.fOnProgress = &handler;
  progress.Aborting = &aborting;

  TDib target = GridPicture(3, 2, 3);
  TMemoryStream in(file);
  // No try here: an aborted read returns without an exception and leaves the target unchanged.
  ReadPcxStream(in, target, params, false, progress, 0);
  EXPECT_EQ(FirstDifference(target, GridPicture(3, 2, 3)), "");

  // Cleared so the write starts fresh and stops at its own halfway point.
  aborting = false;
  params.SamplesPerPixel = 1;  // 8 bits: the palette comes last and is left out
  TMemoryStream out;
  WritePcxStream(out, picture, params, progress);
  // The result has more than the header and less than the header plus one byte for each of the 20
  // x 10 pixels.
  EXPECT_LT(out.Bytes().size(), 128u + 20u * 10u);
  EXPECT_GT(out.Bytes().size(), 128u);
}

TEST(PcxCodec, ThroughTheComponent) {
  test::TempDir dir;
  TDib picture = Photo(21, 8);
  TVistelIO io;
  io.SetAttachedBitmap(&picture);
  // The mixed-case extension still selects PCX, and FindFileFormat recognises the file from its
  // contents.
  ASSERT_TRUE(io.SaveToFile(dir / "photo.Pcx"));
  EXPECT_EQ(TVistelIO::FindFileFormat(dir / "photo.Pcx"), ioPCX);

  TDib loaded;
  TVistelIO reader;
  reader.SetAttachedBitmap(&loaded);
  ASSERT_TRUE(reader.LoadFromFile(dir / "photo.Pcx"));
  EXPECT_EQ(FirstDifference(loaded, picture), "");
  EXPECT_EQ(reader.Params.FileType, ioPCX);

  // The stream variant with its 12-byte header, and something after it.
  io.Params.SamplesPerPixel = 1;
  TMemoryStream stream;
  ASSERT_TRUE(io.SaveToStreamPCX(stream));
  // Extra bytes after the record, so the reader must take only what the record holds.
  stream.WriteU32(0xDEADBEEF);
  stream.SetPosition(0);
  ASSERT_TRUE(reader.LoadFromStreamPCX(stream));
  // A file written with one sample reads back as 8 bits in one sample.
  EXPECT_EQ(reader.Params.BitsPerSample, 8);
  EXPECT_EQ(reader.Params.SamplesPerPixel, 1);

  // All 200 bytes are 10, so byte 0 matches the manufacturer but the other fields do not. The
  // component passes on the codec's message.
  test::WriteBytes(dir / "bad.pcx", Bytes(200, 10));
  try {
    reader.LoadFromFile(dir / "bad.pcx");
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "unrecognized PCX");
  }
}

}  // namespace
}  // namespace korvane
