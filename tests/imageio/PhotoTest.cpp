// Photos through the component's load and save: the Exif orientation turns the picture upright,
// an embedded colour profile converts it to sRGB (or stays with the numbers), and Exif, XMP and
// IPTC come back out of a save, with orientation 1, the new size and no stale thumbnail. Broken
// or huge blocks are skipped with a warning, never refuse the picture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "PhotoFiles.h"
#include "imageio/ColorProfile.h"
#include "imageio/LzwHooks.h"
#include "imageio/Metadata.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

using test::Bytes;
using test::FirstDifference;
using test::MakeBitmap;
using test::MaxDifference;
using test::PhotoBlocks;
using test::PhotoLoad;
using test::PixelAt;
using test::Rgb;
using test::TempDir;

// Four by three cells of 8 x 8 pixels, every cell its own colour: JPEG keeps flat blocks, and no
// turn or mirror of it looks like another.
TDib Cells() {
  // Cells of 8 pixels give cx 0 to 3 and cy 0 to 2. Red is 30, 90, 150 or 210 by column and green
  // is 40, 120 or 200 by row, so no two of the twelve cells match. Blue is 220 on the cells (0,0),
  // (1,1) and (2,2) and 90 elsewhere.
  return MakeBitmap(32, 24, [](int x, int y) {
    const int cx = x / 8, cy = y / 8;
    return Rgb{static_cast<std::uint8_t>(30 + 60 * cx), static_cast<std::uint8_t>(40 + 80 * cy),
               static_cast<std::uint8_t>(cx == cy ? 220 : 90)};
  });
}

// A 37 x 23 ramp that stays within 0..255 without wrapping. Red reaches 6 * 36 = 216 and green 10
// * 22 = 220. Blue runs from 120 + 2 * (0 - 22) = 76 up to 120 + 2 * 36 = 192.
TDib Gradient() {
  return MakeBitmap(37, 23, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(6 * x), static_cast<std::uint8_t>(10 * y),
               static_cast<std::uint8_t>(120 + 2 * (x - y))};
  });
}

// The upright picture of one stored with `orientation`, in the words of the Exif standard: where
// the stored picture's first row and first column end up.
TDib UprightByTheStandard(const TDib& stored, int orientation) {
  const int w = stored.Width(), h = stored.Height();
  // Orientations 5 to 8 swap rows and columns, so the output is h wide and w tall. Orientation 1,
  // and any value outside 2..8, falls to the default and copies each pixel where it is.
  const bool across = orientation >= 5;
  TDib out = MakeBitmap(across ? h : w, across ? w : h, [](int, int) { return Rgb{}; });
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      int x = c, y = r;
      switch (orientation) {
        case 2:
          x = w - 1 - c;
          break;  // row 0 top, column 0 right
        case 3:
          x = w - 1 - c, y = h - 1 - r;
          break;  // row 0 bottom, column 0 right
        case 4:
          y = h - 1 - r;
          break;  // row 0 bottom, column 0 left
        case 5:
          x = r, y = c;
          break;  // row 0 left, column 0 top
        case 6:
          // Worked case with the 32 x 24 cells: the output is 24 x 32. Stored pixel (0, 0) lands
          // at (23, 0), so the stored first row becomes the right column, read from the top.
          x = h - 1 - r, y = c;
          break;  // row 0 right, column 0 top
        case 7:
          x = h - 1 - r, y = w - 1 - c;
          break;  // row 0 right, column 0 bottom
        case 8:
          x = r, y = w - 1 - c;
          break;  // row 0 left, column 0 bottom
        default:
          break;
      }
      // The mapping is one to one, so each output pixel is written exactly once and the black fill
      // from MakeBitmap never shows.
      test::SetPixel(out, x, y, PixelAt(stored, c, r));
    }
  return out;
}

// Each format as exactly as it can store the cells.
TIOParamsVals Faithful(TIOFileType format) {
  // Quality 100 in RGB, with no subsampling, keeps JPEG within Tolerance. PNG and TIFF are
  // lossless anyway, and WebP is lossless only when asked, so the flag is set for WebP alone.
  TIOParamsVals params;
  params.JPEG_Quality = 100;
  params.JPEG_ColorSpace = ioJPEG_RGB;  // no chroma subsampling
  params.WEBP_Lossless = format == ioWEBP;
  return params;
}

