// Settings kept between runs: one table of every stored value, in the order they are read and
// written, over a store of texts by section and key. Read once at the first activation, written
// once when the main window closes.
//
// Integers are decimal text, Booleans "0"/"1" (any non-zero number reads as true), texts as they
// are. A missing value, or a number that is not one, keeps the default: the value in force
// ("current") or the row's fixed one. Integers are held to their declared range; a colour keeps
// its low 24 bits; a directory that no longer exists keeps the default.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Fileformats.h"
#include "engine/EditorState.h"
#include "engine/UndoHistory.h"

namespace korvane {

class TIOParamsVals;

// Texts by section and key: the user's settings file, or memory in tests.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual std::optional<std::string> Read(const std::string& section,
                                          const std::string& key) const = 0;
  virtual void Write(const std::string& section, const std::string& key,
                     const std::string& value) = 0;
};

class TMemorySettingsStore final : public ISettingsStore {
 public:
  std::optional<std::string> Read(const std::string& section,
                                  const std::string& key) const override;
  void Write(const std::string& section, const std::string& key,
             const std::string& value) override;
  std::map<std::pair<std::string, std::string>, std::string> Values;
};

inline constexpr int kRecentFileCount = 8;
// Where the main window's place and size are kept: read before it is first shown.
inline constexpr const char* kWindowGeometrySection = "View";
inline constexpr const char* kWindowGeometryKey = "WindowGeometry";

// Everything the settings keep. The core's own state is reached through references; what only
// the window holds (dialog positions, directories, view checks, the font, the recent files) is
// carried here between the window and the store.
struct TSettings {
  TSettings(TEditorState& editor, TFileFormats& formats, TIOParamsVals& ioParams)
      : Editor(editor), Formats(formats), IOParams(ioParams) {}

  TEditorState& Editor;     // colours, channels, brush and its dialog, restrictions
  TFileFormats& Formats;    // the kept defaults of the save options
  TIOParamsVals& IOParams;  // what the save dialog's options edit; the formats go to and fro
  int TransparencyPercent = 0;  // the transparency slider
  std::string ImageOpen, ImageSave, ImageUser, TutorHtml;
  int NewWidth = 400;
  int NewHeight = 400;
  int NewColorIndex = 0;
  bool ScrollBars = false;
  bool HorizontalRuler = false;
  bool VerticalRuler = false;
  // The main window's place, size and state as the desktop gives them back (base64); empty until
  // the window has once been closed.
  std::string WindowGeometry;
  std::string FontName;
  int FontSize = 8;
  bool FontBold = false, FontItalic = false, FontUnderline = false, FontStrikeOut = false;
  std::vector<std::string> RecentFiles;  // newest first
  int UndoLevels = kUndoLevelsDefault;
  int UndoMemoryMB = UndoMemoryDefaultMB();
  int FillTolerance = 0;  // the Draw panel's "Fill tolerance"
};

enum class TSettingType { Integer, Boolean, Text };

// One stored value.
struct TSettingRow {
  std::string Section;
  std::string Key;
  TSettingType Type;
  std::optional<int> FixedDefault;  // none: the current value is the default (texts: below)
  std::optional<std::string> FixedText;
  int Min = 0;  // integers and Booleans
  int Max = 0;
  std::function<int(const TSettings&)> Get;  // integers and Booleans
  std::function<void(TSettings&, int)> Set;
  std::function<std::string(const TSettings&)> GetText;  // texts
  std::function<void(TSettings&, const std::string&)> SetText;
};

// The whole table, in reading and writing order.
std::span<const TSettingRow> SettingsTable();

// Reads every row (the defaults are the values in `settings` now); afterwards the kept file
// formats go to the I/O parameters and the recent files whose file is gone are dropped.
void LoadSettings(const ISettingsStore& store, TSettings& settings);
// The I/O parameters' formats come back first; then every row is written.
void SaveSettings(ISettingsStore& store, TSettings& settings);

}  // namespace korvane
