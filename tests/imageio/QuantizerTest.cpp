// The median-cut quantizer, the ordered black-and-white dither, the two-colour reduction and the
// processing component's colour reduction built on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <set>
#include <vector>

#include "ImageTestUtil.h"
#include "imageio/LzwHooks.h"
#include "imageio/Stdquant.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

using test::MakeBitmap;
using test::PixelAt;
using test::Rgb;

// For each palette size from 256 down to exactly 6, the six distinct colours must come out as six
// entries, each at the index of the order in which the colours are first met.
TEST(Quantizer, AtMostNColoursAreKeptExactlyEachWithItsOwnIndex) {
  // White and near-white share a 5-bit cell, as do the two reds: the lookup must still tell them
  // apart. Colours are numbered as first met from the top.
  const Rgb colours[6] = {{255, 255, 255}, {250, 251, 252}, {255, 0, 0},
                          {254, 1, 0},     {7, 250, 31},    {0, 0, 0}};
  // Pixel (x, y) takes colour (x + y) % 6, so row 0 holds colours 0 to 5 from left to right, and a
  // top-down scan meets them in index order.
  const TDib bmp = MakeBitmap(6, 3, [&](int x, int y) { return colours[(x + y) % 6]; });
  for (const int n : {256, 16, 6}) {
    SCOPED_TRACE(n);
    // Every entry is pre-filled with {1, 2, 3}, so an entry the quantizer leaves alone can be told
    // from one it wrote.
    std::vector<TRGB> palette(static_cast<std::size_t>(n), TRGB{1, 2, 3});
    const TVxQuantizer q(bmp, palette.data(), n);
    ASSERT_EQ(q.PaletteCount(), 6);
    for (int i = 0; i < 6; ++i) {
      const Rgb& c = colours[i];
      // TRGB is built blue, green, red, which is the reverse of the test's Rgb order, so each
      // colour is turned around before the lookup.
      EXPECT_EQ(q.GetRGBIndex(TRGB{c.b, c.g, c.r}), i);
      EXPECT_EQ(palette[static_cast<std::size_t>(i)], (TRGB{c.b, c.g, c.r}));
    }
    // A colour not in the picture, in a shared cell, gets the nearer of the cell's two.
    EXPECT_EQ(q.GetRGBIndex(TRGB{253, 253, 253}), 0);
    // Against white, 249 is 6 off in every channel; against the near-white it is only 3, 2 and 1
    // off, so it takes index 1.
    EXPECT_EQ(q.GetRGBIndex(TRGB{249, 249, 249}), 1);
    // Entries past the palette's count are the caller's.
    if (n > 6) {
      // With n of 16 or 256, entry 6 lies past the six used entries and must still hold the fill
      // value.
      EXPECT_EQ(palette[6], (TRGB{1, 2, 3}));
    }
  }
}

// The mean is taken per pixel, not per distinct colour: in the one-entry case, black is counted
// twice because it covers two pixels.
TEST(Quantizer, PaletteEntryIsTheMeanOfTheBoxsEightBitColours) {
  // Three colours for two entries: black alone, and white with near-white in one box whose mean
  // 254.5 rounds half to even.
  const Rgb colours[4] = {{255, 255, 255}, {254, 254, 254}, {0, 0, 0}, {0, 0, 0}};
  const TDib bmp = MakeBitmap(4, 1, [&](int x, int) { return colours[x]; });
  TRGB palette[2];
  const TVxQuantizer q(bmp, palette, 2);
  ASSERT_EQ(q.PaletteCount(), 2);
  EXPECT_EQ(palette[q.GetRGBIndex(TRGB{0, 0, 0})], (TRGB{0, 0, 0}));
  // White and near-white have one pixel each, so their mean is 254.5; under round-half-to-even it
  // becomes 254.
  EXPECT_EQ(palette[q.GetRGBIndex(TRGB{255, 255, 255})], (TRGB{254, 254, 254}));
  // One box for all: (255 + 254) / 4 = 127.25.
  TRGB one[1];
  const TVxQuantizer single(bmp, one, 1);
  // The four pixels sum to 255 + 254 + 0 + 0 = 509, and 509 / 4 = 127.25, which rounds to 127.
  EXPECT_EQ(one[0], (TRGB{127, 127, 127}));
}

