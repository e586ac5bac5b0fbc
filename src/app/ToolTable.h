// One row per tool: what the main window needs to build its button and panel frame, show and
// hide the panel, write its status text, attach its popup and route the mouse to it. A new tool
// adds its row here; the main window only loops over the table.
#pragma once

#include <span>

#include "engine/Stroke.h"

class IToolHost;
class QFrame;
class TToolPanel;

// The popup the view shows on the right button while the tool is active.
enum class TToolPopup {
  None,
  Shapes,   // PMenu12, the shapes
  Retouch,  // PMenu11, the retouch application modes
};

// Builds the panel's controls into its frame; the panel lives as long as the frame.
using TPanelBuilder = TToolPanel* (*)(IToolHost& host, QFrame* frame);
// Reads the panel at a press.
using TCaptureFn = korvane::TToolCapture (*)(IToolHost& host, TToolPanel& panel);
// Mouse handlers, in image pixels. The press gets the panel (null when the row builds none).
using TPressFn = void (*)(IToolHost& host, TToolPanel* panel, int x, int y);
using TPointFn = void (*)(IToolHost& host, int x, int y);
using TNearFn = bool (*)(IToolHost& host, int x, int y);
using THideFn = void (*)(IToolHost& host);
// The panel was shown: `chosen` when its button was clicked, not when a tab gave the tool column
// back. The view's popup is already the row's; the handler may attach another.
using TShownFn = void (*)(IToolHost& host, TToolPanel* panel, bool chosen);

inline constexpr int kNarrowPanelWidth = 83;
inline constexpr int kWidePanelWidth = 281;

struct TToolEntry {
  int Code;                // ActiveTool while the tool is chosen
  const char* Button = nullptr;  // its button in the tool column; null for the tool of a tab
  const char* Caption;
  const char* Panel;       // its frame's name
  int PanelWidth;
  const char* StatusText;  // status panel 0 while the panel shows
  TToolPopup Popup;
  TPanelBuilder Build = nullptr;     // null: an empty frame for now
  TCaptureFn Capture = nullptr;      // null: a press paints nothing
  // Null where the default fits: a press takes the capture and begins a shape stroke; a drag
  // in the tool's own overlay continues it; the release ends it.
  TPressFn Press = nullptr;
  TPointFn Move = nullptr;
  TPointFn Release = nullptr;
  TNearFn HandCursor = nullptr;      // where the view shows the hand cursor; null: nowhere
  THideFn Hide = nullptr;            // what hiding the panel undoes; null: nothing
  TShownFn Shown = nullptr;          // what showing the panel starts; null: nothing
};

// The tool column's rows in order, then the tabs' tools.
std::span<const TToolEntry> ToolTable();
// The row of a tool code, or null.
const TToolEntry* FindTool(int code);
// The tool of a tab other than the first ("Basic", which shows the tool column): tab 1 is the
// first row without a button, and so on; null beyond them.
const TToolEntry* TabTool(int index);
