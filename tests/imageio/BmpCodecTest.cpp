// The BMP codec: write-read round trips for every depth, header version and compression, the
// header fields the writer produces, RLE decoding, and one tiny corrupt file per fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ImageTestUtil.h"
#include "imageio/Bmpfilt.h"
#include "imageio/Stream.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

using test::BmpSpec;
using test::BuildBmp;
using test::FirstDifference;
using test::Le16;
using test::Le32;
using test::MakeBitmap;
using test::PixelAt;
using test::Rgb;

// Colours the quantizer reproduces exactly: multiples of 8, each in its own 5-bit cell.
Rgb PaletteColour(int i) {
  // Each channel is 8 times a residue mod 32, so it lies in 0 to 248. For i = 0 that gives (0, 40,
  // 88) and for i = 1 it gives (56, 144, 112).
  return Rgb{static_cast<std::uint8_t>(8 * ((i * 7) % 32)), static_cast<std::uint8_t>(8 * ((i * 13 + 5) % 32)),
             static_cast<std::uint8_t>(8 * ((i * 3 + 11) % 32))};
}

// Index of (x, y) among `k` colours: a row of one long run, a row with no two equal neighbours,
// then rows of short runs mixed with literal stretches of 1, 2 and more pixels.
int PatternIndex(int x, int y, int k) {
  // Row 0 is index 3 mod k all the way across. For k = 2 every pixel is index 1, so the row is one
  // run as wide as the picture.
  if (y == 0) return 3 % k;
  // Row 1 steps through the indices, so with k of at least 2 no two neighbours are equal and an
  // encoder finds no run.
  if (y == 1) return x % k;
  // From row 2 on, x + 3y falls in blocks of 6. A block whose number is a multiple of 3 is one
  // index, a run of up to 6; the other blocks vary as 5x + y. At y = 2 and k = 16, x = 0 is block
  // 1 and index 2, while x = 12 is block 3 and index 3.
  const int block = (x + 3 * y) / 6;
  return block % 3 == 0 ? block % k : (x * 5 + y) % k;
}

struct Source {
  TDib bitmap;
  int colours;  // distinct colours in it; 0: arbitrary
};

// Height is always 5. A 24-bit source is a gradient whose channels wrap at 256 and reports 0
// colours. The others use k colours drawn through PaletteColour and PatternIndex, with k = 2, 16
// or 40 for 1, 4 or 8 bits, so each fits its depth's palette.
Source MakeSource(int bits, int width) {
  const int height = 5;
  if (bits == 24)
    return {MakeBitmap(width, height,
                       [](int x, int y) {
                         return Rgb{static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 51 + x * 3),
                                    static_cast<std::uint8_t>(x ^ (y * 29))};
                       }),
            0};
  const int k = bits == 1 ? 2 : bits == 4 ? 16 : 40;
  return {MakeBitmap(width, height, [k](int x, int y) { return PaletteColour(PatternIndex(x, y, k)); }), k};
}

// params is taken by reference because the writer fills in fields of it; the round trip reads
// ColorMapCount back from it after the write.
std::vector<std::uint8_t> WriteToMemory(const TDib& bitmap, TIOParamsVals& params) {
  TMemoryStream stream;
  TProgressRec progress;
  BMPWriteStream(stream, bitmap, params, progress);
  return stream.Bytes();
}

// false asks for the full decode. Passing true reads only the parameters and leaves out untouched,
// as ParametersOnlyLeavesTheBitmapAlone checks.
TDib ReadFromMemory(const std::vector<std::uint8_t>& bytes, TIOParamsVals& params) {
  TMemoryStream stream(bytes);
  TProgressRec progress;
  TDib out;
  BMPReadStream(stream, out, 0, false, progress, params);
  return out;
}

// 24 bits are stored as 3 samples of 8; 1, 4 and 8 bits are one palette index of that many bits.
void SetDepth(TIOParamsVals& params, int bits) {
  params.BitsPerSample = bits == 24 ? 8 : bits;
  params.SamplesPerPixel = bits == 24 ? 3 : 1;
}

using RoundTripCase = std::tuple<int, TIOBMPVersion, TIOBMPCompression, int>;

class BmpRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each layout is written at 150 x 72 dpi. The test checks the header fields the writer should
// produce, then reads the file back and compares pixels and parameters.
TEST_P(BmpRoundTrip, ReadsBackWhatWasWritten) {
  const auto [bits, version, compression, width] = GetParam();
  const Source source = MakeSource(bits, width);
  ASSERT_FALSE(source.bitmap.Empty());
  TIOParamsVals params;
  SetDepth(params, bits);
  params.BMP_Version = version;
  params.BMP_Compression = compression;
  params.DpiX = 150;
  params.DpiY = 72;
  const std::vector<std::uint8_t> file = WriteToMemory(source.bitmap, params);

  // OS/2 1.x files have a 12-byte header and 3-byte palette entries, OS/2 2.x a 64-byte header,
  // and both Windows versions a 40-byte header.
  const bool os2v1 = version == ioBMP_BMOS2V1;
  // RLE is expected only where it is asked for, outside OS/2 1.x, and at 4 or 8 bits. Any other
  // request is written uncompressed, as the compression check after the read-back requires.
  const bool rle = compression == ioBMP_RLE && !os2v1 && (bits == 4 || bits == 8);
  const std::uint32_t headerSize = os2v1 ? 12 : version == ioBMP_BMOS2V2 ? 64 : 40;
  const std::uint32_t paletteEntries = bits <= 8 ? 1u << bits : 0;
  // Pixels start after the 14-byte file header, the info header and the palette. At 8 bits with a
  // 40-byte header that is 14 + 40 + 256 * 4 = 1078; at 4 bits in OS/2 1.x it is 14 + 12 + 16 * 3
  // = 74.
  const std::uint32_t offset = 14 + headerSize + paletteEntries * (os2v1 ? 3 : 4);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 2), file.size());
  EXPECT_EQ(Le32(file, 10), offset);
  EXPECT_EQ(Le32(file, 14), headerSize);
  // The bit count sits at offset 24 in the 12-byte header, whose width and height are 16-bit, and
  // at offset 28 in the others.
  EXPECT_EQ(Le16(file, os2v1 ? 24 : 28), bits);
  // Compression, data size, colours used and the field after it exist only in the longer headers.
  // That last field is expected to equal 2^bits as well, e.g. 16 at 4 bits.
  if (!os2v1) {
    // RLE is code 2 at 4 bits and code 1 at 8 bits; uncompressed is 0.
    EXPECT_EQ(Le32(file, 30), rle ? (bits == 4 ? 2u : 1u) : 0u);
    EXPECT_EQ(Le32(file, 34), file.size() - offset);
    EXPECT_EQ(Le32(file, 46), paletteEntries);
    EXPECT_EQ(Le32(file, 50), 1u << bits);
  }
  if (!rle) {
    // Uncompressed rows are padded to whole 32-bit words. 5 pixels at 4 bits take (20 + 31) / 32 *
    // 4 = 4 bytes; 300 pixels at 24 bits take exactly 900.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    EXPECT_EQ(file.size(), offset + rowBytes * source.bitmap.Height());
  }
  // The writer reports the palette size it wrote through the parameters it was given.
  EXPECT_EQ(params.ColorMapCount, static_cast<int>(paletteEntries));

  TIOParamsVals read;
  const TDib back = ReadFromMemory(file, read);
  EXPECT_EQ(FirstDifference(back, source.bitmap), "");
  // ioBMP_BM and ioBMP_BM3 write the same 40-byte header, so both read back as ioBMP_BM3.
  EXPECT_EQ(read.BMP_Version, os2v1 ? ioBMP_BMOS2V1 : version == ioBMP_BMOS2V2 ? ioBMP_BMOS2V2 : ioBMP_BM3);
  EXPECT_EQ(read.BMP_Compression, rle ? ioBMP_RLE : ioBMP_UNCOMPRESSED);
  EXPECT_EQ(read.BitsPerSample, bits == 24 ? 8 : bits);
  EXPECT_EQ(read.SamplesPerPixel, bits == 24 ? 3 : 1);
  EXPECT_EQ(read.Width, width);
  EXPECT_EQ(read.ColorMapCount, static_cast<int>(paletteEntries));
  // OS/2 1.x headers carry no resolution.
  EXPECT_EQ(read.DpiX, os2v1 ? gSystemDPIX : 150);
  EXPECT_EQ(read.DpiY, os2v1 ? gSystemDPIY : 72);
}

// A name joins the bit depth, the version's enum number, raw or rle, and the width.
std::string RoundTripName(const ::testing::TestParamInfo<RoundTripCase>& param) {
  const auto [bits, version, compression, width] = param.param;
  return std::to_string(bits) + "bit_v" + std::to_string(version) +
         (compression == ioBMP_RLE ? "_rle_w" : "_raw_w") + std::to_string(width);
}

// 4 depths x 4 versions x 2 compressions x 2 widths make 64 round trips. Width 300 gives rows
// longer than the 255 pixels one RLE code can hold.
INSTANTIATE_TEST_SUITE_P(
    AllLayouts, BmpRoundTrip,
    ::testing::Combine(::testing::Values(1, 4, 8, 24),
                       ::testing::Values(ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2),
                       ::testing::Values(ioBMP_UNCOMPRESSED, ioBMP_RLE), ::testing::Values(5, 300)),
    RoundTripName);

// A 1-bit picture already holding two palette colours, neither black nor white, must come back
// with exactly those colours. Its rows begin with bytes 0xA5, 0x52 and 0x29, and row 1 also has
// 0xFF in its second byte.
TEST(BmpWriter, OneBitSourceIsWrittenWithItsOwnPalette) {
  TDib mono;
  ASSERT_TRUE(mono.SetSize(13, 3, TPixelFormat::pf1bit));
  mono.SetPalette({RGBColor(10, 20, 30), RGBColor(200, 100, 50)});
  for (int y = 0; y < 3; ++y) mono.ScanLine(y)[0] = static_cast<std::uint8_t>(0xA5 >> y);
  mono.ScanLine(1)[1] = 0xFF;
  TIOParamsVals params;
  SetDepth(params, 1);
  TIOParamsVals read;
  const TDib back = ReadFromMemory(WriteToMemory(mono, params), read);
  EXPECT_EQ(FirstDifference(back, mono), "");
}

