// The shared public suites, one table over the six formats: good files decode to their
// references, bad ones are refused with the format's message and leave the picture that was
// there alone; and each questionable file has one decided outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "imageio/Vistelio.h"
#include "support/TestData.h"

namespace korvane {
namespace {

// One row per format: the test-data folder, the extensions to pick up, the type a good file must
// be detected as, and how refusals and comparisons are judged.
struct SuiteFormat {
  const char* folder;
  std::initializer_list<const char*> extensions;
  TIOFileType fileType;
  // What a refusal says: exactly this, or (endsWith) these words after the reader's own.
  const char* refusal;
  bool endsWith;
  int tolerance;  // levels a good file may differ from its reference (JPEG's rounding)
  bool onBlack;   // pictures with alpha are flattened onto black, as their references are
};

// gtest prints parameters through this overload, so failure output names the folder instead of
// dumping the struct's bytes.
void PrintTo(const SuiteFormat& f, std::ostream* os) { *os << f.folder; }

bool IsRefusal(const SuiteFormat& f, const std::string& message) {
  // Without endsWith, the message must equal the refusal text exactly.
  if (!f.endsWith) return message == f.refusal;
  const std::string words = f.refusal;
  // The message must be strictly longer than the words, so the reader's own part before them
  // cannot be empty. "Corrupted GIF : unrecognized GIF" passes for GIF, but " : unrecognized GIF"
  // alone does not.
  return message.size() > words.size() && message.ends_with(words);
}

// GIF and TIFF refusals end with the shared words after the reader's own message, while the other
// formats must match exactly. Only JPEG may differ, by one level, and only PNG and JPEG are
// flattened onto black.
const SuiteFormat kBmp{"bmp", {".bmp"}, ioBMP, "unrecognized BMP", false, 0, false};
const SuiteFormat kGif{"gif", {".gif"}, ioGIF, " : unrecognized GIF", true, 0, false};
const SuiteFormat kPcx{"pcx", {".pcx"}, ioPCX, "unrecognized PCX", false, 0, false};
const SuiteFormat kTiff{"tiff", {".tif", ".tiff"}, ioTIFF, " : unrecognized TIFF", true, 0, false};
const SuiteFormat kPng{"png", {".png"}, ioPNG, "unrecognized PNG", false, 0, true};
const SuiteFormat kJpeg{"jpeg", {".jpg"}, ioJPEG, "unrecognized JPEG", false, 1, true};

class PublicSuite : public ::testing::TestWithParam<SuiteFormat> {};

TEST_P(PublicSuite, GoodFilesEqualTheirReferences) {
  KORVANE_REQUIRE_TESTDATA(data);
  const SuiteFormat& f = GetParam();
  // Lists the files under good that have the format's extensions. An empty folder fails the test
  // instead of passing vacuously.
  const auto files = test::SuiteFiles(data / f.folder / "good", f.extensions);
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const test::SuiteLoad r = test::LoadSuite(file, f.tolerance, f.onBlack);
    // ASSERT inside the loop stops the test at the first good file that is refused.
    ASSERT_TRUE(r.loaded) << "refused: " << r.message;
    EXPECT_EQ(r.mismatch, "");
    // The detected type must be the suite's own, so a good file that decodes as another format
    // still fails.
    EXPECT_EQ(r.fileType, f.fileType);
  }
}

TEST_P(PublicSuite, BadFilesAreRefused) {
  KORVANE_REQUIRE_TESTDATA(data);
  const SuiteFormat& f = GetParam();
  const auto files = test::SuiteFiles(data / f.folder / "bad", f.extensions);
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const test::SuiteLoad r = test::LoadSuite(file, f.tolerance, f.onBlack);
    EXPECT_FALSE(r.loaded) << "accepted";
    EXPECT_TRUE(IsRefusal(f, r.message)) << r.message;
    // r.kept reports whether the picture that was there before the failed load is still unchanged.
    EXPECT_TRUE(r.kept) << "the picture changed";
  }
}

INSTANTIATE_TEST_SUITE_P(SixFormats, PublicSuite,
                         ::testing::Values(kBmp, kGif, kPcx, kTiff, kPng, kJpeg),
                         [](const ::testing::TestParamInfo<SuiteFormat>& param) {
                           // The folder name becomes the parameterised test's name.
                           return std::string(param.param.folder);
                         });

// A suite's questionable files, each with the outcome decided for it; a file not listed fails.
void ExpectDecidedOutcomes(const SuiteFormat& f, const std::filesystem::path& data,
                           const std::map<std::string, bool>& outcomes,
                           const std::map<std::string, int>& tolerances = {}) {
  const auto files = test::SuiteFiles(data / f.folder / "questionable", f.extensions);
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    // Each file uses its listed tolerance, or 0 when it has none.
    const auto tolerance = tolerances.find(name);
    const test::SuiteLoad r =
        test::LoadSuite(file, tolerance == tolerances.end() ? 0 : tolerance->second);
    // Either outcome must be well formed: a loaded file matches its reference, and a refused one
    // carries the format's refusal and keeps the picture. The decided outcome is checked after
    // that.
    if (r.loaded) {
      EXPECT_EQ(r.mismatch, "");
    } else {
      EXPECT_TRUE(IsRefusal(f, r.message)) << r.message;
      EXPECT_TRUE(r.kept);
    }
    const auto it = outcomes.find(name);
    // A file in the folder with no decided outcome fails and is skipped, so a newly added file
    // cannot pass unnoticed.
    if (it == outcomes.end()) {
      ADD_FAILURE() << "no outcome decided";
      continue;
    }
    // On a mismatch, the message shows whether the file was accepted, or what refusal it gave.
    EXPECT_EQ(r.loaded, it->second) << (r.loaded ? "accepted" : "refused: " + r.message);
  }
}