TEST(Quantizer, NeverGivesMoreEntriesThanAskedAndMapsEveryPixelIntoThem) {
  // A fixed seed makes the noise picture the same on every run, so the error comparisons below can
  // be repeated.
  std::srand(7);
  const TDib bmp = MakeBitmap(64, 64, [](int, int) {
    return Rgb{static_cast<std::uint8_t>(std::rand()), static_cast<std::uint8_t>(std::rand()),
               static_cast<std::uint8_t>(std::rand())};
  });
  // Starting at -1 lets the first pass, whose error is at least 0, pass the strictly-greater
  // check.
  long long previousError = -1;
  // Palette sizes get smaller from one pass to the next, so each pass must give a larger total
  // error than the pass before.
  for (const int n : {256, 16, 3}) {
    std::vector<TRGB> palette(static_cast<std::size_t>(n));
    const TVxQuantizer q(bmp, palette.data(), n);
    // With 4096 random pixels there are more than enough distinct colours to fill all 256 boxes,
    // so the count must equal n exactly.
    EXPECT_EQ(q.PaletteCount(), n) << "4096 random colours split into every box asked for";
    std::set<int> used;
    long long error = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const Rgb c = PixelAt(bmp, x, y);
        const int i = q.GetRGBIndex(TRGB{c.b, c.g, c.r});
        ASSERT_GE(i, 0);
        ASSERT_LT(i, n);
        used.insert(i);
        const TRGB e = palette[static_cast<std::size_t>(i)];
        // The error is the sum of absolute per-channel differences. At most 765 per pixel times
        // 4096 pixels, it fits easily in long long.
        error += std::abs(e.r - c.r) + std::abs(e.g - c.g) + std::abs(e.b - c.b);
      }
    // Together with the bounds checks above, this shows that the n indices are all in range and
    // that every one of them is used.
    EXPECT_EQ(static_cast<int>(used.size()), n) << "each box holds pixels";
    // Each pixel lies in its box, so fewer boxes mean a coarser palette.
    EXPECT_GT(error, previousError) << n;
    previousError = error;
  }
}

// The channels are multiples of 8, one value for each 5-bit cell. Red comes from i % 32 and blue
// from i / 32, so the 200 colours are all distinct and fit in 256 entries without merging.
TEST(Quantizer, ColoursOnTheGridAreReproducedExactly) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 200; ++i)
    colours.push_back(Rgb{static_cast<std::uint8_t>(8 * (i % 32)), static_cast<std::uint8_t>(8 * ((i * 7) % 32)),
                          static_cast<std::uint8_t>(8 * (i / 32))});
  const TDib bmp = MakeBitmap(200, 1, [&](int x, int) { return colours[static_cast<std::size_t>(x)]; });
  std::vector<TRGB> palette(256);
  const TVxQuantizer q(bmp, palette.data(), 256);
  // No colour shares a cell with another, so each gets its own entry and the count is exactly 200.
  EXPECT_EQ(q.PaletteCount(), 200);
  for (const Rgb& c : colours) {
    const TRGB e = palette[static_cast<std::size_t>(q.GetRGBIndex(TRGB{c.b, c.g, c.r}))];
    // The TRGB entry is read back into red, green, blue order and compared channel by channel.
    EXPECT_EQ((Rgb{e.r, e.g, e.b}), c);
  }
}

// Every writer that stores a palette, with the bits it is asked for.
struct PaletteFormat {
  // The name is used both for the test's printed parameter and for its gtest name suffix.
  const char* name;
  TIOFileType format;
  // Bits per sample asked of the writer. At 2 bits the palette holds at most 4 entries, which is
  // exactly the number of colours in the picture.
  int bits;
};

