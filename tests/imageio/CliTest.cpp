// korvane-cli, run as a separate program: exit status 0 / 1 / 2, what it prints, and the files
// a convert writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "ImageTestUtil.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

using test::Cli;
using test::CliRun;
using test::Le16;
using test::Le32;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A 10 x 6 picture at 120 dpi whose colours change by column and row; the usage and convert tests
// read it as IN.
void WritePicture(const std::filesystem::path& file) {
  TDib bmp = test::MakeBitmap(10, 6, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(25 * x), static_cast<std::uint8_t>(40 * y), 9};
  });
  TVistelIO io;
  io.SetAttachedBitmap(&bmp);
  io.Params.DpiX = io.Params.DpiY = 120;
  // ADD_FAILURE records the failure and lets the caller go on, so the caller's later checks show
  // what the missing file causes.
  if (!io.SaveToFile(file)) ADD_FAILURE() << "could not write " << file;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};
// Google Test prints a parameter through PrintTo, so a failing case is shown by its name.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwoAndSaysWhy) {
  TempDir dir;
  WritePicture(dir / "in.bmp");
  const CliRun run = Cli(dir, test::WithFiles(dir, GetParam().args));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("korvane-cli: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  // Only the input remains, so no usage error gets as far as creating OUT.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bmp"})) << "nothing written";
}

// The last argument names each instance after its case, so those names must stay unique and use
// only characters a test name allows.
INSTANTIATE_TEST_SUITE_P(
    Errors, CliUsage,
    ::testing::Values(UsageCase{"NoArguments", {}}, UsageCase{"UnknownCommand", {"show", "IN"}},
                      UsageCase{"InfoWithoutFile", {"info"}},
                      UsageCase{"InfoWithTwoFiles", {"info", "IN", "IN"}},
                      UsageCase{"ConvertWithOneFile", {"convert", "IN"}},
                      UsageCase{"SetWithoutValue", {"convert", "IN", "OUT", "--set"}},
                      UsageCase{"SetWithoutEquals", {"convert", "IN", "OUT", "--set", "JPEG_Quality"}},
                      UsageCase{"UnknownField", {"convert", "IN", "OUT", "--set", "Colour=1"}},
                      UsageCase{"ValueOutOfRange", {"convert", "IN", "OUT", "--set", "JPEG_Quality=0"}},
                      UsageCase{"BadBoolean", {"convert", "IN", "OUT", "--set", "GIF_Interlaced=maybe"}},
                      UsageCase{"ReadOnlyField", {"convert", "IN", "OUT", "--set", "Width=3"}},
                      UsageCase{"UnknownOption", {"convert", "IN", "OUT", "--quality"}},
                      UsageCase{"ThreadsWithoutNumber", {"convert", "IN", "OUT", "--threads"}},
                      UsageCase{"ThreadsZero", {"--threads", "0", "convert", "IN", "OUT"}},
                      UsageCase{"ThreadsNotANumber", {"--threads", "2x", "info", "IN"}}),
    [](const ::testing::TestParamInfo<UsageCase>& param) { return std::string(param.param.name); });