int Tolerance(TIOFileType format) {
  // Three levels cover JPEG's rounding. Every other format here must give back the exact numbers.
  return format == ioJPEG ? 3 : 0;
}

Bytes Stored(const TDib& picture, TIOFileType format, const PhotoBlocks& blocks) {
  // The component's encoder writes only the pixels, and the helper adds the blocks afterwards. The
  // tests therefore exercise only the reading side on these blocks.
  return test::WithBlocks(test::EncodePicture(picture, format, Faithful(format)), format, blocks);
}

// Saves the loaded picture (or `replacement`) through the component as `format`.
Bytes SaveAgain(PhotoLoad& load, TIOFileType format, TDib* replacement = nullptr) {
  // The directory object lives until the return expression has read the file back, so the bytes
  // come from a file that still exists.
  TempDir dir;
  const std::filesystem::path path = dir / (std::string("saved") + test::ExtensionOf(format));
  TVistelIO io;
  // The save starts from the load's params, so KeepMetadata, TIFF_Compression and the metadata
  // that was read all reach the new file. Tests change these on load.Params before calling.
  io.Params = load.Params;
  InstallLzwCoders(io.Params);
  // The io object keeps only a pointer. That is why load is taken by non-const reference, and why
  // a replacement must outlive the call.
  io.SetAttachedBitmap(replacement ? replacement : &load.Picture);
  EXPECT_TRUE(io.SaveToFile(path));
  // A save must raise no warning. The GIF, PCX and BMP test relies on this to show that metadata
  // is dropped silently.
  EXPECT_EQ(io.Warning, "");
  return test::ReadBytes(path);
}

const TIOFileType kPhotoFormats[] = {ioJPEG, ioPNG, ioTIFF, ioWEBP};

std::string FormatName(TIOFileType format) {
  // Skips the first two characters of the type name; the remainder is used in the generated test
  // names.
  return FileTypeName(format) + 2;
}

// ---------------------------------------------------------------------------------------------
// Orientation

struct OrientationCase {
  TIOFileType format;
  int orientation;
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, OpensAsTheStandardTurnsIt) {
  // Each orientation is checked against the mapping in UprightByTheStandard, not against the
  // component's own rotation code.
  const auto [format, orientation] = GetParam();
  const TDib stored = Cells();
  const Bytes file =
      Stored(stored, format, {.Exif = {{"Exif.Image.Orientation", std::to_string(orientation)}}});
  const PhotoLoad load = test::LoadPhoto(file, format);
  ASSERT_TRUE(load.Loaded) << load.Error;
  const TDib expected = UprightByTheStandard(stored, orientation);
  EXPECT_LE(MaxDifference(load.Picture, expected), Tolerance(format));
  // Params report the upright size, so for orientations 5 to 8 the width is 24 and the height is
  // 32.
  EXPECT_EQ(load.Params.Width, expected.Width());
  EXPECT_EQ(load.Params.Height, expected.Height());
  // The orientation read from the file is still reported, even though the picture has already been
  // turned.
  EXPECT_EQ(load.Params.EXIF_Orientation, orientation);
  EXPECT_EQ(load.Warning, "");
}

std::vector<OrientationCase> OrientationCases() {
  // Four formats times eight orientations gives 32 cases.
  std::vector<OrientationCase> cases;
  for (TIOFileType format : kPhotoFormats)
    for (int orientation = 1; orientation <= 8; ++orientation)
      cases.push_back({format, orientation});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndTurn, Orientation, ::testing::ValuesIn(OrientationCases()),
                         [](const ::testing::TestParamInfo<OrientationCase>& p) {
                           // The name is the format name, an underscore and the orientation
                           // number.
                           return FormatName(p.param.format) + "_" +
                                  std::to_string(p.param.orientation);
                         });

