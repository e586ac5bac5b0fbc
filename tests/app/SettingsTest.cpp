// The settings kept between runs: the whole table round trip from its one declaration, the first
// run's values, and what a damaged or stale file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/Fileandregistry.h"
#include "imageio/Vistelio.h"
#include "support/TestData.h"

namespace korvane {
namespace {

// The editor's state and the window's values the way the first activation leaves them.
struct Model {
  // Settings is given Editor, Formats and IO, which are declared above it and so are constructed
  // first; declaring Settings above them would hand it members that are not yet built.
  Model() : Settings(Editor, Formats, IO) {
    Editor.SetDefaultColors();
    // The open and save directories point at the system temp folder, which exists; the user and
    // tutor paths do not exist, so later tests can see whether a loaded value replaced them or the
    // default was kept.
    Settings.ImageOpen = Settings.ImageSave = std::filesystem::temp_directory_path().string();
    Settings.ImageUser = "/nowhere/userdef";
    Settings.TutorHtml = "/nowhere/htmtutor";
    Settings.FontName = "Sans";
  }
  TEditorState Editor;
  TFileFormats Formats;
  TIOParamsVals IO;
  TSettings Settings;
};

// Builds the "Section/Key" form used by the expected list and by failure messages, e.g.
// "Brushes/Size".
std::string Key(const TSettingRow& row) { return row.Section + "/" + row.Key; }

// A value other than the first run's for every row, within its range.
void ChangeEverything(TSettings& s, const std::filesystem::path& folder) {
  // k numbers the rows from 1 in table order, so every text row gets a different value and numeric
  // rows move by different steps.
  int k = 0;
  for (const TSettingRow& row : SettingsTable()) {
    ++k;
    if (row.Type == TSettingType::Text) {
      // Directories must exist to be taken.
      row.SetText(s, row.Section == "Directory" ? folder.string() : "text" + std::to_string(k));
    } else if (row.Type == TSettingType::Boolean) {
      // A boolean row is flipped, so its new value always differs from the first run's.
      row.Set(s, row.Get(s) ? 0 : 1);
    } else {
      // The span is taken in long long so that Max minus Min cannot overflow int when a row allows
      // nearly the whole int range.
      const long long span = static_cast<long long>(row.Max) - row.Min;
      // The value moves 1 to 3 steps past the current one and wraps within [Min, Max]; e.g. Min 0,
      // Max 100, current 50, k 4 gives 0 + (50 + 1 + 1) % 101 = 52, and current 100 with k 3 gives
      // 101 % 101 = 0.
      const int v = static_cast<int>(row.Min + (static_cast<long long>(row.Get(s)) - row.Min + 1 + k % 3) % (span + 1));
      row.Set(s, v);
    }
  }
}

// The keys must match the expected list exactly, in the same order, so adding, removing or
// reordering a row in the table fails here.
TEST(Settings, TheTableHoldsEveryKeyInTheOrderOfReading) {
  std::vector<std::string> keys;
  for (const TSettingRow& row : SettingsTable()) keys.push_back(Key(row));
  std::vector<std::string> expected = {"Colors/FPick",
                                       "Colors/BPick",
                                       "Colors/DPick",
                                       "Colors/LPick",
                                       "Colors/HPick",
                                       "Globals/Transparency",
                                       "Globals/Pixelvary",
                                       "Globals/CRed",
                                       "Globals/CGreen",
                                       "Globals/CBlue",
                                       "Brushes/Style",
                                       "Brushes/Random",
                                       "Brushes/Invert",
                                       "Brushes/Solid",
                                       "Brushes/Size",
                                       "Brushes/Capacity",
                                       "Brushes/Jitter",
                                       "Brushes/Loop",
                                       "Brushes/Fade",
                                       "Brushes/FadeType",
                                       "Brushes/Connect",
                                       "Brushes/Sizevary",
                                       "Brushes/Colorvary",
                                       "Brushes/UpdFall",
                                       "Brushes/FallFact",
                                       "Brushes/Scratch",
                                       "Brushes/Thickness",
                                       "Brushes/ScrNumber",
                                       "Brushes/ScrFall",
                                       "Brushes/ROItol",
                                       "Brushes/Bkernel",
                                       "Brushes/Blur",
                                       "Brushes/Bump",
                                       "Bumping/Scale",
                                       "Bumping/Level",
                                       "Bumping/Rough",
                                       "Bumping/X_offset",
                                       "Bumping/Y_offset",
                                       "BrushTypes/Br1_FallFact",
                                       "BrushTypes/Br1_Scratch",
                                       "BrushTypes/Br1_Thickness",
                                       "BrushTypes/Br1_ScrNumber",
                                       "BrushTypes/Br1_LinesChk",
                                       "BrushTypes/Br2_Scratch",
                                       "BrushTypes/Br2_Thickness",
                                       "BrushTypes/Br2_ScrNumber",
                                       "BrushTypes/Br2_LinesChk",
                                       "BrushTypes/Br3_Scratch",
                                       "BrushTypes/Br3_Thickness",
                                       "BrushTypes/Br3_VaryIntensity",
                                       "BrushTypes/Br3_ScrNumber",
                                       "BrushTypes/Br3_LinesChk",
                                       "BrushTypes/Br4_Thickness",
                                       "BrushTypes/Br4_VaryIntensity",
                                       "BrushTypes/Br4_ScrNumber",
                                       "BrushTypes/Br4_LinesChk",
                                       "BrushTypes/Br5_Thickness",
                                       "BrushTypes/Br5_VaryIntensity",
                                       "BrushTypes/Br5_ScrNumber",
                                       "BrushTypes/Br5_LinesChk",
                                       "BrushTypes/Br6_Thickness",
                                       "BrushTypes/Br6_ScrNumber",
                                       "BrushTypes/Br6_VaryIntensity",
                                       "BrushTypes/Br6_FallFact",
                                       "BrushTypes/Br6_Scratch",
                                       "File_Formats/BMP_Compression",
                                       "File_Formats/BMP_Version",
                                       "File_Formats/GIF_Version",
                                       "File_Formats/GIF_Interlaced",
                                       "File_Formats/GIF_Transparent",
                                       "File_Formats/JPEG_ColorSpace",
                                       "File_Formats/JPEG_DCTMethod",
                                       "File_Formats/JPEG_OptimalHuffman",
                                       "File_Formats/JPEG_Progressive",
                                       "File_Formats/JPEG_Quality",
                                       "File_Formats/JPEG_Smooth",
                                       "File_Formats/PCX_Compression",
                                       "File_Formats/PCX_Version",
                                       "File_Formats/TIFF_Compression",
                                       "File_Formats/PNG_Interlaced",
                                       "File_Formats/PNG_Compression",
                                       "File_Formats/PNG_Filter",
                                       "File_Formats/WEBP_Quality",
                                       "File_Formats/WEBP_Lossless",
                                       "File_Formats/ApplyOrientation",
                                       "File_Formats/KeepFileColors",
                                       "File_Formats/KeepMetadata",
                                       "Directory/ImageOpen",
                                       "Directory/ImageSave",
                                       "Directory/ImageUser",
                                       "Directory/TutorHtml",
                                       "New_Image/Width",
                                       "New_Image/Height",
                                       "New_Image/Color_index",
                                       "Restrict/Index",
                                       "Restrict/Epsylon",
                                       "View/Scroll",
                                       "View/HRuler",
                                       "View/VRuler",
                                       "View/WindowGeometry",
                                       "Font/Name",
                                       "Font/Size",
                                       "Font/Bold",
                                       "Font/Italic",
                                       "Font/Underline",
                                       "Font/StrikeOut",
                                       "Undo/Levels",
                                       "Undo/MemoryMB",
                                       "Draw/FillTolerance",
                                       "Brushes/Pressure"};
  // The recent-file keys come last, numbered from 1 up to kRecentFileCount, e.g. Recent/File1.
  for (int i = 1; i <= kRecentFileCount; ++i) expected.push_back("Recent/File" + std::to_string(i));
  EXPECT_EQ(keys, expected);
}

// Every row written and read back: a value added to the table cannot be forgotten on either way.
TEST(Settings, EveryValueComesBack) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  Model first;
  ChangeEverything(first.Settings, folder);
  // Recent files must exist to come back.
  std::vector<std::string> recent;
  for (int i = 0; i < kRecentFileCount; ++i) {
    recent.push_back((folder / ("korvane-recent-" + std::to_string(i) + ".bmp")).string());
    std::ofstream(recent.back()) << "x";
  }
  first.Settings.RecentFiles = recent;
  FormatsToIO(first.Formats, first.IO);
  // Saving and loading share this in-memory store, so the round trip never touches the user's real
  // settings.
  TMemorySettingsStore store;
  SaveSettings(store, first.Settings);

