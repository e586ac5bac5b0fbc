/*
 * Computes where the image view puts its bitmap, with RoundHalfEven as the one rounding rule
 * throughout. Layout turns Zoom, the bitmap size and the client size into a cached zoomed size,
 * drawn (clipped) size and centring offsets. The conversions, SourceRect and DisplayedPixel read
 * that cache, so Layout must run after any input changes and before they are used. GetMaxViewXY
 * and ClampView bound the scroll origin, and FitZoom searches for the zoom that shows a whole
 * bitmap.
 */
#include "view/ViewGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace korvane {

int RoundHalfEven(long double v) {
  // nearbyint follows the current rounding mode, which is to-nearest-even by default.
  const long double r = std::nearbyint(v);
  // Results beyond the int range saturate instead of overflowing the cast.
  if (r >= static_cast<long double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<long double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

void TViewGeometry::GetMaxViewXY(int& maxX, int& maxY) const {
  maxX = maxY = 0;
  if (Zoom <= 0) return;
  const long double f = Zoom / 100.0L;
  const int zw = RoundHalfEven(BitmapWidth * f);
  const int zh = RoundHalfEven(BitmapHeight * f);
  // A bitmap that zooms to nothing, such as an empty one, leaves nothing to scroll.
  if (zw < 1 || zh < 1) return;
  // The test uses the outer size, scroll bars included. If the image fits the whole control, no
  // bar is needed and both maxima stay 0 even where the client alone is smaller, e.g. outer
  // 500x400, client 483x383, zoomed 490x390.
  if (OuterWidth >= zw && OuterHeight >= zh) return;
  // Otherwise the maximum is how far the zoomed image overhangs the client, e.g. zoomed 1200 in a
  // client of 800 gives 400.
  maxX = std::max(0, zw - ClientWidth);
  maxY = std::max(0, zh - ClientHeight);
}

bool TViewGeometry::ClampView() {
  int maxX = 0, maxY = 0;
  GetMaxViewXY(maxX, maxY);
  bool changed = false;
  // Only lowers the origin; a negative value is left as it is.
  if (ViewX > maxX) {
    ViewX = maxX;
    changed = true;
  }
  if (ViewY > maxY) {
    ViewY = maxY;
    changed = true;
  }
  return changed;
}

int FitZoom(int bitmapWidth, int bitmapHeight, int clientWidth, int clientHeight, int maxZoom) {
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return 100;
  const auto fits = [&](int zoom) {
    return RoundHalfEven(bitmapWidth / 100.0L * zoom) <= clientWidth &&
           RoundHalfEven(bitmapHeight / 100.0L * zoom) <= clientHeight;
  };
  // Binary search that keeps lo fitting (or 1) and hi not fitting. Example: a 1000x500 bitmap in
  // 640x480 with maxZoom 400. At 64 it is 640x320 and fits; at 65 it is 650 wide and does not, so
  // the result is 64.
  int lo = 1, hi = std::max(1, maxZoom);
  if (fits(hi)) return hi;
  while (hi - lo > 1) {  // fits(lo) or lo == 1; !fits(hi)
    const int mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  // When not even 1 percent fits, 1 is returned anyway.
  return lo;
}

void TViewGeometry::Layout() {
  // The zoomed size is the whole bitmap at Zoom, and the drawn size clips it to the client, e.g.
  // 800 wide at 150 gives 1200, drawn as 1000 in a client of 1000.
  zoomedWidth_ = RoundHalfEven(BitmapWidth / 100.0L * Zoom);
  zoomedHeight_ = RoundHalfEven(BitmapHeight / 100.0L * Zoom);
  drawnWidth_ = std::max(0, std::min(zoomedWidth_, ClientWidth));
  drawnHeight_ = std::max(0, std::min(zoomedHeight_, ClientHeight));
  offsetX_ = offsetY_ = 0;
  if (Center) {
    // Integer division puts an odd spare pixel on the right or bottom, e.g. client 1000 and drawn
    // 801 give offset 99, with 100 left over on the right.
    if (drawnWidth_ < ClientWidth) offsetX_ = (ClientWidth - drawnWidth_) / 2;
    if (drawnHeight_ < ClientHeight) offsetY_ = (ClientHeight - drawnHeight_) / 2;
  }
}

int TViewGeometry::XScr2Bmp(int x) const {
  // Removes the centring offset, adds the scroll origin, then scales by 100/Zoom, so Zoom must not
  // be 0. Example: zoom 200, x 50, ViewX 10, offset 0 gives 30.
  const long double q = 100.0L / Zoom;
  return RoundHalfEven(q * (static_cast<long double>(x) + ViewX - offsetX_));
}

int TViewGeometry::YScr2Bmp(int y) const {
  const long double q = 100.0L / Zoom;
  return RoundHalfEven(q * (static_cast<long double>(y) + ViewY - offsetY_));
}

int TViewGeometry::XBmp2Scr(int x) const {
  return RoundHalfEven(x * (Zoom / 100.0L) + (offsetX_ - ViewX));
}

int TViewGeometry::YBmp2Scr(int y) const {
  return RoundHalfEven(y * (Zoom / 100.0L) + (offsetY_ - ViewY));
}

TRectI TViewGeometry::SourceRect() const {
  TRectI r;
  if (zoomedWidth_ > 0) {
    // Bitmap pixels per zoomed pixel. Example: bitmap 800, zoomed 1200, drawn 1000, ViewX 200 give
    // ratio 0.667, X 133 and Width 667, which ends exactly at 800.
    const long double ratio = static_cast<long double>(BitmapWidth) / zoomedWidth_;
    r.X = RoundHalfEven(ViewX * ratio);
    r.Width = RoundHalfEven(ratio * drawnWidth_);
    // Rounding both X and Width up can reach one column past the edge; that column is dropped.
    if (r.X + r.Width > BitmapWidth) --r.Width;
  }
  if (zoomedHeight_ > 0) {
    const long double ratio = static_cast<long double>(BitmapHeight) / zoomedHeight_;
    r.Y = RoundHalfEven(ViewY * ratio);
    r.Height = RoundHalfEven(ratio * drawnHeight_);
    if (r.Y + r.Height > BitmapHeight) --r.Height;
  }
  // Never hand the renderer rows or columns the bitmap does not have.
  r.X = std::clamp(r.X, 0, std::max(0, BitmapWidth - 1));
  r.Y = std::clamp(r.Y, 0, std::max(0, BitmapHeight - 1));
  r.Width = std::clamp(r.Width, 0, BitmapWidth - r.X);
  r.Height = std::clamp(r.Height, 0, BitmapHeight - r.Y);
  return r;
}

bool TViewGeometry::DisplayedPixel(int clientX, int clientY, int& bitmapX, int& bitmapY) const {
  const int i = clientX - offsetX_;
  const int j = clientY - offsetY_;
  if (i < 0 || j < 0 || i >= drawnWidth_ || j >= drawnHeight_) return false;
  const TRectI s = SourceRect();
  if (s.Width <= 0 || s.Height <= 0) return false;
  // Same integer mapping as RenderStretched, so the pixel matches what was painted. Example: drawn
  // 1000 over 667 columns, i = 3 gives 3*667/1000 = 2, plus s.X.
  bitmapX = s.X + static_cast<int>(static_cast<long long>(i) * s.Width / drawnWidth_);
  bitmapY = s.Y + static_cast<int>(static_cast<long long>(j) * s.Height / drawnHeight_);
  return true;
}

}  // namespace korvane
