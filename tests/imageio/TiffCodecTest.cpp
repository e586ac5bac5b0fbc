// TIFF codec: the shared test suite, round trips of every compression the writer makes, files
// assembled byte by byte (big-endian data, page chains, tiles, broken structures), and the fax
// and LZW coders on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "imageio/LzwHooks.h"
#include "imageio/Tifccitt.h"
#include "imageio/Tiffilt.h"
#include "imageio/Tiflzw.h"
#include "imageio/Vistelio.h"
#include "support/TestData.h"

namespace korvane {
namespace {

using test::FirstDifference;
using test::MakeBitmap;
using test::PixelAt;
using test::ReadPpm;
using test::Rgb;

// ---------------------------------------------------------------------------------------------
// Files assembled tag by tag

struct Tag {
  // A TIFF tag number, written as it stands.
  std::uint16_t tag;
  std::uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL (values as pairs)
  // One number per value of the entry. A RATIONAL takes two in a row: numerator, then denominator.
  std::vector<std::uint32_t> values;
  // Used only when type is 2; a terminating zero is added when the value is built.
  std::string text = {};
  // Where the value bytes go instead of inside the entry or after the strips (an old writer's
  // habit, or a deliberately bad offset).
  std::optional<std::uint32_t> offset = {};
};

// One page of the file: its data chunks, its directory entries, and whether the chunks are strips
// or tiles.
struct Page {
  std::vector<std::vector<std::uint8_t>> strips;  // StripOffsets/StripByteCounts made from them
  std::vector<Tag> tags;
  bool tiles = false;  // the chunks are tiles: TileOffsets/TileByteCounts
};

// Assembles a TIFF in memory in either byte order, so tests can build files the writer would never
// make.
class TiffFile {
 public:
  // big selects Motorola order ("MM") instead of Intel order ("II") for every number written.
  explicit TiffFile(bool big) : big_(big) {}

  // The header comes first. Then, for each page in order: its chunk data, its out-of-line values,
  // and its IFD. Each IFD's offset is patched into the link field of the header or of the previous
  // IFD. lastNext, if given, replaces the final zero link.
  std::vector<std::uint8_t> Build(const std::vector<Page>& pages,
                                  std::optional<std::uint32_t> lastNext = {}) {
    bytes_.clear();
    bytes_.push_back(big_ ? 'M' : 'I');
    bytes_.push_back(big_ ? 'M' : 'I');
    U16(42);
    // This is a placeholder for the first IFD's offset; it is patched once that IFD's position is
    // known.
    U32(0);
    // Byte 4 is where the header stores the first IFD's offset.
    std::size_t link = 4;
    std::vector<std::uint32_t> ifdOffsets;
    for (const Page& page : pages) {
      std::vector<std::uint32_t> offsets, counts;
      for (const auto& strip : page.strips) {
        // Each chunk's offset is its position in the file being built, so the offsets agree with
        // the bytes.
        offsets.push_back(static_cast<std::uint32_t>(bytes_.size()));
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
        bytes_.insert(bytes_.end(), strip.begin(), strip.end());
      }
      std::vector<Tag> tags = page.tags;
      // Offset and count tags are added only when the caller gave none, so a test can supply wrong
      // ones.
      const auto has = [&](std::uint16_t t) {
        return std::any_of(tags.begin(), tags.end(), [&](const Tag& x) { return x.tag == t; });
      };
      const std::uint16_t offsetTag = page.tiles ? 324 : 273, countTag = page.tiles ? 325 : 279;
      if (!page.strips.empty() && !has(offsetTag)) tags.push_back({offsetTag, 4, offsets});
      if (!page.strips.empty() && !has(countTag)) tags.push_back({countTag, 4, counts});
      // TIFF wants directory entries in ascending tag order, and the test's own tag lists are not
      // sorted.
      std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
      std::vector<std::vector<std::uint8_t>> values;
      for (const Tag& t : tags) values.push_back(Values(t));
      std::vector<std::uint32_t> valueOffsets(tags.size(), 0);
      for (std::size_t i = 0; i < tags.size(); ++i) {
        // A forced offset is stored as given, and nothing is written for the value; the test must
        // place the bytes there itself.
        if (tags[i].offset) {
          valueOffsets[i] = *tags[i].offset;
          continue;
        }
        // Values of four bytes or fewer go inside the entry itself.
        if (values[i].size() <= 4) continue;
        // Out-of-line values start on an even offset, as TIFF requires.
        if (bytes_.size() & 1) bytes_.push_back(0);
        valueOffsets[i] = static_cast<std::uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), values[i].begin(), values[i].end());
      }
      // The IFD also starts on an even offset.
      if (bytes_.size() & 1) bytes_.push_back(0);
      const auto ifd = static_cast<std::uint32_t>(bytes_.size());
      ifdOffsets.push_back(ifd);
      Patch32(link, ifd);
      U16(static_cast<std::uint32_t>(tags.size()));
      for (std::size_t i = 0; i < tags.size(); ++i) {
        const Tag& t = tags[i];
        U16(t.tag);
        U16(t.type);
        // The count is in values, not bytes: for ASCII, the text plus its zero; for RATIONAL, half
        // the numbers given, since they come in pairs.
        U32(t.type == 2   ? static_cast<std::uint32_t>(t.text.size() + 1)
            : t.type == 5 ? static_cast<std::uint32_t>(t.values.size() / 2)
                          : static_cast<std::uint32_t>(t.values.size()));
        // Inline values sit at the start of the four-byte field and are padded with zeros.
        if (values[i].size() <= 4 && !t.offset) {
          std::vector<std::uint8_t> v = values[i];
          v.resize(4, 0);
          bytes_.insert(bytes_.end(), v.begin(), v.end());
        } else {
          U32(valueOffsets[i]);
        }
      }
      // The next-IFD field comes right after the entries. It is written as zero (end of chain) and
      // patched if another page follows.
      link = bytes_.size();
      U32(0);
    }
    // This lets a test point the last page somewhere other than the end, for example at an IFD
    // already seen.
    if (lastNext) Patch32(link, *lastNext);
    // Kept so tests can find each IFD's link field and patch it.
    ifds_ = ifdOffsets;
    return bytes_;
  }
  const std::vector<std::uint32_t>& Ifds() const { return ifds_; }

