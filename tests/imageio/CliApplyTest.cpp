// korvane-cli apply, list and batches, run as a separate program: each operation's output equals
// the tool's own whole-image function on the same picture with the same parameters; the write-back
// settings act as in the editor; bad input exits 2 naming what is allowed; a batch goes on past a
// file it cannot read; read settings reach the read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CliRun.h"
#include "ImageTestUtil.h"
#include "app/Operations.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "colour/Colortwister.h"
#include "colour/Exchange.h"
#include "colour/Iplhistogram.h"
#include "engine/Document.h"
#include "engine/Filter3x3.h"
#include "engine/UserFiles.h"
#include "filters/Convolve7x7.h"
#include "filters/Iplfilters.h"
#include "imageio/Vistelio.h"
#include "selection/Geometry.h"
#include "support/TestData.h"

namespace korvane {
namespace {

using test::Cli;
using test::CliRun;
using test::TempDir;

// Every channel changes from pixel to pixel and no two rows are alike.
TDib SmallPicture() {
  // The picture is 23 x 17, and the casts wrap each channel at 256. (0, 0) is (0, 200, 17) and (1,
  // 1) is (14, 194, 22).
  return test::MakeBitmap(23, 17, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(11 * x + 3 * y),
                     static_cast<std::uint8_t>(200 - 7 * y + x),
                     static_cast<std::uint8_t>((x * y * 5 + 17) & 255)};
  });
}

// A failed save is recorded as a test failure but does not stop the test.
void Save(TDib& picture, const std::filesystem::path& file) {
  TVistelIO io;
  io.SetAttachedBitmap(&picture);
  if (!io.SaveToFile(file)) ADD_FAILURE() << "could not write " << file;
}

// A false return and an exception both count as failures; the picture is returned either way,
// possibly empty.
TDib Load(const std::filesystem::path& file) {
  TDib picture;
  TVistelIO io;
  io.SetAttachedBitmap(&picture);
  try {
    if (!io.LoadFromFile(file)) ADD_FAILURE() << "could not read " << file;
  } catch (const std::exception& e) {
    ADD_FAILURE() << file << ": " << e.what();
  }
  return picture;
}

// Every direct run starts from this state unless a test changes it.
TEditorState EditorDefaults() {
  TEditorState editor;
  editor.SetDefaultColors();
  return editor;
}

using TDirect = std::function<TApplyOutcome(TDocument&, const TEditorState&)>;

// The small picture in a document, the core functions run on it in turn, and the result.
void RunDirect(TDocument& doc, const std::vector<TDirect>& steps,
               const TEditorState& editor = EditorDefaults()) {
  // An ASSERT here ends only this helper; the caller goes on and compares whatever the document
  // holds.
  ASSERT_TRUE(doc.LoadOrCreate(SmallPicture()));
  for (const TDirect& step : steps) ASSERT_EQ(step(doc, editor), TApplyOutcome::Completed);
}

// `apply IN OUT args...` on the small picture.
CliRun RunApply(const TempDir& dir, const std::vector<std::string>& args) {
  // The input is written fresh to dir/in.bmp on each call and the output goes to dir/out.bmp, so
  // runs in one folder overwrite each other.
  TDib picture = SmallPicture();
  Save(picture, dir / "in.bmp");
  std::vector<std::string> all{"apply", (dir / "in.bmp").string(), (dir / "out.bmp").string()};
  all.insert(all.end(), args.begin(), args.end());
  return Cli(dir, all);
}

// The same, the picture written; empty on failure.
TDib ApplyCli(const TempDir& dir, const std::vector<std::string>& args) {
  // A non-zero exit counts as a failure and gives an empty picture, so a stale out.bmp is never
  // read.
  const CliRun run = RunApply(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run.status != 0) return {};
  return Load(dir / "out.bmp");
}

struct OpCase {
  std::string name;
  std::vector<std::string> args;  // after "apply IN OUT"
  TDirect direct;
};
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// Returns a step that applies the predefined 3x3 filter with this index. Index 2 is paired with
// "Sharpen" throughout.
TDirect Filter3x3Preset(int index) {
  return [=](TDocument& doc, const TEditorState& editor) {
    static TNoProgress none;
    TFilterRecord record;
    LoadPredefined3x3(record, index);
    return ApplyFilter3x3(doc, editor, record, none);
  };
}