TEST(BmpWriter, OneBitOfTwoColoursPutsTheDarkerFirst) {
  // White is met first, yet red (darker) becomes entry 0.
  const TDib bmp = MakeBitmap(9, 2, [](int x, int) { return x % 3 ? Rgb{255, 0, 0} : Rgb{255, 255, 255}; });
  TIOParamsVals params;
  SetDepth(params, 1);
  const std::vector<std::uint8_t> file = WriteToMemory(bmp, params);
  // Bytes 54 to 61 are the two palette entries that follow the 14 + 40 header bytes, each stored
  // as blue, green, red, 0.
  const std::vector<std::uint8_t> palette(file.begin() + 54, file.begin() + 62);
  EXPECT_EQ(palette, (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 255, 255, 0}));
  EXPECT_EQ(file[62], 0x92);  // white red red white red red white red: 10010010
  TIOParamsVals read;
  EXPECT_EQ(FirstDifference(ReadFromMemory(file, read), bmp), "");
}

// A picture of one colour, grey included, is written with that colour in the palette. So even 128
// grey reads back unchanged instead of as a dither pattern.
TEST(BmpWriter, OneBitOfOneColourKeepsItInsteadOfDithering) {
  for (const Rgb c : {Rgb{255, 255, 255}, Rgb{128, 128, 128}, Rgb{0, 0, 0}}) {
    const TDib bmp = MakeBitmap(16, 16, [c](int, int) { return c; });
    TIOParamsVals params;
    SetDepth(params, 1);
    TIOParamsVals read;
    EXPECT_EQ(FirstDifference(ReadFromMemory(WriteToMemory(bmp, params), read), bmp), "")
        << int(c.r);
  }
}

TEST(BmpWriter, OneBitOfManyColoursIsTheOrderedDither) {
  // Left half white, right half mid grey, one black pixel: three colours, so dithered.
  const TDib bmp = MakeBitmap(16, 8, [](int x, int y) {
    if (x == 0 && y == 0) return Rgb{0, 0, 0};
    return x < 8 ? Rgb{255, 255, 255} : Rgb{128, 128, 128};
  });
  TIOParamsVals params;
  SetDepth(params, 1);
  TIOParamsVals read;
  const TDib back = ReadFromMemory(WriteToMemory(bmp, params), read);
  int whiteInWhite = 0, whiteInGrey = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const Rgb c = PixelAt(back, x, y);
      // Three colours force the dither, so every pixel read back is pure black or pure white.
      ASSERT_TRUE(c == (Rgb{0, 0, 0}) || c == (Rgb{255, 255, 255}));
      // Whites are counted separately in the left (white) half and the right (grey) half.
      if (c == (Rgb{255, 255, 255})) ++(x < 8 ? whiteInWhite : whiteInGrey);
    }
  // White (L 63) loses the matrix's 63 and the pixel that was black; grey (L 31) keeps 31.
  EXPECT_EQ(whiteInWhite, 62);
  EXPECT_EQ(whiteInGrey, 31);
  EXPECT_EQ(PixelAt(back, 7, 0), (Rgb{0, 0, 0})) << "matrix entry 63 sits at x mod 8 = 7, y mod 8 = 0";
}

// With no depth set, the writer uses 24 bits, a 40-byte header, and pixels at 54. 96 dpi is 96 /
// 0.0254 = 3779.5 pixels per metre, written as 3780.
TEST(BmpWriter, DefaultParametersWriteAVersion3TrueColourHeader) {
  const TDib bmp = MakeBitmap(7, 3, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9}; });
  TIOParamsVals params;
  params.DpiX = params.DpiY = 96;
  const std::vector<std::uint8_t> file = WriteToMemory(bmp, params);
  EXPECT_EQ(Le32(file, 2), file.size());
  EXPECT_EQ(Le32(file, 10), 54u);
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(Le16(file, 26), 1u);
  EXPECT_EQ(Le16(file, 28), 24u);
  EXPECT_EQ(Le32(file, 30), 0u);
  EXPECT_EQ(Le32(file, 38), 3780u);
  EXPECT_EQ(Le32(file, 42), 3780u);
  EXPECT_EQ(Le32(file, 46), 0u);
  EXPECT_EQ(Le32(file, 50), 16777216u);
  // Each row is 7 pixels x 3 bytes = 21, padded to 24, and there are 3 rows.
  EXPECT_EQ(file.size(), 54u + 24u * 3u);
  // Row padding is written as zeros.
  EXPECT_EQ(file[54 + 21], 0);
  EXPECT_EQ(file[54 + 23], 0);
}

// The RLE8 codes of one file, row by row; absolute stretches are checked for their limit.
std::vector<int> RleAbsoluteCounts(const std::vector<std::uint8_t>& file) {
  // The walk goes through code pairs from the data offset. A positive first byte is an encoded run
  // and is passed over. 0 then 1 ends the bitmap. 0 then 3 or more is an absolute stretch whose
  // count is kept. Other escapes are passed over without skipping anything further.
  std::vector<int> counts;
  std::size_t i = Le32(file, 10);
  while (i + 1 < file.size()) {
    const int a = file[i], b = file[i + 1];
    i += 2;
    if (a > 0) continue;
    if (b == 1) break;
    if (b >= 3) {
      counts.push_back(b);
      // Absolute data is padded to an even byte count: 45 pixels take 46 bytes.
      i += static_cast<std::size_t>(b + (b & 1));
    }
  }
  return counts;
}