  // Public so tests can write strip data in the same byte order as the file.
  void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) const {
    if (big_)
      v.insert(v.end(), {static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x)});
    else
      v.insert(v.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)});
  }
  // A 32-bit value is split into two 16-bit halves, written high half first for big-endian and low
  // half first for little-endian.
  void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) const {
    if (big_) {
      Put16(v, x >> 16);
      Put16(v, x & 0xFFFF);
    } else {
      Put16(v, x & 0xFFFF);
      Put16(v, x >> 16);
    }
  }

 private:
  // The value bytes of one entry: ASCII text with a zero, one byte per BYTE value, two per SHORT,
  // and four per anything else (LONG and each half of a RATIONAL).
  std::vector<std::uint8_t> Values(const Tag& t) const {
    std::vector<std::uint8_t> v;
    if (t.type == 2) {
      v.assign(t.text.begin(), t.text.end());
      v.push_back(0);
      return v;
    }
    for (const std::uint32_t x : t.values) {
      if (t.type == 1)
        v.push_back(static_cast<std::uint8_t>(x));
      else if (t.type == 3)
        Put16(v, x);
      else
        Put32(v, x);
    }
    return v;
  }
  void U16(std::uint32_t x) { Put16(bytes_, x); }
  void U32(std::uint32_t x) { Put32(bytes_, x); }
  // Overwrites four bytes already written, in the file's byte order.
  void Patch32(std::size_t at, std::uint32_t x) {
    std::vector<std::uint8_t> v;
    Put32(v, x);
    std::copy(v.begin(), v.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  bool big_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint32_t> ifds_;
};

// An 8-bit grey page of one uncompressed strip.
Page GreyPage(int width, int height, std::uint8_t value, std::vector<Tag> extra = {}) {
  // A single strip of width * height bytes, all set to value.
  Page p;
  p.strips.push_back(std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), value));
  // Width, height, 8 bits, no compression, BlackIsZero, one sample, and rows per strip equal to
  // the height, which makes exactly one strip.
  p.tags = {{256, 4, {static_cast<std::uint32_t>(width)}},
            {257, 4, {static_cast<std::uint32_t>(height)}},
            {258, 3, {8}},
            {259, 3, {1}},
            {262, 3, {1}},
            {277, 3, {1}},
            {278, 4, {static_cast<std::uint32_t>(height)}}};
  // Extra tags are appended; Build sorts them into place.
  p.tags.insert(p.tags.end(), extra.begin(), extra.end());
  return p;
}

struct ReadResult {
  TDib bitmap;
  TIOParamsVals params;
  int images = 0;
};

// index selects the page. images receives the number of pages found. paramsOnly reads the
// directory without the pixels. With hooks false, no LZW coder is installed.
ReadResult Read(const std::vector<std::uint8_t>& bytes, int index = 0, bool paramsOnly = false,
                bool hooks = true) {
  ReadResult r;
  if (hooks) InstallLzwCoders(r.params);
  r.params.TIFF_ImageIndex = index;
  TMemoryStream stream(bytes);
  TProgressRec progress;
  TIFFReadStream(r.bitmap, stream, r.images, paramsOnly, progress, r.params);
  return r;
}