// There is one case per predefined 3x3 and 7x7 filter, FilterB code and twist preset, then one per
// remaining operation. Each holds its CLI arguments and the direct call those arguments should
// amount to.
std::vector<OpCase> OperationCases() {
  static TNoProgress none;
  std::vector<OpCase> cases;
  // The caption itself is the CLI name.
  for (int i = 0; i < kPredefined3x3Count; ++i) {
    const std::string caption = Predefined3x3()[static_cast<std::size_t>(i)].Caption;
    cases.push_back({caption, {caption}, [i](TDocument& doc, const TEditorState& editor) {
                       TFilterRecord record;
                       LoadPredefined3x3(record, i);
                       return ApplyFilter3x3(doc, editor, record, none);
                     }});
  }
  // Wrap=1 must reach the record's Wrap field.
  cases.push_back({"Sharpen wrapped", {"Sharpen", "--param", "Wrap=1"},
                   [](TDocument& doc, const TEditorState& editor) {
                     TFilterRecord record;
                     LoadPredefined3x3(record, 2);
                     record.Wrap = 1;
                     return ApplyFilter3x3(doc, editor, record, none);
                   }});
  for (int i = 0; i < kPredefined7x7Count; ++i) {
    std::string caption = Predefined7x7()[static_cast<std::size_t>(i)].Caption;
    while (caption.back() == ' ') caption.pop_back();
    cases.push_back({caption,
                     {caption, "--param", "AnchorX=2", "--param", "Wrap=1"},
                     [i](TDocument& doc, const TEditorState& editor) {
                       TFilterRecord record;
                       LoadPredefined7x7(record, i);
                       record.AnchorX = 2;
                       record.Wrap = 1;
                       return ApplyConvolve7x7(doc, editor, record, none);
                     }});
  }
  for (int code = 1; code <= kIplFilterCount; ++code) {
    std::string caption = kIplFilterCaptions[static_cast<std::size_t>(code - 1)];
    if (caption == "Blur") caption = "FilterB Blur";  // the 3x3 filter has that caption
    TIplFilterParams p;
    p.Code = code;
    std::vector<std::string> args{caption};
    // FilterB codes fall into three ranges. Fixed codes take no parameters, neighbourhood codes
    // take a size (5 columns by 3 rows here), and the rest take an iteration count.
    if (code > kIplFixedLast && code <= kIplNeighbourhoodLast) {
      args.insert(args.end(), {"--param", "Columns=5", "--param", "Rows=3"});
      p.Columns = 5;
      p.AnchorX = 2;  // the middle, as the panel puts it
    } else if (code > kIplNeighbourhoodLast) {
      args.insert(args.end(), {"--param", "Iterations=2"});
      p.Iterations = 2;
    }
    cases.push_back({caption, args, [p](TDocument& doc, const TEditorState& editor) {
                       return ApplyIplFilter(doc, editor, p, none);
                     }});
  }
  // Mode=3 and FromMax=0 become the first two arguments of FromPercents, and the three percents
  // follow.
  cases.push_back({"Adjust",
                   {"Adjust", "--param", "Mode=3", "--param", "FromMax=0", "--param", "Red=20",
                    "--param", "Green=-30", "--param", "Blue=55"},
                   [](TDocument& doc, const TEditorState& editor) {
                     return ApplyAdjust(doc, editor, TAdjustParams::FromPercents(3, false, 20, -30, 55),
                                        none);
                   }});
  // Operation=4 is ShiftAdd, and BitShift=-1 becomes ShiftBits.
  cases.push_back({"Shift",
                   {"Shift", "--param", "OffsetX=3", "--param", "OffsetY=-2", "--param",
                    "Operation=4", "--param", "Complement=1", "--param", "BitShift=-1"},
                   [](TDocument& doc, const TEditorState& editor) {
                     TShiftParams p;
                     p.ShiftOffsetX = 3;
                     p.ShiftOffsetY = -2;
                     p.ShiftOperation = ShiftAdd;
                     p.ShiftComplement = true;
                     p.ShiftBits = -1;
                     return ApplyShift(doc, editor, p, none);
                   }});
  // Code=16 is the cast exchange. 256 sits in the slot that MaxPal=5 fills in the Reduction case.
  cases.push_back({"Exchange",
                   {"Exchange", "--param", "Code=16", "--param", "CastColor=10,200,30"},
                   [](TDocument& doc, const TEditorState& editor) {
                     return ApplyExchange(
                         doc, editor,
                         TExchangeParams::From(ExchangeCast, RGBColor(10, 200, 30), 256, editor),
                         none);
                   }});
  // Reduction passes kExchangeCastStart as the colour; only the palette size comes from the
  // command line.
  cases.push_back({"Reduction", {"Reduction", "--param", "MaxPal=5"},
                   [](TDocument& doc, const TEditorState& editor) {
                     return ApplyExchange(
                         doc, editor,
                         TExchangeParams::From(ExchangeReduction, kExchangeCastStart, 5, editor),
                         none);
                   }});
  for (int code = 0; code < kTwistPresetCount; ++code) {
    std::string caption = kTwistPresets[static_cast<std::size_t>(code)].Caption;
    // The preset caption doubles the ampersand, while the CLI name has one.
    if (caption == "Goto B&&W") caption = "Goto B&W";
    if (caption == "Rotate") caption = "Twist Rotate";  // the geometry command has that name
    cases.push_back({caption, {caption}, [code](TDocument& doc, const TEditorState& editor) {
                       TTwistParams p = IdentityTwist();
                       LoadTwistPreset(p, code);
                       return ApplyColorTwist(doc, editor, p, none);
                     }});
  }
  // Mode=2 is HistoEqChan; the grouping of 2 is what the CLI uses when Grouping is not given.
  cases.push_back({"Histogram channels", {"Histogram", "--param", "Mode=2"},
                   [](TDocument& doc, const TEditorState& editor) {
                     return ApplyHistogram(doc, editor, {HistoEqChan, 2}, InitLut(), none);
                   }});
  // Lower-case operation and parameter names must match too; mode 11 is HistoStrReduce.
  cases.push_back({"Histogram grouped", {"histogram", "--param", "mode=11", "--param", "Grouping=20"},
                   [](TDocument& doc, const TEditorState& editor) {
                     return ApplyHistogram(doc, editor, {HistoStrReduce, 20}, InitLut(), none);
                   }});
  // Grayscale takes only the weight and no editor state.
  cases.push_back({"Grayscale", {"Grayscale", "--param", "Weight=50"},
                   [](TDocument& doc, const TEditorState&) { return ApplyGrayScale(doc, 50); }});
  // The geometry operations return a result, and only its Outcome is compared.
  cases.push_back({"Mirror", {"Mirror"}, [](TDocument& doc, const TEditorState&) {
                     return MirrorImage(doc, {}, none).Outcome;
                   }});
  cases.push_back({"Flip", {"Flip"}, [](TDocument& doc, const TEditorState&) {
                     return FlipImage(doc, {}, none).Outcome;
                   }});
  cases.push_back({"Negative", {"Negative"}, [](TDocument& doc, const TEditorState&) {
                     return NegativeImage(doc, {}, none).Outcome;
                   }});
  cases.push_back({"Resample",
                   {"Resample", "--param", "Width=31", "--param", "Height=9", "--param",
                    "Interpolation=2"},
                   [](TDocument& doc, const TEditorState&) {
                     return ResampleImage(doc, {.Width = 31, .Height = 9, .Interpolation = 2}, none)
                         .Outcome;
                   }});
  // BackColor=9,80,200 becomes the rotation's own background.
  cases.push_back({"Rotate",
                   {"Rotate", "--param", "Angle=75", "--param", "DivFactor=2", "--param",
                    "CenterX=4", "--param", "Interpolation=1", "--param", "BackColor=9,80,200"},
                   [](TDocument& doc, const TEditorState&) {
                     TRotateParams p;
                     p.Angle = 75;
                     p.DivFactor = 2;
                     p.CenterX = 4;
                     p.Interpolation = 1;
                     p.Background = RGBColor(9, 80, 200);
                     return RotateImage(doc, p, none).Outcome;
                   }});
  // Canvas takes its fill from the editor's back colour, not from a parameter.
  cases.push_back({"Canvas",
                   {"Canvas", "--param", "Width=40", "--param", "Height=20", "--param",
                    "Position=7"},
                   [](TDocument& doc, const TEditorState& editor) {
                     TEnlargeParams p{.Width = 40, .Height = 20, .Position = 7,
                                      .Background = editor.BackColor.Color};
                     return EnlargeCanvas(doc, p, none).Outcome;
                   }});
  cases.push_back({"Cut margins",
                   {"Cut margins", "--param", "Left=2", "--param", "Top=3", "--param", "Bottom=1"},
                   [](TDocument& doc, const TEditorState&) {
                     // Right is not given on the command line and is 0 here.
                     return CutMargins(doc, {.Left = 2, .Right = 0, .Top = 3, .Bottom = 1}, none)
                         .Outcome;
                   }});
  return cases;
}

