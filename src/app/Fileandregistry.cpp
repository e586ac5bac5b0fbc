/*
 * Builds one static table of stored settings and uses it to read them from an ISettingsStore and
 * write them back to it. Each row pairs a section and key with getter and setter lambdas into
 * TSettings. The row factories turn Boolean, enum and colour fields into integer accessors, so
 * loading and saving treat integer and Boolean rows the same way. LoadSettings walks the rows in
 * table order, then prunes the recent files and pushes the file formats into the I/O parameters.
 * SaveSettings first pulls the formats back from those parameters, then writes every row as text.
 */
#include "app/Fileandregistry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <type_traits>

#include "base/TextConvert.h"
#include "engine/Document.h"
#include "imageio/Vistelio.h"
#include "paint/FloodFill.h"

namespace korvane {

// A missing pair gives nullopt, so the caller falls back to a default; a stored empty text is
// still a value.
std::optional<std::string> TMemorySettingsStore::Read(const std::string& section,
                                                      const std::string& key) const {
  const auto it = Values.find({section, key});
  if (it == Values.end()) return std::nullopt;
  return it->second;
}

void TMemorySettingsStore::Write(const std::string& section, const std::string& key,
                                 const std::string& value) {
  // operator[] inserts or overwrites, so writing a pair twice keeps only the last value.
  Values[{section, key}] = value;
}

namespace {

// What the font dialog offers, in points.
constexpr int kMinFontSize = 1;
// The clamp range of the Font/Size row; LoadSettings holds a stored size of 5000 to 1000.
constexpr int kMaxFontSize = 1000;

using TGet = std::function<int(const TSettings&)>;
using TSet = std::function<void(TSettings&, int)>;

// Leaves the text accessors empty. With no fixed value, LoadSettings uses the value in force as
// the fallback.
TSettingRow IntegerRow(std::string section, std::string key, std::optional<int> fixed, int min,
                       int max, TGet get, TSet set) {
  TSettingRow row{std::move(section), std::move(key), TSettingType::Integer, fixed, {}, min, max,
                  std::move(get), std::move(set), {}, {}};
  return row;
}

// Stores a Boolean as an int in the range 0..1, so load and save go through the integer path; the
// wrappers convert at the bool boundary.
TSettingRow BooleanRow(std::string section, std::string key, std::optional<bool> fixed,
                       std::function<bool(const TSettings&)> get,
                       std::function<void(TSettings&, bool)> set) {
  std::optional<int> fixedInt;
  // A fixed true becomes 1 and a fixed false becomes 0; no fixed value keeps the current one as
  // the default.
  if (fixed) fixedInt = *fixed ? 1 : 0;
  return {std::move(section),
          std::move(key),
          TSettingType::Boolean,
          fixedInt,
          {},
          0,
          1,
          [get](const TSettings& s) { return get(s) ? 1 : 0; },
          [set](TSettings& s, int v) { set(s, v != 0); },
          {},
          {}};
}

// Leaves Get/Set empty and Min/Max zero. LoadSettings and SaveSettings must branch on Text before
// touching the integer accessors.
TSettingRow TextRow(std::string section, std::string key, std::optional<std::string> fixed,
                    std::function<std::string(const TSettings&)> get,
                    std::function<void(TSettings&, const std::string&)> set) {
  return {std::move(section), std::move(key), TSettingType::Text, {}, std::move(fixed), 0, 0, {},
          {}, std::move(get), std::move(set)};
}

// A brush value whose declaration gives section, key and range; the current value is the default.
template <auto Member>
TSettingRow BrushRow(const TBrushParam& decl) {
  using Field = std::remove_cvref_t<decltype(std::declval<BrushSettings&>().*Member)>;
  // Casts enums and bools to their int values, so any brush field can be written as a decimal
  // number.
  const TGet get = [](const TSettings& s) { return static_cast<int>(s.Editor.Brush.*Member); };
  const TSet set = [](TSettings& s, int v) {
    if constexpr (std::is_same_v<Field, bool>)
      s.Editor.Brush.*Member = v != 0;
    else
      s.Editor.Brush.*Member = static_cast<Field>(v);
  };
  // Bool fields become Boolean rows, so a stored "5" reads as true; other fields are clamped to
  // the declaration's Min and Max.
  if constexpr (std::is_same_v<Field, bool>)
    return BooleanRow(decl.Section, decl.Key, std::nullopt,
                      [get](const TSettings& s) { return get(s) != 0; },
                      [set](TSettings& s, bool v) { set(s, v ? 1 : 0); });
  else
    return IntegerRow(decl.Section, decl.Key, std::nullopt, decl.Min, decl.Max, get, set);
}

// The full int range makes LoadSettings' clamp a no-op, so every 32-bit value reaches the setter
// unchanged.
TSettingRow ColourRow(const char* key, TColorRecord TEditorState::*colour) {
  // Any 32-bit value reads; a colour keeps its low 24 bits.
  return IntegerRow(
      "Colors", key, std::nullopt, INT_MIN, INT_MAX,
      [colour](const TSettings& s) { return static_cast<int>((s.Editor.*colour).Color); },
      [colour](TSettings& s, int v) {
        // The mask runs after the cast; for example -1 stores 0xFFFFFF.
        SetColorRecord(s.Editor.*colour, static_cast<TColor>(v) & 0xFFFFFF);
      });
}

// A fixed default means a missing key resets the field to that value instead of keeping the
// current one.
TSettingRow FormatRow(const char* key, int fixed, int min, int max, int TFileFormats::*field) {
  return IntegerRow(
      "File_Formats", key, fixed, min, max,
      [field](const TSettings& s) { return s.Formats.*field; },
      [field](TSettings& s, int v) { s.Formats.*field = v; });
}

// Takes key, default and range from a declaration; the section is still always File_Formats.
TSettingRow FormatRow(const TParamDecl& decl, int TFileFormats::*field) {
  return FormatRow(decl.Key, decl.Default, decl.Min, decl.Max, field);
}

// With fixed defaulting to false, a missing flag reads as false; ApplyOrientation and KeepMetadata
// pass true.
TSettingRow FormatFlag(const char* key, bool TFileFormats::*field, bool fixed = false) {
  return BooleanRow(
      "File_Formats", key, fixed, [field](const TSettings& s) { return s.Formats.*field; },
      [field](TSettings& s, bool v) { s.Formats.*field = v; });
}

// A directory that no longer exists keeps the default.
TSettingRow DirectoryRow(const char* key, std::string TSettings::*field) {
  return TextRow(
      "Directory", key, std::nullopt, [field](const TSettings& s) { return s.*field; },
      [field](TSettings& s, const std::string& v) {
        // Passing an error_code makes is_directory report failure as false instead of throwing.
        std::error_code ignored;
        // An empty or vanished path fails this test and leaves the current directory in place.
        if (std::filesystem::is_directory(v, ignored)) s.*field = v;
      });
}

// For plain bool members of TSettings in any section; fixed may be nullopt to keep the current
// value.
TSettingRow SettingsFlag(const char* section, const char* key, std::optional<bool> fixed,
                         bool TSettings::*field) {
  return BooleanRow(
      section, key, fixed, [field](const TSettings& s) { return s.*field; },
      [field](TSettings& s, bool v) { s.*field = v; });
}

// Order matters: LoadSettings applies rows in this order, so a setter that reads another field
// needs that field's row earlier. For example, Falloff uses BrushSize, which is pushed before it.
std::vector<TSettingRow> BuildTable() {
  std::vector<TSettingRow> t;
  t.push_back(ColourRow("FPick", &TEditorState::ForeColor));
  t.push_back(ColourRow("BPick", &TEditorState::BackColor));
  t.push_back(ColourRow("DPick", &TEditorState::DivColor));
  t.push_back(ColourRow("LPick", &TEditorState::LowColor));
  t.push_back(ColourRow("HPick", &TEditorState::HighColor));

  t.push_back(IntegerRow(
      kTransparencyPercent.Section, kTransparencyPercent.Key, kTransparencyPercent.Default,
      kTransparencyPercent.Min, kTransparencyPercent.Max,
      [](const TSettings& s) { return s.TransparencyPercent; },
      [](TSettings& s, int v) {
        // Stores the slider percent and also recomputes WriteBack.Transparency from it, so the two
        // stay in step on load.
        s.TransparencyPercent = v;
        s.Editor.WriteBack.Transparency = TWriteBackSettings::TransparencyFromPercent(v);
      }));
  t.push_back(IntegerRow(
      "Globals", "Pixelvary", 0, 0, kMaxPixelVary,
      [](const TSettings& s) { return s.Editor.WriteBack.PixelVary; },
      [](TSettings& s, int v) { s.Editor.WriteBack.PixelVary = v; }));
  // Channels in pixel order: blue 0, green 1, red 2.
  for (const auto& [key, channel] : {std::pair{"CRed", 2}, std::pair{"CGreen", 1}, std::pair{"CBlue", 0}})
    t.push_back(BooleanRow(
        "Globals", key, true,
        [c = channel](const TSettings& s) {
          // Indexes by pixel order, so CRed reaches slot 2. The fixed true turns a missing channel
          // on.
          return s.Editor.WriteBack.ChannelOn[static_cast<std::size_t>(c)];
        },
        [c = channel](TSettings& s, bool v) {
          s.Editor.WriteBack.ChannelOn[static_cast<std::size_t>(c)] = v;
        }));

  t.push_back(BrushRow<&BrushSettings::BrushStyle>(kBrushStyle));
  t.push_back(BrushRow<&BrushSettings::ChalkDivisor>(kChalkDivisor));
  t.push_back(BrushRow<&BrushSettings::InvertIntensity>(kInvertIntensity));
  t.push_back(BrushRow<&BrushSettings::SolidStamp>(kSolidStamp));
  t.push_back(BrushRow<&BrushSettings::BrushSize>(kBrushSize));
  t.push_back(BrushRow<&BrushSettings::Capacity>(kCapacity));
  t.push_back(BrushRow<&BrushSettings::Jitter>(kJitter));
  t.push_back(BrushRow<&BrushSettings::RepeatCount>(kRepeatCount));
  t.push_back(BrushRow<&BrushSettings::FadeSize>(kFadeSize));
  t.push_back(BrushRow<&BrushSettings::FadeType>(kFadeType));
  t.push_back(BrushRow<&BrushSettings::ConnectedDrawing>(kConnectedDrawing));
  // Kept as a whole percent, the ceiling of the fraction.
  t.push_back(IntegerRow(
      kSizeVary.Section, kSizeVary.Key, std::nullopt, kSizeVary.Min, kSizeVary.Max,
      [](const TSettings& s) {
        // Gives the ceiling of the percent; 0.123 reads 13. The 1e-9 stops a product a hair above
        // a whole number, such as one from v / 100.0, rounding up to the next percent.
        return static_cast<int>(std::ceil(s.Editor.Brush.SizeVary * 100.0 - 1e-9));
      },
      [](TSettings& s, int v) { s.Editor.Brush.SizeVary = v / 100.0; }));
  t.push_back(BrushRow<&BrushSettings::ColorVary>(kColorVary));
  t.push_back(BrushRow<&BrushSettings::RecalcFalloff>(kRecalcFalloff));
  t.push_back(IntegerRow(
      kFalloffPercent.Section, kFalloffPercent.Key, std::nullopt, kFalloffPercent.Min,
      kFalloffPercent.Max, [](const TSettings& s) { return s.Editor.Brush.FalloffPercent; },
      [](TSettings& s, int v) {
        BrushSettings& b = s.Editor.Brush;
        b.FalloffPercent = v;
        // Recomputes FalloffStep from the BrushSize already loaded by the earlier kBrushSize row.
        b.FalloffStep = ComputeFalloffStep(b.BrushSize, b.FalloffPercent);
      }));
  t.push_back(BrushRow<&BrushSettings::LineVariant>(kLineVariant));
  t.push_back(BrushRow<&BrushSettings::LineThickness>(kLineThickness));
  t.push_back(BrushRow<&BrushSettings::LineCount>(kLineCount));
  t.push_back(BrushRow<&BrushSettings::IntensityVary>(kIntensityVary));
  t.push_back(BrushRow<&BrushSettings::BlurMargin>(kBlurMargin));
  t.push_back(BrushRow<&BrushSettings::BlurKernel>(kBlurKernel));
  t.push_back(BrushRow<&BrushSettings::BlurStamp>(kBlurStamp));
  t.push_back(BrushRow<&BrushSettings::BumpStamp>(kBumpStamp));
  t.push_back(BrushRow<&BrushSettings::BumpScale>(kBumpScale));
  t.push_back(BrushRow<&BrushSettings::BumpLimit>(kBumpLimit));
  t.push_back(BrushRow<&BrushSettings::BumpRoughness>(kBumpRoughness));
  t.push_back(BrushRow<&BrushSettings::BumpOffsetX>(kBumpOffsetX));
  t.push_back(BrushRow<&BrushSettings::BumpOffsetY>(kBumpOffsetY));

  // The brush dialog's panel of each style.
  for (int style = 1; style <= kBrushStyleCount; ++style)
    for (const TStyleParam& p : BrushStyleParams(style)) {
      // Each style's panel gets its own rows; the lambdas capture style and field by value, so
      // each row reaches only its own style.
      const TGet get = [style, field = p.Field](const TSettings& s) {
        return StyleValue(s.Editor.BrushDialog.Lines(style), field);
      };
      const TSet set = [style, field = p.Field](TSettings& s, int v) {
        SetStyleValue(s.Editor.BrushDialog.Lines(style), field, v);
      };
      // The LinesChecked field is stored as a Boolean; every other style field is clamped to its
      // parameter's range.
      if (p.Field == TStyleField::LinesChecked)
        t.push_back(BooleanRow(
            p.Param.Section, p.Param.Key, std::nullopt,
            [get](const TSettings& s) { return get(s) != 0; },
            [set](TSettings& s, bool v) { set(s, v ? 1 : 0); }));
      else
        t.push_back(IntegerRow(p.Param.Section, p.Param.Key, std::nullopt, p.Param.Min,
                               p.Param.Max, get, set));
    }

  // These format rows carry fixed defaults, so a missing key resets the option instead of keeping
  // the current one.
  t.push_back(FormatRow("BMP_Compression", 0, 0, 1, &TFileFormats::BMP_Compression));
  t.push_back(FormatRow("BMP_Version", 1, 0, 3, &TFileFormats::BMP_Version));
  t.push_back(TextRow(
      "File_Formats", "GIF_Version", std::string("GIF89a"),
      [](const TSettings& s) { return s.Formats.GIF_Version; },
      [](TSettings& s, const std::string& v) { s.Formats.GIF_Version = v; }));
  t.push_back(FormatFlag("GIF_Interlaced", &TFileFormats::GIF_Interlaced));
  t.push_back(FormatFlag("GIF_Transparent", &TFileFormats::GIF_Transparent));
  // The full int range leaves the code unclamped here; FormatsToIO maps unknown codes to gray.
  t.push_back(FormatRow("JPEG_ColorSpace", kJpegRgbCode, INT_MIN, INT_MAX,
                        &TFileFormats::JPEG_ColorSpace));
  t.push_back(FormatRow("JPEG_DCTMethod", 0, 0, 2, &TFileFormats::JPEG_DCTMethod));
  t.push_back(FormatFlag("JPEG_OptimalHuffman", &TFileFormats::JPEG_OptimalHuffman));
  t.push_back(FormatFlag("JPEG_Progressive", &TFileFormats::JPEG_Progressive));
  t.push_back(FormatRow(kJpegQuality, &TFileFormats::JPEG_Quality));
  t.push_back(FormatRow("JPEG_Smooth", 0, 0, 100, &TFileFormats::JPEG_Smooth));
  t.push_back(FormatRow("PCX_Compression", 0, 0, 1, &TFileFormats::PCX_Compression));
  t.push_back(FormatRow("PCX_Version", 5, 1, 5, &TFileFormats::PCX_Version));
  t.push_back(FormatRow("TIFF_Compression", 0, 0, 8, &TFileFormats::TIFF_Compression));
  t.push_back(FormatFlag("PNG_Interlaced", &TFileFormats::PNG_Interlaced));
  t.push_back(FormatRow("PNG_Compression", 0, 0, 9, &TFileFormats::PNG_Compression));
  t.push_back(FormatRow("PNG_Filter", 0, 0, 2, &TFileFormats::PNG_Filter));
  t.push_back(FormatRow("WEBP_Quality", 75, 0, 100, &TFileFormats::WEBP_Quality));
  t.push_back(FormatFlag("WEBP_Lossless", &TFileFormats::WEBP_Lossless));
  // Reads as true when the key is absent.
  t.push_back(FormatFlag("ApplyOrientation", &TFileFormats::ApplyOrientation, true));
  t.push_back(FormatFlag("KeepFileColors", &TFileFormats::KeepFileColors));
  t.push_back(FormatFlag("KeepMetadata", &TFileFormats::KeepMetadata, true));

  // Each of these keeps its current path unless the stored one is an existing directory.
  t.push_back(DirectoryRow("ImageOpen", &TSettings::ImageOpen));
  t.push_back(DirectoryRow("ImageSave", &TSettings::ImageSave));
  t.push_back(DirectoryRow("ImageUser", &TSettings::ImageUser));
  t.push_back(DirectoryRow("TutorHtml", &TSettings::TutorHtml));

  t.push_back(IntegerRow(
      "New_Image", "Width", kNewImageDefaultSide, kNewImageMinSide, kNewImageMaxSide,
      [](const TSettings& s) { return s.NewWidth; }, [](TSettings& s, int v) { s.NewWidth = v; }));
  t.push_back(IntegerRow(
      "New_Image", "Height", kNewImageDefaultSide, kNewImageMinSide, kNewImageMaxSide,
      [](const TSettings& s) { return s.NewHeight; },
      [](TSettings& s, int v) { s.NewHeight = v; }));
  // The index is held to the list of new-image backgrounds, 0 to count minus one.
  t.push_back(IntegerRow(
      "New_Image", "Color_index", 0, 0, kNewImageBackgroundCount - 1,
      [](const TSettings& s) { return s.NewColorIndex; },
      [](TSettings& s, int v) { s.NewColorIndex = v; }));

  t.push_back(IntegerRow(
      kRestrictSection, "Index", kDefaultRestrictType, kMinRestrictType, kMaxRestrictType,
      [](const TSettings& s) { return s.Editor.Restrict.RestrictType; },
      [](TSettings& s, int v) { s.Editor.Restrict.RestrictType = v; }));
  t.push_back(IntegerRow(
      kRestrictSection, "Epsylon", kDefaultRestrictEpsilon, kMinRestrictEpsilon,
      kMaxRestrictEpsilon, [](const TSettings& s) { return s.Editor.Restrict.RestrictEpsilon; },
      [](TSettings& s, int v) { s.Editor.Restrict.RestrictEpsilon = v; }));

  t.push_back(SettingsFlag("View", "Scroll", false, &TSettings::ScrollBars));
  t.push_back(SettingsFlag("View", "HRuler", false, &TSettings::HorizontalRuler));
  t.push_back(SettingsFlag("View", "VRuler", false, &TSettings::VerticalRuler));
  // A missing geometry loads as empty text rather than keeping the current one.
  t.push_back(TextRow(
      kWindowGeometrySection, kWindowGeometryKey, std::string(),
      [](const TSettings& s) { return s.WindowGeometry; },
      [](TSettings& s, const std::string& v) { s.WindowGeometry = v; }));

  // No fixed text: a missing font name leaves the current name.
  t.push_back(TextRow(
      "Font", "Name", std::nullopt, [](const TSettings& s) { return s.FontName; },
      [](TSettings& s, const std::string& v) { s.FontName = v; }));
  t.push_back(IntegerRow(
      "Font", "Size", std::nullopt, kMinFontSize, kMaxFontSize,
      [](const TSettings& s) { return s.FontSize; }, [](TSettings& s, int v) { s.FontSize = v; }));
  t.push_back(SettingsFlag("Font", "Bold", std::nullopt, &TSettings::FontBold));
  t.push_back(SettingsFlag("Font", "Italic", std::nullopt, &TSettings::FontItalic));
  t.push_back(SettingsFlag("Font", "Underline", std::nullopt, &TSettings::FontUnderline));
  t.push_back(SettingsFlag("Font", "StrikeOut", std::nullopt, &TSettings::FontStrikeOut));

  t.push_back(IntegerRow(
      "Undo", "Levels", kUndoLevelsDefault, kUndoLevelsMin, kUndoLevelsMax,
      [](const TSettings& s) { return s.UndoLevels; },
      [](TSettings& s, int v) { s.UndoLevels = v; }));
  // Both the default and the upper bound come from function calls, evaluated once when the table
  // is built.
  t.push_back(IntegerRow(
      "Undo", "MemoryMB", UndoMemoryDefaultMB(), kUndoMemoryMinMB, UndoMemoryMaxMB(),
      [](const TSettings& s) { return s.UndoMemoryMB; },
      [](TSettings& s, int v) { s.UndoMemoryMB = v; }));
  t.push_back(IntegerRow(
      kFillTolerance.Section, kFillTolerance.Key, kFillTolerance.Default, kFillTolerance.Min,
      kFillTolerance.Max, [](const TSettings& s) { return s.FillTolerance; },
      [](TSettings& s, int v) { s.FillTolerance = v; }));
  t.push_back(BrushRow<&BrushSettings::PressureUse>(kPressureUse));

  for (int i = 0; i < kRecentFileCount; ++i)
    t.push_back(TextRow(
        "Recent", "File" + std::to_string(i + 1), std::string(),
        [i](const TSettings& s) {
          // Slots past the list's end read as empty, so saving always writes File1 to File8, with
          // empty texts for unused places.
          return static_cast<std::size_t>(i) < s.RecentFiles.size()
                     ? s.RecentFiles[static_cast<std::size_t>(i)]
                     : std::string();
        },
        [i](TSettings& s, const std::string& v) {
          // Grows the list to reach slot i. Loading File3 into an empty list gives size 3 with two
          // empty places, which LoadSettings erases afterwards.
          s.RecentFiles.resize(std::max(s.RecentFiles.size(), static_cast<std::size_t>(i) + 1));
          s.RecentFiles[static_cast<std::size_t>(i)] = v;
        }));
  return t;
}

}  // namespace

std::span<const TSettingRow> SettingsTable() {
  // A function-local static, built on first call; the span stays valid for the life of the
  // program.
  static const std::vector<TSettingRow> table = BuildTable();
  return table;
}

void LoadSettings(const ISettingsStore& store, TSettings& settings) {
  // Cleared first because the Recent setters only grow the list by index; old entries would
  // otherwise survive.
  settings.RecentFiles.clear();
  for (const TSettingRow& row : SettingsTable()) {
    const std::optional<std::string> stored = store.Read(row.Section, row.Key);
    // Text rows: a stored text wins, then the fixed text; with neither, the current value stays.
    if (row.Type == TSettingType::Text) {
      if (stored)
        row.SetText(settings, *stored);
      else if (row.FixedText)
        row.SetText(settings, *row.FixedText);
      continue;
    }
    // The fallback is the fixed default if the row has one, else the field's current value.
    const int fallback = row.FixedDefault.value_or(row.Get(settings));
    const int value = stored ? TextToInt(*stored, fallback) : fallback;
    // Booleans collapse any non-zero number to 1. Integers are clamped, so "5000" for Font/Size
    // becomes 1000.
    if (row.Type == TSettingType::Boolean)
      row.Set(settings, value != 0 ? 1 : 0);
    else
      row.Set(settings, std::clamp(value, row.Min, row.Max));
  }
  // Recent files that are gone are dropped, as are the empty places.
  std::erase_if(settings.RecentFiles, [](const std::string& file) {
    std::error_code ignored;
    // The error_code overload keeps a failing check from throwing; it counts as a missing file.
    return file.empty() || !std::filesystem::is_regular_file(file, ignored);
  });
  // Runs after every row has been loaded, so the I/O parameters see the final format values.
  FormatsToIO(settings.Formats, settings.IOParams);
}

void SaveSettings(ISettingsStore& store, TSettings& settings) {
  // Pulls the I/O parameters back first, so options changed in the save dialog are what get
  // written.
  FormatsFromIO(settings.IOParams, settings.Formats);
  for (const TSettingRow& row : SettingsTable()) {
    // Boolean rows write "0" or "1" through their int wrappers; integers are written as decimal
    // text.
    if (row.Type == TSettingType::Text)
      store.Write(row.Section, row.Key, row.GetText(settings));
    else
      store.Write(row.Section, row.Key, std::to_string(row.Get(settings)));
  }
}

}  // namespace korvane