// The text of the EInvalidGraphic thrown by a read, or "accepted" when the read throws nothing.
std::string RefusalOf(const std::vector<std::uint8_t>& bytes, bool hooks = true) {
  try {
    Read(bytes, 0, false, hooks);
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
  return "accepted";
}

// false means write a new file rather than insert a page into one.
std::vector<std::uint8_t> Write(const TDib& bitmap, TIOParamsVals& params) {
  TMemoryStream stream;
  TProgressRec progress;
  TIFFWriteStream(stream, false, bitmap, progress, params);
  return stream.Bytes();
}

// The entries of a little-endian file's first IFD, by tag: type, count, value field.
struct RawEntry {
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;
};
// The first IFD's offset is at byte 4. Each entry takes 12 bytes after the 2-byte count: tag,
// type, count, then the value field. That field holds the value if it fits, or its offset. Only
// little-endian files can be read this way.
std::map<std::uint16_t, RawEntry> Entries(const std::vector<std::uint8_t>& f,
                                          std::vector<std::uint16_t>* order = nullptr) {
  std::map<std::uint16_t, RawEntry> entries;
  const std::uint32_t ifd = test::Le32(f, 4);
  const int n = test::Le16(f, ifd);
  for (int i = 0; i < n; ++i) {
    const std::size_t p = ifd + 2 + 12 * static_cast<std::size_t>(i);
    entries[test::Le16(f, p)] = {test::Le16(f, p + 2), test::Le32(f, p + 4), test::Le32(f, p + 8)};
    if (order) order->push_back(test::Le16(f, p));
  }
  return entries;
}

// Three horizontal bands: a gradient that wraps in 8 bits, a red and blue split with a hard edge,
// and seeded noise.
TDib ColourPicture(int width, int height) {
  // Smooth areas, hard edges and noise, so that every coder meets runs and literals.
  std::mt19937 rng(7);
  return MakeBitmap(width, height, [&](int x, int y) {
    if (y < height / 3)
      return Rgb{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 90};
    if (y < 2 * height / 3) return x < width / 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    return Rgb{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
               static_cast<std::uint8_t>(rng())};
  });
}

// Bits are only ever set, for white pixels, so any bit left clear is black.
TDib BilevelPicture(int width, int height) {
  TDib bmp;
  EXPECT_TRUE(bmp.SetSize(width, height, TPixelFormat::pf1bit));
  std::mt19937 rng(3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      // White paper with black bars, checks and specks.
      const bool black = (y % 17 < 3 && x > 10 && x < width - 20) ||
                         (y > height / 2 && ((x / 5 + y / 5) & 1)) || (rng() % 97 == 0);
      if (!black) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return bmp;
}

// ---------------------------------------------------------------------------------------------
// The shared suite

// A picture that a refused read must leave in place.
TDib Sentinel() {
  // A small distinct picture: a refused read must leave the target equal to a fresh copy of it.
  return MakeBitmap(3, 2, [](int x, int y) {
    return Rgb{7, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
  });
}

// ---------------------------------------------------------------------------------------------
// The shared suite

TEST(TiffSuite, ThirdPageOfTheMultipageFile) {
  // The test reads a file from the test data folder, so the macro must have found that folder
  // first.
  KORVANE_REQUIRE_TESTDATA(data);
  const auto bytes = test::ReadBytes(data / "tiff" / "good" / "seq-1c-8b-multipage.tiff");
  // Page 0 and page 2 must differ, which shows that the index picked a different page and did not
  // just reread the first.
  const ReadResult first = Read(bytes, 0), third = Read(bytes, 2);
  EXPECT_EQ(third.images, 3);
  ASSERT_FALSE(third.bitmap.Empty());
  EXPECT_NE(FirstDifference(third.bitmap, first.bitmap), "");
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
  const char* name;
  TIOTIFFCompression compression;
  bool bilevel;
  // The value the Compression tag (259) must hold in the written file.
  int tag;  // Compression written
};

class TiffRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TiffRoundTrip, ReadsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  // Odd sizes: partial bytes of 1-bit rows, row padding of the bitmap.
  const TDib picture = c.bilevel ? BilevelPicture(1731, 61) : ColourPicture(97, 45);
  TIOParamsVals params;
  InstallLzwCoders(params);
  params.TIFF_Compression = c.compression;
  params.BitsPerSample = c.bilevel ? 1 : 8;
  params.SamplesPerPixel = c.bilevel ? 1 : 3;
  const auto bytes = Write(picture, params);
  const auto entries = Entries(bytes);
  EXPECT_EQ(entries.at(259).value, static_cast<std::uint32_t>(c.tag));
  // The Predictor tag (317) must appear only for LZW on colour, never for bilevel or other
  // schemes.
  EXPECT_EQ(entries.count(317) == 1, c.tag == 5 && !c.bilevel) << "Predictor";
  if (c.compression == ioTIFF_G3FAX2D) {
    // T4Options is 1, the bit that marks two-dimensional G3 coding.
    EXPECT_EQ(entries.at(292).value, 1u);
  }
  const ReadResult back = Read(bytes);
  EXPECT_EQ(back.bitmap.PixelFormat(), c.bilevel ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  EXPECT_EQ(FirstDifference(back.bitmap, picture), "");
  // The reader reports the compression it found, which must be the one asked for.
  EXPECT_EQ(back.params.TIFF_Compression, c.compression);
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, TiffRoundTrip,
    ::testing::Values(RoundTripCase{"Uncompressed", ioTIFF_UNCOMPRESSED, false, 1},
                      RoundTripCase{"LzwPredictor", ioTIFF_LZW, false, 5},
                      RoundTripCase{"PackBits", ioTIFF_PACKBITS, false, 32773},
                      RoundTripCase{"BilevelUncompressed", ioTIFF_UNCOMPRESSED, true, 1},
                      RoundTripCase{"BilevelLzw", ioTIFF_LZW, true, 5},
                      RoundTripCase{"BilevelPackBits", ioTIFF_PACKBITS, true, 32773},
                      RoundTripCase{"ModifiedHuffman", ioTIFF_CCITT1D, true, 2},
                      RoundTripCase{"G3OneD", ioTIFF_G3FAX1D, true, 3},
                      RoundTripCase{"G3TwoD", ioTIFF_G3FAX2D, true, 3},
                      RoundTripCase{"G4", ioTIFF_G4FAX, true, 4}),
    [](const auto& param) { return std::string(param.param.name); });

// Fax schemes need bilevel data, and these JPEG requests are not written, so a colour picture
// falls back to no compression and still reads back unchanged.
TEST(TiffWriter, FaxAndJpegOnColourFallBackToUncompressed) {
  const TDib picture = ColourPicture(20, 10);
  for (const TIOTIFFCompression c : {ioTIFF_G4FAX, ioTIFF_G3FAX2D, ioTIFF_JPEG, ioTIFF_OLDJPEG}) {
    TIOParamsVals params;
    params.TIFF_Compression = c;
    const auto bytes = Write(picture, params);
    EXPECT_EQ(Entries(bytes).at(259).value, 1u) << c;
    EXPECT_EQ(FirstDifference(Read(bytes).bitmap, picture), "");
  }
}

// With white at index 0 and black at index 1, the colours still come back right, both uncompressed
// and under G4, whose codes treat runs by colour.
TEST(TiffWriter, BilevelWithWhiteFirstKeepsItsColours) {
  TDib picture = BilevelPicture(30, 9);
  picture.SetPalette({clWhite, clBlack});
  TIOParamsVals params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  for (const TIOTIFFCompression c : {ioTIFF_UNCOMPRESSED, ioTIFF_G4FAX}) {
    params.TIFF_Compression = c;
    EXPECT_EQ(FirstDifference(Read(Write(picture, params)).bitmap, picture), "") << c;
  }
}

// No InstallLzwCoders call here, so a request for LZW is written uncompressed and without a
// predictor.
TEST(TiffWriter, LzwWithoutAnEncoderWritesUncompressed) {
  TIOParamsVals params;
  params.TIFF_Compression = ioTIFF_LZW;
  const auto entries = Entries(Write(ColourPicture(8, 8), params));
  EXPECT_EQ(entries.at(259).value, 1u);
  EXPECT_EQ(entries.count(317), 0u);
}

// CMYK is written with photometric 5 and four samples. The colour round trip may be off by at most
// 3 summed over the channels.
TEST(TiffWriter, CmykIsWithinOneLevel) {
  const TDib picture = ColourPicture(40, 30);
  TIOParamsVals params;
  params.TIFF_PhotometInterpret = ioTIFF_CMYK;
  const auto bytes = Write(picture, params);
  const auto entries = Entries(bytes);
  EXPECT_EQ(entries.at(262).value, 5u);
  EXPECT_EQ(entries.at(277).value, 4u);
  const ReadResult back = Read(bytes);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const Rgb a = PixelAt(back.bitmap, x, y), e = PixelAt(picture, x, y);
      ASSERT_LE(std::abs(a.r - e.r) + std::abs(a.g - e.g) + std::abs(a.b - e.b), 3)
          << x << "," << y;
    }
  // The red half of the middle band converts to pure cyan-free CMYK and must come back exactly.
  EXPECT_EQ(PixelAt(back.bitmap, 0, 15), (Rgb{255, 0, 0}));
}

TEST(TiffWriter, DirectoryFollowsTiff60) {
  TIOParamsVals params;
  InstallLzwCoders(params);
  params.TIFF_Compression = ioTIFF_LZW;
  // "ab" plus its zero is 3 bytes, which fits in the entry's four-byte value field.
  params.TIFF_DocumentName = "ab";  // 3 bytes with its zero: inside the entry
  params.TIFF_ImageDescription = "a longer description";
  params.TIFF_PageName = "p";
  params.TIFF_PageNumber = 2;
  params.TIFF_PageCount = 5;
  params.DpiX = 300;
  params.DpiY = 150;
  params.TIFF_XPos = 3;
  const auto f = Write(ColourPicture(5, 3), params);
  EXPECT_EQ(f[0], 'I');
  EXPECT_EQ(f[1], 'I');
  EXPECT_EQ(test::Le16(f, 2), 42);
  // The IFD starts on an even offset.
  EXPECT_EQ(test::Le32(f, 4) % 2, 0u);
  std::vector<std::uint16_t> order;
  const auto e = Entries(f, &order);
  // Sorted order plus no equal neighbours means ascending tags with no duplicates.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());
  EXPECT_EQ(e.at(269).value, 0x6261u);  // "ab\0" in the value field
  EXPECT_EQ(e.at(285).value, 0x70u);
  // PageNumber is two SHORTs in one value field, little-endian: 2 in the low half and 5 in the
  // high half.
  EXPECT_EQ(e.at(297).value, 2u | 5u << 16);
  // Three 8-bit samples make 6 bytes, too many for the entry, so the field holds an offset to the
  // values.
  EXPECT_EQ(e.at(258).count, 3u);
  EXPECT_EQ(test::Le16(f, e.at(258).value), 8);
  // RowsPerStrip equals the picture's 3 rows, so there is one strip.
  EXPECT_EQ(e.at(278).value, 3u);
  // ResolutionUnit 2, the inch.
  EXPECT_EQ(e.at(296).value, 2u);
  EXPECT_EQ(test::Le32(f, e.at(282).value), 300u);
  // XPosition 3 is written as the rational 30000 / 10000.
  EXPECT_EQ(test::Le32(f, e.at(286).value), 30000u);
  EXPECT_EQ(test::Le32(f, e.at(286).value + 4), 10000u);

  const ReadResult back = Read(f);
  EXPECT_EQ(back.params.TIFF_DocumentName, "ab");
  EXPECT_EQ(back.params.TIFF_ImageDescription, "a longer description");
  EXPECT_EQ(back.params.TIFF_PageName, "p");
  EXPECT_EQ(back.params.TIFF_PageNumber, 2);
  EXPECT_EQ(back.params.TIFF_PageCount, 5);
  EXPECT_EQ(back.params.DpiX, 300);
  EXPECT_EQ(back.params.DpiY, 150);
  EXPECT_EQ(back.params.TIFF_XPos, 3);
}

// Inserting blue at index 1 after red, then green at index 1, must give red, green, blue. The
// stream is rewound before each call so the insert starts from the file's header.
TEST(TiffWriter, InsertAddsAPageAtTheIndex) {
  TIOParamsVals params;
  TMemoryStream stream;
  TProgressRec progress;
  const TDib red = MakeBitmap(4, 4, [](int, int) { return Rgb{255, 0, 0}; });
  const TDib green = MakeBitmap(5, 2, [](int, int) { return Rgb{0, 255, 0}; });
  const TDib blue = MakeBitmap(3, 3, [](int, int) { return Rgb{0, 0, 255}; });
  TIFFWriteStream(stream, false, red, progress, params);
  stream.SetPosition(0);
  params.TIFF_ImageIndex = 1;
  TIFFWriteStream(stream, true, blue, progress, params);
  stream.SetPosition(0);
  params.TIFF_ImageIndex = 1;
  TIFFWriteStream(stream, true, green, progress, params);
  const std::vector<const TDib*> expected = {&red, &green, &blue};
  for (int i = 0; i < 3; ++i) {
    const ReadResult r = Read(stream.Bytes(), i);
    EXPECT_EQ(r.images, 3);
    EXPECT_EQ(FirstDifference(r.bitmap, *expected[static_cast<std::size_t>(i)]), "") << i;
  }
}

// An insert into a Motorola-order file is refused with this exact message.
TEST(TiffWriter, InsertIntoABigEndianFileIsRefused) {
  TiffFile file(true);
  TMemoryStream stream(file.Build({GreyPage(2, 2, 9)}));
  TIOParamsVals params;
  TProgressRec progress;
  try {
    TIFFWriteStream(stream, true, ColourPicture(2, 2), progress, params);
    FAIL() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Multi image TIFF limited to Intel format");
  }
}

// The callback sets the abort flag once progress reaches 50%. The stream has been written past the
// header, yet its first four bytes stay zero: the byte order and magic number are never written.
TEST(TiffWriter, AbortLeavesHeaderAndDirectoryUnwritten) {
  bool aborting = false;
  TProgressEvent stop = [&](void*, int percent) { aborting = percent >= 50; };
  TProgressRec progress;
  progress.fOnProgress = &stop;
  progress.Aborting = &aborting;
  TIOParamsVals params;
  TMemoryStream stream;
  TIFFWriteStream(stream, false, ColourPicture(10, 10), progress, params);
  ASSERT_GE(stream.Bytes().size(), 8u);
  EXPECT_EQ(test::Le32(stream.Bytes(), 0), 0u);
}

// Both the lowercase ".tiff" and the uppercase ".TIF" extension lead to the TIFF writer and
// reader, and LZW (5) survives the file round trip.
TEST(TiffComponent, SavesAndLoadsByExtension) {
  test::TempDir dir;
  TDib picture = ColourPicture(33, 21);
  TVistelIO io;
  InstallLzwCoders(io.Params);
  io.SetAttachedBitmap(&picture);
  io.Params.TIFF_Compression = ioTIFF_LZW;
  ASSERT_TRUE(io.SaveToFile(dir / "scan.tiff"));
  ASSERT_TRUE(io.SaveToFile(dir / "scan.TIF"));
  for (const char* name : {"scan.tiff", "scan.TIF"}) {
    const auto bytes = test::ReadBytes(dir / name);
    EXPECT_EQ(Entries(bytes).at(259).value, 5u);
    TDib loaded;
    TVistelIO reader;
    InstallLzwCoders(reader.Params);
    reader.SetAttachedBitmap(&loaded);
    ASSERT_TRUE(reader.LoadFromFile(dir / name));
    EXPECT_EQ(reader.Params.FileType, ioTIFF);
    EXPECT_EQ(reader.Params.TIFF_Compression, ioTIFF_LZW);
    EXPECT_EQ(FirstDifference(loaded, picture), "");
  }
}

// Three bytes are placed before and after the block, so the test can check that the block is
// self-contained and that the reader stops at its end.
TEST(TiffComponent, StreamWithHeaderRoundTrips) {
  TDib picture = ColourPicture(19, 7);
  TVistelIO io;
  InstallLzwCoders(io.Params);
  io.SetAttachedBitmap(&picture);
  io.Params.TIFF_Compression = ioTIFF_PACKBITS;
  TMemoryStream stream;
  const std::uint8_t before[3] = {1, 2, 3};
  stream.WriteBuffer(before, 3);
  ASSERT_TRUE(io.SaveToStreamTIFF(stream));
  stream.WriteBuffer(before, 3);
  // Offsets count from the TIFF data, after the tag, four zero bytes and the length.
  EXPECT_EQ(std::string(stream.Bytes().begin() + 3, stream.Bytes().begin() + 7), "TIFF");
  // TIFF data starts at 3 + 4 + 4 + 4 = 15, after the leading bytes, the tag, the four zeros and
  // the length, so its first byte is the 'I' of the byte order.
  EXPECT_EQ(stream.Bytes()[15], 'I');
  TDib loaded;
  TVistelIO reader;
  reader.SetAttachedBitmap(&loaded);
  stream.SetPosition(3);
  ASSERT_TRUE(reader.LoadFromStreamTIFF(stream));
  EXPECT_EQ(FirstDifference(loaded, picture), "");
  // The reader stops right before the three trailing bytes.
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(stream.Bytes().size()) - 3);
}

TEST(TiffComponent, LzwFileWithoutDecoderGivesTheMessage) {
  TIOParamsVals params;
  InstallLzwCoders(params);
  params.TIFF_Compression = ioTIFF_LZW;
  const auto bytes = Write(ColourPicture(6, 6), params);
  // The file is written with LZW, then read with no decoder installed.
  EXPECT_EQ(RefusalOf(bytes, false), "LZW Decompressor not found");
  test::TempDir dir;
  test::WriteBytes(dir / "a.tif", bytes);
  TDib target;
  TVistelIO io;
  io.SetAttachedBitmap(&target);
  try {
    io.LoadFromFile(dir / "a.tif");
    FAIL() << "accepted";
  } catch (const EInvalidGraphic& e) {
    // Through the component, the reader's message is followed by " : unrecognized TIFF".
    EXPECT_STREQ(e.what(), "LZW Decompressor not found : unrecognized TIFF");
  }
}

// ---------------------------------------------------------------------------------------------
// Reading files assembled byte by byte

std::vector<std::uint8_t> Predicted(std::vector<std::uint8_t> row, int samples) {
  // The loop runs from the end backwards, so each byte subtracts the original value one pixel
  // (samples bytes) before it, not an already-differenced one. The first pixel is left as it is.
  for (std::size_t i = row.size(); i-- > static_cast<std::size_t>(samples);)
    row[i] = static_cast<std::uint8_t>(row[i] - row[i - static_cast<std::size_t>(samples)]);
  return row;
}

// state carries the encoder from row to row. The final null call flushes it, which ends the code
// stream.
std::vector<std::uint8_t> LzwStrip(const std::vector<std::vector<std::uint8_t>>& rows) {
  TMemoryStream out;
  std::shared_ptr<void> state;
  for (const auto& r : rows) TIFFLZWCompress(r.data(), r.size(), out, state);
  TIFFLZWCompress(nullptr, 0, out, state);
  return out.Bytes();
}

TEST(TiffReader, BigEndianRgbWithLzwAndPredictor) {
  const int w = 7, h = 5;
  // Two strips of 3 and 2 rows, each its own code stream.
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < h; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < w; ++x)
      row.insert(row.end(), {static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(40 * y),
                             static_cast<std::uint8_t>(x * y)});
    rows.push_back(Predicted(row, 3));
  }
  Page page;
  page.strips = {LzwStrip({rows[0], rows[1], rows[2]}), LzwStrip({rows[3], rows[4]})};
  // Resolution 720 per centimetre (unit 3), page 1 of 4, and a document name, all in Motorola
  // order.
  page.tags = {{256, 3, {w}},      {257, 3, {h}}, {258, 3, {8, 8, 8}}, {259, 3, {5}},
               {262, 3, {2}},      {277, 3, {3}}, {278, 3, {3}},       {317, 3, {2}},
               {282, 5, {720, 1}}, {296, 3, {3}}, {297, 3, {1, 4}},    {269, 2, {}, "doc"}};
  TiffFile file(true);
  const ReadResult r = Read(file.Build({page}));
  ASSERT_FALSE(r.bitmap.Empty());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(PixelAt(r.bitmap, x, y),
                (Rgb{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(40 * y),
                     static_cast<std::uint8_t>(x * y)}))
          << x << "," << y;
  // 720 * 2.54 = 1828.8, truncated to 1828.
  EXPECT_EQ(r.params.DpiX, 1828);  // 720 per centimetre
  EXPECT_EQ(r.params.TIFF_PageNumber, 1);
  EXPECT_EQ(r.params.TIFF_PageCount, 4);
  EXPECT_EQ(r.params.TIFF_DocumentName, "doc");
}

