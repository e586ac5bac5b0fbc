#include "app/Operations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <span>

#include "app/Document.h"
#include "app/UserFiles.h"
#include "colour/Adjust.h"
#include "colour/Bitshift.h"
#include "colour/Colortwister.h"
#include "colour/Exchange.h"
#include "colour/Iplhistogram.h"
#include "filters/Convolve7x7.h"
#include "filters/Filter3x3.h"
#include "filters/Iplfilters.h"
#include "selection/Geometry.h"

namespace korvane {

namespace {

using TValues = TOperationValues;

TOperationParam Number(const char* name, const TParamDecl& decl, std::string meaning = "") {
  return {name, decl, false, clBlack, std::move(meaning)};
}

TOperationParam Colour(const char* name, TColor initial, std::string meaning = "") {
  return {name, {}, true, initial, std::move(meaning)};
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
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

const TOperationParam* FindParam(const TOperation& op, std::string_view name) {
  const std::string key = Lower(name);
  for (const auto* list : {&op.Params, &WriteBackParams()})
    for (const TOperationParam& p : *list)
      if (Lower(p.Name) == key) return &p;
  return nullptr;
}

// A reader of one operation's values inside its Run.
struct TArgs {
  const TOperation& Op;
  const TValues& Values;
  int operator()(std::string_view name) const { return OperationValue(Op, Values, name); }
  bool Has(std::string_view name) const { return Values.find(name) != Values.end(); }
};

TOperation Row(std::string name, const char* tool, std::vector<TOperationParam> params,
               std::function<TOperationResult(TDocument&, const TEditorState&, const TArgs&,
                                              IProgress&)> run) {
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
                        {Number("Wrap", kFilterWrapParam, "1: the picture wraps round its edges")},
                        [i](TDocument& doc, const TEditorState& editor, const TArgs& a,
                            IProgress& progress) {
                          TFilterRecord record;
                          LoadPredefined3x3(record, i);
                          record.Wrap = static_cast<std::uint8_t>(a("Wrap"));
                          return ApplyFilter3x3(doc, editor, record, progress);
                        }));
}

void AddConvolutions7x7(std::vector<TOperation>& table) {
  const auto presets = Predefined7x7();
  for (int i = 0; i < kPredefined7x7Count; ++i)
    table.push_back(Row(Trimmed(presets[static_cast<std::size_t>(i)].Caption), "7x7 convolution",
                        {Number("Wrap", kFilterWrapParam, "1: the picture wraps round its edges"),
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
  const bool taken = std::any_of(table.begin(), table.end(), [&](const TOperation& op) {
    return Lower(op.Name) == Lower(caption);
  });
  return taken ? tool + (" " + caption) : caption;
}

void AddLibraryFilters(std::vector<TOperation>& table) {
  for (int code = 1; code <= kIplFilterCount; ++code) {
    std::string name =
        UniqueName(table, kIplFilterCaptions[static_cast<std::size_t>(code - 1)], "FilterB");
    std::vector<TOperationParam> params{
        Number("Wrap", kFilterWrapParam, "1: the picture wraps round its edges")};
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
        return ApplyExchange(doc, editor,
                             TExchangeParams::From(a("Code"), static_cast<TColor>(a("CastColor")),
                                                   kExchangePalette.Default, editor),
                             progress);
      }));
  table.push_back(Row(
      "Reduction", "Colors", {Number("MaxPal", kExchangePalette, "colours left at most")},
      [](TDocument& doc, const TEditorState& editor, const TArgs& a, IProgress& progress) {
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
                        return ApplyGrayScale(doc, a("Weight"));
                      }));
}

// A geometry command with its declared fields; the new canvas, where there is one, gets the
// editor's background colour.
template <class Params, class Command>
TOperation GeometryRow(const char* name, std::span<const TParamField<Params>> fields,
                       Command command) {
  std::vector<TOperationParam> params;
  for (const TParamField<Params>& f : fields) params.push_back(Number(f.Decl->Key, *f.Decl));
  return Row(name, "Geometry", std::move(params),
             [fields, command](TDocument& doc, const TEditorState& editor, const TArgs& a,
                               IProgress& progress) -> TOperationResult {
               Params p;
               for (const TParamField<Params>& f : fields) p.*(f.Field) = a(f.Decl->Key);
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
  const std::string extension = file.extension().string();
  std::vector<std::uint8_t> payload;
  ReadUserFile(file.parent_path().string(), file.filename().string(), extension, true, &payload);
  if (payload.size() != UserPayloadSize(extension)) {
    if (error) *error = "cannot read \"" + file.string() + "\": it is missing or too short";
    return std::nullopt;
  }
  return payload;
}

std::optional<TOperation> UserFileOperation(const std::filesystem::path& file, std::string* error) {
  const std::string extension = Lower(file.extension().string());
  if (extension != ".f33" && extension != ".f77" && extension != ".lut") return std::nullopt;
  const auto payload = UserPayload(file, error);
  if (!payload) return std::nullopt;
  if (extension == ".lut") {
    const TLutTable user = LutTableFromBytes(std::span<const std::uint8_t, kLutTableSize>(
        payload->data(), kLutTableSize));
    return Row(file.string(), "Histogram, user defined curve", {},
               [user](TDocument& doc, const TEditorState& editor, const TArgs&,
                      IProgress& progress) {
                 return ApplyHistogram(doc, editor, THistoParams{HistoStrUser, kHistoGroupParam.Default},
                                       user, progress);
               });
  }
  const TFilterRecord record = FilterRecordFromBytes(
      std::span<const std::uint8_t, kFilterRecordBytes>(payload->data(), kFilterRecordBytes));
  if (extension == ".f33")
    return Row(file.string(), "3x3 filter, user defined", {},
               [record](TDocument& doc, const TEditorState& editor, const TArgs&,
                        IProgress& progress) {
                 return ApplyFilter3x3(doc, editor, record, progress);
               });
  return Row(file.string(), "7x7 convolution, user defined", {},
             [record](TDocument& doc, const TEditorState& editor, const TArgs&,
                      IProgress& progress) {
               return ApplyConvolve7x7(doc, editor, record, progress);
             });
}

std::optional<int> ParseInt(std::string_view text) {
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
  static const std::vector<TOperation> table = MakeTable();
  return table;
}

const std::vector<TOperationParam>& WriteBackParams() {
  static const std::vector<TOperationParam> params = [] {
    const TEditorState editor = EditorDefaults();
    const TRestrictSettings restrict;
    return std::vector<TOperationParam>{
        Number("Transparency", kTransparencyPercent, "percent of the picture as it was"),
        Number("CRed", kChannelOnParam, "red is a channel of interest"),
        Number("CGreen", kChannelOnParam, "green is a channel of interest"),
        Number("CBlue", kChannelOnParam, "blue is a channel of interest"),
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
    };
  }();
  return params;
}

std::optional<TOperation> FindOperation(std::string_view name, std::string* error) {
  const std::string key = Lower(Trimmed(name));
  for (const TOperation& op : Operations())
    if (Lower(op.Name) == key) return op;
  std::string fileError;
  if (auto op = UserFileOperation(std::filesystem::path(std::string(name)), &fileError)) return op;
  if (error) {
    if (!fileError.empty()) {
      *error = fileError;
    } else {
      *error = "unknown operation \"" + std::string(name) + "\"; the operations are: ";
      bool first = true;
      for (const TOperation& op : Operations()) {
        *error += (first ? "\"" : ", \"") + op.Name + "\"";
        first = false;
      }
      *error += "; or a .F33, .F77 or .LUT file";
    }
  }
  return std::nullopt;
}

std::optional<TColor> ParseColour(std::string_view text) {
  std::array<int, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t comma = k < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto v = ParseInt(Trimmed(text.substr(0, comma)));
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    rgb[k] = *v;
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
    values[p->Name] = static_cast<int>(*colour);
    return TStatus::Ok();
  }
  const auto number = ParseInt(Trimmed(text));
  if (!number)
    return TStatus::Error(p->Name + " takes a whole number, not \"" + std::string(text) + "\"");
  if (*number < p->Decl.Min || *number > p->Decl.Max)
    return TStatus::Error(p->Name + " = " + std::to_string(*number) + " is out of range " +
                          std::to_string(p->Decl.Min) + " to " + std::to_string(p->Decl.Max));
  values[p->Name] = *number;
  return TStatus::Ok();
}

int OperationValue(const TOperation& op, const TOperationValues& values, std::string_view name) {
  if (const auto it = values.find(name); it != values.end()) return it->second;
  const TOperationParam* p = FindParam(op, name);
  if (!p) return 0;
  return p->IsColour ? static_cast<int>(p->DefaultColour) : p->Decl.Default;
}

TEditorState OperationEditor(const TOperationValues& values) {
  static const TOperation none;
  const auto value = [&](std::string_view name) { return OperationValue(none, values, name); };
  TEditorState editor = EditorDefaults();
  editor.WriteBack.Transparency =
      TWriteBackSettings::TransparencyFromPercent(value("Transparency"));
  editor.WriteBack.ChannelOn = {value("CBlue") != 0, value("CGreen") != 0, value("CRed") != 0};
  editor.Restrict.RestrictType = value("RestrictType");
  editor.Restrict.RestrictEpsilon = value("RestrictEpsilon");
  SetColorRecord(editor.ForeColor, static_cast<TColor>(value("ForeColor")));
  SetColorRecord(editor.BackColor, static_cast<TColor>(value("BackColor")));
  SetColorRecord(editor.LowColor, static_cast<TColor>(value("LowColor")));
  SetColorRecord(editor.HighColor, static_cast<TColor>(value("HighColor")));
  return editor;
}

TStatus CheckOperation(const TOperationStep& step) {
  return step.Op.Check ? step.Op.Check(step.Values) : TStatus::Ok();
}

TOperationResult RunOperation(const TOperationStep& step, TDocument& doc, IProgress& progress) {
  const TEditorState editor = OperationEditor(step.Values);
  return step.Op.Run(doc, editor, step.Values, progress);
}

}  // namespace korvane