TEST(OrientationSetting, OffKeepsTheStoredRowsAndEverySaveSaysOne) {
  const TDib stored = Cells();
  const Bytes file = Stored(stored, ioPNG, {.Exif = {{"Exif.Image.Orientation", "6"}}});
  PhotoLoad asStored =
      test::LoadPhoto(file, ioPNG, [](TIOParamsVals& p) { p.ApplyOrientation = false; });
  ASSERT_TRUE(asStored.Loaded) << asStored.Error;
  EXPECT_EQ(FirstDifference(asStored.Picture, stored), "");
  EXPECT_EQ(asStored.Params.EXIF_Orientation, 6);
  PhotoLoad upright = test::LoadPhoto(file, ioPNG);
  // Either way the file written is shown as Korvane showed it: a viewer must not turn it again.
  for (PhotoLoad* load : {&asStored, &upright}) {
    // Both loads save as orientation 1: the stored 32 x 24 one and the turned 24 x 32 one.
    // Reloading keeps the width each had, so nothing is turned a second time.
    const Bytes saved = SaveAgain(*load, ioJPEG);
    EXPECT_EQ(test::ReadTags(saved)["Exif.Image.Orientation"], "1");
    const PhotoLoad again = test::LoadPhoto(saved, ioJPEG);
    EXPECT_EQ(again.Picture.Width(), load->Picture.Width());
    EXPECT_EQ(again.Params.EXIF_Orientation, 1);
  }
}

TEST(OrientationSetting, ByNameAsTheCommandLineSetsIt) {
  TIOParamsVals params;
  // The text interface reads and writes the same fields as the struct, and it accepts "1" and "0"
  // as booleans.
  EXPECT_EQ(GetIOParamText(params, "ApplyOrientation"), "true");
  ASSERT_TRUE(SetIOParamText(params, "ApplyOrientation", "false"));
  EXPECT_FALSE(params.ApplyOrientation);
  ASSERT_TRUE(SetIOParamText(params, "KeepFileColors", "1"));
  EXPECT_TRUE(params.KeepFileColors);
  ASSERT_TRUE(SetIOParamText(params, "KeepMetadata", "0"));
  EXPECT_FALSE(params.KeepMetadata);
  // EXIF_Orientation can be read by name but not set. A WebP quality of 101 is refused by the
  // setter.
  EXPECT_FALSE(SetIOParamText(params, "EXIF_Orientation", "6")) << "set by loads only";
  EXPECT_FALSE(SetIOParamText(params, "WEBP_Quality", "101"));
}

// ---------------------------------------------------------------------------------------------
// Colour profiles

class Profile : public ::testing::TestWithParam<TIOFileType> {};