TEST(TiffReader, BigEndianSixteenBitGreyKeepsTheHighByte) {
  Page page;
  TiffFile file(true);
  std::vector<std::uint8_t> strip;
  // Put16 writes the samples big-endian, as the file declares.
  for (const std::uint32_t v : {0x1234u, 0xFF01u, 0x00FFu}) file.Put16(strip, v);
  page.strips = {strip};
  // Without tags 277 and 278, the reader's defaults must give one sample and one strip.
  page.tags = {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {16}}, {259, 3, {1}}, {262, 3, {1}}};
  const ReadResult r = Read(file.Build({page}));
  // Only the high byte of each 16-bit sample is kept: 0x1234 gives 0x12, 0xFF01 gives 0xFF, 0x00FF
  // gives 0.
  EXPECT_EQ(PixelAt(r.bitmap, 0, 0), (Rgb{0x12, 0x12, 0x12}));
  EXPECT_EQ(PixelAt(r.bitmap, 1, 0), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(PixelAt(r.bitmap, 2, 0), (Rgb{0, 0, 0}));
}

TEST(TiffReader, ThirdOfThreePages) {
  TiffFile file(false);
  const auto bytes = file.Build({GreyPage(4, 3, 10), GreyPage(5, 2, 20), GreyPage(2, 6, 30)});
  const ReadResult r = Read(bytes, 2);
  EXPECT_EQ(r.images, 3);
  EXPECT_EQ(r.bitmap.Width(), 2);
  EXPECT_EQ(r.bitmap.Height(), 6);
  EXPECT_EQ(PixelAt(r.bitmap, 1, 5), (Rgb{30, 30, 30}));

  // Asking past the last page leaves the bitmap empty but still counts all 3 pages.
  const ReadResult missing = Read(bytes, 3);
  EXPECT_EQ(missing.images, 3);
  EXPECT_TRUE(missing.bitmap.Empty());
}