// 300 pixels cycling through 40 colours have no two equal neighbours, so the whole row is literal.
// At most 255 fit one absolute code, which leaves 45.
TEST(BmpWriter, Rle8SplitsLongLiteralStretches) {
  const TDib bmp = MakeBitmap(300, 1, [](int x, int) { return PaletteColour(x % 40); });
  TIOParamsVals params;
  SetDepth(params, 8);
  params.BMP_Compression = ioBMP_RLE;
  const std::vector<std::uint8_t> file = WriteToMemory(bmp, params);
  EXPECT_EQ(RleAbsoluteCounts(file), (std::vector<int>{255, 45}));
  TIOParamsVals read;
  EXPECT_EQ(FirstDifference(ReadFromMemory(file, read), bmp), "");
}

// The abort flag is set once progress reaches 30 percent. The 14-byte file header keeps zeros
// where size and offset go when the write stops early. The file also stays shorter than the full
// 54 + 12 * 10 bytes (4 pixels of 3 bytes, 10 rows).
TEST(BmpWriter, AbortLeavesTheHeaderPlaceholder) {
  const TDib bmp = MakeBitmap(4, 10, [](int, int) { return Rgb{1, 2, 3}; });
  TIOParamsVals params;
  bool aborting = false;
  TProgressEvent onProgress = [&](void*, int percent) { aborting = percent >= 30; };
  TProgressRec progress;
  progress.fOnProgress = &onProgress;
  progress.Aborting = &aborting;
  TMemoryStream stream;
  BMPWriteStream(stream, bmp, params, progress);
  const std::vector<std::uint8_t>& file = stream.Bytes();
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 14),
            (std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_LT(file.size(), 54u + 12u * 10u);
}

// ---------------------------------------------------------------------------------------------
// Reading

TDib Read(const BmpSpec& spec, TIOParamsVals* paramsOut = nullptr) {
  // Builds the file from the spec and reads it fully; the parameters are copied out only when
  // asked for.
  TIOParamsVals params;
  TDib out = ReadFromMemory(BuildBmp(spec), params);
  if (paramsOut) *paramsOut = params;
  return out;
}

// Not grey in fact: red is 16 * i and green is i, so each of the 16 entries can be told apart.
std::vector<Rgb> Grey16() {
  std::vector<Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back(Rgb{static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(i), 0});
  return palette;
}

// Five 4-bit pixels use nibbles 1 to 5 of the first three bytes. The trailing F nibble and the
// fourth byte are row padding and must not appear as a sixth pixel.
TEST(BmpReader, FourBitOddWidthDecodesEveryPixel) {
  BmpSpec spec;
  spec.width = 5;
  spec.height = 1;
  spec.bits = 4;
  spec.palette = Grey16();
  spec.pixels = {0x12, 0x34, 0x5F, 0x00};
  const TDib bmp = Read(spec);
  ASSERT_EQ(bmp.Width(), 5);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(bmp, x, 0), spec.palette[static_cast<std::size_t>(x + 1)]) << x;
}

struct BitFieldCase {
  const char* name;
  int bits;
  std::vector<std::uint32_t> masks;  // empty: no bit fields
  std::uint32_t word;
  Rgb expected;
};

void PrintTo(const BitFieldCase& c, std::ostream* os) { *os << c.name; }

class BmpBitFields : public ::testing::TestWithParam<BitFieldCase> {};

// Masks, when given, go with compression 3. No masks means compression 0 and the default layout,
// 5-5-5 at 16 bits. The pixel word is stored little-endian and the row is padded to 4 bytes.
TEST_P(BmpBitFields, ScaleEachChannelToItsWidth) {
  const BitFieldCase& c = GetParam();
  BmpSpec spec;
  spec.width = 1;
  spec.height = 1;
  spec.bits = c.bits;
  spec.compression = c.masks.empty() ? 0 : 3;
  spec.masks = c.masks;
  for (int i = 0; i < c.bits / 8; ++i) spec.pixels.push_back(static_cast<std::uint8_t>(c.word >> (8 * i)));
  spec.pixels.resize(4, 0);
  EXPECT_EQ(PixelAt(Read(spec), 0, 0), c.expected);
}

// Each channel is scaled from its own width to 0..255. A 5-bit 16 becomes 132 and 31 becomes 255;
// the 6-bit green 32 in 0x8410 becomes 130; the 10-bit blue 512 becomes 128; a zero mask reads as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Masks, BmpBitFields,
    ::testing::Values(
        // 5-5-5 by default: full channels are 255, not 248.
        BitFieldCase{"default555white", 16, {}, 0x7FFF, {255, 255, 255}},
        BitFieldCase{"default555red", 16, {}, 0x7C00, {255, 0, 0}},
        BitFieldCase{"default555mid", 16, {}, 0x4210, {132, 132, 132}},
        BitFieldCase{"rgb565green", 16, {0xF800, 0x07E0, 0x001F}, 0x07E0, {0, 255, 0}},
        BitFieldCase{"rgb565mixed", 16, {0xF800, 0x07E0, 0x001F}, 0x8410, {132, 130, 132}},
        BitFieldCase{"noBlueBits", 16, {0xFF00, 0x00FF, 0}, 0x80FF, {128, 255, 0}},
        BitFieldCase{"default32", 32, {}, 0xFF102030, {0x10, 0x20, 0x30}},
        BitFieldCase{"xbgr32", 32, {0x0000FF00, 0x00FF0000, 0xFF000000}, 0x30201000, {0x10, 0x20, 0x30}},
        BitFieldCase{"tenBit32", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00200, {255, 0, 128}}),
    [](const ::testing::TestParamInfo<BitFieldCase>& param) { return std::string(param.param.name); });

