/*
 * Builds a fixed table of named image operations: 3x3 presets, 7x7 convolutions, library filters,
 * geometry commands and colour tools, each with declared parameters and a Run closure.
 * FindOperation looks a name up case- and blank-insensitively, falls back to treating the name as
 * a path to a .F33, .F77 or .LUT user file, and otherwise reports near names. SetOperationParam
 * parses text values into a per-step value map, with range and allowed-value checks.
 * CheckOperation applies cross-parameter rules. RunOperation fills picture-sized defaults, builds
 * the editor state from the write-back parameters every operation accepts, and calls Run.
 */
#include "app/Operations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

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
#include "selection/Geometry.h"

namespace korvane {

namespace {

using TValues = TOperationValues;

// The declaration supplies the range and default; the name is what users type, matched
// case-insensitively by FindParam.
TOperationParam Number(const char* name, const TParamDecl& decl, std::string meaning = "") {
  TOperationParam p;
  p.Name = name;
  p.Decl = decl;
  p.Meaning = std::move(meaning);
  return p;
}

TOperationParam Colour(const char* name, TColor initial, std::string meaning = "") {
  TOperationParam p;
  p.Name = name;
  p.IsColour = true;
  p.DefaultColour = initial;
  p.Meaning = std::move(meaning);
  return p;
}

// "1 Name, 2 Name, ..." for an enumeration's parameter.
template <class Captions>
std::string Numbered(const Captions& captions, int first) {
  std::string text;
  for (const auto& caption : captions) {
    if (!text.empty()) text += ", ";
    text += std::to_string(first++) + " " + caption;
  }
  return text;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only space characters are stripped, not tabs or line breaks.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// A name as it is compared: lower case, each run of blanks one space, none at the ends.
std::string NameKey(std::string_view name) {
  // Leading blanks are dropped because the key is still empty when they arrive, and a single
  // trailing space is removed at the end. For example, "  Gaussian \t Blur " becomes "gaussian
  // blur".
  std::string key;
  for (const char c : name) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!key.empty() && key.back() != ' ') key += ' ';
    } else {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

// Edits that turn one text into the other (insertions, deletions, substitutions).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // A Levenshtein distance kept in one row. `diagonal` holds the previous row's value at j-1
  // before it is overwritten. For example, "blur" against "blurr" gives 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

TOperationParam WrapParam() {
  return Number("Wrap", kFilterWrapParam, "1: the picture wraps round its edges");
}

// Matches the exact name, ignoring case only. The operation's own parameters are searched before
// the write-back ones, so an own parameter hides a write-back parameter of the same name.
const TOperationParam* FindParam(const TOperation& op, std::string_view name) {
  const std::string key = Lower(name);
  for (const auto* list : {&op.Params, &WriteBackParams()})
    for (const TOperationParam& p : *list)
      if (Lower(p.Name) == key) return &p;
  return nullptr;
}

// A reader of one operation's values inside its Run.
struct TArgs {
  // operator() returns the given value or the declared default. Has tells whether the user gave
  // the name explicitly.
  const TOperation& Op;
  const TValues& Values;
  int operator()(std::string_view name) const { return OperationValue(Op, Values, name); }
  bool Has(std::string_view name) const { return Values.find(name) != Values.end(); }
};

TOperation Row(std::string name, const char* tool, std::vector<TOperationParam> params,
               std::function<TOperationResult(TDocument&, const TEditorState&, const TArgs&,
                                              IProgress&)> run) {
  // `self` is a copy of the operation taken before Run is set. The closure's TArgs only needs its
  // name and parameters for default lookups.
  TOperation op{std::move(name), tool, std::move(params), nullptr, nullptr};
  op.Run = [run = std::move(run), self = op](TDocument& doc, const TEditorState& editor,
                                             const TValues& values, IProgress& progress) {
    return run(doc, editor, TArgs{self, values}, progress);
  };
  return op;
}

void AddFilters3x3(std::vector<TOperation>& table) {
  const auto presets = Predefined3x3();
  for (int i = 0; i < kPredefined3x3Count; ++i)
    table.push_back(Row(Trimmed(presets[static_cast<std::size_t>(i)].Caption), "3x3 filter",
                        {WrapParam()},
                        [i](TDocument& doc, const TEditorState& editor, const TArgs& a,
                            IProgress& progress) {
                          TFilterRecord record;
                          // The preset is loaded afresh on each run, so the Wrap value never
                          // carries from one run to the next.
                          LoadPredefined3x3(record, i);
                          record.Wrap = static_cast<std::uint8_t>(a("Wrap"));
                          return ApplyFilter3x3(doc, editor, record, progress);
                        }));
}

void AddConvolutions7x7(std::vector<TOperation>& table) {
  const auto presets = Predefined7x7();
  for (int i = 0; i < kPredefined7x7Count; ++i)
    table.push_back(Row(Trimmed(presets[static_cast<std::size_t>(i)].Caption), "7x7 convolution",
                        {WrapParam(),
                         Number("AnchorX", kFlt7Anchor, "the kernel's centre column"),
                         Number("AnchorY", kFlt7Anchor, "the kernel's centre row")},
                        [i](TDocument& doc, const TEditorState& editor, const TArgs& a,
                            IProgress& progress) {
                          TFilterRecord record;
                          LoadPredefined7x7(record, i);
                          record.Wrap = static_cast<std::uint8_t>(a("Wrap"));
                          record.AnchorX = a("AnchorX");
                          record.AnchorY = a("AnchorY");
                          return ApplyConvolve7x7(doc, editor, record, progress);
                        }));
}

// An anchor may lie anywhere in the largest neighbourhood; by default it is the middle of the size.
constexpr TParamDecl kIplAnchorAny{nullptr, nullptr, 0, kIplOrder.Max - 1, kIplAnchor.Default};

// A caption another tool already has goes with its own tool's name before it.
std::string UniqueName(const std::vector<TOperation>& table, std::string caption,
                       const char* tool) {
  // Names are compared by NameKey, so a clash ignores case and blank runs. The prefix is added
  // once and the result is not rechecked. For example, a library "Blur" that follows a 3x3 "Blur"
  // becomes "FilterB Blur".
  const bool taken = std::any_of(table.begin(), table.end(), [&](const TOperation& op) {
    return NameKey(op.Name) == NameKey(caption);
  });
  return taken ? tool + (" " + caption) : caption;
}

void AddLibraryFilters(std::vector<TOperation>& table) {
  // Codes run from 1 and form three ranges. Up to kIplFixedLast a filter takes Wrap only, up to
  // kIplNeighbourhoodLast it also takes a neighbourhood size and anchor, and beyond that it takes
  // Iterations.
  for (int code = 1; code <= kIplFilterCount; ++code) {
    std::string name =
        UniqueName(table, kIplFilterCaptions[static_cast<std::size_t>(code - 1)], "FilterB");
    std::vector<TOperationParam> params{WrapParam()};
    if (code > kIplFixedLast && code <= kIplNeighbourhoodLast) {
      params.push_back(Number("Columns", kIplOrder));
      params.push_back(Number("Rows", kIplOrder));
      params.push_back(Number("AnchorX", kIplAnchorAny, "below Columns; default its middle"));
      params.push_back(Number("AnchorY", kIplAnchorAny, "below Rows; default its middle"));
    } else if (code > kIplNeighbourhoodLast) {
      params.push_back(Number("Iterations", kIplIterations));
    }
    TOperation op = Row(std::move(name), "FilterB", std::move(params),
                        [code](TDocument& doc, const TEditorState& editor, const TArgs& a,
                               IProgress& progress) {
                          TIplFilterParams p;
                          p.Code = code;
                          p.Wrap = a("Wrap") != 0;
                          if (code > kIplFixedLast && code <= kIplNeighbourhoodLast) {
                            p.Columns = a("Columns");
                            p.Rows = a("Rows");
                            // An anchor not given explicitly comes from IplAnchorFor with the
                            // chosen size, so it follows Columns or Rows rather than the
                            // declaration's fixed default.
                            p.AnchorX = a.Has("AnchorX") ? a("AnchorX") : IplAnchorFor(p.Columns);
                            p.AnchorY = a.Has("AnchorY") ? a("AnchorY") : IplAnchorFor(p.Rows);
                          } else if (code > kIplNeighbourhoodLast) {
                            p.Iterations = a("Iterations");
                          }
                          return ApplyIplFilter(doc, editor, p, progress);
                        });
    if (code > kIplFixedLast && code <= kIplNeighbourhoodLast)
      op.Check = [self = op](const TValues& values) {
        for (const auto& [anchor, size] : {std::pair{"AnchorX", "Columns"}, std::pair{"AnchorY", "Rows"}}) {
          const int a = OperationValue(self, values, anchor);
          const int n = OperationValue(self, values, size);
          if (values.contains(anchor) && a >= n)
            return TStatus::Error(std::string(anchor) + " = " + std::to_string(a) +
                                  " is out of range 0 to " + std::to_string(n - 1) + " for " +
                                  size + " = " + std::to_string(n));
        }
        return TStatus::Ok();
      };
    table.push_back(std::move(op));
  }
}

void AddColourTools(std::vector<TOperation>& table) {
  table.push_back(Row(
      "Adjust", "Adjust RGB",
      {Number("Mode", kAdjustModeParam,
              Numbered(kAdjustModeCaptions, AdjustBrightness)),
       Number("FromMax", kAdjustFromMax, "1: percent of 255, 0: of the channel's own value"),
       Number("Red", kAdjustPercent, "percent"), Number("Green", kAdjustPercent, "percent"),
       Number("Blue", kAdjustPercent, "percent")},
      [](TDocument& doc, const TEditorState& editor, const TArgs& a, IProgress& progress) {
        // Converts the percentages into the adjust parameters in one step; FromMax is read as a
        // flag.
        return ApplyAdjust(doc, editor,
                           TAdjustParams::FromPercents(a("Mode"), a("FromMax") != 0, a("Red"),
                                                       a("Green"), a("Blue")),
                           progress);
      }));
  table.push_back(Row(
      "Shift", "Shift",
      {Number("OffsetX", kShiftOffset, "pixels to the right"),
       Number("OffsetY", kShiftOffset, "pixels up"),
       Number("Operation", kShiftOperationParam, Numbered(kShiftOperationCaptions, ShiftNormal)),
       Number("Complement", kShiftComplement), Number("BitShift", kShiftBits)},
      [](TDocument& doc, const TEditorState& editor, const TArgs& a, IProgress& progress) {
        TShiftParams p;
        p.ShiftOffsetX = a("OffsetX");
        p.ShiftOffsetY = a("OffsetY");
        p.ShiftOperation = a("Operation");
        p.ShiftComplement = a("Complement") != 0;
        p.ShiftBits = a("BitShift");
        return ApplyShift(doc, editor, p, progress);
      }));
  table.push_back(Row(
      "Exchange", "Colors",
      {Number("Code", kExchangeCodeParam,
              Numbered(kExchangeCaptions, ExchangeRedGreen)),
       Colour("CastColor", kExchangeCastStart, "the colour \"Cast colors\" uses")},
      [](TDocument& doc, const TEditorState& editor, const TArgs& a, IProgress& progress) {
        // Passes the default palette size, since this row has no MaxPal parameter.
        return ApplyExchange(doc, editor,
                             TExchangeParams::From(a("Code"), static_cast<TColor>(a("CastColor")),
                                                   kExchangePalette.Default, editor),
                             progress);
      }));
  table.push_back(Row(
      "Reduction", "Colors", {Number("MaxPal", kExchangePalette, "colours left at most")},
      [](TDocument& doc, const TEditorState& editor, const TArgs& a, IProgress& progress) {
        // Reduction shares the exchange code path with a fixed code and cast colour; only the
        // palette limit comes from the user.
        return ApplyExchange(
            doc, editor,
            TExchangeParams::From(ExchangeReduction, kExchangeCastStart, a("MaxPal"), editor),
            progress);
      }));
  for (int code = 0; code < kTwistPresetCount; ++code) {
    std::string name = kTwistPresets[static_cast<std::size_t>(code)].Caption;
    // The captions escape '&' for the buttons' mnemonics.
    for (std::size_t at; (at = name.find("&&")) != std::string::npos;) name.erase(at, 1);
    table.push_back(Row(UniqueName(table, std::move(name), "Twist"), "Color twist", {},
                        [code](TDocument& doc, const TEditorState& editor, const TArgs&,
                               IProgress& progress) {
                          TTwistParams p = IdentityTwist();
                          LoadTwistPreset(p, code);
                          return ApplyColorTwist(doc, editor, p, progress);
                        }));
  }
  table.push_back(Row(
      "Histogram", "Histogram",
      {Number("Mode", kHistoModeParam,
              Numbered(kHistoModeCaptions, HistoEqLum) +
                  " (the editor's curve; a .LUT file gives its own)"),
       Number("Grouping", kHistoGroupParam, "the grouping interval of \"Group colors\"")},
      [](TDocument& doc, const TEditorState& editor, const TArgs& a, IProgress& progress) {
        return ApplyHistogram(doc, editor, THistoParams{a("Mode"), a("Grouping")}, editor.LutTable,
                              progress);
      }));
  table.push_back(Row("Grayscale", "Convert to GrayScale",
                      {Number("Weight", kGrayWeight, "percent of the channels' sum")},
                      [](TDocument& doc, const TEditorState&, const TArgs& a, IProgress&) {
                        // Grayscale reads only its weight and takes neither the editor state nor
                        // progress.
                        return ApplyGrayScale(doc, a("Weight"));
                      }));
}

// Geometry fields counted on the picture: a centre that must lie on it, a canvas whose sides
// default to the picture's own.
struct TPictureMeasure {
  const TParamDecl* Decl;
  TPictureAxis Axis;
  bool Within;  // else: the picture's size is the default
  const char* Meaning;
};
// Entries are found by the address of their declaration, so only these four objects get
// picture-based handling.
constexpr TPictureMeasure kPictureMeasures[] = {
    {&kRotateCenterX, TPictureAxis::X, true, "-1: the middle; else a column of the picture"},
    {&kRotateCenterY, TPictureAxis::Y, true,
     "-1: the middle; else a row of the picture, counted from the bottom"},
    {&kCanvasWidth, TPictureAxis::X, false, "default: the picture's width"},
    {&kCanvasHeight, TPictureAxis::Y, false, "default: the picture's height"},
};

// The name comes from the declaration's key. A matching measure makes the parameter either limited
// to the picture (the centres) or defaulted to the picture's size (the canvas sides), never both.
TOperationParam GeometryParam(const TParamDecl& decl) {
  TOperationParam p = Number(decl.Key, decl);
  for (const TPictureMeasure& m : kPictureMeasures)
    if (m.Decl == &decl) {
      p.Axis = m.Axis;
      p.WithinPicture = m.Within;
      p.PictureDefault = !m.Within;
      p.Meaning = m.Meaning;
    }
  return p;
}

// A geometry command with its declared fields; the new canvas, where there is one, gets the
// editor's background colour.
template <class Params, class Command>
TOperation GeometryRow(const char* name, std::span<const TParamField<Params>> fields,
                       Command command) {
  // The closure keeps the span itself, so the field tables must outlive the operation table. An
  // empty span, as for Mirror, gives a row with no parameters.
  std::vector<TOperationParam> params;
  for (const TParamField<Params>& f : fields) params.push_back(GeometryParam(*f.Decl));
  return Row(name, "Geometry", std::move(params),
             [fields, command](TDocument& doc, const TEditorState& editor, const TArgs& a,
                               IProgress& progress) -> TOperationResult {
               Params p;
               // Each field's pointer-to-member is set from the value under its declaration's key.
               for (const TParamField<Params>& f : fields) p.*(f.Field) = a(f.Decl->Key);
               // Only parameter types that have a Background member receive the editor's
               // background colour.
               if constexpr (requires { p.Background; }) p.Background = editor.BackColor.Color;
               const TGeometryResult r = command(doc, p, progress);
               return {r.Outcome, r.Message};
             });
}

void AddGeometry(std::vector<TOperation>& table) {
  table.push_back(GeometryRow<TMirrorParams>("Mirror", {}, &MirrorImage));
  table.push_back(GeometryRow<TFlipParams>("Flip", {}, &FlipImage));
  table.push_back(GeometryRow<TNegativeParams>("Negative", {}, &NegativeImage));
  table.push_back(GeometryRow<TResampleParams>("Resample", kResampleFields, &ResampleImage));
  table.push_back(GeometryRow<TRotateParams>("Rotate", kRotateFields, &RotateImage));
  table.push_back(GeometryRow<TEnlargeParams>("Canvas", kEnlargeFields, &EnlargeCanvas));
  table.push_back(GeometryRow<TMarginParams>("Cut margins", kMarginFields, &CutMargins));
}

// The order matters. UniqueName only sees rows added earlier, so library filters clashing with 3x3
// or 7x7 names take the "FilterB" prefix, and twist presets clashing with anything before them
// take "Twist". The same order lists the operations in FindOperation's error text.
std::vector<TOperation> MakeTable() {
  std::vector<TOperation> table;
  AddFilters3x3(table);
  AddConvolutions7x7(table);
  AddLibraryFilters(table);
  AddGeometry(table);
  AddColourTools(table);
  return table;
}

TEditorState EditorDefaults() {
  TEditorState editor;
  editor.SetDefaultColors();
  return editor;
}

std::optional<std::vector<std::uint8_t>> UserPayload(const std::filesystem::path& file,
                                                     std::string* error) {
  // The extension is passed on as written in the path, without changing its case.
  const std::string extension = file.extension().string();
  std::error_code reason;
  const auto status = std::filesystem::status(file, reason);
  // A path that exists but is not a regular file produces the is-a-directory message, since there
  // is no error code to report.
  if (reason || !std::filesystem::is_regular_file(status)) {
    if (error)
      *error = "cannot read \"" + file.string() + "\": " +
               (reason ? reason.message() : std::make_error_code(std::errc::is_a_directory).message());
    return std::nullopt;
  }
  std::vector<std::uint8_t> payload;
  ReadUserFile(file.parent_path().string(), file.filename().string(), extension, true, &payload);
  // The read must yield exactly the size expected for the extension. A short or unreadable file
  // fails with one shared message.
  if (payload.size() != UserPayloadSize(extension)) {
    if (error)
      *error = "cannot read \"" + file.string() + "\": it is too short for a " + extension +
               " file or cannot be read";
    return std::nullopt;
  }
  return payload;
}

std::optional<TOperation> UserFileOperation(const std::filesystem::path& file, std::string* error) {
  const std::string extension = Lower(file.extension().string());
  // Other extensions return nothing without touching `error`. FindOperation relies on this to tell
  // "not a user file" from "a bad user file".
  if (extension != ".f33" && extension != ".f77" && extension != ".lut") return std::nullopt;
  const auto payload = UserPayload(file, error);
  if (!payload) return std::nullopt;
  if (extension == ".lut") {
    // Takes kLutTableSize bytes from the payload whose size UserPayload has just checked.
    const TLutTable user = LutTableFromBytes(std::span<const std::uint8_t, kLutTableSize>(
        payload->data(), kLutTableSize));
    // The operation is named by the full path, so it exists only for this lookup and is never in
    // the table.
    return Row(file.string(), "Histogram, user defined curve", {},
               [user](TDocument& doc, const TEditorState& editor, const TArgs&,
                      IProgress& progress) {
                 // The file's curve replaces the editor's, in the user-curve mode with the default
                 // grouping.
                 return ApplyHistogram(doc, editor, THistoParams{HistoStrUser, kHistoGroupParam.Default},
                                       user, progress);
               });
  }
  const TFilterRecord record = FilterRecordFromBytes(
      std::span<const std::uint8_t, kFilterRecordBytes>(payload->data(), kFilterRecordBytes));
  // The file's own wrap byte is not used: the check box rules, as for the presets.
  const auto withWrap = [record](const TArgs& a) {
    TFilterRecord r = record;
    r.Wrap = static_cast<std::uint8_t>(a("Wrap"));
    return r;
  };
  if (extension == ".f33")
    return Row(file.string(), "3x3 filter, user defined", {WrapParam()},
               [withWrap](TDocument& doc, const TEditorState& editor, const TArgs& a,
                          IProgress& progress) {
                 return ApplyFilter3x3(doc, editor, withWrap(a), progress);
               });
  return Row(file.string(), "7x7 convolution, user defined", {WrapParam()},
             [withWrap](TDocument& doc, const TEditorState& editor, const TArgs& a,
                        IProgress& progress) {
               return ApplyConvolve7x7(doc, editor, withWrap(a), progress);
             });
}

std::optional<int> ParseInt(std::string_view text) {
  // An optional leading '+' is skipped. The whole text must be consumed, and an empty text, a lone
  // "+", trailing characters or overflow give nothing. For example, "+12" gives 12 and "12a" gives
  // nothing.
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

const std::vector<TOperation>& Operations() {
  // The table is built on first use and shared after that. The function-local static makes that
  // initialisation happen once.
  static const std::vector<TOperation> table = MakeTable();
  return table;
}

const std::vector<TOperationParam>& WriteBackParams() {
  // These parameters are accepted by every operation. Their defaults come from a default editor
  // and default restriction settings. The bump factor's -8..8 range is further limited to the
  // Allowed list.
  static const std::vector<TOperationParam> params = [] {
    const TEditorState editor = EditorDefaults();
    const TRestrictSettings restrict;
    TOperationParam bump = Number(
        "BumpMultiplier", {nullptr, "BumpMultiplier", -8, 8, editor.BumpMultiplier},
        "the bump menu's factor: 2, 3, 4, 8 times or 1/2, 1/3, 1/4, 1/8 (negative)");
    bump.Allowed = {1, 2, 3, 4, 8, -2, -3, -4, -8};
    return std::vector<TOperationParam>{
        Number("Transparency", kTransparencyPercent, "percent of the picture as it was"),
        Number("CRed", kChannelOnParam, "red is a channel of interest"),
        Number("CGreen", kChannelOnParam, "green is a channel of interest"),
        Number("CBlue", kChannelOnParam, "blue is a channel of interest"),
        Number("PixelVary", kPixelVaryParam, "random variation of the written pixels"),
        Number("RestrictType",
               {kRestrictSection, kRestrictTypeKey, kMinRestrictType, kMaxRestrictType,
                restrict.RestrictType},
               "0 none, 1 max above, 2 min below, 3 foreground, 4 grey, 5..13 a channel "
               "strongest/middle/weakest, 14 random, 15 background, 16 range"),
        Number("RestrictEpsilon",
               {kRestrictSection, kRestrictEpsilonKey, kMinRestrictEpsilon, kMaxRestrictEpsilon,
                restrict.RestrictEpsilon}),
        Colour("ForeColor", editor.ForeColor.Color),
        Colour("BackColor", editor.BackColor.Color),
        Colour("LowColor", editor.LowColor.Color, "each channel's lower limit"),
        Colour("HighColor", editor.HighColor.Color, "each channel's upper limit"),
        Colour("DivColor", editor.DivColor.Color, "the division colour of the 3x3 filters"),
        Colour("RestrictLow", restrict.RestrictLow, "the range's lower corner (RestrictType 16)"),
        Colour("RestrictHigh", restrict.RestrictHigh, "the range's upper corner (RestrictType 16)"),
        bump,
    };
  }();
  return params;
}

std::optional<TOperation> FindOperation(std::string_view name, std::string* error,
                                        bool* fileError) {
  // Exact key matches come first. Only when none match is the name tried as a user-file path.
  const std::string key = NameKey(name);
  for (const TOperation& op : Operations())
    if (NameKey(op.Name) == key) return op;
  std::string fileProblem;
  if (auto op = UserFileOperation(std::filesystem::path(std::string(name)), &fileProblem))
    return op;
  // `fileError` is set only on failure: true when the name was a user-file path that could not be
  // loaded.
  if (fileError) *fileError = !fileProblem.empty();
  if (!error) return std::nullopt;
  if (!fileProblem.empty()) {
    *error = fileProblem;
    return std::nullopt;
  }
  // The names a few edits away, nearest first, then all of them.
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const TOperation& op : Operations()) {
    const std::size_t distance = EditDistance(key, NameKey(op.Name));
    // A name is near when it is within max(2, key length / 3) edits. For example, a 12-character
    // key allows 4 edits.
    if (distance <= std::max<std::size_t>(2, key.size() / 3)) near.emplace_back(distance, op.Name);
  }
  // A stable sort keeps table order among equal distances, and at most three suggestions are
  // named.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  *error = "unknown operation \"" + std::string(name) + "\"";
  for (std::size_t i = 0; i < near.size() && i < 3; ++i)
    *error += (i == 0 ? "; did you mean \"" : ", \"") + near[i].second + "\"";
  if (!near.empty()) *error += "?";
  *error += "; the operations are: ";
  bool first = true;
  for (const TOperation& op : Operations()) {
    *error += (first ? "\"" : ", \"") + op.Name + "\"";
    first = false;
  }
  *error += "; or a .F33, .F77 or .LUT file by its path";
  return std::nullopt;
}

std::optional<TColor> ParseColour(std::string_view text) {
  std::array<int, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    // The third field takes the rest of the text, so "1,2,3,4" fails because "3,4" is not a
    // number. For example, "10, 20,30" gives RGB 10, 20, 30.
    const std::size_t comma = k < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto v = ParseInt(Trimmed(text.substr(0, comma)));
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    rgb[k] = *v;
    // For the last field `comma` equals the text size, and min keeps remove_prefix within the
    // text.
    text.remove_prefix(std::min(text.size(), comma + 1));
  }
  return RGBColor(rgb[0], rgb[1], rgb[2]);
}

TStatus SetOperationParam(const TOperation& op, TOperationValues& values, std::string_view name,
                          std::string_view text) {
  const TOperationParam* p = FindParam(op, name);
  if (!p) {
    std::string allowed;
    for (const auto* list : {&op.Params, &WriteBackParams()})
      for (const TOperationParam& q : *list) allowed += (allowed.empty() ? "" : ", ") + q.Name;
    return TStatus::Error("\"" + op.Name + "\" has no parameter \"" + std::string(name) +
                          "\"; its parameters are: " + allowed);
  }
  if (p->IsColour) {
    const auto colour = ParseColour(text);
    if (!colour)
      return TStatus::Error(p->Name + " takes a colour as r,g,b, each 0 to 255, not \"" +
                            std::string(text) + "\"");
    // The colour is stored as an int under the parameter's declared name, not the spelling the
    // user typed.
    values[p->Name] = static_cast<int>(*colour);
    return TStatus::Ok();
  }
  const auto number = ParseInt(Trimmed(text));
  if (!number)
    return TStatus::Error(p->Name + " takes a whole number, not \"" + std::string(text) + "\"");
  // The declared range is checked first, then any allowed list. For example, BumpMultiplier 5 is
  // within -8..8 but is rejected as not allowed.
  if (*number < p->Decl.Min || *number > p->Decl.Max)
    return TStatus::Error(p->Name + " = " + std::to_string(*number) + " is out of range " +
                          std::to_string(p->Decl.Min) + " to " + std::to_string(p->Decl.Max));
  if (!p->Allowed.empty() &&
      std::find(p->Allowed.begin(), p->Allowed.end(), *number) == p->Allowed.end())
    return TStatus::Error(p->Name + " = " + std::to_string(*number) + " is not one of " +
                          AllowedText(*p));
  values[p->Name] = *number;
  return TStatus::Ok();
}

int OperationValue(const TOperation& op, const TOperationValues& values, std::string_view name) {
  // An explicit value wins; otherwise the declared default is used. An unknown name gives 0.
  if (const auto it = values.find(name); it != values.end()) return it->second;
  const TOperationParam* p = FindParam(op, name);
  if (!p) return 0;
  return p->IsColour ? static_cast<int>(p->DefaultColour) : p->Decl.Default;
}

TEditorState OperationEditor(const TOperationValues& values) {
  // An empty operation has no parameters of its own, so every lookup falls through to the
  // write-back defaults.
  static const TOperation none;
  const auto value = [&](std::string_view name) { return OperationValue(none, values, name); };
  TEditorState editor = EditorDefaults();
  editor.WriteBack.Transparency =
      TWriteBackSettings::TransparencyFromPercent(value("Transparency"));
  // ChannelOn is filled in blue, green, red order.
  editor.WriteBack.ChannelOn = {value("CBlue") != 0, value("CGreen") != 0, value("CRed") != 0};
  editor.WriteBack.PixelVary = value("PixelVary");
  editor.BumpMultiplier = value("BumpMultiplier");
  editor.Restrict.RestrictType = value("RestrictType");
  editor.Restrict.RestrictEpsilon = value("RestrictEpsilon");
  editor.Restrict.RestrictLow = static_cast<TColor>(value("RestrictLow"));
  editor.Restrict.RestrictHigh = static_cast<TColor>(value("RestrictHigh"));
  SetColorRecord(editor.ForeColor, static_cast<TColor>(value("ForeColor")));
  SetColorRecord(editor.BackColor, static_cast<TColor>(value("BackColor")));
  SetColorRecord(editor.LowColor, static_cast<TColor>(value("LowColor")));
  SetColorRecord(editor.HighColor, static_cast<TColor>(value("HighColor")));
  SetColorRecord(editor.DivColor, static_cast<TColor>(value("DivColor")));
  return editor;
}

TStatus CheckOperation(const TOperationStep& step) {
  return step.Op.Check ? step.Op.Check(step.Values) : TStatus::Ok();
}

TOperationResult RunOperation(const TOperationStep& step, TDocument& doc, IProgress& progress) {
  TOperationValues values = step.Values;
  for (const TOperationParam& p : step.Op.Params) {
    // Picture-based checks are skipped without a document. An absent canvas side takes the
    // picture's size, and a given centre above size-1 fails. For example, CenterX 700 on a
    // 640-wide picture fails, while -1 (the middle) passes.
    if (p.Axis == TPictureAxis::None || !doc.HasDocument()) continue;
    const int size = p.Axis == TPictureAxis::X ? doc.ImageWidth() : doc.ImageHeight();
    const auto given = values.find(p.Name);
    if (given == values.end()) {
      if (p.PictureDefault) values[p.Name] = size;
    } else if (p.WithinPicture && given->second > size - 1) {
      return {TApplyOutcome::Failed,
              p.Name + " = " + std::to_string(given->second) + " is out of range " +
                  std::to_string(p.Decl.Min) + " to " + std::to_string(size - 1) +
                  " for this picture (" + p.Meaning + ")",
              true};
    }
  }
  // The editor state is built from the completed values, so picture defaults filled above reach
  // Run.
  const TEditorState editor = OperationEditor(values);
  return step.Op.Run(doc, editor, values, progress);
}

std::string AllowedText(const TOperationParam& param) {
  std::string text;
  // For example, the bump factor's list gives "1, 2, 3, 4, 8, -2, -3, -4, -8".
  for (const int v : param.Allowed) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

}  // namespace korvane
