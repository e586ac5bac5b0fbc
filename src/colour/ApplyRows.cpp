/*
 * Applies a per-row colour operation to the whole image with undo, bands and progress. rowFn
 * computes each row from the undo copy, either straight into the working image or into scratch
 * colours and factors. Those are then written back by one of two routes: WriteSimpleRow when only
 * transparency and limits apply, or WriteImagePixel per pixel otherwise. Each finished row is
 * copied into the clean image. On an exception everything is rolled back to the undo copy; when
 * progress stops early, the rows not reached are committed unchanged.
 */
#include "colour/ApplyRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/Document.h"
#include "base/Parallel.h"
#include "colour/Writeback.h"

namespace korvane {

namespace {

using Limits = std::array<std::uint8_t, 3>;

// The first three bytes give the per-channel limit in pixel byte order.
Limits LimitBytes(const TColorRecord& color) {
  return {color.PixelBytes[0], color.PixelBytes[1], color.PixelBytes[2]};
}

// The write-back of a row when neither variation, restrictions, factors nor a switched-off
// channel are involved: WriteImagePixel's arithmetic with those terms left out.
void WriteSimpleRow(const std::uint8_t* clean, const std::uint8_t* colours, std::uint8_t* work,
                    int width, std::int32_t t, const Limits& low, const Limits& high) {
  // t weighs the original pixel and keep the computed colour; with t at half the scale each
  // contributes half, e.g. clean 200 and colour 100 give 100 + 50 = 150 before clamping.
  const std::int64_t keep = TransparencyScale - t;
  const int n = 3 * width;
  // With no transparency the result is the colour itself, only forced into the limits.
  if (t == 0) {
    for (int i = 0; i < n; i += 3) {
      work[i] = ClampToLimits(colours[i], low[0], high[0]);
      work[i + 1] = ClampToLimits(colours[i + 1], low[1], high[1]);
      work[i + 2] = ClampToLimits(colours[i + 2], low[2], high[2]);
    }
    return;
  }
  for (int i = 0; i < n; i += 3) {
    for (int k = 0; k < 3; ++k) {
      // Each term is shifted down on its own, so the sum can fall one below the exact mix.
      const std::int64_t a = (std::int64_t{clean[i + k]} * t) >> TransparencyShift;
      const std::int64_t b = (std::int64_t{colours[i + k]} * keep) >> TransparencyShift;
      work[i + k] = ClampToLimits(a + b, low[static_cast<std::size_t>(k)],
                                  high[static_cast<std::size_t>(k)]);
    }
  }
}

}  // namespace

TApplyOutcome ApplyImageRows(TDocument& doc, const TEditorState& editor, IProgress& progress,
                             bool usesFactors, const TImageRowFn& rowFn) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  // Remembered so that a rollback can restore the modified flag too.
  const bool wasModified = doc.Modified();
  // Returning here leaves the image untouched.
  if (!doc.SaveUndo()) return TApplyOutcome::NoUndo;
  const TWriteBack wb(editor);
  const TRestriction& restriction = wb.Restriction();
  const int width = doc.ImageWidth();
  const int rows = doc.ImageHeight();
  const std::ptrdiff_t stride = doc.RowStride();
  std::uint8_t* work = doc.WorkPixels();
  std::uint8_t* clean = doc.CleanPixels();
  const std::uint8_t* before = doc.UndoPixels();
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);

  const auto& ws = editor.WriteBack;
  const std::int32_t t = std::clamp(ws.Transparency, 0, TransparencyScale);
  const Limits low = LimitBytes(editor.LowColor);
  const Limits high = LimitBytes(editor.HighColor);
  const bool allOn = ws.ChannelOn[0] && ws.ChannelOn[1] && ws.ChannelOn[2];
  // Without variation, restriction, factors or a switched-off channel, the write-back reduces to a
  // transparency mix plus clamping.
  const bool simple = !usesFactors && allOn && ws.PixelVary <= 0 && !restriction.Active();
  // The write-back then gives the computed colour itself: compute straight into the image.
  const bool direct = simple && t == 0 && low == Limits{0, 0, 0} && high == Limits{255, 255, 255};

  // What one band works with besides the image: rows of colours, factors and restriction passes.
  struct TScratch {
    std::vector<std::uint8_t> colours;
    std::vector<float> factors;
    std::vector<std::uint8_t> pass;
  };
  const auto computeRow = [&](int row, std::uint8_t* w, TScratch& s) {
    // The undo row is the pixel as it was before the operation; it serves as the clean side of the
    // mix.
    const std::uint8_t* c = before + row * stride;
    if (direct) {
      // rowFn writes into the work row directly; the scratch colour buffer is empty in this mode.
      rowFn(row, before, w, s.factors.data());
      return;
    }
    rowFn(row, before, s.colours.data(), s.factors.data());
    if (simple) {
      WriteSimpleRow(c, s.colours.data(), w, width, t, low, high);
      return;
    }
    // Pass flags exist only when a restriction is active; the buffer is sized to width then, else
    // to 0.
    if (restriction.Active()) RestrictRow(restriction, c, width, s.pass.data());
    TColorRecord colour;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = w + 3 * x;
      // Starts from the original pixel, so a pixel that fails the restriction keeps it;
      // WriteImagePixel mixes into p.
      std::memcpy(p, c + 3 * x, 3);
      if (restriction.Active() && !s.pass[static_cast<std::size_t>(x)]) continue;
      std::memcpy(colour.PixelBytes.data(), s.colours.data() + 3 * x, 3);
      colour.Factor = usesFactors ? s.factors[static_cast<std::size_t>(x)] : 1.0f;
      wb.WriteImagePixel(p, t, colour);
    }
  };
  int done = 0;
  try {
    done = ForEachBand(rows, progress, [&](int from, int to) {
      // Each band gets its own scratch, so bands do not share buffers; factors start at 1 for
      // operations that leave them alone.
      TScratch s{std::vector<std::uint8_t>(direct ? 0 : rowBytes),
                 std::vector<float>(static_cast<std::size_t>(width), 1.0f),
                 std::vector<std::uint8_t>(restriction.Active() ? static_cast<std::size_t>(width)
                                                                : 0)};
      for (int row = from; row < to; ++row) {
        std::uint8_t* w = work + row * stride;
        computeRow(row, w, s);
        // Keeps the clean image equal to the working image row by row.
        std::memcpy(clean + row * stride, w, rowBytes);
      }
    });
  } catch (...) {
    // Nothing half-done stays: the picture is the undo copy again, which holds it as it was.
    for (int row = 0; row < rows; ++row) {
      // Both images return to the undo copy, including rows already finished.
      std::memcpy(work + row * stride, before + row * stride, rowBytes);
      std::memcpy(clean + row * stride, before + row * stride, rowBytes);
    }
    doc.SetModified(wasModified);
    // The exception still reaches the caller after the rollback.
    throw;
  }
  // The rows not reached are committed as they are.
  for (int row = done; row < rows; ++row)
    std::memcpy(clean + row * stride, work + row * stride, rowBytes);
  // Stopped means the progress ended the run before the last row.
  return done == rows ? TApplyOutcome::Completed : TApplyOutcome::Stopped;
}

}  // namespace korvane
