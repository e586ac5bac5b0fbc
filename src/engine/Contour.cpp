/*
 * Builds the contour: an edge filter chosen by style turns CleanImage into WorkImage through the
 * image-processing layer, a byte table scales every channel, and the blue channel is copied into
 * ContourPlane of the mask while the largest value is tracked. TContourState records that maximum,
 * the threshold derived from it by the tolerance, and the clip and in-use flags that ClearContour,
 * StoreContourSettings and UseContourAsStamp change. The threshold only reflects a real maximum
 * once CreateContour has run before StoreContourSettings. MakeContourPreview only reads WorkBitmap
 * and reverses each pixel's byte order.
 */
#include "engine/Contour.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/Filter3x3.h"
#include "ipl/ipl.h"

namespace korvane {

namespace {

// Lets a unique_ptr free kernels through iplDeleteConvKernel.
struct TKernelDeleter {
  void operator()(IplConvKernel* k) const { iplDeleteConvKernel(k); }
};
using TKernel = std::unique_ptr<IplConvKernel, TKernelDeleter>;

// Anchor (3, 3) is the kernel's centre and the layer divides the weighted sum by 2^shift; a null
// pointer means the kernel could not be created.
TKernel Kernel7x7(const std::array<int, 49>& values, int shift) {
  return TKernel(iplCreateConvKernel(7, 7, 3, 3, values.data(), shift));
}

// Returns false only when the kernel cannot be made; faults of the convolution itself surface
// through the layer's error status, which EdgeImage checks afterwards.
bool Convolve7x7(IplImage* src, IplImage* dst, const std::array<int, 49>& values, int shift) {
  TKernel kernel = Kernel7x7(values, shift);
  if (!kernel) return false;
  IplConvKernel* k = kernel.get();
  iplConvolve2D(src, dst, &k, 1, IPL_SUM);
  return true;
}

// "Contour 7x7": the outer ring +1, the inner 5 x 5 block -1.
std::array<int, 49> RingKernel() {
  // 24 ring cells at +1 and 25 inner cells at -1 sum to -1, so over a flat area of value v the two
  // parts nearly cancel, leaving -v.
  std::array<int, 49> k{};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      k[static_cast<std::size_t>(7 * y + x)] = (x == 0 || y == 0 || x == 6 || y == 6) ? 1 : -1;
  return k;
}

// Gaussian 5x5 into a picture of its own, then the largest-difference 3x3 rule with all weights
// -1 from it into WorkImage. The committed image and the undo copy stay as they are.
bool GaussDiff(TDocument& doc) {
  // The blurred copy uses the document's row stride so the header and the filter see the same
  // layout; it is declared before scratch, so the header is destroyed before the pixels it points
  // at.
  const std::ptrdiff_t stride = doc.RowStride();
  std::vector<std::uint8_t> blurred(static_cast<std::size_t>(stride) *
                                    static_cast<std::size_t>(doc.ImageHeight()));
  TIplHeader scratch = CreateImageHeader(doc.ImageWidth(), doc.ImageHeight(), blurred.data());
  if (!scratch) return false;
  if (iplFixedFilter(doc.CleanImage(), scratch.get(), IPL_GAUSSIAN_5x5) != 0) return false;
  TFilterRecord record;
  std::fill_n(record.Coef.begin(), 9, -1);
  record.Divisor = 1;
  record.Bias = 0;
  record.Mode = FilterDiff;
  // All channels at their full range: the user's channel limits are not the contour's.
  TEditorState full;
  full.LowColor.PixelBytes = {0, 0, 0, 0};
  full.HighColor.PixelBytes = {255, 255, 255, 0};
  const TFilter3x3 filter(record, full, doc.ImageWidth(), doc.ImageHeight(), stride);
  std::uint8_t* work = doc.WorkPixels();
  const std::uint8_t* source = blurred.data();
  // Each band writes only its own rows of WorkImage and only reads the blurred copy, so the bands
  // need no locking.
  ParallelBands(doc.ImageHeight(), [&](int from, int to) {
    for (int row = from; row < to; ++row) filter.FilterRow(source, row, work + row * stride);
  });
  return true;
}

// Runs the chosen filter from CleanImage into WorkImage. Failure is either a false return from a
// stage or a negative error status left by the layer, which is the only sign the median filter
// gives; work is then restored from clean and false is returned.
bool EdgeImage(TDocument& doc, int style) {
  IplImage* clean = doc.CleanImage();
  IplImage* work = doc.WorkImage();
  // Reset first, so an error left by an earlier call does not count as a failure of this one.
  iplSetErrStatus(IPL_StsOk);
  bool made = true;
  // Two-stage styles run their second stage in place: the layer allows source = destination.
  switch (style) {
    case ContourSobelH:
      made = iplFixedFilter(clean, work, IPL_SOBEL_3x3_H) == 0;
      break;
    case ContourSobelV:
      made = iplFixedFilter(clean, work, IPL_SOBEL_3x3_V) == 0;
      break;
    case ContourGaussLaplace:
      made = iplFixedFilter(clean, work, IPL_GAUSSIAN_3x3) == 0 &&
             iplFixedFilter(work, work, IPL_LAPLACIAN_3x3) == 0;
      break;
    case ContourBlurHighPass: {
      std::array<int, 49> threes{};
      threes.fill(3);
      // Shift 7 divides by 128, not 147: the blur brightens a little.
      made = Convolve7x7(clean, work, threes, 7) &&
             iplFixedFilter(work, work, IPL_HIPASS_5x5) == 0;
      break;
    }
    case ContourMedianLaplace:
      iplMedianFilter(clean, work, 9, 9, 4, 4);
      made = iplFixedFilter(work, work, IPL_LAPLACIAN_5x5) == 0;
      break;
    case ContourGaussDiff:
      made = GaussDiff(doc);
      break;
    default:
      // Contour7x7, and any other style value, uses the ring kernel without shift.
      made = Convolve7x7(clean, work, RingKernel(), 0);
      break;
  }
  if (!made || iplGetErrStatus() < 0) {
    iplSetErrStatus(IPL_StsOk);
    doc.RestoreWork();
    return false;
  }
  return true;
}

}  // namespace

// Example: maximum 200 and tolerance 20 give trunc(40.0) = 40; a maximum of 0 gives 0.
std::uint8_t ContourThresholdOf(int contourMax, double tolerance) {
  const double t = std::trunc(contourMax * tolerance * 0.01);
  return static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
}

// Example: position 33 gives a diagonal of about 708669596; for byte 255, (255 x 708669596 + 2^30)
// >> 31 is 84, matching 255 x 0.33 = 84.15 rounded half up. The min keeps entries at 255 or below.
std::array<std::uint8_t, 256> ContourGainTable(int grayPercent) {
  const double gain = kContourGray.Clamp(grayPercent) * 0.99999999 * 0.01;
  const auto diagonal =
      static_cast<std::int64_t>(std::trunc(gain * 2147483648.0 * 0.999999999));
  std::array<std::uint8_t, 256> table{};
  for (std::int64_t v = 0; v < 256; ++v)
    table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(
        std::min<std::int64_t>(255, (v * diagonal + (std::int64_t{1} << 30)) >> 31));
  return table;
}

bool CreateContour(TDocument& doc, TContourState& state, int style, int grayPercent) {
  if (!doc.HasDocument()) return false;
  // The style is held to the dialog's range: 0 becomes Sobel H and 9 becomes the 7x7 ring.
  if (!EdgeImage(doc, std::clamp(style, 1, kContourStyleCount))) return false;
  // The gain and the plane copy in one pass: the twist's diagonal is the same for every
  // channel, so one table serves all three.
  const std::array<std::uint8_t, 256> gain = ContourGainTable(grayPercent);
  const std::ptrdiff_t stride = doc.RowStride();
  const int width = doc.ImageWidth();
  std::uint8_t* work = doc.WorkPixels();
  std::uint8_t* mask = doc.MaskPixels();
  // Each band keeps its own maximum and merges it into this shared value once, at its end.
  std::atomic<int> largest{0};
  ParallelBands(doc.ImageHeight(), [&](int from, int to) {
    int most = 0;
    for (int row = from; row < to; ++row) {
      std::uint8_t* w = work + row * stride;
      std::uint8_t* m = mask + row * stride + ContourPlane;
      for (int x = 0; x < width; ++x, w += 3, m += 3) {
        const std::uint8_t blue = gain[w[0]];
        w[0] = blue;
        w[1] = gain[w[1]];
        w[2] = gain[w[2]];
        *m = blue;
        most = std::max<int>(most, blue);
      }
    }
    int seen = largest.load();
    // compare_exchange_weak reloads seen when it fails, so the loop ends as soon as the shared
    // value is already at least most.
    while (most > seen && !largest.compare_exchange_weak(seen, most)) {
    }
  });
  // A picture without any edge response gives 0 here.
  state.ContourMax = static_cast<std::uint8_t>(largest.load());
  state.ContourExists = true;
  return true;
}

// Only the contour plane of the mask is cleared; the stroke planes and the tolerance stay as they
// are.
void ClearContour(TDocument& doc, TContourState& state) {
  if (doc.HasDocument()) doc.ClearMaskPlanes(false, true, false);
  state.ContourExists = false;
  state.ContourClip = false;
  state.InUse = false;
  state.ContourThreshold = 255;
  state.ContourMax = 255;
}

// The threshold uses the ContourMax of the last CreateContour, or 255 after a clear: tolerance 20
// on 255 gives 51.
void StoreContourSettings(TContourState& state, bool clip, int tolerance) {
  state.ContourClip = clip;
  state.ContourTolerance = kContourTolerance.Clamp(tolerance);
  state.ContourThreshold = ContourThresholdOf(state.ContourMax, state.ContourTolerance);
}

// Source and destination are the same mask buffer at different byte positions; the largest value
// CopyPlane returns is not used.
void UseContourAsStamp(TDocument& doc, TContourState& state) {
  if (!doc.HasDocument()) return;
  std::uint8_t* mask = doc.MaskPixels();
  doc.CopyPlane(mask, mask, ContourPlane, StampPlane);
  state.InUse = true;
}

// Example: a 600 x 300 picture with side 150 gives scale 0.25 and a 150 x 75 preview, whose row y
// reads source row 4y; the min keeps every index inside the picture.
TContourPreview MakeContourPreview(const TDocument& doc, int side) {
  TContourPreview preview;
  if (!doc.HasDocument() || side < 1) return preview;
  const int w = doc.ImageWidth(), h = doc.ImageHeight();
  const double scale = static_cast<double>(side) / std::max(w, h);
  preview.Width = std::max(1, static_cast<int>(w * scale));
  preview.Height = std::max(1, static_cast<int>(h * scale));
  preview.Rgb.resize(static_cast<std::size_t>(3) * preview.Width * preview.Height);
  const TDib& work = doc.WorkBitmap();
  std::uint8_t* out = preview.Rgb.data();
  for (int y = 0; y < preview.Height; ++y) {
    const std::uint8_t* row =
        work.ScanLine(std::min(h - 1, static_cast<int>(std::int64_t{y} * h / preview.Height)));
    for (int x = 0; x < preview.Width; ++x, out += 3) {
      const std::uint8_t* p =
          row + 3 * std::min(w - 1, static_cast<int>(std::int64_t{x} * w / preview.Width));
      // Work pixels are stored blue, green, red; the preview writes them in reverse order.
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
  }
  return preview;
}

// CLIP only when a contour exists and the clip setting is on.
const char* ContourStatusText(const TContourState& state) {
  if (!state.ContourExists) return "Contour: OFF";
  return state.ContourClip ? "Contour: CLIP" : "Contour: ON";
}

}  // namespace korvane