// gtest calls this to print the parameter, so a failure shows the case's name instead of raw
// bytes.
void PrintTo(const PaletteFormat& f, std::ostream* os) { *os << f.name; }

class PaletteOutput : public ::testing::TestWithParam<PaletteFormat> {};

// Four colours, two pairs of them in shared 5-bit cells, must survive a palette write and a read
// unchanged in every writer and bit depth listed.
TEST_P(PaletteOutput, FewColoursComeBackExactly) {
  const PaletteFormat& f = GetParam();
  // White and pure red (the picture that came back as 248 on the 5-bit grid), and two colours
  // that share a 5-bit cell with them.
  const Rgb colours[4] = {{255, 255, 255}, {255, 0, 0}, {250, 250, 250}, {251, 3, 2}};
  // (x * y + x) % 4 is x * (y + 1) % 4; row 0 is x % 4, so all four colours appear there.
  TDib picture = MakeBitmap(7, 5, [&](int x, int y) { return colours[(x * y + x) % 4]; });
  TVistelIO io;
  // The LZW coders are installed into the parameters before saving, so any writer that needs them
  // finds them.
  InstallLzwCoders(io.Params);
  io.Params.BitsPerSample = f.bits;
  // With one sample of f.bits bits, the writer has to store palette indices instead of true
  // colour.
  io.Params.SamplesPerPixel = 1;
  io.SetAttachedBitmap(&picture);
  TMemoryStream stream;
  bool saved = false;
  // Any format that is not GIF, BMP or PCX goes to PNG, which is the only other value in the
  // instantiation.
  switch (f.format) {
    case ioGIF: saved = io.SaveToStreamGif(stream); break;
    case ioBMP: saved = io.SaveToStreamBMP(stream); break;
    case ioPCX: saved = io.SaveToStreamPCX(stream); break;
    default: saved = io.SaveToStreamPNG(stream); break;
  }
  ASSERT_TRUE(saved);
  // The stream is rewound so that the matching loader reads from the first byte written.
  stream.SetPosition(0);
  TDib loaded;
  // The same component is pointed at a fresh bitmap, so the picture it saved is not overwritten.
  io.SetAttachedBitmap(&loaded);
  bool read = false;
  switch (f.format) {
    case ioGIF: read = io.LoadFromStreamGif(stream); break;
    case ioBMP: read = io.LoadFromStreamBMP(stream); break;
    case ioPCX: read = io.LoadFromStreamPCX(stream); break;
    default: read = io.LoadFromStreamPNG(stream); break;
  }
  ASSERT_TRUE(read);
  TDib expected;
  ASSERT_TRUE(expected.Assign(picture));
  TDib loaded24;
  // The loaded bitmap may be palette-based, so it is widened to 24 bits before being compared with
  // the true-colour original.
  ASSERT_TRUE(ConvertTo24Bit(loaded, loaded24));
  // FirstDifference returns an empty string when the two bitmaps match in size and in every pixel.
  EXPECT_EQ(test::FirstDifference(loaded24, expected), "");
}

INSTANTIATE_TEST_SUITE_P(EveryPaletteWriter, PaletteOutput,
                         ::testing::Values(PaletteFormat{"Gif8", ioGIF, 8},
                                           PaletteFormat{"Gif2", ioGIF, 2},
                                           PaletteFormat{"Bmp8", ioBMP, 8},
                                           PaletteFormat{"Bmp4", ioBMP, 4},
                                           PaletteFormat{"Pcx8", ioPCX, 8},
                                           PaletteFormat{"Pcx4", ioPCX, 4},
                                           PaletteFormat{"Png8", ioPNG, 8}),
                         [](const ::testing::TestParamInfo<PaletteFormat>& p) {
                           // Each instance is named after the format label, as in
                           // EveryPaletteWriter/PaletteOutput.Gif2.
                           return std::string(p.param.name);
                         });