TEST_P(Profile, ConvertsAsLcmsDoesOrKeepsTheNumbers) {
  const TIOFileType format = GetParam();
  const Bytes wide = test::WideGamutProfile();
  const Bytes file = Stored(Gradient(), format, {.Icc = wide});

  // KeepFileColors leaves the numbers as stored and keeps the file's profile alongside them.
  PhotoLoad kept = test::LoadPhoto(file, format, [](TIOParamsVals& p) { p.KeepFileColors = true; });
  ASSERT_TRUE(kept.Loaded) << kept.Error;
  EXPECT_LE(MaxDifference(kept.Picture, Gradient()), Tolerance(format));
  EXPECT_EQ(kept.Params.Metadata.Icc, wide);

  PhotoLoad converted = test::LoadPhoto(file, format);
  ASSERT_TRUE(converted.Loaded) << converted.Error;
  // The conversion must match lcms2 exactly. The comparison uses kept.Picture rather than
  // Gradient(), which for JPEG would add the rounding error.
  EXPECT_EQ(MaxDifference(converted.Picture, test::ConvertedByLcms(kept.Picture, wide)), 0);
  // Without this check, a conversion that changed nothing could still pass the comparison above.
  EXPECT_GT(MaxDifference(converted.Picture, kept.Picture), 10) << "a wide gamut changes colours";
  // After conversion the profile held is the sRGB one, so a later save describes the converted
  // numbers.
  EXPECT_EQ(converted.Params.Metadata.Icc, SRGBProfileBytes());
  EXPECT_EQ(converted.Warning, "");

  // A save writes the profile of the picture's colours, where other readers find it too.
  const Bytes keptFile = SaveAgain(kept, format);
  EXPECT_EQ(test::ReadProfile(keptFile), wide);
  // For PNG, libpng must also accept the iCCP chunk, not just Exiv2.
  if (format == ioPNG) {
    EXPECT_EQ(test::ProfileSeenByLibpng(keptFile), wide);
  }
  EXPECT_EQ(test::ReadProfile(SaveAgain(converted, format)), SRGBProfileBytes());
  // The sRGB profile of a saved file is known again: nothing is converted twice.
  const PhotoLoad again = test::LoadPhoto(SaveAgain(converted, ioPNG), ioPNG);
  EXPECT_EQ(FirstDifference(again.Picture, converted.Picture), "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, Profile, ::testing::ValuesIn(kPhotoFormats),
                         [](const ::testing::TestParamInfo<TIOFileType>& p) {
                           return FormatName(p.param);
                         });

TEST(ProfileKinds, GreyFitsOnlyGreyAndSrgbByAnotherNameChangesNothing) {
  const Bytes grey = test::GreyProfile();
  // A 16 x 4 grey ramp from 0 to 240 in steps of 16, equal in all three channels.
  const TDib greyPicture = MakeBitmap(16, 4, [](int x, int) {
    const auto v = static_cast<std::uint8_t>(16 * x);
    return Rgb{v, v, v};
  });
  const PhotoLoad fits = test::LoadPhoto(Stored(greyPicture, ioPNG, {.Icc = grey}), ioPNG);
  EXPECT_EQ(MaxDifference(fits.Picture, test::ConvertedByLcms(greyPicture, grey)), 0);
  EXPECT_EQ(fits.Warning, "");

  // sRGB by another name changes no number.
  const PhotoLoad srgb = test::LoadPhoto(
      Stored(Gradient(), ioPNG, {.Icc = test::SrgbProfileOfAnotherWriter()}), ioPNG);
  // This profile describes sRGB in different bytes. The pixels stay identical, and the profile
  // held becomes the component's own sRGB bytes.
  EXPECT_EQ(FirstDifference(srgb.Picture, Gradient()), "");
  EXPECT_EQ(srgb.Params.Metadata.Icc, SRGBProfileBytes());

  // A grey profile cannot apply to a colour picture. The numbers are shown unchanged, a warning
  // says so, and the profile is dropped.
  const PhotoLoad unfit = test::LoadPhoto(Stored(Gradient(), ioPNG, {.Icc = grey}), ioPNG);
  ASSERT_TRUE(unfit.Loaded) << unfit.Error;
  EXPECT_EQ(FirstDifference(unfit.Picture, Gradient()), "");
  EXPECT_NE(unfit.Warning.find("shown as sRGB"), std::string::npos) << unfit.Warning;
  EXPECT_TRUE(unfit.Params.Metadata.Icc.empty());
}

// ---------------------------------------------------------------------------------------------
// Blocks that are broken or too large

Bytes BrokenProfile() {
  // 300 bytes of one repeated value; only the header's length field is written.
  Bytes icc(300, 0x5A);
  icc[0] = 0, icc[1] = 0, icc[2] = 1, icc[3] = 44;  // a size that matches, and nothing else
  return icc;
}

struct DamagedCase {
  const char* name;
  TIOFileType format;
  PhotoBlocks blocks;
  const char* warning;  // what the warning must say
  bool keep;            // loaded with KeepFileColors
};

class DamagedBlock : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedBlock, IsSkippedWithAWarningAndThePictureOpens) {
  const DamagedCase& c = GetParam();
  const PhotoLoad load = test::LoadPhoto(Stored(Gradient(), c.format, c.blocks), c.format,
                                         [&c](TIOParamsVals& p) { p.KeepFileColors = c.keep; });
  // A damaged block must not refuse the picture. The pixels must stay within tolerance, the
  // warning must name the block, and no profile may remain.
  ASSERT_TRUE(load.Loaded) << load.Error;
  EXPECT_LE(MaxDifference(load.Picture, Gradient()), Tolerance(c.format));
  EXPECT_NE(load.Warning.find(c.warning), std::string::npos) << load.Warning;
  // Holds even for the case loaded with KeepFileColors: a rejected profile is not kept.
  EXPECT_TRUE(load.Params.Metadata.Icc.empty());
}