  // The second model starts from first-run values, and ChangeEverything moved every row away from
  // those, so a row that saving or loading misses shows up as a mismatch labelled with its key.
  Model second;
  LoadSettings(store, second.Settings);
  for (const TSettingRow& row : SettingsTable()) {
    if (row.Type == TSettingType::Text)
      EXPECT_EQ(row.GetText(second.Settings), row.GetText(first.Settings)) << Key(row);
    else
      EXPECT_EQ(row.Get(second.Settings), row.Get(first.Settings)) << Key(row);
  }
  EXPECT_EQ(second.Settings.RecentFiles, recent);
  for (const std::string& file : recent) std::filesystem::remove(file);
}

TEST(Settings, TheFirstRunKeepsTheDefaults) {
  Model m;
  // The brush size set here must survive a load from an empty store, so a key that is absent
  // leaves the value already in place.
  m.Editor.Brush.BrushSize = 17;  // "current": what the first activation set
  TMemorySettingsStore empty;
  // Nothing is stored, so the checks below list the values that a first run ends with.
  LoadSettings(empty, m.Settings);
  EXPECT_EQ(m.Editor.ForeColor.Color, clWhite);
  EXPECT_EQ(m.Editor.BackColor.Color, clBlack);
  EXPECT_EQ(m.Editor.WriteBack.ChannelOn, (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(m.Editor.WriteBack.Transparency, 0);
  EXPECT_EQ(m.Editor.Brush.BrushSize, 17);
  EXPECT_EQ(m.Settings.NewWidth, 400);
  EXPECT_EQ(m.Settings.NewHeight, 400);
  EXPECT_EQ(m.Settings.NewColorIndex, 0);
  EXPECT_FALSE(m.Settings.ScrollBars || m.Settings.HorizontalRuler || m.Settings.VerticalRuler);
  EXPECT_EQ(m.IO.JPEG_Quality, 50);
  EXPECT_EQ(m.IO.PCX_Version, 5);
  EXPECT_EQ(m.IO.GIF_Version, "GIF89a");
  EXPECT_EQ(m.IO.JPEG_ColorSpace, ioJPEG_RGB);
  EXPECT_EQ(m.Settings.ImageUser, "/nowhere/userdef");
  EXPECT_EQ(m.Settings.TutorHtml, "/nowhere/htmtutor");
  EXPECT_TRUE(m.Settings.RecentFiles.empty());
}

// A photo turns upright, converts to sRGB and keeps its metadata until the user says otherwise.
TEST(Settings, ThePhotoSettingsStartOn) {
  Model m;
  // Formats is set to the opposite of what the checks expect, yet after loading an empty store the
  // IO values show orientation and metadata on and file colours off.
  m.Formats.ApplyOrientation = false;
  m.Formats.KeepMetadata = false;
  m.Formats.KeepFileColors = true;
  TMemorySettingsStore empty;
  LoadSettings(empty, m.Settings);
  EXPECT_TRUE(m.IO.ApplyOrientation);
  EXPECT_TRUE(m.IO.KeepMetadata);
  EXPECT_FALSE(m.IO.KeepFileColors);
  EXPECT_EQ(m.IO.WEBP_Quality, 75);
  EXPECT_FALSE(m.IO.WEBP_Lossless);
}

// One stored value per case: name becomes the test's name, section, key and stored text are
// written to the store, and check inspects the model after loading.
struct ReadCase {
  const char* name;
  const char* section;
  const char* key;
  const char* stored;
  std::function<bool(const Model&)> check;
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, GivesTheValueAsDeclared) {
  Model m;
  // A style other than any fallback, so the "abc" case can show that unreadable text keeps the
  // current value.
  m.Editor.Brush.BrushStyle = 3;  // the current style
  TMemorySettingsStore store;
  store.Write(GetParam().section, GetParam().key, GetParam().stored);
  // Only the one key is in the store, so every other row keeps its value and the check sees the
  // effect of that key alone.
  LoadSettings(store, m.Settings);
  EXPECT_TRUE(GetParam().check(m));
}

// Worked cases: style "9" reads as 6 and "0" as 1; Sizevary "25" becomes 0.25; FPick "-1" keeps
// its low 24 bits, 0xFFFFFF; BPick 255 sets byte 2 to 255 and byte 0 to 0; width "1" becomes 2;
// JPEG quality "1000" becomes 100; fill tolerance "300" becomes 255.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRead,
    ::testing::Values(
        ReadCase{"StyleAboveSixIsSix", "Brushes", "Style", "9",
                 [](const Model& m) { return m.Editor.Brush.BrushStyle == 6; }},
        ReadCase{"StyleNotANumberIsCurrent", "Brushes", "Style", "abc",
                 [](const Model& m) { return m.Editor.Brush.BrushStyle == 3; }},
        ReadCase{"StyleZeroIsOne", "Brushes", "Style", "0",
                 [](const Model& m) { return m.Editor.Brush.BrushStyle == 1; }},
        ReadCase{"SizevaryIsAFraction", "Brushes", "Sizevary", "25",
                 [](const Model& m) { return m.Editor.Brush.SizeVary == 0.25; }},
        ReadCase{"FallFactRecomputesTheStep", "Brushes", "FallFact", "40",
                 [](const Model& m) {
                   // The step must equal ComputeFalloffStep for the brush's current size and the
                   // stored 40, so reading FallFact also updates FalloffStep.
                   return m.Editor.Brush.FalloffStep ==
                          ComputeFalloffStep(m.Editor.Brush.BrushSize, 40);
                 }},
        ReadCase{"AnyNonZeroIsTrue", "View", "HRuler", "7",
                 [](const Model& m) { return m.Settings.HorizontalRuler; }},
        ReadCase{"NegativeIsTrueToo", "Brushes", "Invert", "-2",
                 [](const Model& m) { return m.Editor.Brush.InvertIntensity; }},
        ReadCase{"AColourKeepsItsLow24Bits", "Colors", "FPick", "-1",
                 [](const Model& m) { return m.Editor.ForeColor.Color == 0xFFFFFFu; }},
        ReadCase{"AColourSetsItsRecord", "Colors", "BPick", "255",
                 [](const Model& m) {
                   return m.Editor.BackColor.PixelBytes[2] == 255 &&
                          m.Editor.BackColor.PixelBytes[0] == 0;
                 }},
        ReadCase{"QualityIsClamped", "File_Formats", "JPEG_Quality", "1000",
                 [](const Model& m) { return m.IO.JPEG_Quality == 100; }},
        ReadCase{"NewSizeIsClamped", "New_Image", "Width", "1",
                 [](const Model& m) { return m.Settings.NewWidth == 2; }},
        ReadCase{"UndoLevelsAreClamped", "Undo", "Levels", "5000",
                 [](const Model& m) { return m.Settings.UndoLevels == kUndoLevelsMax; }},
        ReadCase{"UndoMemoryIsClamped", "Undo", "MemoryMB", "3",
                 [](const Model& m) { return m.Settings.UndoMemoryMB == kUndoMemoryMinMB; }},
        ReadCase{"FillToleranceIsClamped", "Draw", "FillTolerance", "300",
                 [](const Model& m) { return m.Settings.FillTolerance == 255; }},
        ReadCase{"PressureUseIsClamped", "Brushes", "Pressure", "7",
                 [](const Model& m) { return m.Editor.Brush.PressureUse == PressureCapacity; }},
        ReadCase{"AMissingDirectoryKeepsTheDefault", "Directory", "ImageUser", "/no/such/folder",
                 [](const Model& m) { return m.Settings.ImageUser == "/nowhere/userdef"; }},
        ReadCase{"AGoneRecentFileIsDropped", "Recent", "File1", "/no/such/file.bmp",
                 [](const Model& m) { return m.Settings.RecentFiles.empty(); }},
        ReadCase{"BoldItalic", "Font", "Bold", "1",
                 [](const Model& m) { return m.Settings.FontBold; }}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// The JPEG colour space keeps every space; numbers of no space, or no number, read as the rule.
TEST(Settings, JpegColourSpacesComeBack) {
  // Each stored text is paired with the space it must read as: 0, 1, 2 and 4 each map to their own
  // space, 7 reads as grayscale and the non-number "x" reads as RGB.
  const std::pair<const char*, TIOJPEGColorspace> cases[] = {
      {"0", ioJPEG_GRAYLEV}, {"1", ioJPEG_RGB},     {"2", ioJPEG_YCbCr},
      {"4", ioJPEG_YCbCrK},  {"7", ioJPEG_GRAYLEV}, {"x", ioJPEG_RGB}};
  for (const auto& [stored, space] : cases) {
    Model m;
    TMemorySettingsStore store;
    store.Write("File_Formats", "JPEG_ColorSpace", stored);
    LoadSettings(store, m.Settings);
    EXPECT_EQ(m.IO.JPEG_ColorSpace, space) << stored;
    // Written back as it was read.
    m.IO.JPEG_ColorSpace = space;
    SaveSettings(store, m.Settings);
    Model again;
    LoadSettings(store, again.Settings);
    EXPECT_EQ(again.IO.JPEG_ColorSpace, space) << stored;
  }
}

TEST(Settings, SizevaryIsWrittenAsAWholePercent) {
  Model m;
  m.Editor.Brush.SizeVary = 0.25;
  TMemorySettingsStore store;
  // The model holds first-run values except a size variation of 0.25, and the save writes each
  // value as text.
  SaveSettings(store, m.Settings);
  // 0.25 is written as the whole percent "25", the inverse of the read in the SizevaryIsAFraction
  // case.
  EXPECT_EQ(store.Read("Brushes", "Sizevary"), "25");
  EXPECT_EQ(store.Read("View", "Scroll"), "0");
  EXPECT_EQ(store.Read("File_Formats", "GIF_Version"), "GIF89a");
}

}  // namespace
}  // namespace korvane