// The dither bit of (x, y) of a bitmap of one colour, through the row function.
std::vector<std::vector<int>> DitherOf(Rgb c, int size) {
  // Every pixel gets the same colour, so any pattern in the output comes from the threshold matrix
  // alone.
  const TDib bmp = MakeBitmap(size, size, [c](int, int) { return c; });
  std::vector<std::vector<int>> bits(static_cast<std::size_t>(size), std::vector<int>(static_cast<std::size_t>(size)));
  // One bit per pixel: a width of 9 needs (9 + 7) / 8 = 2 bytes.
  std::vector<std::uint8_t> row(static_cast<std::size_t>((size + 7) / 8));
  for (int y = 0; y < size; ++y) {
    // The row index y is passed so the function picks that row of the threshold pattern.
    OrderedDitherRow(bmp.ScanLine(y), row.data(), size, y);
    for (int x = 0; x < size; ++x)
      bits[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = (row[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
  return bits;
}

// Over a 16 by 16 area the pattern repeats every 8 pixels both ways; only (7, 0) in each block
// stays black, even for full white.
TEST(Dither, WhiteLeavesOnePixelBlackInEveryBlock) {
  const auto bits = DitherOf({255, 255, 255}, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(bits[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], x % 8 == 7 && y % 8 == 0 ? 0 : 1) << x << "," << y;
}

TEST(Dither, BlackStaysBlack) {
  for (const auto& row : DitherOf({0, 0, 0}, 9))
    for (int bit : row) EXPECT_EQ(bit, 0);
}

// The level for mid-grey is 31, so 31 of the 64 matrix entries fall below it and light up.
TEST(Dither, MidGreySetsTheEntriesBelow31) {
  // L = ((21 + 71 + 7) * 128 div 100) div 4 = 31.
  const auto bits = DitherOf({128, 128, 128}, 8);
  int white = 0;
  for (const auto& row : bits)
    for (int bit : row) white += bit;
  EXPECT_EQ(white, 31);
  EXPECT_EQ(bits[0][0], 1);  // entry 0
  EXPECT_EQ(bits[0][3], 0);  // entry 60 (x 3, y 0)
  EXPECT_EQ(bits[1][0], 0);  // entry 32 (x 0, y 1)
  EXPECT_EQ(bits[1][3], 1);  // entry 28
}

// Width 3 in a byte pre-filled with 0xFF: only the top three bits may stay set, giving 0xE0. Row 1
// is used, which keeps pixels away from the always-black entry at (7, 0).
TEST(Dither, RowsOfOddWidthLeaveTheSpareBitsClear) {
  const TDib bmp = MakeBitmap(3, 1, [](int, int) { return Rgb{255, 255, 255}; });
  std::uint8_t row[1] = {0xFF};
  OrderedDitherRow(bmp.ScanLine(0), row, 3, 1);
  EXPECT_EQ(row[0], 0xE0);
}

// The lightness weights are 0.21 red, 0.71 green and 0.07 blue. Exact halves go to the even
// neighbour: 10.5 gives 10, 31.5 gives 32.
TEST(Lightness, RoundsHalfToEven) {
  EXPECT_EQ(ColorLightness(RGBColor(50, 0, 0)), 10);   // 10.5
  EXPECT_EQ(ColorLightness(RGBColor(150, 0, 0)), 32);  // 31.5
  EXPECT_EQ(ColorLightness(RGBColor(0, 1, 0)), 1);     // 0.71
  // White weighs (21 + 71 + 7) * 255 / 100 = 252.45, which rounds to 252.
  EXPECT_EQ(ColorLightness(clWhite), 252);
}

// Red weighs 0.21 * 255, about 54, far below white's 252. Red must take index 0 whether the first
// column is white or red.
TEST(TwoColours, DarkerBecomesIndexZeroWhicheverComesFirst) {
  for (const bool whiteFirst : {true, false}) {
    const TDib bmp = MakeBitmap(5, 2, [whiteFirst](int x, int) {
      return (x == 0) == whiteFirst ? Rgb{255, 255, 255} : Rgb{255, 0, 0};
    });
    TDib mono;
    ASSERT_TRUE(ReduceToTwoColors(bmp, mono));
    // A bitmap of exactly two colours is reduced to one bit per pixel with a two-entry palette.
    ASSERT_EQ(mono.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(mono.Palette()[0], RGBColor(255, 0, 0));
    EXPECT_EQ(mono.Palette()[1], clWhite);
    // Comparing by colour shows that every pixel took the palette index of its own colour.
    EXPECT_EQ(test::FirstDifference(mono, bmp), "");
  }
}

// A tie in rounded lightness falls back on scan order, so x = 0, the 101 blue, becomes entry 0.
TEST(TwoColours, EqualLightnessKeepsTheFirstMetAsZero) {
  // (0, 0, 100) and (0, 0, 101) differ by 0.07 in lightness: both round to 7.
  const TDib bmp = MakeBitmap(2, 1, [](int x, int) { return x ? Rgb{0, 0, 100} : Rgb{0, 0, 101}; });
  TDib mono;
  ASSERT_TRUE(ReduceToTwoColors(bmp, mono));
  EXPECT_EQ(mono.Palette()[0], RGBColor(0, 0, 101));
}

// Red values 0, 1 and 2 are three distinct colours, so the reduction fails and leaves the output
// bitmap empty.
TEST(TwoColours, ThreeColoursAreRefused) {
  const TDib bmp = MakeBitmap(3, 1, [](int x, int) { return Rgb{static_cast<std::uint8_t>(x), 0, 0}; });
  TDib mono;
  EXPECT_FALSE(ReduceToTwoColors(bmp, mono));
  EXPECT_TRUE(mono.Empty());
}

// Reducing to 12 colours keeps the bitmap 24-bit but limits its pixels to 12 distinct values.
// Progress is reported once per row.
TEST(ConvertTo, ReducesToPaletteColoursAndStaysTrueColour) {
  const TDib original = MakeBitmap(32, 32, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), static_cast<std::uint8_t>(x * y)};
  });
  TDib bmp;
  ASSERT_TRUE(bmp.Assign(original));
  TVistelProc proc;
  proc.SetAttachedBitmap(&bmp);
  std::vector<int> progress;
  // Each progress percentage is recorded so both the number of calls and the last value can be
  // checked.
  proc.OnProgress = [&](void*, int percent) { progress.push_back(percent); };
  ASSERT_TRUE(proc.ConvertTo(12));
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
  std::set<std::tuple<int, int, int>> colours;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const Rgb c = PixelAt(bmp, x, y);
      colours.insert({c.r, c.g, c.b});
    }
  EXPECT_EQ(colours.size(), 12u);
  // One call per row of the 32-row picture.
  ASSERT_EQ(progress.size(), 32u);
  EXPECT_EQ(progress.back(), 98);  // truncate(100 / 32.5 * 32)
}

// Asking for two colours or fewer uses the ordered dither instead of the palette, expanded to
// black and white in a 24-bit bitmap.
TEST(ConvertTo, TwoColoursOrFewerGiveTheDitherInTrueColour) {
  TDib bmp = MakeBitmap(8, 8, [](int, int) { return Rgb{128, 128, 128}; });
  TVistelProc proc;
  proc.SetAttachedBitmap(&bmp);
  ASSERT_TRUE(proc.ConvertTo(2));
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
  // The expected pattern comes from the row function on the same grey, so the two paths must agree
  // pixel for pixel.
  const auto bits = DitherOf({128, 128, 128}, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(PixelAt(bmp, x, y), bits[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] ? (Rgb{255, 255, 255}) : Rgb{});
}

// A call with no bitmap attached fails, and so does one on a 1-bit bitmap.
TEST(ConvertTo, RefusesAOneBitOrMissingBitmap) {
  TDib mono;
  ASSERT_TRUE(mono.SetSize(4, 4, TPixelFormat::pf1bit));
  TVistelProc proc;
  EXPECT_FALSE(proc.ConvertTo(8));
  proc.SetAttachedBitmap(&mono);
  EXPECT_FALSE(proc.ConvertTo(8));
}

}  // namespace
}  // namespace korvane