class CliOperation : public ::testing::TestWithParam<OpCase> {};

// A refusal of the function is a failure of the file, with nothing written.
TEST_P(CliOperation, EqualsTheToolsOwnFunction) {
  TempDir dir;
  const CliRun run = RunApply(dir, GetParam().args);
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(SmallPicture()));
  // The direct run decides what to expect: a refusal there means exit status 1 and no output file.
  if (GetParam().direct(doc, EditorDefaults()) != TApplyOutcome::Completed) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  // Pixels are compared with the document's CleanBitmap after the step.
  EXPECT_EQ(test::FirstDifference(Load(dir / "out.bmp"), doc.CleanBitmap()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, CliOperation, ::testing::ValuesIn(OperationCases()),
                         [](const ::testing::TestParamInfo<OpCase>& param) {
                           // Captions contain spaces and symbols, so names keep only letters and
                           // digits. The index prefix keeps names unique when two captions reduce
                           // to the same letters.
                           std::string name = std::to_string(param.index) + "_";
                           for (char c : param.param.name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// Every case's first argument must resolve with FindOperation, every entry of Operations() must be
// reached by some case, and no name may appear twice in Operations().
TEST(CliApply, EveryOperationOfTheTableHasACase) {
  std::vector<std::string> covered;
  for (const OpCase& c : OperationCases()) {
    std::string error;
    const auto op = FindOperation(c.args[0], &error);
    ASSERT_TRUE(op) << error;
    covered.push_back(op->Name);
  }
  std::vector<std::string> names;
  for (const TOperation& op : Operations()) {
    EXPECT_NE(std::find(covered.begin(), covered.end(), op.Name), covered.end()) << op.Name;
    EXPECT_EQ(std::find(names.begin(), names.end(), op.Name), names.end()) << op.Name << " twice";
    names.push_back(op.Name);
  }
}

// User filter and curve files are written into the temporary folder, then applied by passing their
// path as the operation. The 3x3 filter has three coefficients, divisor 2 and bias 9. The 7x7
// filter is preset 3 moved to anchor row 1. The curve maps i to 255 - i / 2, so 0 goes to 255 and
// 255 to 128.
TEST(CliApply, UserFilesApplyByPath) {
  TempDir dir;
  TFilterRecord record;
  record.Coef = {};
  record.Coef[0] = 2, record.Coef[4] = -1, record.Coef[8] = 3;
  record.Divisor = 2;
  record.Bias = 9;
  record.Mode = FilterLinear;
  const auto bytes = FilterRecordBytes(record);
  ASSERT_TRUE(WriteUserFile(dir.path().string(), "edges", "edges", ".F33", bytes));
  TFilterRecord wide;
  LoadPredefined7x7(wide, 3);
  wide.AnchorY = 1;
  const auto wideBytes = FilterRecordBytes(wide);
  ASSERT_TRUE(WriteUserFile(dir.path().string(), "litho", "litho", ".F77", wideBytes));
  TLutTable curve = InitLut();
  for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = 255 - i / 2;
  const auto curveBytes = LutTableBytes(curve);
  ASSERT_TRUE(WriteUserFile(dir.path().string(), "dim", "dim", ".LUT", curveBytes));

  static TNoProgress none;
  const std::vector<std::pair<std::string, TDirect>> cases = {
      {"edges.F33",
       [&](TDocument& doc, const TEditorState& e) { return ApplyFilter3x3(doc, e, record, none); }},
      {"litho.F77",
       [&](TDocument& doc, const TEditorState& e) { return ApplyConvolve7x7(doc, e, wide, none); }},
      {"dim.LUT", [&](TDocument& doc, const TEditorState& e) {
         // A .LUT file is applied as a user curve with grouping 2.
         return ApplyHistogram(doc, e, {HistoStrUser, 2}, curve, none);
       }}};
  for (const auto& [file, direct] : cases) {
    SCOPED_TRACE(file);
    // Each file is applied to a freshly written in.bmp in the same folder.
    const TDib written = ApplyCli(dir, {(dir / file).string()});
    TDocument doc;
    RunDirect(doc, {direct});
    EXPECT_EQ(test::FirstDifference(written, doc.CleanBitmap()), "");
  }
}

// Parameters after an --op belong to that operation only. Transparency=40 fades Adjust alone, and
// Adjust's other parameters take their defaults, mode 1 with FromMax on.
TEST(CliApply, AChainEqualsItsOperationsInTurn) {
  TempDir dir;
  const TDib written =
      ApplyCli(dir, {"--op", "Sharpen", "--op", "Adjust", "--param", "Red=30", "--param",
                     "Transparency=40", "--op", "Blur 7x7", "--op", "KillRed"});
  static TNoProgress none;
  TDocument doc;
  TEditorState faded = EditorDefaults();
  faded.WriteBack.Transparency = TWriteBackSettings::TransparencyFromPercent(40);
  ASSERT_TRUE(doc.LoadOrCreate(SmallPicture()));
  const TEditorState editor = EditorDefaults();
  // Sharpen, Blur 7x7 and KillRed are 3x3 preset 2, 7x7 preset 0 and twist preset 5.
  ASSERT_EQ(Filter3x3Preset(2)(doc, editor), TApplyOutcome::Completed);
  ASSERT_EQ(ApplyAdjust(doc, faded, TAdjustParams::FromPercents(1, true, 30, 0, 0), none),
            TApplyOutcome::Completed);
  TFilterRecord blur;
  LoadPredefined7x7(blur, 0);
  ASSERT_EQ(ApplyConvolve7x7(doc, editor, blur, none), TApplyOutcome::Completed);
  TTwistParams kill = IdentityTwist();
  LoadTwistPreset(kill, 5);
  ASSERT_EQ(ApplyColorTwist(doc, editor, kill, none), TApplyOutcome::Completed);
  EXPECT_EQ(test::FirstDifference(written, doc.CleanBitmap()), "");
}

struct WriteBackCase {
  const char* name;
  std::vector<std::string> params;  // each after --param
  std::function<void(TEditorState&)> set;
};
void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }

class CliWriteBack : public ::testing::TestWithParam<WriteBackCase> {};

// "Sharpen" and then "Foreground" exchange, so that the colours matter as well as the limits.
TEST_P(CliWriteBack, ChangesTheResultAsInTheEditor) {
  TempDir dir;
  std::vector<std::string> args{"--op", "Sharpen"};
  // The settings go after Sharpen and again after Exchange, except Transparency, which Exchange
  // sets to 30. So both steps see the setting, and the exchange also fades.
  for (const std::string& p : GetParam().params) args.insert(args.end(), {"--param", p});
  args.insert(args.end(), {"--op", "Exchange", "--param", "Code=14", "--param", "Transparency=30"});
  for (const std::string& p : GetParam().params)
    if (!p.starts_with("Transparency")) args.insert(args.end(), {"--param", p});
  const TDib written = ApplyCli(dir, args);

  static TNoProgress none;
  // Sharpen runs under the first state, then a Foreground exchange (Code=14) runs under the
  // second.
  const auto run = [](TDocument& doc, const TEditorState& first, const TEditorState& second) {
    ASSERT_TRUE(doc.LoadOrCreate(SmallPicture()));
    ASSERT_EQ(Filter3x3Preset(2)(doc, first), TApplyOutcome::Completed);
    ASSERT_EQ(ApplyExchange(doc, second, TExchangeParams::From(ExchangeForeground, kExchangeCastStart, 256, second), none),
              TApplyOutcome::Completed);
  };
  TEditorState first = EditorDefaults();
  GetParam().set(first);
  // The second state is the first with transparency 30, matching what the command line gives the
  // Exchange step.
  TEditorState second = first;
  second.WriteBack.Transparency = TWriteBackSettings::TransparencyFromPercent(30);
  TDocument expected;
  run(expected, first, second);
  EXPECT_EQ(test::FirstDifference(written, expected.CleanBitmap()), "");

  // The same chain without the setting, keeping transparency 30, must come out different;
  // otherwise the case proves nothing.
  TEditorState plainSecond = EditorDefaults();
  plainSecond.WriteBack.Transparency = second.WriteBack.Transparency;
  TDocument plain;
  run(plain, EditorDefaults(), plainSecond);
  EXPECT_NE(test::FirstDifference(written, plain.CleanBitmap()), "") << "the setting did nothing";
}

// CRed=0 with CBlue=0 leaves only green written. RestrictType 1, 15 and 16 are RestrictMaxAbove,
// RestrictBackColor and RestrictRange.
INSTANTIATE_TEST_SUITE_P(
    Settings, CliWriteBack,
    ::testing::Values(
        WriteBackCase{"Transparency", {"Transparency=60"},
                      [](TEditorState& e) {
                        e.WriteBack.Transparency = TWriteBackSettings::TransparencyFromPercent(60);
                      }},
        WriteBackCase{"Channels", {"CRed=0", "CBlue=0"},
                      [](TEditorState& e) { e.WriteBack.ChannelOn = {false, true, false}; }},
        WriteBackCase{"Restriction", {"RestrictType=1", "RestrictEpsilon=120"},
                      [](TEditorState& e) {
                        e.Restrict.RestrictType = RestrictMaxAbove;
                        e.Restrict.RestrictEpsilon = 120;
                      }},
        WriteBackCase{"Limits", {"LowColor=40,50,60", "HighColor=200,190,180"},
                      [](TEditorState& e) {
                        SetColorRecord(e.LowColor, RGBColor(40, 50, 60));
                        SetColorRecord(e.HighColor, RGBColor(200, 190, 180));
                      }},
        WriteBackCase{"RangeRestriction",
                      {"RestrictType=16", "RestrictLow=0,0,0", "RestrictHigh=140,150,160"},
                      [](TEditorState& e) {
                        e.Restrict.RestrictType = RestrictRange;
                        e.Restrict.RestrictLow = RGBColor(0, 0, 0);
                        e.Restrict.RestrictHigh = RGBColor(140, 150, 160);
                      }},
        WriteBackCase{"Foreground", {"ForeColor=1,2,3"},
                      [](TEditorState& e) { SetColorRecord(e.ForeColor, RGBColor(1, 2, 3)); }},
        WriteBackCase{"BackgroundRestriction", {"RestrictType=15", "RestrictEpsilon=90", "BackColor=60,120,90"},
                      [](TEditorState& e) {
                        e.Restrict.RestrictType = RestrictBackColor;
                        e.Restrict.RestrictEpsilon = 90;
                        SetColorRecord(e.BackColor, RGBColor(60, 120, 90));
                      }}),
    [](const ::testing::TestParamInfo<WriteBackCase>& param) { return std::string(param.param.name); });

struct BadCase {
  const char* name;
  std::vector<std::string> args;  // IN and OUT stand for the files
  std::vector<std::string> says;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class CliApplyUsage : public ::testing::TestWithParam<BadCase> {};

// IN and OUT are replaced with the folder's files. Status 2 must come with each listed text in the
// error output and no out.bmp.
TEST_P(CliApplyUsage, ExitsWithTwoNamingWhatIsAllowed) {
  TempDir dir;
  TDib picture = SmallPicture();
  Save(picture, dir / "in.bmp");
  const CliRun run = Cli(dir, test::WithFiles(dir, GetParam().args));
  EXPECT_EQ(run.status, 2);
  for (const std::string& text : GetParam().says)
    EXPECT_NE(run.err.find(text), std::string::npos) << text << " not in: " << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
}

// An unknown operation must list real names and the .F33 suffix of user files. An unknown
// parameter must list Sharpen's own Wrap along with write-back settings such as Transparency and
// HighColor.
INSTANTIATE_TEST_SUITE_P(
    Errors, CliApplyUsage,
    ::testing::Values(
        BadCase{"UnknownOperation", {"apply", "IN", "OUT", "Sharpn"}, {"\"Sharpen\"", "\"Blur 7x7\"", ".F33"}},
        BadCase{"UnknownParameter", {"apply", "IN", "OUT", "Sharpen", "--param", "Wrapp=1"},
                {"Wrap", "Transparency", "RestrictEpsilon", "HighColor"}},
        BadCase{"OutOfRange", {"apply", "IN", "OUT", "Adjust", "--param", "Red=101"}, {"-100 to 100"}},
        BadCase{"WriteBackOutOfRange", {"apply", "IN", "OUT", "Adjust", "--param", "RestrictEpsilon=129"},
                {"0 to 128"}},
        BadCase{"MalformedNumber", {"apply", "IN", "OUT", "Adjust", "--param", "Red=ten"}, {"whole number"}},
        BadCase{"ShortColour", {"apply", "IN", "OUT", "Exchange", "--param", "CastColor=1,2"}, {"r,g,b"}},
        BadCase{"ColourOutOfRange", {"apply", "IN", "OUT", "Blur", "--param", "ForeColor=1,2,300"},
                {"r,g,b", "0 to 255"}},
        BadCase{"AnchorBeyondSize", {"apply", "IN", "OUT", "Median", "--param", "AnchorX=3"}, {"0 to 2"}},
        BadCase{"NoOperation", {"apply", "IN", "OUT"}, {"operation"}},
        BadCase{"ParamFirst", {"apply", "IN", "OUT", "--param", "Red=1", "--op", "Adjust"}, {"before any operation"}},
        BadCase{"FormatWithoutFolder", {"apply", "IN", "OUT", "Sharpen", "--format", "png"}, {"-o"}},
        BadCase{"BumpMultiplierOffItsMenu", {"apply", "IN", "OUT", "Shift", "--param", "BumpMultiplier=5"},
                {"one of 1, 2, 3, 4, 8, -2, -3, -4, -8"}},
        BadCase{"OutputFolderIsAFile", {"apply", "-o", "IN", "IN", "--op", "Negative"},
                {"in.bmp\" is an existing file"}},
        BadCase{"SeedNotANumber", {"--seed", "x1", "apply", "IN", "OUT", "Negative"}, {"--seed", "0 to"}},
        BadCase{"ListUnknown", {"list", "Nothing"}, {"\"Grayscale\""}}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

// What the faults table works on beside the small picture: two pictures of one name in two
// folders, a user 3x3 filter whose file asks for wrap-around, one that is cut short.
struct FaultScene {
  // The filter sets one of nine coefficients to 1, with divisor 1 and linear mode, and its file's
  // wrap byte is 1. short.F33 holds only five bytes.
  TFilterRecord leftNeighbour;
  explicit FaultScene(const TempDir& dir) {
    TDib picture = SmallPicture();
    Save(picture, dir / "in.bmp");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    Save(picture, dir / "a" / "pic.bmp");
    TDib other = test::MakeBitmap(5, 4, [](int x, int y) {
      return test::Rgb{static_cast<std::uint8_t>(9 * x), static_cast<std::uint8_t>(50 * y), 1};
    });
    // b/pic.bmp is 5 x 4 and a/pic.bmp is the 23 x 17 picture, both under the same name.
    Save(other, dir / "b" / "pic.bmp");
    leftNeighbour.Coef = {};
    leftNeighbour.Coef[3] = 1;
    leftNeighbour.Divisor = 1;
    leftNeighbour.Mode = FilterLinear;
    leftNeighbour.Wrap = 1;
    EXPECT_TRUE(WriteUserFile(dir.path().string(), "left", "left", ".F33",
                              FilterRecordBytes(leftNeighbour)));
    test::WriteBytes(dir / "short.F33", {'s', 'h', 'o', 'r', 't'});
  }
};

struct FaultCase {
  const char* name;
  std::vector<std::string> args;  // IN and OUT stand for the files, "@x" for dir/x
  int status;
  std::vector<std::string> says;
  // More runs and checks of what was written; `run` is the first run.
  std::function<void(const TempDir&, const FaultScene&, const CliRun& run)> check;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// "@x" becomes dir/x before WithFiles replaces IN and OUT.
std::vector<std::string> Expand(const TempDir& dir, std::vector<std::string> args) {
  for (std::string& a : args)
    if (a.starts_with("@")) a = (dir / a.substr(1)).string();
  return test::WithFiles(dir, args);
}

// The bytes `apply IN OUT args...` writes, or nothing when it fails.
std::vector<std::uint8_t> Written(const TempDir& dir, const std::vector<std::string>& args) {
  // The old output is removed first, so a failed run cannot pass off the previous file.
  std::filesystem::remove(dir / "out.bmp");
  const CliRun run = Cli(dir, Expand(dir, args));
  EXPECT_EQ(run.status, 0) << run.err;
  return run.status == 0 ? test::ReadBytes(dir / "out.bmp") : std::vector<std::uint8_t>{};
}

std::vector<FaultCase> FaultCases() {
  // A refused run must leave neither the single output file nor the batch folder.
  const auto nothingWritten = [](const TempDir& dir, const FaultScene&, const CliRun&) {
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  };
  return {
      {"BatchInputsOfOneName",
       {"apply", "-o", "@out", "@a/pic.bmp", "@b/pic.bmp", "--op", "Negative"},
       2,
       {"a/pic.bmp", "b/pic.bmp", "out/pic.bmp"},
       [nothingWritten](const TempDir& dir, const FaultScene& scene, const CliRun& run) {
         nothingWritten(dir, scene, run);
         // One thread gives the same refusal, so the name clash is caught before any file is
         // written.
         const CliRun one = Cli(dir, Expand(dir, {"--threads", "1", "apply", "-o", "@out",
                                                  "@a/pic.bmp", "@b/pic.bmp", "--op", "Negative"}));
         EXPECT_EQ(one.status, 2);
         nothingWritten(dir, scene, one);
         // Names that differ are no clash.
         const CliRun apart = Cli(dir, Expand(dir, {"apply", "-o", "@out", "@a/pic.bmp", "IN",
                                                    "--op", "Negative"}));
         EXPECT_EQ(apart.status, 0) << apart.err;
         EXPECT_TRUE(std::filesystem::exists(dir / "out" / "pic.bmp"));
         EXPECT_TRUE(std::filesystem::exists(dir / "out" / "in.bmp"));
       }},
      {"RotateCentreOffThePicture",
       {"apply", "IN", "OUT", "Rotate", "--param", "Angle=30", "--param", "CenterX=23"},
       2,
       {"CenterX = 23", "-1 to 22", "middle"},
       [nothingWritten](const TempDir& dir, const FaultScene& scene, const CliRun& run) {
         // Centres run from -1, meaning the middle, to the last column or row. On 23 x 17, 22 and
         // 16 pass while 23 and 17 fail.
         nothingWritten(dir, scene, run);
         Written(dir, {"apply", "IN", "OUT", "Rotate", "--param", "Angle=30", "--param",
                       "CenterX=22", "--param", "CenterY=16"});
         const CliRun high = Cli(dir, Expand(dir, {"apply", "IN", "OUT", "Rotate", "--param",
                                                   "CenterY=17"}));
         EXPECT_EQ(high.status, 2);
         EXPECT_NE(high.err.find("-1 to 16"), std::string::npos) << high.err;
         const CliRun list = Cli(dir, {"list", "Rotate"});
         EXPECT_NE(list.out.find("-1: the middle"), std::string::npos) << list.out;
         // In a batch the picture it does not fit is refused, the others are done.
         const CliRun batch = Cli(dir, Expand(dir, {"apply", "-o", "@out", "IN", "@b/pic.bmp",
                                                    "--op", "Rotate", "--param", "CenterX=10"}));
         EXPECT_EQ(batch.status, 2);
         EXPECT_NE(batch.err.find("-1 to 4"), std::string::npos) << batch.err;
         EXPECT_TRUE(std::filesystem::exists(dir / "out" / "in.bmp"));
         EXPECT_FALSE(std::filesystem::exists(dir / "out" / "pic.bmp"));
       }},
      {"UserFilterWrapBothWays",
       {"apply", "IN", "OUT", "@left.F33", "--param", "Wrap=1"},
       0,
       {},
       [](const TempDir& dir, const FaultScene& scene, const CliRun&) {
         // With Wrap=1 the output must equal the record with wrap on. Without the parameter, or
         // with Wrap=0, it must equal the record with wrap off, even though the file stores 1. The
         // two results must differ.
         const TDib wrapped = Load(dir / "out.bmp");
         static TNoProgress none;
         TFilterRecord record = scene.leftNeighbour;
         for (const int wrap : {1, 0}) {
           record.Wrap = static_cast<std::uint8_t>(wrap);
           TDocument doc;
           RunDirect(doc, {[&](TDocument& d, const TEditorState& e) {
             return ApplyFilter3x3(d, e, record, none);
           }});
           if (wrap == 1) {
             EXPECT_EQ(test::FirstDifference(wrapped, doc.CleanBitmap()), "");
             continue;
           }
           // The file's wrap byte is 1, but without Wrap=1 the picture does not wrap.
           for (const auto& args : {std::vector<std::string>{"apply", "IN", "OUT", "@left.F33"},
                                    {"apply", "IN", "OUT", "@left.F33", "--param", "Wrap=0"}}) {
             Written(dir, args);
             EXPECT_EQ(test::FirstDifference(Load(dir / "out.bmp"), doc.CleanBitmap()), "");
           }
           EXPECT_NE(test::FirstDifference(wrapped, doc.CleanBitmap()), "");
         }
         // Listing a user file shows Wrap among its parameters.
         const CliRun list = Cli(dir, {"list", (dir / "left.F33").string()});
         EXPECT_EQ(list.status, 0) << list.err;
         EXPECT_NE(list.out.find("Wrap  0 to 1"), std::string::npos) << list.out;
       }},
      {"MissingUserFile",
       {"apply", "IN", "OUT", "@missing.F33"},
       1,
       {"missing.F33", std::strerror(ENOENT)},
       nothingWritten},
      {"ShortUserFile", {"apply", "IN", "OUT", "@short.F33"}, 1, {"short.F33", "too short"},
       nothingWritten},
      {"MissingUserFileListed", {"list", "@missing.LUT"}, 1, {"missing.LUT"}, nothingWritten},
      {"CaptionSpacingAndCase",
       {"apply", "IN", "OUT", "  psychedelic distillation 4X5 "},
       0,
       {},
       [](const TempDir& dir, const FaultScene&, const CliRun&) {
         // Case, surrounding spaces and the number of inner spaces do not matter. A misspelt
         // caption is refused with the exact caption suggested, double space included.
         const auto exact = test::ReadBytes(dir / "out.bmp");
         EXPECT_EQ(Written(dir, {"apply", "IN", "OUT", "Psychedelic Distillation  4x5"}), exact);
         const CliRun near = Cli(dir, Expand(dir, {"apply", "IN", "OUT", "Psychedelic Distilation"}));
         EXPECT_EQ(near.status, 2);
         EXPECT_NE(near.err.find("did you mean \"Psychedelic Distillation  4x5\""),
                   std::string::npos)
             << near.err;
       }},
      {"CanvasDefaultsToThePicture",
       {"apply", "IN", "OUT", "Canvas"},
       0,
       {},
       [](const TempDir& dir, const FaultScene&, const CliRun&) {
         // Canvas with no size keeps the picture as it is; Width=30 alone widens it and leaves the
         // height at 17.
         EXPECT_EQ(test::FirstDifference(Load(dir / "out.bmp"), SmallPicture()), "");
         Written(dir, {"apply", "IN", "OUT", "Canvas", "--param", "Width=30"});
         const TDib wider = Load(dir / "out.bmp");
         EXPECT_EQ(wider.Width(), 30);
         EXPECT_EQ(wider.Height(), 17);
       }},
      {"SeedRepeatsAndVaries",
       {"--seed", "5", "apply", "IN", "OUT", "Shift", "--param", "Operation=12", "--param",
        "OffsetX=3"},
       0,
       {},
       [](const TempDir& dir, const FaultScene&, const CliRun&) {
         // Operation 12 depends on the seed. Seed 5 gives the same bytes with 1 or 2 threads, seed
         // 6 gives different bytes, and no seed gives the same result as seed 0.
         const auto five = test::ReadBytes(dir / "out.bmp");
         const std::vector<std::string> shift{"apply",       "IN",      "OUT", "Shift", "--param",
                                              "Operation=12", "--param", "OffsetX=3"};
         const auto seeded = [&](const char* seed, const char* threads) {
           std::vector<std::string> args{"--seed", seed, "--threads", threads};
           args.insert(args.end(), shift.begin(), shift.end());
           return Written(dir, args);
         };
         EXPECT_EQ(seeded("5", "1"), five);
         EXPECT_EQ(seeded("5", "2"), five);
         EXPECT_NE(seeded("6", "2"), five);
         EXPECT_EQ(Written(dir, shift), seeded("0", "1")) << "the documented default seed";
       }},
      {"BumpMultiplierAsTheMenuSetsIt",
       {"apply", "IN", "OUT", "Shift", "--param", "Operation=21", "--param", "OffsetX=2",
        "--param", "BumpMultiplier=-3"},
       0,
       {},
       [](const TempDir& dir, const FaultScene&, const CliRun&) {
         // BumpMultiplier reaches the shift through the editor state, not through TShiftParams.
         // The output equals a run with -3 and differs from a run with 1.
         const TDib written = Load(dir / "out.bmp");
         static TNoProgress none;
         TShiftParams p;
         p.ShiftOffsetX = 2;
         p.ShiftOperation = 21;
         for (const int multiplier : {-3, 1}) {
           TEditorState editor = EditorDefaults();
           editor.BumpMultiplier = multiplier;
           TDocument doc;
           RunDirect(doc, {[&](TDocument& d, const TEditorState&) {
             return ApplyShift(d, editor, p, none);
           }});
           if (multiplier == -3)
             EXPECT_EQ(test::FirstDifference(written, doc.CleanBitmap()), "");
           else
             EXPECT_NE(test::FirstDifference(written, doc.CleanBitmap()), "");
         }
       }},
  };
}

class CliFaults : public ::testing::TestWithParam<FaultCase> {};

// Each case runs its arguments in a fresh folder with the scene set up, checks the status and
// error text, then makes its own further checks.
TEST_P(CliFaults, AreMended) {
  TempDir dir;
  const FaultScene scene(dir);
  const CliRun run = Cli(dir, Expand(dir, GetParam().args));
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  for (const std::string& text : GetParam().says)
    EXPECT_NE(run.err.find(text), std::string::npos) << text << " not in: " << run.err;
  GetParam().check(dir, scene, run);
}

INSTANTIATE_TEST_SUITE_P(Table, CliFaults, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

// The full list shows each name with its kind in brackets, and each parameter with its range and
// default. A named list, matched regardless of case, shows that operation alone.
TEST(CliApply, ListShowsParametersRangesAndDefaults) {
  TempDir dir;
  const CliRun all = Cli(dir, {"list"});
  EXPECT_EQ(all.status, 0);
  for (const char* text : {"Sharpen  [3x3 filter]", "Blur 7x7  [7x7 convolution]", "Median  [FilterB]",
                           "Columns  3 to 15  default 3", "RestrictEpsilon  0 to 128  default 0",
                           "ForeColor  r,g,b  default 255,255,255", "Goto B&W"})
    EXPECT_NE(all.out.find(text), std::string::npos) << text;
  const CliRun one = Cli(dir, {"list", "adjust"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("Red  -100 to 100  default 0"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("Sharpen"), std::string::npos);
}

// Help must carry examples for apply, batches, list and --format.
TEST(CliApply, HelpHasExamples) {
  TempDir dir;
  const CliRun run = Cli(dir, {"--help"});
  for (const char* text : {"korvane-cli apply photo.jpg", "apply -o", "list [OPERATION]", "--format"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// b.bmp is a BMP signature followed by three bytes. With 1 and 2 threads, the batch exits 1 naming
// that file, writes a.bmp and c.bmp (the PNG written as BMP through --format), and leaves no
// b.bmp. The output folder is removed between runs.
TEST(CliApply, ABatchGoesOnPastAnUnreadableFile) {
  TempDir dir;
  TDib picture = SmallPicture();
  Save(picture, dir / "a.bmp");
  TDib other = SmallPicture();
  Save(other, dir / "c.png");
  test::WriteBytes(dir / "b.bmp", {'B', 'M', 1, 2, 3});
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    const CliRun run = Cli(dir, {"--threads", threads, "apply", "-o", (dir / "out").string(),
                                 "--format", "bmp", (dir / "a.bmp").string(),
                                 (dir / "b.bmp").string(), (dir / "c.png").string(), "--op",
                                 "Sharpen"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("b.bmp"), std::string::npos) << run.err;
    TDocument doc;
    RunDirect(doc, {Filter3x3Preset(2)});
    for (const char* name : {"a.bmp", "c.bmp"})
      EXPECT_EQ(test::FirstDifference(Load(dir / "out" / name), doc.CleanBitmap()), "") << name;
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "b.bmp"));
    std::filesystem::remove_all(dir / "out");
  }
}

// The same file is both read and replaced, and it must hold the sharpened picture afterwards.
TEST(CliApply, TheInputMayBeTheOutput) {
  TempDir dir;
  TDib picture = SmallPicture();
  Save(picture, dir / "in.bmp");
  const CliRun run = Cli(dir, {"apply", (dir / "in.bmp").string(), (dir / "in.bmp").string(), "Sharpen"});
  EXPECT_EQ(run.status, 0) << run.err;
  TDocument doc;
  RunDirect(doc, {Filter3x3Preset(2)});
  EXPECT_EQ(test::FirstDifference(Load(dir / "in.bmp"), doc.CleanBitmap()), "");
}

// JPEG_Scale=ioJPEG_HALF given with --set halves 64 x 48 to 32 x 24 for convert and apply, and in
// the size that info reports.
TEST(CliApply, ReadSettingsReachTheRead) {
  TempDir dir;
  TDib picture = test::MakeBitmap(64, 48, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(5 * y), 90};
  });
  Save(picture, dir / "in.jpg");
  const std::string in = (dir / "in.jpg").string();
  const std::string out = (dir / "out.bmp").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", in, out, "--set", "JPEG_Scale=ioJPEG_HALF"},
        std::vector<std::string>{"apply", in, out, "Sharpen", "--set", "JPEG_Scale=ioJPEG_HALF"}}) {
    SCOPED_TRACE(args[0]);
    const CliRun run = Cli(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const TDib half = Load(dir / "out.bmp");
    EXPECT_EQ(half.Width(), 32);
    EXPECT_EQ(half.Height(), 24);
  }
  const CliRun info = Cli(dir, {"info", in, "--set", "JPEG_Scale=ioJPEG_HALF"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Width=32"), std::string::npos) << info.out;
}

// Whether a PNG file has alpha (its colour type, or a tRNS chunk) and no bKGD chunk.
bool AlphaWithoutBackground(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(file);
  if (bytes.size() < 33) return false;
  bool alpha = bytes[25] == 4 || bytes[25] == 6;
  // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so the
  // walk steps by 12 plus the length.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) |
                                 (bytes[at + 2] << 8) | bytes[at + 3];
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "bKGD") return false;
    if (type == "tRNS") alpha = true;
    at += 12 + std::size_t{length};
  }
  return alpha;
}

// Each such PNG in the suite's good set is converted to BMP and must equal its reference PPM. At
// least one file must have qualified, or the test has checked nothing.
TEST(CliApply, TransparentPngsWithoutBackgroundAreLaidOverBlack) {
  KORVANE_REQUIRE_TESTDATA(data);
  TempDir dir;
  int checked = 0;
  for (const auto& file : test::SuiteFiles(data / "png" / "good", {".png"})) {
    if (!AlphaWithoutBackground(file)) continue;
    SCOPED_TRACE(file.filename().string());
    const auto reference = test::ReadPpm(file.string() + ".ref.ppm");
    ASSERT_TRUE(reference);
    const CliRun run = Cli(dir, {"convert", file.string(), (dir / "out.bmp").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::FirstDifference(Load(dir / "out.bmp"), *reference), "");
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace korvane
