// What the filter panels share: numbers read from edit fields, popups placed under the main
// window's top, and filter records read from user files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "engine/FilterRecord.h"
#include "engine/LibraryTool.h"
#include "engine/ToolHost.h"

class QFrame;
class QLineEdit;

// The integer a field holds, or `otherwise` for anything else.
std::int32_t FieldValue(const QLineEdit* field, std::int32_t otherwise);

// Pops the host's popup `number` at the main window's left plus the panel's, and its top plus
// `top`.
void PopUnderPanel(IToolHost& host, const QFrame* panel, int number, int top);

// The record of the user file `fileName` of `kind` (33 or 77); none, with a status text, when it
// is missing or short.
std::optional<korvane::TFilterRecord> ReadUserRecord(IToolHost& host, const QString& fileName,
                                                     int kind);

// The record's bytes to the host's save dialog.
void SaveUserRecord(IToolHost& host, int kind, const char* caption,
                    const korvane::TFilterRecord& record);

// "Apply" of a library tool: its whole-image engine while the host is busy; a layer error leaves
// the picture as it was and says so in the status bar.
using TLibraryEngine = std::function<korvane::TApplyOutcome(
    korvane::TDocument&, const korvane::TEditorState&, korvane::IProgress&)>;
void RunLibraryApply(IToolHost& host, const TLibraryEngine& engine);

// A library tool's press: the operation computed into the scratch image over each stamp box and
// written under the brush.
korvane::TToolCapture LibraryBrushCapture(IToolHost& host, korvane::BoxOperation operation);