// A negative height stores rows top first. Each 24-bit pixel is stored blue, green, red, so bytes
// 1 2 3 read as (3, 2, 1), and one pad byte ends each 3-byte row.
TEST(BmpReader, TopDownRowsStartAtTheTop) {
  BmpSpec spec;
  spec.width = 1;
  spec.height = -2;
  spec.pixels = {1, 2, 3, 0, 4, 5, 6, 0};  // first stored row is the top one
  const TDib bmp = Read(spec);
  ASSERT_EQ(bmp.Height(), 2);
  EXPECT_EQ(PixelAt(bmp, 0, 0), (Rgb{3, 2, 1}));
  EXPECT_EQ(PixelAt(bmp, 0, 1), (Rgb{6, 5, 4}));
}

// Pixels per metre are multiplied by 0.0254 and rounded: 3780 gives 96, 2834 gives 72, and
// 30000000 gives 762000. Zero, a negative value, and 3 (under 1 dpi) fall back to the screen's
// dpi.
TEST(BmpReader, ResolutionRoundsAndFallsBackToTheScreen) {
  const struct {
    std::int32_t ppm;
    int dpi;
  } cases[] = {{3780, 96}, {2834, 72}, {0, gSystemDPIX}, {-5, gSystemDPIX}, {3, gSystemDPIX}, {30000000, 762000}};
  for (const auto& c : cases) {
    BmpSpec spec;
    spec.xppm = c.ppm;
    spec.pixels.assign(24, 0);
    TIOParamsVals params;
    Read(spec, &params);
    EXPECT_EQ(params.DpiX, c.dpi) << c.ppm;
  }
}

// With the parameters-only flag, the header fields are filled in, the palette is counted as 16,
// and the 2 x 2 target keeps its size.
TEST(BmpReader, ParametersOnlyLeavesTheBitmapAlone) {
  BmpSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.bits = 8;
  spec.palette = Grey16();
  spec.pixels.assign(8, 1);
  TMemoryStream stream(BuildBmp(spec));
  TDib target = MakeBitmap(2, 2, [](int, int) { return Rgb{9, 9, 9}; });
  TIOParamsVals params;
  TProgressRec progress;
  BMPReadStream(stream, target, 0, true, progress, params);
  EXPECT_EQ(params.Width, 3);
  EXPECT_EQ(params.Height, 2);
  EXPECT_EQ(params.BitsPerSample, 8);
  EXPECT_EQ(params.ColorMapCount, 16);
  EXPECT_EQ(target.Width(), 2);
}

// RLE data of a 6 x 3 image, palette Grey16; rows listed from the bottom.
BmpSpec RleImage(int bits, std::vector<std::uint8_t> codes, std::int32_t height = 3) {
  BmpSpec spec;
  spec.width = 6;
  spec.height = height;
  spec.bits = bits;
  // Compression 1 is RLE8 and 2 is RLE4.
  spec.compression = bits == 8 ? 1 : 2;
  spec.palette = Grey16();
  spec.pixels = std::move(codes);
  return spec;
}

// The expected picture from indices, rows from the top; -1 is a pixel left black.
TDib FromIndices(const std::vector<std::vector<int>>& rows) {
  const std::vector<Rgb> palette = Grey16();
  // The width is taken from the first row.
  return MakeBitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), [&](int x, int y) {
    const int i = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return i < 0 ? Rgb{} : palette[static_cast<std::size_t>(i)];
  });
}

// After the end of the bottom line, the position is column 0 of the middle row. The delta moves it
// to column 2 of the top row, where the two 9s land. Pixels no code reaches stay black, and the
// bytes after the end-of-bitmap code do not reach the picture.
TEST(BmpReader, Rle8RunsAbsoluteDeltaAndEndCodes) {
  const BmpSpec spec = RleImage(8, {
      3, 5, 0, 3, 1, 2, 3, 0,  // bottom: run of three 5s, absolute 1 2 3 (padded)
      0, 0,                    // end of line
      0, 2, 2, 1,              // delta: two right, one up -> top row, column 2
      2, 9, 0, 1,              // two 9s, end of bitmap
      7, 7,                    // ignored after the end
  });
  EXPECT_EQ(FirstDifference(Read(spec), FromIndices({{-1, -1, 9, 9, -1, -1},
                                                     {-1, -1, -1, -1, -1, -1},
                                                     {5, 5, 5, 1, 2, 3}})),
            "");
}