TEST(TiffReader, ChainPointingAtItselfEnds) {
  TiffFile file(false);
  std::vector<std::uint8_t> bytes = file.Build({GreyPage(2, 2, 5)});
  const std::uint32_t ifd = file.Ifds()[0];
  // The link field comes right after the entries: 2 bytes of count plus 12 bytes per entry.
  const std::size_t link = ifd + 2 + 12 * test::Le16(bytes, ifd);
  for (int k = 0; k < 4; ++k)
    bytes[link + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(ifd >> (8 * k));
  // A page whose next link points to itself ends the chain after one page instead of being
  // refused.
  EXPECT_EQ(Read(bytes).images, 1);
}

TEST(TiffReader, ResolutionInCentimetres) {
  TiffFile file(false);
  const ReadResult r =
      Read(file.Build({GreyPage(2, 2, 5, {{282, 5, {300, 1}}, {283, 5, {0, 1}}, {296, 3, {3}}})}),
           0, true);
  // XResolution is 300 per centimetre (unit 3): 300 * 2.54 = 762 dpi.
  EXPECT_EQ(r.params.DpiX, 762);
  // A zero Y resolution falls back to the system's value.
  EXPECT_EQ(r.params.DpiY, gSystemDPIY);
  EXPECT_EQ(r.params.Width, 2);
  // paramsOnly fills the parameters, such as the width, without decoding pixels.
  EXPECT_TRUE(r.bitmap.Empty());
}

TEST(TiffReader, ShortValuesWrittenOutOfLineByOlderWriters) {
  // The value bytes sit after the strip while the entries hold their offset.
  TiffFile file(false);
  Page page = GreyPage(20, 20, 5);
  // The strip is 400 bytes starting at offset 8, so the tail starts at 408: the text and padding
  // fill 408 to 411, and the two SHORTs are at 412.
  std::vector<std::uint8_t> tail = {'x', 'y', 0, 0, 3, 0, 9, 0};
  page.strips[0].insert(page.strips[0].end(), tail.begin(), tail.end());
  // Both values would fit inside their entries, yet the entries hold offsets into the tail.
  page.tags.push_back({269, 2, {}, "xy", 8 + 400});
  page.tags.push_back({297, 3, {3, 9}, {}, 8 + 404});
  const ReadResult r = Read(file.Build({page}));
  EXPECT_EQ(r.params.TIFF_DocumentName, "xy");
  EXPECT_EQ(r.params.TIFF_PageNumber, 3);
  EXPECT_EQ(r.params.TIFF_PageCount, 9);
}

// The ColorMap holds all 16 reds, then all 16 greens, then all 16 blues, each as a 16-bit level,
// and only the high byte is used.
TEST(TiffReader, PaletteAndSmallSamples) {
  // 4-bit palette, then 2-bit and 4-bit grey: values scaled to the full range.
  std::vector<std::uint32_t> map(3 * 16, 0);
  map[1] = 0xFFFF;        // entry 1: red
  map[16 + 2] = 0x8000;   // entry 2: half green
  map[32 + 15] = 0x1200;  // entry 15: dark blue
  Page palette;
  // Three 4-bit indices, 1, 2 and 15; the last nibble is padding.
  palette.strips = {{0x12, 0xF0}};
  palette.tags = {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {4}}, {262, 3, {3}}, {320, 3, map}};
  TiffFile file(false);
  const ReadResult p = Read(file.Build({palette}));
  EXPECT_EQ(PixelAt(p.bitmap, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(p.bitmap, 1, 0), (Rgb{0, 128, 0}));
  EXPECT_EQ(PixelAt(p.bitmap, 2, 0), (Rgb{0, 0, 0x12}));

  Page grey2;
  grey2.strips = {{0x1B}};  // 0, 1, 2, 3
  grey2.tags = {{256, 3, {4}}, {257, 3, {1}}, {258, 3, {2}}, {262, 3, {1}}};
  const ReadResult g2 = Read(file.Build({grey2}));
  // 2-bit grey is scaled by 85: 0, 85, 170, 255.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(g2.bitmap, x, 0).g, 85 * x);

  Page grey4 = grey2;
  grey4.strips = {{0x0F, 0x70}};
  grey4.tags = {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {4}}, {262, 3, {0}}};  // WhiteIsZero
  const ReadResult g4 = Read(file.Build({grey4}));
  EXPECT_EQ(PixelAt(g4.bitmap, 0, 0).g, 255);
  EXPECT_EQ(PixelAt(g4.bitmap, 1, 0).g, 0);
  // Under WhiteIsZero, 4-bit 0, 15 and 7 become 255, 0 and 255 - 7 * 17 = 136.
  EXPECT_EQ(PixelAt(g4.bitmap, 2, 0).g, 255 - 7 * 17);
}

