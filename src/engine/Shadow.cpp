#include "engine/Shadow.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/Color.h"
#include "engine/Document.h"
#include "engine/Stroke.h"
#include "ipl/ipl.h"

namespace korvane {

namespace {

// The shadow's opacity over the box, one byte a pixel in 4-byte rows as the layer's headers have
// them, blurred by the layer with a zero border, so the shadow fades at the edges.
void BlurAlpha(std::vector<std::uint8_t>& alpha, int w, int h, int kernel) {
  IplImage* header = iplCreateImageHeader(1, 0, IPL_DEPTH_8U, "GRAY", "GRAY", IPL_DATA_ORDER_PIXEL,
                                          IPL_ORIGIN_BL, IPL_ALIGN_4BYTES, w, h, nullptr);
  if (!header) return;
  header->imageData = alpha.data();
  header->imageDataOrigin = header->imageData;
  iplSetBorderMode(header, IPL_BORDER_CONSTANT, IPL_SIDE_ALL, 0);
  iplBlur(header, header, kernel, kernel, (kernel - 1) / 2, (kernel - 1) / 2);
  iplSetErrStatus(IPL_StsOk);
  iplDeallocate(header, IPL_IMAGE_HEADER);
}

}  // namespace

TShadowSettings ClampShadow(const TShadowSettings& s) {
  TShadowSettings c = s;
  c.ShadowType = kShadowTypeDecl.Clamp(s.ShadowType);
  c.ShadowX = kShadowXDecl.Clamp(s.ShadowX);
  c.ShadowY = kShadowYDecl.Clamp(s.ShadowY);
  c.ShadowKernel = kShadowKernelDecl.Clamp(s.ShadowKernel);
  c.ShadowCapacity = kShadowCapacityDecl.Clamp(s.ShadowCapacity);
  return c;
}

TRectI ApplyShadow(TDocument& doc, const TShadowSettings& settings, const TRectI& strokeBox) {
  const TShadowSettings s = ClampShadow(settings);
  if (s.ShadowType == ShadowNone || !doc.HasDocument()) return {};
  if (strokeBox.Width < 1 || strokeBox.Height < 1) return {};
  const int W = doc.ImageWidth(), H = doc.ImageHeight();
  // The box, grown for the blur, is held inside the image on all four sides.
  const int grow = s.ShadowBlur ? s.ShadowKernel : 0;
  const int x0 = std::max(strokeBox.X - grow, 0);
  const int y0 = std::max(strokeBox.Y - grow, 0);
  const int x1 = std::min(strokeBox.X + strokeBox.Width + grow, W);
  const int y1 = std::min(strokeBox.Y + strokeBox.Height + grow, H);
  const int w = x1 - x0, h = y1 - y0;
  if (w < 1 || h < 1) return {};

  const std::ptrdiff_t stride = doc.RowStride();
  std::uint8_t* work = doc.WorkPixels();
  const std::uint8_t* mask = doc.MaskPixels();

  // The alpha: the stroke's coverage weakened by the capacity, then blurred.
  const int alphaStride = (w + 3) & ~3;
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(alphaStride) * h);
  const int capacity = s.ShadowCapacity * 255 / 100;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* m = mask + (y0 + r) * stride + 3 * x0 + AppliedPlane;
    std::uint8_t* a = alpha.data() + static_cast<std::ptrdiff_t>(r) * alphaStride;
    if (capacity == 255) {
      for (int c = 0; c < w; ++c, m += 3) a[c] = *m;
    } else {
      for (int c = 0; c < w; ++c, m += 3) a[c] = static_cast<std::uint8_t>(*m * capacity / 255);
    }
  }
  if (s.ShadowBlur) BlurAlpha(alpha, w, h, s.ShadowKernel);

  // The painted stroke, kept before the shadow may fall on it.
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(3) * w * h);
  for (int r = 0; r < h; ++r)
    std::copy_n(work + (y0 + r) * stride + 3 * x0, 3 * w, kept.data() + 3 * r * w);

  // The shadow colour over the picture at the offset (memory rows grow upwards, so a positive
  // Y moves it down); whatever falls outside the image is cut off on every side.
  const int sx = x0 + s.ShadowX, sy = y0 - s.ShadowY;
  const int dx0 = std::max(sx, 0), dy0 = std::max(sy, 0);
  const int dx1 = std::min(sx + w, W), dy1 = std::min(sy + h, H);
  const std::uint8_t colour[3] = {BlueOf(s.ShadowColor), GreenOf(s.ShadowColor),
                                  RedOf(s.ShadowColor)};
  for (int y = dy0; y < dy1; ++y) {
    const std::uint8_t* a = alpha.data() + static_cast<std::ptrdiff_t>(y - sy) * alphaStride;
    std::uint8_t* p = work + y * stride;
    for (int x = dx0; x < dx1; ++x) {
      const int op = a[x - sx];
      if (op == 0) continue;
      std::uint8_t* q = p + 3 * x;
      if (op == 255) {
        q[0] = colour[0];
        q[1] = colour[1];
        q[2] = colour[2];
      } else {
        for (int k = 0; k < 3; ++k) q[k] = OverByte(colour[k], q[k], op);
      }
    }
  }

  // The stroke back over its shadow: opaque where it painted, or by its coverage for the dark
  // border, whose soft rim lets the shadow through.
  const bool byCoverage = s.ShadowType == ShadowDarkBorder;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* m = mask + (y0 + r) * stride + 3 * x0 + AppliedPlane;
    const std::uint8_t* k = kept.data() + 3 * r * w;
    std::uint8_t* p = work + (y0 + r) * stride + 3 * x0;
    for (int c = 0; c < w; ++c, m += 3, k += 3, p += 3) {
      if (*m == 0) continue;
      const int op = byCoverage ? *m : 255;
      if (op == 255) {
        p[0] = k[0];
        p[1] = k[1];
        p[2] = k[2];
      } else {
        for (int j = 0; j < 3; ++j) p[j] = OverByte(k[j], p[j], op);
      }
    }
  }

  TRectI changed{x0, y0, w, h};
  if (dx0 < dx1 && dy0 < dy1) {
    const int ux0 = std::min(x0, dx0), uy0 = std::min(y0, dy0);
    const int ux1 = std::max(x1, dx1), uy1 = std::max(y1, dy1);
    changed = TRectI{ux0, uy0, ux1 - ux0, uy1 - uy0};
  }
  return changed;
}

void CastStrokeShadow(TStroke& stroke, const TShadowSettings& settings) {
  const TStampBox box = stroke.StrokeBox;
  if (box.Empty()) return;
  const TRectI changed =
      ApplyShadow(stroke.Document(), settings,
                  TRectI{box.ColFrom, box.RowFrom, box.ColTo - box.ColFrom, box.RowTo - box.RowFrom});
  GrowBox(stroke.StrokeBox, TStampBox{changed.Y, changed.Y + changed.Height, changed.X,
                                      changed.X + changed.Width});
}

}  // namespace korvane