// In RLE4 a run repeats its byte's two nibbles in turn, high first: a run of 5 of 0x12 is 1 2 1 2
// 1. The absolute stretch of 3 nibbles fills 2 bytes, already an even count, so no pad byte
// follows.
TEST(BmpReader, Rle4AlternatesNibblesAndPadsAbsoluteRuns) {
  const BmpSpec spec = RleImage(4, {
      5, 0x12, 1, 0xF0,              // 1 2 1 2 1, then one 15
      0, 0,                          // end of line
      0, 3, 0x45, 0x60, 2, 0x77,     // absolute 4 5 6 (two bytes, even), run of two 7s
      0, 0, 0, 0,                    // end of the middle and then the top line
  });
  EXPECT_EQ(FirstDifference(Read(spec), FromIndices({{-1, -1, -1, -1, -1, -1},
                                                     {4, 5, 6, 7, 7, -1},
                                                     {1, 2, 1, 2, 1, 15}})),
            "");
}

// With height -2, the first row decoded is the top one.
TEST(BmpReader, RleTopDownFillsFromTheTop) {
  const BmpSpec spec = RleImage(8, {6, 4, 0, 0, 6, 8, 0, 1}, -2);
  EXPECT_EQ(FirstDifference(Read(spec), FromIndices({{4, 4, 4, 4, 4, 4}, {8, 8, 8, 8, 8, 8}})), "");
}

TEST(BmpReader, RowsEncodedToTheirPaddedLengthAreClipped) {
  // 5 x 2, RLE8: each row encodes 8 pixels, as encoders that pad rows to 4 pixels write them.
  // Palette red, green, blue, white; bottom row R R R | G B (W G B) as a run and an absolute run,
  // top row W B G R as an absolute run and then a run of four whites.
  const std::filesystem::path file = std::filesystem::path(KORVANE_IMAGEIO_FIXTURES) / "rle8-padded-rows.bmp";
  TIOParamsVals params;
  const TDib bmp = ReadFromMemory(test::ReadBytes(file), params);
  const Rgb r{255, 0, 0}, g{0, 255, 0}, b{0, 0, 255}, w{255, 255, 255};
  EXPECT_EQ(FirstDifference(bmp, MakeBitmap(5, 2, [&](int x, int y) {
              const Rgb top[5] = {w, b, g, r, w}, bottom[5] = {r, r, r, g, b};
              return y == 0 ? top[x] : bottom[x];
            })),
            "");
  EXPECT_EQ(params.BMP_Compression, ioBMP_RLE);
}

// One row ending of a 5-pixel-wide RLE file (rows pad to 8 pixels at 4 and 8 bits): the first row
// is one run or one absolute stretch of `length` pixels, the second row a run of index 7 that
// must still be decoded after it.
struct RleEnding {
  const char* name;
  int bits;
  bool absolute;
  int length;
  bool accepted;
};

void PrintTo(const RleEnding& c, std::ostream* os) { *os << c.name; }

class BmpRleEnding : public ::testing::TestWithParam<RleEnding> {};

// Width 5 pads to 8 pixels at both depths: 5 bytes round up to 8 at 8 bits, and 5 nibbles to 4
// bytes at 4 bits. A first row of 5 to 8 pixels is clipped to 5 and the top row of 7s still
// decodes, while 9 pixels are refused.
TEST_P(BmpRleEnding, WithinThePaddedRowIsClippedBeyondIsRefused) {
  const RleEnding& c = GetParam();
  std::vector<std::uint8_t> codes;
  std::vector<int> first;  // the indices the first row stands for
  // Absolute stretches count 1, 2, 3 and so on, up to 15. RLE4 runs of 0x23 alternate 2 and 3.
  for (int k = 0; k < c.length; ++k) first.push_back(c.absolute ? 1 + k % 15 : (k & 1 ? 3 : 2));
  if (c.absolute) {
    codes = {0, static_cast<std::uint8_t>(c.length)};
    const std::size_t start = codes.size();
    for (int k = 0; k < c.length; ++k) {
      if (c.bits == 8) codes.push_back(static_cast<std::uint8_t>(first[static_cast<std::size_t>(k)]));
      else if (k % 2 == 0) codes.push_back(static_cast<std::uint8_t>(first[static_cast<std::size_t>(k)] << 4));
      else codes.back() = static_cast<std::uint8_t>(codes.back() | first[static_cast<std::size_t>(k)]);
    }
    // Absolute data is padded to an even number of bytes: 5 pixels at 4 bits take 3 bytes and get
    // one pad.
    if ((codes.size() - start) & 1) codes.push_back(0);
  } else {
    // An RLE8 run repeats a single byte, so every pixel of it is 2.
    if (c.bits == 8) std::fill(first.begin(), first.end(), 2);
    codes = {static_cast<std::uint8_t>(c.length), static_cast<std::uint8_t>(c.bits == 8 ? 2 : 0x23)};
  }
  // End of line, then 5 pixels of index 7 as the top row, then end of bitmap.
  codes.insert(codes.end(), {0, 0, 5, static_cast<std::uint8_t>(c.bits == 8 ? 7 : 0x77), 0, 1});
  BmpSpec spec = RleImage(c.bits, codes, 2);
  spec.width = 5;
  if (!c.accepted) {
    EXPECT_THROW(Read(spec), EInvalidGraphic);
    return;
  }
  // Only the first 5 pixels of the first row survive; any pixel not covered stays black.
  std::vector<int> bottom(first.begin(), first.begin() + std::min(5, c.length));
  bottom.resize(5, -1);
  EXPECT_EQ(FirstDifference(Read(spec), FromIndices({{7, 7, 7, 7, 7}, bottom})), "");
}