std::vector<DamagedCase> DamagedCases() {
  // A profile that says it is that long.
  Bytes hugeProfile = test::WideGamutProfile();
  // Zero-padded 1000 bytes past kMaxMetadataBlock, so the profile exceeds the limit whatever that
  // limit is.
  hugeProfile.resize(kMaxMetadataBlock + 1000, 0);
  // Writes the new size big-endian into the first four bytes: i = 0 takes bits 24..31 and i = 3
  // takes bits 0..7. The header then agrees with the real length, so only the size limit is at
  // fault.
  for (int i = 0; i < 4; ++i)
    hugeProfile[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(hugeProfile.size() >> (24 - 8 * i));
  PhotoBlocks bigXmp;
  // The description alone is kMaxMetadataBlock characters, so the XMP packet that wraps it exceeds
  // the limit.
  bigXmp.Xmp = {{"Xmp.dc.description", std::string(kMaxMetadataBlock, 'x')}};
  // The broken profile is expected to fail when read, while the greedy profile is expected to fail
  // when used.
  return {
      {"BrokenProfilePng",
       ioPNG,
       {.Icc = BrokenProfile()},
       "colour profile could not be read",
       false},
      {"BrokenProfileKept",
       ioJPEG,
       {.Icc = BrokenProfile()},
       "colour profile could not be read",
       true},
      {"BrokenProfileWebP",
       ioWEBP,
       {.Icc = BrokenProfile()},
       "colour profile could not be read",
       false},
      {"HugeProfilePng", ioPNG, {.Icc = hugeProfile}, "colour profile is too large", false},
      {"GreedyProfileJpeg",
       ioJPEG,
       {.Icc = test::GreedyProfile()},
       "colour profile could not be used",
       false},
      {"HugeXmpTiff", ioTIFF, bigXmp, "XMP packet is too large", false},
      {"HugeXmpWebP", ioWEBP, bigXmp, "XMP packet is too large", false},
      {"NonsenseExifWebP",
       ioWEBP,
       {.RawExif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 1, 2}},
       "Exif block could not be read",
       false},
  };
}

INSTANTIATE_TEST_SUITE_P(Blocks, DamagedBlock, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& p) {
                           return std::string(p.param.name);
                         });

#if defined(__SANITIZE_ADDRESS__)
// GCC's runtime has the hooks but ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));

// recording restricts the hook to the one conversion measured below. largestBlock holds the
// largest single request seen. Both are atomic because the hook can run on any thread.
std::atomic<bool> recording{false};
std::atomic<std::size_t> largestBlock{0};

void SeeMalloc(const volatile void*, std::size_t size) {
  if (!recording) return;
  std::size_t seen = largestBlock;
  // On failure, compare_exchange_weak reloads seen, so the loop retries only while size still
  // exceeds the stored maximum. A spurious failure simply goes round again.
  while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
  }
}
void SeeFree(const volatile void*) {}
#endif

// What a profile's header fields claim is not what lcms2 is given: the conversion is refused
// before the claimed table is allocated.
TEST(DamagedProfile, ATableItCannotHoldIsRefusedWithoutTakingItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // Static, so the hooks are installed once per process even when the test is repeated. hooked is
  // true when the call returns non-zero.
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&SeeMalloc, &SeeFree) != 0;
  ASSERT_TRUE(hooked);
  const Bytes greedy = test::GreedyProfile();
  ASSERT_FALSE(greedy.empty());
  TDib picture = Gradient();
  // The reset and the recording window wrap only ConvertToSRGB, so allocations made by the helper
  // and by the picture above are not counted.
  largestBlock = 0;
  recording = true;
  const TStatus converted = ConvertToSRGB(picture, greedy);
  recording = false;
  EXPECT_FALSE(converted);
  EXPECT_EQ(MaxDifference(picture, Gradient()), 0);
  // The largest single allocation must stay below 40 << 20 = 41943040 bytes, well under the
  // roughly 100 MB the table claims.
  EXPECT_LT(largestBlock.load(), std::size_t{40} << 20);