// The map has 4 entries, and the second pixel's index is 5.
TEST(TiffReader, PaletteIndexBeyondTheMapIsRefused) {
  Page page;
  page.strips = {{0, 5}};
  page.tags = {{256, 3, {2}},
               {257, 3, {1}},
               {258, 3, {8}},
               {262, 3, {3}},
               {320, 3, std::vector<std::uint32_t>(3 * 4, 0)}};
  TiffFile file(false);
  EXPECT_EQ(RefusalOf(file.Build({page})), "Invalid TIFF stream");
}

// Three planes (PlanarConfiguration 2), each split into 2 by 2 tiles of 16 by 16. Tiles on the
// right and bottom extend past the 20 by 18 picture.
TEST(TiffReader, TilesAndPlanesAssemble) {
  // 20 x 18 RGB in 16 x 16 tiles, one plane after the other: partial tiles right and bottom.
  const int w = 20, h = 18, t = 16;
  const auto value = [](int x, int y, int p) {
    return static_cast<std::uint8_t>(p * 80 + x + 3 * y);
  };
  Page page;
  page.tiles = true;
  // Tiles are stored plane by plane, then tile row by tile row, then tile column by tile column.
  for (int p = 0; p < 3; ++p)
    for (int ty = 0; ty < 2; ++ty)
      for (int tx = 0; tx < 2; ++tx) {
        // 0xEE fills the parts of a tile that lie outside the picture; the reader must drop them.
        std::vector<std::uint8_t> tile(t * t, 0xEE);
        for (int y = 0; y < t; ++y)
          for (int x = 0; x < t; ++x)
            if (tx * t + x < w && ty * t + y < h)
              tile[static_cast<std::size_t>(y * t + x)] = value(tx * t + x, ty * t + y, p);
        page.strips.push_back(tile);
      }
  page.tags = {{256, 3, {w}}, {257, 3, {h}}, {258, 3, {8, 8, 8}}, {262, 3, {2}},
               {277, 3, {3}}, {284, 3, {2}}, {322, 3, {t}},       {323, 3, {t}}};
  TiffFile file(false);
  const ReadResult r = Read(file.Build({page}));
  ASSERT_FALSE(r.bitmap.Empty());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(PixelAt(r.bitmap, x, y), (Rgb{value(x, y, 0), value(x, y, 1), value(x, y, 2)}))
          << x << "," << y;
}

struct BrokenCase {
  const char* name;
  std::vector<Tag> change;  // replaces tags of the same number, adds others
  int truncate = 0;         // bytes cut from the end
  const char* message;
};

class TiffBroken : public ::testing::TestWithParam<BrokenCase> {};

// Each case starts from an 8 by 4 grey page of 32 bytes in one strip, edits it, and must be
// refused with its exact message.
TEST_P(TiffBroken, IsRefusedWithItsMessage) {
  const BrokenCase& c = GetParam();
  Page page = GreyPage(8, 4, 100);
  // A changed tag replaces any existing tag with the same number; otherwise it is added.
  for (const Tag& t : c.change) {
    page.tags.erase(std::remove_if(page.tags.begin(), page.tags.end(),
                                   [&](const Tag& x) { return x.tag == t.tag; }),
                    page.tags.end());
    page.tags.push_back(t);
  }
  TiffFile file(false);
  std::vector<std::uint8_t> bytes = file.Build({page});
  // Bytes are cut from the end, which is where the IFD sits, so the directory is damaged.
  bytes.resize(bytes.size() - static_cast<std::size_t>(c.truncate));
  EXPECT_EQ(RefusalOf(bytes), c.message);
}