INSTANTIATE_TEST_SUITE_P(
    EightAndFourBits, BmpRleEnding,
    ::testing::Values(RleEnding{"Rle8RunAtTheWidth", 8, false, 5, true},
                      RleEnding{"Rle8RunOnePast", 8, false, 6, true},
                      RleEnding{"Rle8RunThreePast", 8, false, 8, true},
                      RleEnding{"Rle8RunPastThePadding", 8, false, 9, false},
                      RleEnding{"Rle8AbsoluteAtTheWidth", 8, true, 5, true},
                      RleEnding{"Rle8AbsoluteOnePast", 8, true, 6, true},
                      RleEnding{"Rle8AbsoluteThreePast", 8, true, 8, true},
                      RleEnding{"Rle8AbsolutePastThePadding", 8, true, 9, false},
                      RleEnding{"Rle4RunAtTheWidth", 4, false, 5, true},
                      RleEnding{"Rle4RunOnePast", 4, false, 6, true},
                      RleEnding{"Rle4RunThreePast", 4, false, 8, true},
                      RleEnding{"Rle4RunPastThePadding", 4, false, 9, false},
                      RleEnding{"Rle4AbsoluteAtTheWidth", 4, true, 5, true},
                      RleEnding{"Rle4AbsoluteOnePast", 4, true, 6, true},
                      RleEnding{"Rle4AbsoluteThreePast", 4, true, 8, true},
                      RleEnding{"Rle4AbsolutePastThePadding", 4, true, 9, false}),
    [](const ::testing::TestParamInfo<RleEnding>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Corrupt files: each breaks one thing and must be refused without touching the target.

struct CorruptCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// 2 x 2 at 24 bits: 6 bytes per row padded to 8, so 16 bytes of data.
BmpSpec Valid24() {
  BmpSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.pixels.assign(16, 0x40);
  return spec;
}

// 4 x 2 at 8 bits with a 16-entry palette: 4 bytes per row, all index 1.
BmpSpec Valid8() {
  BmpSpec spec;
  spec.width = 4;
  spec.height = 2;
  spec.bits = 8;
  spec.palette = Grey16();
  spec.pixels.assign(8, 1);
  return spec;
}

template <class Fn>
std::vector<std::uint8_t> With(BmpSpec spec, Fn change) {
  // With changes the spec and builds the file from it. Patched changes bytes of a built file, for
  // faults the spec cannot describe.
  change(spec);
  return BuildBmp(spec);
}

template <class Fn>
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, Fn change) {
  change(bytes);
  return bytes;
}

// A 6 x 3 RLE8 file with the given codes.
std::vector<std::uint8_t> Rle8(std::vector<std::uint8_t> codes) {
  BmpSpec spec = RleImage(8, std::move(codes));
  return BuildBmp(spec);
}

// RleMoreThan2To28Pixels is 16384 x 16385 = 268451840 pixels, just above 2^28 = 268435456.
// RleMorePixelsThanItsDataStandsFor is 300 x 2 = 600 pixels against 2 data bytes, more than 256
// per byte. HeaderSizeBeyondTheFile sets the third byte of the size at offset 14, which adds
// 0x100000 to the header size of 40.
std::vector<CorruptCase> CorruptCases() {
  return {
      {"Signature", Patched(BuildBmp(Valid24()), [](auto& b) { b[1] = 'A'; })},
      {"ShorterThanTheHeaders", Patched(BuildBmp(Valid24()), [](auto& b) { b.resize(24); })},
      {"TruncatedInfoHeader", Patched(BuildBmp(Valid24()), [](auto& b) { b.resize(40); })},
      {"HeaderSize13", With(Valid24(), [](BmpSpec& s) { s.headerSize = 13; })},
      {"HeaderSizeBeyondTheFile", Patched(BuildBmp(Valid24()), [](auto& b) { b[16] = 0x10; })},
      {"ZeroWidth", With(Valid24(), [](BmpSpec& s) { s.width = 0; })},
      {"ZeroHeight", With(Valid24(), [](BmpSpec& s) { s.height = 0; })},
      {"NegativeWidth", With(Valid24(), [](BmpSpec& s) { s.width = -2; })},
      {"SideAboveTheBitmapsLimit", With(Valid24(), [](BmpSpec& s) { s.width = kMaxBitmapSide + 1; s.height = 1; })},
      {"UncompressedLargerThanTheFile", With(Valid24(), [](BmpSpec& s) { s.width = 2000; s.height = 2000; })},
      // RLE data may be tiny for a large picture, so only the pixel bound stops this one.
      {"RleMoreThan2To28Pixels", With(RleImage(8, {0, 1}), [](BmpSpec& s) { s.width = 16384; s.height = 16385; })},
      // An end of bitmap at once leaves every pixel undefined: more than 256 a byte of data.
      {"RleMorePixelsThanItsDataStandsFor", With(RleImage(8, {0, 1}), [](BmpSpec& s) { s.width = 300; s.height = 2; })},
      {"MostNegativeHeight", With(Valid24(), [](BmpSpec& s) { s.height = INT32_MIN; })},
      {"BitCount3", With(Valid24(), [](BmpSpec& s) { s.bits = 3; })},
      {"Rle24", With(Valid24(), [](BmpSpec& s) { s.compression = 4; })},
      {"Rle8OnOneBit", With(Valid24(), [](BmpSpec& s) { s.bits = 1; s.compression = 1; s.palette = {{}, {255, 255, 255}}; })},
      {"Rle4OnEightBit", With(Valid8(), [](BmpSpec& s) { s.compression = 2; })},
      {"BitFieldsOn24Bit", With(Valid24(), [](BmpSpec& s) { s.compression = 3; s.masks = {0xFF0000, 0xFF00, 0xFF}; })},
      {"SplitMask", With(Valid24(), [](BmpSpec& s) { s.bits = 16; s.compression = 3; s.masks = {0xF00F, 0x0F00, 0x00F0}; })},
      {"MaskAbove16Bits", With(Valid24(), [](BmpSpec& s) { s.bits = 16; s.compression = 3; s.masks = {0x1F0000, 0x03E0, 0x001F}; })},
      {"MasksCutOff", With(Valid24(), [](BmpSpec& s) { s.bits = 16; s.compression = 3; s.pixels.clear(); })},
      {"HuffmanOs2", With(Valid8(), [](BmpSpec& s) { s.headerSize = 64; s.bits = 1; s.compression = 3; s.palette.resize(2); })},
      {"ColoursUsedBeyondTheFile", With(Valid8(), [](BmpSpec& s) { s.colorsUsed = 300000; })},
      {"ColoursUsedBeyondTheDataOffset", With(Valid8(), [](BmpSpec& s) { s.colorsUsed = 17; })},
      {"PaletteIndexOutOfRange", With(Valid8(), [](BmpSpec& s) { s.pixels[5] = 16; })},
      // Offset 0: the implied 256 entries must all be there.
      {"TruncatedPalette", With(Valid8(), [](BmpSpec& s) { s.dataOffset = 0; s.pixels.clear(); })},
      {"OffsetPastTheEnd", With(Valid24(), [](BmpSpec& s) { s.dataOffset = 100000; })},
      {"OffsetInsideTheHeader", With(Valid24(), [](BmpSpec& s) { s.dataOffset = 30; })},
      {"TruncatedPixels", Patched(BuildBmp(Valid24()), [](auto& b) { b.resize(b.size() - 1); })},
      // 6-pixel rows pad to 8 pixels; runs may reach that far, no further.
      {"Rle8RunPastTheRow", Rle8({9, 1, 0, 1})},
      {"Rle8AbsolutePastTheRow", Rle8({2, 1, 0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1})},
      {"Rle8DeltaPastTheRightEdge", Rle8({0, 2, 7, 0, 0, 1})},
      {"Rle8DeltaPastTheTop", Rle8({0, 2, 0, 3, 0, 1})},
      {"Rle8EndsWithoutEndCode", Rle8({6, 1, 0, 0, 6, 2})},
      {"Rle8EndsInsideACode", Rle8({6, 1, 0, 0, 6})},
      {"Rle8EndsInsideAbsoluteRun", Rle8({0, 4, 1, 2})},
      {"Rle8EndsInsideDelta", Rle8({0, 2, 1})},
      {"Rle8IndexOutOfRange", Rle8({2, 16, 0, 1})},
      {"Rle4RunPastTheRow", BuildBmp(RleImage(4, {9, 0x11, 0, 1}))},
      {"Rle4AbsolutePastTheRow", BuildBmp(RleImage(4, {0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1}))},
  };
}

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class BmpCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// The corrupt bytes are loaded from a file through the editor's component, with a target picture
// attached. A refusal must be EInvalidGraphic with the message "unrecognized BMP", and both the
// target's pixels and the recorded file name must be as they were.
TEST_P(BmpCorrupt, IsRefusedAndLeavesTheTargetAlone) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "corrupt.bmp";
  test::WriteBytes(file, GetParam().bytes);
  // The expected picture is built separately in the same way, so the comparison does not rest on
  // the target itself.
  const TDib original = MakeBitmap(3, 1, [](int x, int) { return Rgb{static_cast<std::uint8_t>(x), 1, 2}; });
  TDib target = MakeBitmap(3, 1, [](int x, int) { return Rgb{static_cast<std::uint8_t>(x), 1, 2}; });
  TVistelIO io;
  io.SetAttachedBitmap(&target);
  io.Params.FileName = "before.bmp";
  try {
    io.LoadFromFile(file);
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "unrecognized BMP");
  }
  EXPECT_EQ(FirstDifference(target, original), "");
  EXPECT_EQ(io.Params.FileName, "before.bmp");
}

INSTANTIATE_TEST_SUITE_P(OneFaultEach, BmpCorrupt, ::testing::ValuesIn(CorruptCases()),
                         [](const ::testing::TestParamInfo<CorruptCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace korvane
