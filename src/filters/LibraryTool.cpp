#include "filters/LibraryTool.h"

#include <algorithm>
#include <cstring>

#include "app/Document.h"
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

constexpr int kBands = 8;
constexpr int kMinBandRows = 256;

void SetBorders(IplImage* image, int mode) {
  iplSetBorderMode(image, mode, IPL_SIDE_ALL, 0);
}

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

  // A band's headers are its own: the document's keep no region.
  bool failed = false;
  const auto runBand = [&](int from, int to) {
    IplROI region{0, 0, from, width, to - from};
    IplImage source = *work;
    IplImage target = *clean;
    source.roi = &region;
    target.roi = &region;
    iplSetErrStatus(IPL_StsOk);
    operation(&source, &target);
    if (iplGetErrStatus() < 0) failed = true;
  };
  // A few tall bands, one after another: the layer already spreads each over every core, and
  // Escape is seen between them.
  const int bandRows = how.Banded ? std::max(kMinBandRows, (rows + kBands - 1) / kBands) : rows;
  int done = 0;
  try {
    while (done < rows) {
      const int to = std::min(rows, done + bandRows);
      runBand(done, to);
      done = to;
      if (failed) break;
      if (done < rows && progress.ReportProgress(done - 1, rows)) break;
    }
    if (done == rows) progress.ReportProgress(rows, rows);
  } catch (...) {
    SetBorders(work, IPL_BORDER_CONSTANT);
    doc.CommitWork();
    doc.SetModified(wasModified);
    throw;
  }
  SetBorders(work, IPL_BORDER_CONSTANT);
  if (failed) {
    doc.CommitWork();  // the picture as it was over what the layer wrote
    doc.SetModified(wasModified);
    return TApplyOutcome::Failed;
  }
  // Rows no band reached still hold the picture as it was, in both images.
  const TWriteBack wb(editor);
  if (wb.NeedsBlend()) {
    TNoProgress quiet;
    (void)wb.BlendProcessedImage(doc.WorkBitmap(), doc.CleanBitmap(), editor.WriteBack.Transparency,
                                 quiet);
    doc.CommitWork();
  } else {
    doc.RestoreWork();
  }
  return done == rows ? TApplyOutcome::Completed : TApplyOutcome::Stopped;
}

}  // namespace korvane
