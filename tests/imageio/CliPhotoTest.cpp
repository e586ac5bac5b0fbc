// korvane-cli with photos: info tells the file's orientation and profile, convert turns the
// picture upright unless told not to, writes WebP, keeps the camera's tags, and refuses to write
// HEIF.
#include <gtest/gtest.h>

#include <string>

#include "CliRun.h"
#include "ImageTestUtil.h"
#include "PhotoFiles.h"

namespace korvane {
namespace {

using test::Cli;
using test::CliRun;
using test::TempDir;

// 30 x 20 pixels stored with orientation 6, a camera's name and a wide-gamut profile.
std::string WritePhoto(const TempDir& dir) {
  // The stored pixels are 30 wide and 20 high, with red rising by 8 per column and green by 12 per
  // row, so a turn changes which way the colours run.
  const TDib picture = test::MakeBitmap(30, 20, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(8 * x), static_cast<std::uint8_t>(12 * y), 90};
  });
  // Orientation 6 says the stored picture must be turned a quarter for display, so a reader that
  // applies it sees 20 x 30; the camera tag and the profile are added to the bytes after the JPEG
  // is encoded.
  const test::Bytes file = test::WithBlocks(
      test::EncodePicture(picture, ioJPEG), ioJPEG,
      {.Exif = {{"Exif.Image.Orientation", "6"}, {"Exif.Image.Model", "Korvane Test Camera"}},
       .Icc = test::WideGamutProfile()});
  const std::string path = (dir / "photo.jpg").string();
  test::WriteBytes(path, file);
  return path;
}

TEST(CliPhoto, InfoTellsTheOrientationAndTheProfile) {
  TempDir dir;
  const CliRun run = Cli(dir, {"info", WritePhoto(dir), "--set", "KeepFileColors=true"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Width 20 and Height 30 show that info reports the size after the turn, with ApplyOrientation
  // on unless told otherwise.
  for (const char* line : {"Width=20\n", "Height=30\n", "EXIF_Orientation=6\n",
                           "ApplyOrientation=true\n", "KeepFileColors=true\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_EQ(run.out.find("ColorProfile=\n"), std::string::npos) << "the kept profile is named";
}

TEST(CliPhoto, ConvertTurnsUprightUnlessToldAndKeepsTheCamera) {
  TempDir dir;
  const std::string photo = WritePhoto(dir);
  const std::string upright = (dir / "upright.webp").string();
  ASSERT_EQ(Cli(dir, {"convert", photo, upright, "--set", "WEBP_Lossless=true"}).status, 0);
  const test::PhotoLoad load = test::LoadPhoto(test::ReadBytes(upright), ioWEBP);
  ASSERT_TRUE(load.Loaded) << load.Error;
  EXPECT_EQ(load.Picture.Width(), 20);
  EXPECT_TRUE(load.Params.WEBP_Lossless);
  auto tags = test::ReadTags(test::ReadBytes(upright));
  EXPECT_EQ(tags["Exif.Image.Model"], "Korvane Test Camera");
  // Once the pixels are turned the written tag says 1, so a viewer does not turn them a second
  // time.
  EXPECT_EQ(tags["Exif.Image.Orientation"], "1");

  const std::string sideways = (dir / "sideways.png").string();
  ASSERT_EQ(Cli(dir, {"convert", photo, sideways, "--set", "ApplyOrientation=false", "--set",
                      "KeepMetadata=false"})
                .status,
            0);
  // With the turn off the stored width of 30 stays, and with metadata off the camera tag is gone.
  EXPECT_EQ(test::LoadPhoto(test::ReadBytes(sideways), ioPNG).Picture.Width(), 30);
  EXPECT_EQ(test::ReadTags(test::ReadBytes(sideways)).count("Exif.Image.Model"), 0u);
}

TEST(CliPhoto, HeifIsReadOnly) {
  TempDir dir;
  const CliRun run = Cli(dir, {"convert", WritePhoto(dir), (dir / "out.heic").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("can be read but not written"), std::string::npos) << run.err;
  // The refusal comes before any output file is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.heic"));
}

}  // namespace
}  // namespace korvane
