// What every tool built on the image-processing layer shares: the whole-image "Apply", which runs
// the layer from the picture as it is into the committed image band by band and then mixes or
// shows the result, and the brush form, which writes the layer's result in the scratch image
// under the brush.
#pragma once

#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"
#include "engine/Stroke.h"
#include "engine/Writeback.h"

namespace korvane {

class TDocument;

// Brush form: a pixel that already has its strength is left; else the scratch image's pixel under
// the cursor becomes the brush colour and is written with WriteBrushPixel.
PixelRoutine ScratchPixelRoutine(const TDocument& doc);

struct TLibraryApply {
  // The picture wraps round at its edges while the operation runs (constant 0 otherwise).
  bool Wrap = false;
  // The operation reads no further than its own neighbourhood of the source, so bands of rows
  // give what the whole picture gives. Repeated morphology reads its own results and runs as one
  // region (still on every core inside the layer, Escape seen between the layer's bands).
  bool Banded = true;
};

// Apply: the undo copy; the operation from WorkImage into CleanImage in bands of rows on every
// core (a band is one call of the layer on its thread, a few dozen rows of a wide photo), progress
// and Escape between bands; then the write-back's commit rule: blended into the picture when
// transparency, channels, variation or restrictions ask for it, shown as it is otherwise. A stop
// keeps the rows [0, k) done (for one region that reads its own results, nothing). A layer
// error leaves the picture as it was and answers Failed.
TApplyOutcome ApplyLibraryOperation(TDocument& doc, const TEditorState& editor, IProgress& progress,
                                    const BoxOperation& operation, const TLibraryApply& how);

}  // namespace korvane
