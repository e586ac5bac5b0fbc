/*
 * Helpers the filter panels call: reading an edit field with a fallback, placing a host popup from
 * the window frame, moving filter records between user files and the host, and running a library
 * tool's apply or brush press. A record read back is accepted only when its payload is exactly
 * kFilterRecordBytes long; otherwise the host shows a status text and no record is returned.
 */
#include "engine/FilterPanelSupport.h"

#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>

#include <span>
#include <vector>

#include "engine/ToolPanel.h"
#include "engine/UserFiles.h"

std::int32_t FieldValue(const QLineEdit* field, std::int32_t otherwise) {
  bool ok = false;
  // The text is trimmed before toInt, so " 12 " gives 12, while empty text or "1.5" leaves ok
  // false and gives `otherwise`.
  const int value = field->text().trimmed().toInt(&ok);
  return ok ? value : otherwise;
}

void PopUnderPanel(IToolHost& host, const QFrame* panel, int number, int top) {
  QMenu* menu = host.Popup(number);
  if (!menu) return;
  const QWidget* window = panel->window();
  const QPoint origin = window->frameGeometry().topLeft();
  // The x adds the panel's offset inside the window to the frame's left; the y ignores the panel's
  // height in the window and uses only `top`.
  menu->popup({origin.x() + panel->mapTo(window, QPoint(0, 0)).x(), origin.y() + top});
}

std::optional<korvane::TFilterRecord> ReadUserRecord(IToolHost& host, const QString& fileName,
                                                     int kind) {
  std::vector<std::uint8_t> payload;
  korvane::ReadUserFile(host.UserFilterDirectory(), QFile::encodeName(fileName).toStdString(),
                        korvane::UserFileExtension(kind), true, &payload);
  // The payload size is the only check on ReadUserFile's outcome, so a longer file is refused as
  // well as a shorter one.
  if (payload.size() != korvane::kFilterRecordBytes) {
    host.ShowStatus("Cannot read the filter file \"" + fileName.toStdString() +
                    "\": it is missing or too short; nothing was loaded");
    return std::nullopt;
  }
  return korvane::FilterRecordFromBytes(std::span<const std::uint8_t, korvane::kFilterRecordBytes>(
      payload.data(), korvane::kFilterRecordBytes));
}

void SaveUserRecord(IToolHost& host, int kind, const char* caption,
                    const korvane::TFilterRecord& record) {
  const auto bytes = korvane::FilterRecordBytes(record);
  host.SaveUserFile(kind, caption, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void RunLibraryApply(IToolHost& host, const TLibraryEngine& engine) {
  // The document, editor and progress are taken from the host when RunApply calls the lambda, not
  // when it is built.
  RunApply(host, [&] { return engine(host.Document(), host.Editor(), host.Progress()); });
}

korvane::TToolCapture LibraryBrushCapture(IToolHost& host, korvane::BoxOperation operation) {
  korvane::TToolCapture capture;
  capture.Pixel = korvane::ScratchPixelRoutine(host.Document());
  capture.BrushColor = host.Editor().ForeColor;
  // The pixel routine reads the scratch image, which the processed-copy operation fills over each
  // stamp box.
  capture.UsesScratch = true;
  capture.ProcessedCopy = std::move(operation);
  return capture;
}