TEST(Cli, HelpDescribesTheCommands) {
  TempDir dir;
  const CliRun run = Cli(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text :
       {"info FILE", "convert IN OUT", "--set Name=Value", "--threads N", "Exit status"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  // Help goes to standard output with status 0, and the empty error stream shows it is not handled
  // as a usage error.
  EXPECT_EQ(run.err, "");
}

TEST(Cli, InfoPrintsFormatDescriptionAndFields) {
  TempDir dir;
  WritePicture(dir / "in.bmp");
  const CliRun run = Cli(dir, {"info", (dir / "in.bmp").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"Format=ioBMP\n", "Description=Windows Bitmap (BMP) Uncompressed\n", "FileType=ioBMP\n",
        "Width=10\n", "Height=6\n", "BitsPerSample=8\n", "SamplesPerPixel=3\n", "DpiX=120\n",
        "BMP_Version=ioBMP_BM3\n", "BMP_Compression=ioBMP_UNCOMPRESSED\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  // No JPEG_ field in the output shows that info prints only the fields of the format it read.
  EXPECT_EQ(run.out.find("JPEG_"), std::string::npos) << "only the fields of the format read";
}

TEST(Cli, ConvertAppliesSettingsByNameAndByNumber) {
  TempDir dir;
  WritePicture(dir / "in.bmp");
  const std::string out = (dir / "out.dat").string();  // unknown extension: BMP
  // Values are given both by enum name (ioBMP_RLE) and by number (BMP_Version=3); GIF_Interlaced
  // belongs to another format yet is still accepted.
  const CliRun run = Cli(dir, {"convert", (dir / "in.bmp").string(), out, "--set", "BitsPerSample=8",
                            "--set", "SamplesPerPixel=1", "--set", "BMP_Compression=ioBMP_RLE",
                            "--set", "BMP_Version=3", "--set", "DpiX=300", "--set",
                            "GIF_Interlaced=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint8_t> file = ReadBytes(out);
  ASSERT_GT(file.size(), 54u);
  // Offset 14 of a BMP holds the size of its info header, which the version chosen by number
  // decides.
  EXPECT_EQ(Le32(file, 14), 64u);
  // Offsets 28 and 30 hold the bits per pixel and the compression code, here 8-bit RLE.
  EXPECT_EQ(Le16(file, 28), 8u);
  EXPECT_EQ(Le32(file, 30), 1u);
  // BMP stores pixels per metre: 300 / 0.0254 = 11811.02, kept as 11811.
  EXPECT_EQ(Le32(file, 38), 11811u);  // 300 dpi
  const CliRun info = Cli(dir, {"info", out});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Description=Windows Bitmap (BMP) RLE\n"), std::string::npos) << info.out;
  // 8 bits in one sample give a colour map of 256 entries.
  EXPECT_NE(info.out.find("ColorMapCount=256\n"), std::string::npos) << info.out;
}

TEST(Cli, AThreadCountGoesAnywhere) {
  TempDir dir;
  WritePicture(dir / "in.bmp");
  // The thread count is accepted before the command and between its file arguments alike.
  for (const auto& args :
       {std::vector<std::string>{"--threads", "1", "convert", "IN", "OUT"},
        std::vector<std::string>{"convert", "IN", "--threads", "3", "OUT"}}) {
    std::vector<std::string> real;
    for (std::string a : args) {
      if (a == "IN") a = (dir / "in.bmp").string();
      if (a == "OUT") a = (dir / "out.bmp").string();
      real.push_back(a);
    }
    const CliRun run = Cli(dir, real);
    EXPECT_EQ(run.status, 0) << run.err;
    // A BMP-to-BMP convert with default settings reproduces the input byte for byte, which also
    // shows the thread count changes nothing in the result.
    EXPECT_EQ(ReadBytes(dir / "out.bmp"), ReadBytes(dir / "in.bmp"));
  }
}

TEST(Cli, UnreadableOrUnwritableFilesExitWithOne) {
  TempDir dir;
  WritePicture(dir / "in.bmp");
  // Eight bytes that begin like a BMP but stop before any header, so the reader must reject them
  // rather than read past the end.
  WriteBytes(dir / "bad.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0});
  const std::string in = (dir / "in.bmp").string();

  CliRun run = Cli(dir, {"info", (dir / "bad.bmp").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("unrecognized BMP"), std::string::npos) << run.err;

  run = Cli(dir, {"info", (dir / "missing.bmp").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.bmp"), std::string::npos) << run.err;

  run = Cli(dir, {"convert", (dir / "bad.bmp").string(), (dir / "out.bmp").string()});
  EXPECT_EQ(run.status, 1);

  // The folder "no" does not exist, so the output file cannot be opened.
  run = Cli(dir, {"convert", in, (dir / "no" / "out.bmp").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot create file"), std::string::npos) << run.err;

  // A target that cannot be replaced (a folder of that name) fails without leaving a file.
  std::filesystem::create_directory(dir / "taken.gif");
  run = Cli(dir, {"convert", in, (dir / "taken.gif").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.err.empty());
  // Only the earlier entries remain, so no partial or temporary file is left beside the folder.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.bmp", "in.bmp", "taken.gif"}));
}

}  // namespace
}  // namespace korvane
