// The whole-image driver every tool that computes a colour per pixel shares: undo copy, rows
// computed from the image as it was into WorkBitmap through the write-back (restrictions judged on
// the pixel as it was), commit. The computation reads the undo copy, which is the committed image
// at that moment, so each row can be committed as soon as it is done without changing what later
// rows read.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Progress.h"
#include "engine/ApplyOutcome.h"
#include "engine/EditorState.h"

namespace korvane {

class TDocument;

// Computes one row of colours from `before`, the image as it was (the undo copy, with the
// document's geometry): out gets 3 bytes per pixel, factors one per pixel (read only when the
// operation said it uses them). `row` is the memory row.
using TImageRowFn = std::function<void(int row, const std::uint8_t* before, std::uint8_t* out,
                                       float* factors)>;

// Who judges the restriction. The driver: a refused pixel is copied as it was. The tool: its
// computation gives a refused pixel its own colour, and every pixel goes through the write-back,
// so the variation and the limits reach refused pixels too.
enum class TRowRestriction { ByDriver, ByTool };

// The applying sequence for an operation that computes a colour per pixel: the undo copy, then
// per row the computation, the write-back into WorkBitmap and the commit of that row into
// CleanBitmap; a stopped run commits the rows it did not reach as they are.
TApplyOutcome ApplyImageRows(TDocument& doc, const TEditorState& editor, IProgress& progress,
                             bool usesFactors, const TImageRowFn& rowFn,
                             TRowRestriction restriction = TRowRestriction::ByDriver);

}  // namespace korvane