// For example, a 31-byte strip is one byte short of 8 * 4, one row per strip needs four offsets
// instead of one, and marking the strip as LZW makes its plain grey bytes be read as codes.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffBroken,
    ::testing::Values(
        BrokenCase{"BitsDiffer",
                   {{277, 3, {3}}, {262, 3, {2}}, {258, 3, {8, 8, 16}}},
                   0,
                   "Invalid TIFF stream"},
        BrokenCase{"StripPastTheEnd", {{273, 4, {8}}, {279, 4, {4000}}}, 0, "Invalid TIFF stream"},
        BrokenCase{"StripShorterThanItsRows", {{279, 4, {31}}}, 0, "Invalid TIFF stream"},
        BrokenCase{"OffsetBeyondTheFile", {{273, 4, {0x7FFFFFF0}}}, 0, "Invalid TIFF stream"},
        BrokenCase{"TooFewStripOffsets", {{278, 4, {1}}}, 0, "Invalid TIFF stream"},
        BrokenCase{"ZeroWidth", {{256, 4, {0}}}, 0, "Invalid TIFF stream"},
        BrokenCase{"AbsurdSize", {{256, 4, {60000}}, {257, 4, {60000}}}, 0, "Invalid TIFF stream"},
        BrokenCase{
            "ValuesPastTheEnd", {{258, 3, {8, 8, 8}, {}, 0x10000}}, 0, "Invalid TIFF stream"},
        BrokenCase{"CutInsideTheDirectory", {}, 30, "Invalid TIFF stream"},
        BrokenCase{"NotJpeg", {{259, 3, {7}}}, 0, "Invalid JPEG data in TIFF"},
        BrokenCase{
            "JpegPalette", {{259, 3, {7}}, {262, 3, {3}}}, 0, "Unsupported JPEG compressed TIFF"},
        BrokenCase{"OldJpeg", {{259, 3, {6}}}, 0, "Old-style JPEG compressed TIFF not supported"},
        BrokenCase{"UnknownCompression", {{259, 3, {9}}}, 0, "Unsupported TIFF compression"},
        BrokenCase{"FaxOnGrey", {{259, 3, {4}}}, 0, "Invalid TIFF stream"},
        BrokenCase{"YCbCr", {{262, 3, {6}}}, 0, "Unsupported TIFF photometric interpretation"},
        BrokenCase{"FloatSamples", {{339, 3, {3}}}, 0, "Unsupported TIFF sample format"},
        BrokenCase{"BadLzwCode", {{259, 3, {5}}}, 0, "Invalid LZW code"},
        BrokenCase{"BadPackBits", {{259, 3, {32773}}, {279, 4, {2}}}, 0, "Invalid TIFF stream"},
        // 16 MB of tile from 32 bytes of LZW: refused before any memory is given to the tile.
        BrokenCase{
            "LzwTileBeyondWhatItsBytesStandFor",
            {{259, 3, {5}}, {322, 3, {4096}}, {323, 3, {4096}}, {324, 4, {8}}, {325, 4, {32}}},
            0,
            "Invalid TIFF stream"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TiffReader, HeaderAndChainFaults) {
  TiffFile file(false);
  std::vector<std::uint8_t> bytes = file.Build({GreyPage(2, 2, 1), GreyPage(2, 2, 2)});
  std::vector<std::uint8_t> order = bytes;
  order[0] = order[1] = 'X';
  // A byte-order mark other than "II" or "MM" is not recognized as TIFF at all.
  EXPECT_EQ(RefusalOf(order), "unrecognized TIFF");
  // The second IFD links back to the first.
  const ReadResult ok = Read(bytes);
  EXPECT_EQ(ok.images, 2);
  std::vector<std::uint8_t> loop = bytes;
  const std::uint32_t first = test::Le32(loop, 4);
  const std::uint32_t second = file.Ifds()[1];
  const std::size_t link = second + 2 + 12 * test::Le16(loop, second);
  for (int k = 0; k < 4; ++k)
    loop[link + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(first >> (8 * k));
  // A second IFD that links back to the first is a loop, and it is refused, unlike a page that
  // links to itself.
  EXPECT_EQ(RefusalOf(loop), "Invalid TIFF stream");
  // A ten-byte file whose first IFD offset points far past its end.
  EXPECT_EQ(RefusalOf({'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0}), "Invalid TIFF stream");
}

TEST(TiffReader, AbortStopsAfterAStripAndKeepsTheTarget) {
  TiffFile file(false);
  Page page = GreyPage(4, 4, 50, {});
  // Two strips of 2 rows each, so there are two points where progress can be reported.
  page.strips = {std::vector<std::uint8_t>(8, 1), std::vector<std::uint8_t>(8, 2)};
  page.tags.erase(
      std::remove_if(page.tags.begin(), page.tags.end(), [](const Tag& t) { return t.tag == 278; }),
      page.tags.end());
  page.tags.push_back({278, 4, {2}});
  const auto bytes = file.Build({page});
  bool aborting = false;
  int calls = 0;
  // The first progress call asks to abort, so no later strip is read.
  TProgressEvent stop = [&](void*, int) { ++calls, aborting = true; };
  TProgressRec progress;
  progress.fOnProgress = &stop;
  progress.Aborting = &aborting;
  TIOParamsVals params;
  TDib target = Sentinel();
  TMemoryStream stream(bytes);
  int images = 0;
  TIFFReadStream(target, stream, images, false, progress, params);
  EXPECT_EQ(calls, 1);
  // An aborted read must not replace the target's picture.
  EXPECT_EQ(FirstDifference(target, Sentinel()), "");
}

// Each page is one pixel wide and uses G4 with WhiteIsZero. Heights past 65535 check that row
// counts are not held in 16 bits.
TEST(TiffReader, FaxPagesTallerThan65535Rows) {
  // One white pixel a row, each row a single vertical-mode code (one bit) from the row above.
  const auto page = [](std::uint32_t height) {
    Page p;
    // One bit per row, rounded up to whole bytes; every bit is the one-bit code that copies the
    // row above.
    p.strips.push_back(std::vector<std::uint8_t>((height + 7) / 8, 0xFF));
    p.tags = {{256, 3, {1}}, {257, 4, {height}}, {258, 3, {1}},     {259, 3, {4}},
              {262, 3, {0}}, {277, 3, {1}},      {278, 4, {height}}};
    return p;
  };
  TiffFile file(false);
  for (const int height : {65535, 65537, 200000}) {
    SCOPED_TRACE(height);
    const ReadResult r = Read(file.Build({page(static_cast<std::uint32_t>(height))}));
    ASSERT_EQ(r.bitmap.Height(), height);
    ASSERT_EQ(r.bitmap.Width(), 1);
    for (int y = 0; y < height; ++y) ASSERT_EQ(PixelAt(r.bitmap, 0, y), (Rgb{255, 255, 255})) << y;
  }
}

// ---------------------------------------------------------------------------------------------
// Fax coders

std::vector<std::uint8_t> Line(int width, const std::vector<int>& runs) {
  // Alternating runs from white; 1 is black.
  std::vector<std::uint8_t> row(static_cast<std::size_t>((width + 7) / 8), 0);
  // Runs alternate from white. A leading 0 makes the line start black, and runs past the width are
  // cut off.
  int x = 0, colour = 0;
  for (const int r : runs) {
    for (int k = 0; k < r && x < width; ++k, ++x)
      if (colour)
        row[static_cast<std::size_t>(x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    colour ^= 1;
  }
  return row;
}

struct FaxLine {
  const char* name;
  int width;
  std::vector<int> runs;
};

// Runs of 63 and 64 sit where terminating codes give way to make-up codes. The 5999 run goes past
// the largest make-up code, so codes must repeat.
std::vector<FaxLine> FaxLines() {
  std::vector<int> alternating(1728, 1);
  return {
      {"AllWhite", 1728, {1728}},          {"AllBlack", 1728, {0, 1728}},
      {"Alternating", 1728, alternating},  {"Run63", 1728, {63, 63, 64, 64, 1, 1473}},
      {"Run64Black", 1728, {0, 64, 1664}}, {"BlackEdges", 1728, {0, 1, 1726, 1}},
      {"LongRuns", 5000, {2623, 2377}},    {"VeryLongRun", 6000, {1, 5999}},
      {"OddWidth", 13, {3, 2, 1, 7}},
  };
}

// Schemes 0 to 3 are Modified Huffman, G3 one-dimensional, G3 two-dimensional, and G4. Each codes
// two lines and must decode both exactly.
TEST(FaxCoder, LinesCodeAndDecodeInEveryScheme) {
  for (const FaxLine& line : FaxLines()) {
    SCOPED_TRACE(line.name);
    const std::vector<std::uint8_t> row = Line(line.width, line.runs);
    // Second line: the first shifted by one pixel, so that the two-dimensional codes are used.
    std::vector<int> shifted = line.runs;
    // The second line's first run is longer by one, so its changes are near, but not equal to,
    // those of the first line.
    shifted[0] += 1;
    const std::vector<std::uint8_t> next = Line(line.width, shifted);
    for (int scheme = 0; scheme < 4; ++scheme) {
      SCOPED_TRACE(scheme);
      std::vector<std::uint8_t> coded;
      TFaxBitWriter out(coded);
      TFaxChanges ref, changes;
      for (const auto* r : {&row, &next}) {
        switch (scheme) {
          case 0:
            CCITTHuffmanPutLine(out, r->data(), line.width);
            break;
          case 1:
            CCITTHuffmanPutLineG3(out, r->data(), line.width);
            break;
          case 2:
            // The first line is coded one-dimensionally, because there is no reference line yet.
            // The swap makes this line's changes the reference for the next.
            CCITTHuffmanPutLineG32D(out, r->data(), line.width, ref, r == &row, changes);
            std::swap(ref, changes);
            break;
          case 3:
            CCITTHuffmanPutLineG4(out, r->data(), line.width, ref, changes);
            std::swap(ref, changes);
            break;
        }
      }
      // G4 ends with its end-of-block code; the other schemes only pad to a byte.
      if (scheme == 3)
        CCITTFinishG4(out);
      else
        out.AlignToByte();

      TFaxBitReader in(coded.data(), coded.size());
      TFaxChanges reference;
      std::vector<std::uint8_t> decoded(row.size());
      for (const auto* r : {&row, &next}) {
        if (scheme == 1 || scheme == 2) {
          // Every G3 line starts with an EOL code.
          EXPECT_TRUE(in.SkipEol());
        }
        // In two-dimensional G3, the bit after EOL is 1 for a one-dimensional line and 0 for a
        // two-dimensional one.
        const bool twoD = scheme == 3 || (scheme == 2 && in.ReadBit() == 0);
        if (twoD)
          CCITT3_2D_GetLine(in, decoded.data(), line.width, reference, changes);
        else
          CCITTHuffmanGetLine(in, decoded.data(), line.width, changes);
        // Modified Huffman lines start on byte boundaries.
        if (scheme == 0) in.AlignToByte();
        std::swap(reference, changes);
        EXPECT_EQ(decoded, *r);
      }
    }
  }
}

TEST(FaxCoder, ModifiedHuffmanCodesAreThoseOfT4) {
  // White 1728: make-up 010011011, terminating 0: 00110101. Black 3 after white 2: 0111 10.
  std::vector<std::uint8_t> coded;
  TFaxBitWriter out(coded);
  CCITTHuffmanPutLine(out, Line(1728, {1728}).data(), 1728);
  CCITTHuffmanPutLine(out, Line(5, {2, 3}).data(), 5);
  EXPECT_EQ(coded, (std::vector<std::uint8_t>{0x4D, 0x9A, 0x80, 0x78}));
  // T.6 for an all-white line against white: V0, a single 1 bit, then EOFB.
  coded.clear();
  TFaxChanges changes;
  // An empty reference stands for an all-white line above.
  CCITTHuffmanPutLineG4(out, Line(100, {100}).data(), 100, {}, changes);
  CCITTFinishG4(out);
  EXPECT_EQ(coded, (std::vector<std::uint8_t>{0x80, 0x08, 0x00, 0x80}));
}

TEST(FaxCoder, BadCodesAndShortDataAreRefused) {
  std::vector<std::uint8_t> row(216);
  TFaxChanges changes;
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {0x00, 0x00, 0x00},  // no code starts with twelve zeros
      {0x4D},              // data ends inside the line
      {0x02, 0x02, 0x02},  // 2-D extension codes
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    TFaxBitReader in(inputs[i].data(), inputs[i].size());
    if (i < 2)
      EXPECT_THROW(CCITTHuffmanGetLine(in, row.data(), 1728, changes), EInvalidGraphic) << i;
    else
      EXPECT_THROW(CCITT3_2D_GetLine(in, row.data(), 1728, {}, changes), EInvalidGraphic) << i;
  }
  // Runs adding up to more than the width.
  std::vector<std::uint8_t> coded;
  TFaxBitWriter out(coded);
  CCITTHuffmanPutLine(out, Line(1728, {1728}).data(), 1728);
  TFaxBitReader in(coded.data(), coded.size());
  EXPECT_THROW(CCITTHuffmanGetLine(in, row.data(), 1000, changes), EInvalidGraphic);
}

// ---------------------------------------------------------------------------------------------
// LZW coder

TEST(TiffLzw, RoundTripsAcrossTableResets) {
  // Every third row is noise and the rest change slowly. The 100000-byte run at the end fills the
  // table with long strings, forcing resets and codes defined by the very string being decoded.
  std::mt19937 rng(11);
  std::vector<std::vector<std::uint8_t>> rows;
  for (int r = 0; r < 40; ++r) {
    std::vector<std::uint8_t> row(997);
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] =
          r % 3 == 0 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(i / 50 + r);
    rows.push_back(row);
  }
  rows.push_back(std::vector<std::uint8_t>(100000, 7));  // long strings, KwKwK codes
  const std::vector<std::uint8_t> coded = LzwStrip(rows);
  std::vector<std::uint8_t> expected;
  for (const auto& r : rows) expected.insert(expected.end(), r.begin(), r.end());
  std::shared_ptr<void> state;
  EXPECT_EQ(TIFFLZWDecompress(coded.data(), coded.size(), state), expected);
  // In pieces that end inside strings, and stopping where the caller stops asking.
  std::vector<std::uint8_t> pieces(expected.size() + 10);
  std::size_t got = 0;
  // Requests grow as 1, 4, 13, 40 and so on, so many of them end inside a string. The first call,
  // at got == 0, starts the decoder afresh.
  for (std::size_t n = 1; got < expected.size(); n = n * 3 + 1) {
    const std::size_t want = std::min(n, pieces.size() - got);
    const std::size_t piece =
        TIFFLZWDecodeNext(coded.data(), coded.size(), pieces.data() + got, want, state, got == 0);
    got += piece;
    // A short piece means the data is used up. The 10 spare bytes make sure the last request asks
    // for more than remains.
    if (piece < want) break;
  }
  EXPECT_EQ(got, expected.size());
  pieces.resize(got);
  EXPECT_EQ(pieces, expected);
  EXPECT_TRUE(TIFFLZWDecompress(nullptr, 0, state).empty());
  // A call with no data releases the decoder and empties state.
  EXPECT_FALSE(state);
}

TEST(TiffLzw, KnownCodesAndCodesBeyondTheTable) {
  // Clear, 'a', 'b', 258 ("ab"), EOI as 9-bit codes.
  const std::vector<std::uint8_t> codes = {0x80, 0x18, 0x4C, 0x50, 0x28, 0x08};
  std::shared_ptr<void> state;
  EXPECT_EQ(TIFFLZWDecompress(codes.data(), codes.size(), state),
            (std::vector<std::uint8_t>{'a', 'b', 'a', 'b'}));
  TMemoryStream out;
  std::shared_ptr<void> enc;
  const std::uint8_t abab[] = {'a', 'b', 'a', 'b'};
  TIFFLZWCompress(abab, 4, out, enc);
  TIFFLZWCompress(nullptr, 0, out, enc);
  // The encoder must produce exactly these codes for "abab".
  EXPECT_EQ(out.Bytes(), codes);
  // Clear, 'a', then 300 while the next free code is 259.
  const std::vector<std::uint8_t> bad = {0x80, 0x18, 0x65, 0x80};
  // Code 300 is beyond the next free code, 259, so decoding is refused.
  EXPECT_THROW(TIFFLZWDecompress(bad.data(), bad.size(), state), EInvalidGraphic);
}

}  // namespace
}  // namespace korvane
