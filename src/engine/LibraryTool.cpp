#include "engine/LibraryTool.h"

#include <algorithm>
#include <cstring>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "ipl/ipl.h"

namespace korvane {

PixelRoutine ScratchPixelRoutine(const TDocument& doc) {
  return [&doc](TWriteBack& wb) {
    if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
    const IplImage* scratch = doc.ScratchImage();
    if (!scratch || !scratch->imageData) return;
    const std::uint8_t* p = scratch->imageData +
                            static_cast<std::ptrdiff_t>(wb.CurY) * scratch->widthStep +
                            3 * static_cast<std::ptrdiff_t>(wb.CurX);
    std::memcpy(wb.BrushColor.PixelBytes.data(), p, 3);
    wb.BrushColor.Factor = 1.0f;
    wb.WriteBrushPixel();
  };
}

namespace {

// A band is the layer's call on one thread. Tall enough that the rows a neighbourhood reaches
// beyond it, and the layer's setting up, cost little (the layer's median needs 64 rows for its
// fast path); small enough that one thread finishes a band of a wide photo in a small part of a
// second, since Escape is seen between bands.
constexpr int kBandPixels = 1 << 18;
constexpr int kMinBandRows = 64;
constexpr int kMaxBandRows = 256;

// The operation's rows do not depend on the cut, so the cut may follow the width.
int LibraryBandRows(int width) {
  return std::clamp((kBandPixels + width - 1) / std::max(width, 1), kMinBandRows, kMaxBandRows);
}

void SetBorders(IplImage* image, int mode) {
  iplSetBorderMode(image, mode, IPL_SIDE_ALL, 0);
}

// The layer refused a band.
struct TRefused {};

// Passes a repeated operation's polls on, and not the ends of its passes: the whole operation
// ends once, when the caller says so.
class TPassesProgress final : public IProgress {
 public:
  explicit TPassesProgress(IProgress& progress) : progress_(progress) {}
  bool ReportProgress(int row, int rows) override {
    return row < rows && progress_.ReportProgress(row, rows);
  }

 private:
  IProgress& progress_;
};

}  // namespace

TApplyOutcome ApplyLibraryOperation(TDocument& doc, const TEditorState& editor, IProgress& progress,
                                    const BoxOperation& operation, const TLibraryApply& how) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  const bool wasModified = doc.Modified();
  if (!doc.SaveUndo()) return TApplyOutcome::NoUndo;
  IplImage* work = doc.WorkImage();
  IplImage* clean = doc.CleanImage();
  const int rows = doc.ImageHeight();
  const int width = doc.ImageWidth();
  if (how.Wrap) SetBorders(work, IPL_BORDER_WRAP);

  // A region's headers are its own: the document's keep no region.
  const auto runRegion = [&](int from, int to) {
    IplROI region{0, 0, from, width, to - from};
    IplImage source = *work;
    IplImage target = *clean;
    source.roi = &region;
    target.roi = &region;
    iplSetErrStatus(IPL_StsOk);
    operation(&source, &target);
    if (iplGetErrStatus() < 0) throw TRefused{};
  };
  // The picture as it was over what the layer wrote.
  const auto putBack = [&] {
    SetBorders(work, IPL_BORDER_CONSTANT);
    doc.CommitWork();
    doc.SetModified(wasModified);
  };
  int done = 0;
  try {
    if (how.Banded) {
      // Bands on every core, each a call of the layer on its own thread; the rows finished are
      // always a block from the first, as one thread would leave them.
      done = ForEachBand(
          rows, progress, [&](int from, int to) { iplOnThisThread([&] { runRegion(from, to); }); },
          LibraryBandRows(width));
    } else {
      // One region that reads its own results, the layer spreading it over every core and
      // polling Escape between its bands. Half a pass is no picture: a stop keeps none of it.
      TPassesProgress passes(progress);
      if (!iplWithProgress(passes, [&] { runRegion(0, rows); })) {
        progress.ReportProgress(rows, rows);
        putBack();
        return TApplyOutcome::Stopped;
      }
      progress.ReportProgress(rows, rows);
      done = rows;
    }
  } catch (const TRefused&) {
    // Bands end their progress themselves.
    if (!how.Banded) progress.ReportProgress(rows, rows);
    putBack();
    return TApplyOutcome::Failed;
  } catch (...) {
    if (!how.Banded) progress.ReportProgress(rows, rows);
    putBack();
    throw;
  }
  SetBorders(work, IPL_BORDER_CONSTANT);
  // Rows no band reached still hold the picture as it was, in both images.
  const TWriteBack wb(editor);
  if (!wb.NeedsBlend()) {
    doc.RestoreWork();
    return done == rows ? TApplyOutcome::Completed : TApplyOutcome::Stopped;
  }
  // After a stop the rows kept are mixed at once; otherwise the mixing may be stopped too, the
  // rows it reached being kept.
  TNoProgress quiet;
  const bool blendStopped =
      wb.BlendProcessedImage(doc.WorkBitmap(), doc.CleanBitmap(), editor.WriteBack.Transparency,
                             done == rows ? progress : quiet, done);
  doc.CommitWork();
  return done == rows && !blendStopped ? TApplyOutcome::Completed : TApplyOutcome::Stopped;
}

}  // namespace korvane