TEST(BmpSuite, QuestionableFilesHaveTheirDecidedOutcome) {
  KORVANE_REQUIRE_TESTDATA(data);
  // Five of these files are decided as refusals: the Huffman-coded, JPEG, PNG, RLE24 and 64-bit
  // ones. Every other file must load and match its reference.
  ExpectDecidedOutcomes(kBmp, data,
                        {
                            {"badbitssize.bmp", true},
                            {"baddens1.bmp", true},
                            {"baddens2.bmp", true},
                            {"badfilesize.bmp", true},
                            {"badheadersize.bmp", true},
                            {"badplanes.bmp", true},
                            {"pal1huffmsb.bmp", false},  // OS/2 Huffman fax coding
                            {"pal1p1.bmp", true},
                            {"pal2.bmp", true},
                            {"pal2color.bmp", true},
                            {"pal4rlecut.bmp", true},
                            {"pal4rletrns.bmp", true},
                            {"pal8offs.bmp", true},
                            {"pal8os2-hs.bmp", true},
                            {"pal8os2-sz.bmp", true},
                            {"pal8os2sp.bmp", true},
                            {"pal8os2v2-16.bmp", true},
                            {"pal8os2v2-40sz.bmp", true},
                            {"pal8os2v2-sz.bmp", true},
                            {"pal8os2v2.bmp", true},
                            {"pal8oversizepal.bmp", true},
                            {"pal8rlecut.bmp", true},
                            {"pal8rletrns.bmp", true},
                            {"rgb16-231.bmp", true},
                            {"rgb16-3103.bmp", true},
                            {"rgb16-880.bmp", true},
                            {"rgb16faketrns.bmp", true},
                            {"rgb24jpeg.bmp", false},  // embedded JPEG
                            {"rgb24largepal.bmp", true},
                            {"rgb24lprof.bmp", true},
                            {"rgb24png.bmp", false},    // embedded PNG
                            {"rgb24rle24.bmp", false},  // OS/2 RLE24
                            {"rgb32-111110.bmp", true},
                            {"rgb32-7187.bmp", true},
                            {"rgb32-xbgr.bmp", true},
                            {"rgb32fakealpha.bmp", true},
                            {"rgb32h52.bmp", true},
                            {"rgba16-1924.bmp", true},
                            {"rgba16-4444.bmp", true},
                            {"rgba16-5551.bmp", true},
                            {"rgba32-1.bmp", true},
                            {"rgba32-1010102.bmp", true},
                            {"rgba32-2.bmp", true},
                            {"rgba32-61754.bmp", true},
                            {"rgba32-81284.bmp", true},
                            {"rgba32abf.bmp", true},
                            {"rgba32h56.bmp", true},
                            {"rgba64.bmp", false},  // 64 bits per pixel
                            {"rletopdown.bmp", true},
                        });
}

TEST(GifSuite, QuestionableFilesHaveOneOutcome) {
  KORVANE_REQUIRE_TESTDATA(data);
  // Here the helper returns an empty string for each of the two files that open, and the refusal
  // message for the third.
  const std::filesystem::path dir = data / "gif" / "questionable";
  // A table that fills without a clear code goes on at 12 bits, as GIF89a allows.
  EXPECT_EQ(test::LoadSuiteFile(dir / "deferred-clear.gif"), "");
  // The image alone, without the screen around it.
  EXPECT_EQ(test::LoadSuiteFile(dir / "offset-frame.gif"), "");
  // A frame lying outside its logical screen is refused, with the reader's own words before the
  // shared GIF refusal.
  EXPECT_EQ(test::LoadSuiteFile(dir / "frame-outside-screen.gif"),
            "Corrupted GIF : unrecognized GIF");
}

TEST(PcxSuite, QuestionableFilesHaveOneOutcome) {
  KORVANE_REQUIRE_TESTDATA(data);
  const std::filesystem::path dir = data / "pcx" / "questionable";
  // The four-plane 16-colour file is refused. The single-plane 4-bit, uncompressed 24-bit and
  // zero-palette mono files must open.
  EXPECT_EQ(test::LoadSuiteFile(dir / "photo16-4planes.pcx"), "unrecognized PCX");
  EXPECT_EQ(test::LoadSuiteFile(dir / "photo16-4bit-1plane.pcx"), "");
  EXPECT_EQ(test::LoadSuiteFile(dir / "photo24-uncompressed.pcx"), "");
  EXPECT_EQ(test::LoadSuiteFile(dir / "page1-mono-zero-palette.pcx"), "");
}

TEST(TiffSuite, QuestionableFilesHaveTheirDecidedOutcome) {
  KORVANE_REQUIRE_TESTDATA(data);
  // Two of the eight TIFF files are decided as refusals. photo-jpeg.tif may differ by 3 levels
  // because its pixels are JPEG-compressed.
  ExpectDecidedOutcomes(kTiff, data,
                        {
                            {"flower-minisblack-02.tif", true},
                            {"flower-minisblack-12.tif", true},
                            {"page-g3-1d-lsb2msb.tif", true},
                            {"photo-jpeg.tif", true},
                            {"photo-rgba-unassoc.tif", true},
                            {"photo-tiled-lzw-pred.tif", true},
                            {"quad-lzw-compat.tiff", false},  // pre-TIFF 6.0 LZW bit order
                            {"smallliz.tif", false},          // old-style JPEG
                        },
                        {{"photo-jpeg.tif", 3}});
}

}  // namespace
}  // namespace korvane