#else
  GTEST_SKIP() << "needs AddressSanitizer's allocation hooks";
#endif
}

// An APP1 "Exif" segment whose TIFF structure points nowhere: the picture still opens.
TEST(DamagedExif, AJpegWithAMalformedExifSegmentOpens) {
  Bytes file = test::EncodePicture(Gradient(), ioJPEG, Faithful(ioJPEG));
  const Bytes segment = {0xFF, 0xE1, 0,    22,   'E',  'x',  'i',  'f',  0,    0,    'I',  'I',
                         42,   0,    0xF0, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
  // Inserted at offset 2, right after the JPEG's two-byte start-of-image marker, so the segment is
  // the first one read.
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  const PhotoLoad load = test::LoadPhoto(file, ioJPEG);
  ASSERT_TRUE(load.Loaded) << load.Error;
  EXPECT_LE(MaxDifference(load.Picture, Gradient()), Tolerance(ioJPEG));
  // With the Exif unreadable, the orientation falls back to 1 and the picture is not turned.
  EXPECT_EQ(load.Params.EXIF_Orientation, 1);
}

// ---------------------------------------------------------------------------------------------
// Metadata kept

PhotoBlocks CameraBlocks(bool iptc) {
  PhotoBlocks blocks;
  // Orientation 6 here means a load turns the 37 x 23 gradient to 23 x 37.
  blocks.Exif = {{"Exif.Image.Make", "Korvane"},
                 {"Exif.Image.Model", "Korvane Test Camera"},
                 {"Exif.Image.Orientation", "6"},
                 {"Exif.Photo.DateTimeOriginal", "2021:06:05 14:03:22"},
                 {"Exif.Photo.ExposureTime", "1/250"},
                 {"Exif.Photo.FNumber", "8/1"},
                 {"Exif.Photo.ISOSpeedRatings", "100"},
                 {"Exif.Photo.PixelXDimension", "37"},
                 {"Exif.Photo.PixelYDimension", "23"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 3024/100"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "2/1 17/1 4020/100"}};
  blocks.Xmp = {{"Xmp.dc.creator", "Ada"}};
  // IPTC is added only on request, because the helper puts no IPTC into WebP.
  if (iptc) blocks.Iptc = {{"Iptc.Application2.Caption", "Harbour at dusk"}};
  // A thumbnail of the uncropped picture. A save must drop it, since it would no longer match.
  blocks.Thumbnail = test::EncodePicture(Gradient(), ioJPEG);
  return blocks;
}

struct KeptCase {
  TIOFileType from, to;
};

class MetadataKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(MetadataKept, TagsWrittenElsewhereComeBackFromASave) {
  const auto [from, to] = GetParam();
  PhotoLoad load = test::LoadPhoto(Stored(Gradient(), from, CameraBlocks(from != ioWEBP)), from);
  ASSERT_TRUE(load.Loaded) << load.Error;
  const TPhotoSummary summary = SummarizeMetadata(load.Params.Metadata);
  EXPECT_EQ(summary.Camera, "Korvane Test Camera");
  EXPECT_EQ(summary.Date, "2021:06:05 14:03:22");
  // Built from ExposureTime 1/250, FNumber 8/1 and ISOSpeedRatings 100.
  EXPECT_EQ(summary.Exposure, "1/250 s  f/8  ISO 100");
  // Degrees, minutes and seconds: 48 + 51/60 + 30.24/3600 = 48.8584, and 2 + 17/60 + 40.20/3600 =
  // 2.2945.
  EXPECT_EQ(summary.Gps, "48.8584 N  2.2945 E");

  // Cropped: the saved Exif carries the new size.
  TDib cropped = MakeBitmap(15, 30, [&](int x, int y) { return PixelAt(load.Picture, x, y); });
  std::map<std::string, std::string> tags = test::ReadTags(SaveAgain(load, to, &cropped));
  EXPECT_EQ(tags["Exif.Image.Model"], "Korvane Test Camera");
  EXPECT_EQ(tags["Exif.Photo.DateTimeOriginal"], "2021:06:05 14:03:22");
  EXPECT_EQ(tags["Exif.GPSInfo.GPSLatitude"], "48/1 51/1 3024/100");
  // The saved file is already upright, so its orientation is written as 1 and the dimension tags
  // carry the crop's size.
  EXPECT_EQ(tags["Exif.Image.Orientation"], "1");
  EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], "15");
  EXPECT_EQ(tags["Exif.Photo.PixelYDimension"], "30");
  EXPECT_EQ(tags.count("Exif.Thumbnail.JPEGInterchangeFormat"), 0u)
      << "the old picture's thumbnail";
  EXPECT_EQ(tags["Xmp.dc.creator"], "Ada");
  // IPTC is checked only when neither side is WebP, because WebP carries none.
  if (from != ioWEBP && to != ioWEBP) {
    EXPECT_EQ(tags["Iptc.Application2.Caption"], "Harbour at dusk");
  }

  // With KeepMetadata off, a save of the same load writes none of the three kinds of metadata.
  load.Params.KeepMetadata = false;
  tags = test::ReadTags(SaveAgain(load, to));
  EXPECT_EQ(tags.count("Exif.Image.Model"), 0u);
  EXPECT_EQ(tags.count("Xmp.dc.creator"), 0u);
  EXPECT_EQ(tags.count("Iptc.Application2.Caption"), 0u);
}

// Eight pairs: each format to itself, plus four cross-format saves.
INSTANTIATE_TEST_SUITE_P(FormatsThatHoldIt, MetadataKept,
                         ::testing::Values(KeptCase{ioJPEG, ioJPEG}, KeptCase{ioPNG, ioPNG},
                                           KeptCase{ioTIFF, ioTIFF}, KeptCase{ioWEBP, ioWEBP},
                                           KeptCase{ioJPEG, ioPNG}, KeptCase{ioPNG, ioJPEG},
                                           KeptCase{ioJPEG, ioWEBP}, KeptCase{ioTIFF, ioJPEG}),
                         [](const ::testing::TestParamInfo<KeptCase>& p) {
                           return FormatName(p.param.from) + "_to_" + FormatName(p.param.to);
                         });

TEST(MetadataKept, GifPcxAndBmpDropItSilently) {
  PhotoLoad load = test::LoadPhoto(Stored(Gradient(), ioJPEG, CameraBlocks(true)), ioJPEG);
  ASSERT_TRUE(load.Loaded) << load.Error;
  for (TIOFileType format : {ioGIF, ioPCX, ioBMP}) {
    SCOPED_TRACE(FormatName(format));
    // SaveAgain already expects no warning, so dropping the metadata must be silent. The reload
    // must then find no metadata at all.
    const Bytes saved = SaveAgain(load, format);
    const PhotoLoad again = test::LoadPhoto(saved, format);
    EXPECT_TRUE(again.Loaded) << again.Error;
    EXPECT_TRUE(again.Params.Metadata.Empty());
  }
}

TEST(MetadataKept, TheSaveOfATiffKeepsItsOwnStructure) {
  // Exiv2 writes over the file Korvane made: the pixels must survive, for every compression.
  PhotoLoad load = test::LoadPhoto(Stored(Gradient(), ioJPEG, CameraBlocks(true)), ioJPEG);
  for (TIOTIFFCompression compression : {ioTIFF_UNCOMPRESSED, ioTIFF_PACKBITS}) {
    // Each pass saves the same load with a different compression. The pixels must match exactly,
    // and the camera model must survive Exiv2's rewrite.
    load.Params.TIFF_Compression = compression;
    const Bytes saved = SaveAgain(load, ioTIFF);
    const PhotoLoad again = test::LoadPhoto(saved, ioTIFF);
    ASSERT_TRUE(again.Loaded) << again.Error;
    EXPECT_EQ(FirstDifference(again.Picture, load.Picture), "");
    EXPECT_EQ(SummarizeMetadata(again.Params.Metadata).Camera, "Korvane Test Camera");
  }
}

}  // namespace
}  // namespace korvane
