/*
 * An image view on a scroll area that paints a bitmap at any zoom with a marching-ants selection
 * outline. All placement arithmetic lives in geometry_, in device pixels. Update feeds it the
 * bitmap and viewport sizes, clamps the origin, shows or hides the scroll bars and lays out again;
 * the setters for zoom, centring and scroll style go through Update, and origin changes go through
 * SetOrigin. paintEvent renders only the dirty part into a reused frame image and then draws the
 * ants. Input is passed to the On... callbacks, and a counter lock suppresses painting while a
 * caller changes several settings.
 */
#include "view/Vistelview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "view/ViewRender.h"

namespace {

// Every point of the line from (x1, y1) up to, not including, (x2, y2), as a DDA walk visits them.
template <class Visit>
void LineDDA(int x1, int y1, int x2, int y2, Visit&& visit) {
  // The end point is excluded, so edges joined end to start do not repeat corners, and a
  // zero-length line visits nothing. Example: (0,0) to (3,1) takes 3 steps and visits (0,0),
  // (1,0), (2,1).
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  for (int k = 0; k < steps; ++k) {
    const int x = x1 + static_cast<int>(std::lround(static_cast<double>(dx) * k / steps));
    const int y = y1 + static_cast<int>(std::lround(static_cast<double>(dy) * k / steps));
    visit(x, y);
  }
}

constexpr int kAntsInterval = 150;
constexpr int kPageScroll = 10;  // a page click scrolls ten pixels, not a client page

// Logical to device pixels, e.g. 10 at ratio 1.5 gives 15.
int Device(int logical, qreal ratio) { return static_cast<int>(std::lround(logical * ratio)); }

// The device pixels a logical rectangle touches.
QRect DeviceBounds(const QRect& logical, qreal ratio) {
  // toAlignedRect widens to whole pixels, e.g. logical (1,1,1,1) at 1.5 becomes (1,1,2,2).
  return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                logical.height() * ratio)
      .toAlignedRect();
}

}  // namespace

TVistelView::TVistelView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Both bars start off; ApplyScrollBars switches them on when there is room to scroll.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // paintEvent covers every pixel itself, background and then picture, so Qt need not clear first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  background_ = palette().color(QPalette::Button);
  dpiX_ = logicalDpiX();
  dpiY_ = logicalDpiY();
  antsTimer_.setInterval(kAntsInterval);
  connect(&antsTimer_, &QTimer::timeout, this, [this] { AdvanceAnts(); });
  // Page clicks go to PageStep, which replaces the bar's own page step.
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { PageStep(action, true); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { PageStep(action, false); });
}

TVistelView::~TVistelView() = default;

void TVistelView::SetBitmap(const korvane::TDib* bitmap) {
  bitmap_ = bitmap;
  // Layout is refreshed before the listeners run, so they see the new sizes.
  Update();
  CallBitmapChangeEvents();
}

void TVistelView::SetZoom(int percent) {
  if (percent <= 0 || percent == geometry_.Zoom) return;
  // The lock is held across Update, so paints and DeSelect's outline refresh are skipped
  // meanwhile. NPUnLockPaint releases it without running Update a second time.
  LockPaint();
  geometry_.Zoom = percent;
  Update();
  NPUnLockPaint();
  viewport()->update();
  // 1 marks a zoom change; SetOrigin and Update pass 0 for an origin move.
  if (OnViewChange) OnViewChange(this, 1);
}

void TVistelView::SetOrigin(int x, int y) {
  int maxX = 0, maxY = 0;
  geometry_.GetMaxViewXY(maxX, maxY);
  // The maxima are 0 when the image fits, which pins the origin at 0.
  x = std::clamp(x, 0, maxX);
  y = std::clamp(y, 0, maxY);
  if (x == geometry_.ViewX && y == geometry_.ViewY) return;
  geometry_.ViewX = x;
  geometry_.ViewY = y;
  geometry_.Layout();
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // Blocked so that setting the bars does not come back through scrollContentsBy into SetOrigin.
  const QSignalBlocker blockH(h), blockV(v);
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) h->setValue(x);
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) v->setValue(y);
  viewport()->update();
  if (OnViewChange) OnViewChange(this, 0);
  if (OnLayoutChanged) OnLayoutChanged();
}

void TVistelView::SetViewX(int x) {
  if (x != geometry_.ViewX) SetOrigin(x, geometry_.ViewY);
}

void TVistelView::SetViewY(int y) {
  if (y != geometry_.ViewY) SetOrigin(geometry_.ViewX, y);
}

void TVistelView::SetViewXY(int x, int y) { SetOrigin(x, y); }

void TVistelView::SetCenter(bool center) {
  if (center == geometry_.Center) return;
  geometry_.Center = center;
  Update();
}

void TVistelView::SetScrollBars(TScrollStyle style) {
  scrollBars_ = style;
  Update();
}

void TVistelView::SetBackGround(const QColor& color) {
  background_ = color;
  Update();
  if (OnImageChange) OnImageChange(this);
}

void TVistelView::SetDPI(int dpiX, int dpiY) {
  dpiX_ = dpiX;
  dpiY_ = dpiY;
}

void TVistelView::ApplyScrollBars(int maxX, int maxY) {
  const auto apply = [](QAbstractScrollArea* area, QScrollBar* bar, bool allowed, int max,
                        int page, int value, bool horizontal) {
    // A bar is shown only when the style allows it and there is at least one pixel to scroll.
    const bool show = allowed && max >= 1;
    if (show) {
      const QSignalBlocker block(bar);
      bar->setRange(0, max);
      // The page is the client size, e.g. client 800 with max 400 gives page 800 and single step
      // 80.
      bar->setPageStep(std::max(1, page));
      // An arrow click moves a tenth of the page, whatever the zoom.
      bar->setSingleStep(std::max(1, page / 10));
      bar->setValue(value);
    }
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // The policy is only set when it differs, since changing it resizes the viewport.
    if (horizontal && area->horizontalScrollBarPolicy() != policy)
      area->setHorizontalScrollBarPolicy(policy);
    if (!horizontal && area->verticalScrollBarPolicy() != policy)
      area->setVerticalScrollBarPolicy(policy);
  };
  apply(this, horizontalScrollBar(), scrollBars_ == ssHorizontal || scrollBars_ == ssBoth, maxX,
        geometry_.ClientWidth, geometry_.ViewX, true);
  apply(this, verticalScrollBar(), scrollBars_ == ssVertical || scrollBars_ == ssBoth, maxY,
        geometry_.ClientHeight, geometry_.ViewY, false);
}

void TVistelView::Update() {
  // A resize caused by changing a scroll bar policy re-enters here and returns at once; the loop
  // below handles it.
  if (inUpdate_) return;
  inUpdate_ = true;
  const int bw = bitmap_ && !bitmap_->Empty() ? bitmap_->Width() : 0;
  const int bh = bitmap_ && !bitmap_->Empty() ? bitmap_->Height() : 0;
  // A bitmap of a new size, including becoming empty, drops the selection; a same-size bitmap
  // keeps it.
  if (bw != lastBitmapWidth_ || bh != lastBitmapHeight_) {
    lastBitmapWidth_ = bw;
    lastBitmapHeight_ = bh;
    if (selected_) DeSelect();
  }
  geometry_.BitmapWidth = bw;
  geometry_.BitmapHeight = bh;
  ratio_ = viewport()->devicePixelRatioF();
  // Showing or hiding a scroll bar changes the client area: lay out again until it settles.
  for (int pass = 0; pass < 3; ++pass) {
    const QSize client = viewport()->size();
    geometry_.ClientWidth = Device(client.width(), ratio_);
    geometry_.ClientHeight = Device(client.height(), ratio_);
    geometry_.OuterWidth = Device(width(), ratio_);
    geometry_.OuterHeight = Device(height(), ratio_);
    int maxX = 0, maxY = 0;
    geometry_.GetMaxViewXY(maxX, maxY);
    if (geometry_.ClampView() && OnViewChange) OnViewChange(this, 0);
    ApplyScrollBars(maxX, maxY);
    if (viewport()->size() == client) break;
  }
  // Layout runs once, after the sizes have settled.
  geometry_.Layout();
  inUpdate_ = false;
  viewport()->update();
  if (OnLayoutChanged) OnLayoutChanged();
}

void TVistelView::LockPaint() { ++paintLock_; }

void TVistelView::UnLockPaint() {
  // Running Update when the last lock goes lays out and repaints everything deferred; an unlock at
  // zero still runs it.
  if (paintLock_ > 0) --paintLock_;
  if (paintLock_ == 0) Update();
}

void TVistelView::NPUnLockPaint() {
  if (paintLock_ > 0) --paintLock_;
}

int TVistelView::RegisterBitmapChangeEvent(TBitmapChangeEvent event) {
  // Ids only increase and are never reused, so removal by id hits one listener at most.
  listeners_.push_back({nextListenerId_, std::move(event)});
  return nextListenerId_++;
}

void TVistelView::RemoveBitmapChangeEvent(int id) {
  const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [id](const Listener& l) { return l.id == id; });
  if (it != listeners_.end()) listeners_.erase(it);
}

void TVistelView::CallBitmapChangeEvents() {
  for (const Listener& l : listeners_) l.event(this);
}

void TVistelView::Select(int x1, int y1, int x2, int y2) {
  // Zero-width or zero-height rectangles are ignored, tested in the coordinates as given.
  if (x1 == x2 || y1 == y2) return;
  if (SelectionBase == vxsbClientArea) {
    x1 = XScr2Bmp(x1);
    y1 = YScr2Bmp(y1);
    x2 = XScr2Bmp(x2);
    y2 = YScr2Bmp(y2);
  }
  // The old outline's area is repainted before the corners move.
  if (selected_) viewport()->update(OutlineRect());
  selX1_ = std::min(x1, x2);
  selX2_ = std::max(x1, x2);
  selY1_ = std::min(y1, y2);
  selY2_ = std::max(y1, y2);
  selected_ = true;
  antsTimer_.start();
  viewport()->update(OutlineRect());
}

void TVistelView::DeSelect() {
  if (selected_) {
    selected_ = false;
    if (!PaintLocked()) viewport()->update(OutlineRect());
  }
  antsTimer_.stop();
}

QRect TVistelView::OutlineRect() const {
  // The corners in client device pixels, widened by one pixel for the dashes, then turned into
  // logical pixels for update().
  const QRect r(QPoint(XBmp2Scr(selX1_), YBmp2Scr(selY1_)),
                QPoint(XBmp2Scr(selX2_), YBmp2Scr(selY2_)));
  return LogicalBounds(r.normalized().adjusted(-1, -1, 1, 1));
}

QRect TVistelView::LogicalBounds(const QRect& device) const {
  // Partly covered logical pixels are included, e.g. device (3,3,3,3) at ratio 2 becomes
  // (1,1,2,2).
  const QRectF r(device.x() / ratio_, device.y() / ratio_, device.width() / ratio_,
                 device.height() / ratio_);
  return r.toAlignedRect();
}

QPoint TVistelView::DevicePoint(const QPointF& client) const {
  // The pixel the position lies in; the small slack absorbs a ratio's inexact division.
  return {static_cast<int>(std::floor(client.x() * ratio_ + 1e-6)),
          static_cast<int>(std::floor(client.y() * ratio_ + 1e-6))};
}

QPoint TVistelView::BitmapAt(const QPointF& client) const {
  const QPoint d = DevicePoint(client);
  // Uses XScr2Bmp's rounding, which can differ from the painted pixel that DisplayedColor reports.
  return {XScr2Bmp(d.x()), YScr2Bmp(d.y())};
}

void TVistelView::AdvanceAnts() {
  if (!selected_) return;
  // Phase runs 0..5 over a six-pixel pattern, three pixels of each colour, and a step shifts the
  // dashes by one. Without animation the phase stays, but the edges still repaint.
  if (AnimatedSel) phase_ = (phase_ + 1) % 6;
  if (PaintLocked()) return;
  // Only the outline's four edges need repainting.
  const QRect r = OutlineRect();
  // Up to three logical pixels deep, narrower for a thin outline.
  const int band = std::min({3, r.width(), r.height()});
  QRegion edges;
  edges += QRect(r.left(), r.top(), r.width(), band);
  edges += QRect(r.left(), r.bottom() - band + 1, r.width(), band);
  edges += QRect(r.left(), r.top(), band, r.height());
  edges += QRect(r.right() - band + 1, r.top(), band, r.height());
  viewport()->update(edges);
}

void TVistelView::DrawAnts(QPainter& painter) const {
  // Corners in order: top-left, top-right, bottom-right, bottom-left.
  const int xs[4] = {selX1_, selX2_, selX2_, selX1_};
  const int ys[4] = {selY1_, selY1_, selY2_, selY2_};
  QVector<QPoint> first, second;
  // The counter carries across edges, so the pattern runs unbroken round the corners.
  int counter = phase_;
  for (int k = 0; k < 4; ++k) {
    const int from = k == 0 ? 3 : k - 1;  // the edge into point k; the first closes the outline
    LineDDA(XBmp2Scr(xs[from]), YBmp2Scr(ys[from]), XBmp2Scr(xs[k]), YBmp2Scr(ys[k]),
            [&](int x, int y) {
              (counter < 3 ? first : second).push_back(QPoint(x, y));
              counter = (counter + 1) % 6;
            });
  }
  // The dashes are device pixels: one pixel wide at any ratio.
  painter.save();
  // Scaling by 1/ratio lets the device coordinates from XBmp2Scr be drawn directly.
  painter.setWorldTransform(QTransform::fromScale(1 / ratio_, 1 / ratio_));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(SelColor1, 0));
  painter.drawPoints(first.constData(), static_cast<int>(first.size()));
  painter.setPen(QPen(SelColor2, 0));
  painter.drawPoints(second.constData(), static_cast<int>(second.size()));
  painter.restore();
}

void TVistelView::SetEmptyText(const QString& text) {
  emptyText_ = text;
  viewport()->update();
}

void TVistelView::paintEvent(QPaintEvent* event) {
  if (PaintLocked()) return;
  // Moved to a screen of another ratio: lay out again before painting.
  if (viewport()->devicePixelRatioF() != ratio_) Update();
  QPainter painter(viewport());
  const korvane::TRectI d = geometry_.DrawnRect();
  const bool hasRows = bitmap_ && !bitmap_->Empty();
  const QRect drawn = hasRows ? QRect(d.X, d.Y, d.Width, d.Height) : QRect();
  // The background goes round the logical pixels the picture covers wholly; the picture, drawn
  // next in device pixels, covers the logical pixels it shares with the background.
  const QRect covered(QPoint(static_cast<int>(std::ceil(drawn.left() / ratio_)),
                             static_cast<int>(std::ceil(drawn.top() / ratio_))),
                      QPoint(static_cast<int>(std::floor((drawn.right() + 1) / ratio_)) - 1,
                             static_cast<int>(std::floor((drawn.bottom() + 1) / ratio_)) - 1));
  // Background fills the dirty area minus the logical pixels the picture covers wholly.
  const QRegion background = QRegion(event->rect()) - QRegion(hasRows ? covered : QRect());
  for (const QRect& r : background) painter.fillRect(r, background_);
  if (!hasRows && !emptyText_.isEmpty()) {
    painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
  }

  // The dirty area in device pixels, limited to where the picture is drawn.
  const QRect dirty = DeviceBounds(event->rect(), ratio_) & drawn;
  if (hasRows && !dirty.isEmpty()) {
    const QSize client(geometry_.ClientWidth, geometry_.ClientHeight);
    // frame_ only grows and is reused; it is indexed by client device coordinates, so dirty.x and
    // dirty.y address it directly.
    if (frame_.width() < client.width() || frame_.height() < client.height())
      frame_ = QImage(client, QImage::Format_RGB32);
    frame_.setDevicePixelRatio(ratio_);
    // The part in the drawn area's coordinates, while first points at the same pixel inside
    // frame_.
    const korvane::TRectI part{dirty.x() - d.X, dirty.y() - d.Y, dirty.width(), dirty.height()};
    auto* first = reinterpret_cast<std::uint32_t*>(frame_.scanLine(dirty.y())) + dirty.x();
    korvane::RenderStretched(*bitmap_, geometry_.SourceRect(), d.Width, d.Height, part, first,
                             static_cast<int>(frame_.bytesPerLine() / 4));
    // Device pixels onto device pixels: a copy, never a scaling.
    const QRectF target(dirty.x() / ratio_, dirty.y() / ratio_, dirty.width() / ratio_,
                        dirty.height() / ratio_);
    painter.drawImage(target, frame_, QRectF(dirty));
  }
  if (selected_) DrawAnts(painter);
}

void TVistelView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Update();
}

void TVistelView::scrollContentsBy(int, int) {
  // The user moved a bar; SetOrigin clamps and repaints.
  SetOrigin(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TVistelView::PageStep(int action, bool horizontal) {
  QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  // actionTriggered arrives before the slider commits its position, so setting it here replaces
  // the page step, e.g. 15 device pixels at ratio 1.5.
  const int step = Device(kPageScroll, ratio_);
  if (action == QAbstractSlider::SliderPageStepAdd)
    bar->setSliderPosition(bar->value() + step);
  else if (action == QAbstractSlider::SliderPageStepSub)
    bar->setSliderPosition(bar->value() - step);
}

void TVistelView::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event);
}

void TVistelView::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event);
}

void TVistelView::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(event);
}

bool TVistelView::viewportEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::TabletPress && type != QEvent::TabletMove && type != QEvent::TabletRelease)
    return QAbstractScrollArea::viewportEvent(event);
  // The pen is handed on as the mouse it stands for, its pressure beside it; accepted, so that
  // no second, synthesized mouse event follows.
  auto* pen = static_cast<QTabletEvent*>(event);
  const QEvent::Type as = type == QEvent::TabletPress     ? QEvent::MouseButtonPress
                          : type == QEvent::TabletRelease ? QEvent::MouseButtonRelease
                                                          : QEvent::MouseMove;
  QMouseEvent mouse(as, pen->position(), pen->globalPosition(), pen->button(), pen->buttons(),
                    pen->modifiers(), pen->pointingDevice());
  // Pressure is set only while the handler runs, then reset to 1.0 for plain mouse events.
  pressure_ = pen->pressure();
  const TMouseEvent& handler = as == QEvent::MouseButtonPress ? OnMouseDown
                                : as == QEvent::MouseMove      ? OnMouseMove
                                                               : OnMouseUp;
  if (handler) handler(&mouse);
  pressure_ = 1.0;
  event->accept();
  return true;
}

void TVistelView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a second press for the tools.
  if (OnMouseDown) OnMouseDown(event);
}

QColor TVistelView::DisplayedColor(const QPointF& client) const {
  const QPoint at = DevicePoint(client);
  int x = 0, y = 0;
  // Background colour outside the picture or when there is no bitmap.
  if (!bitmap_ || bitmap_->Empty() || !geometry_.DisplayedPixel(at.x(), at.y(), x, y))
    return background_;
  // Three bytes per pixel, blue first.
  const std::uint8_t* p = bitmap_->ScanLine(y) + 3 * x;
  return QColor(p[2], p[1], p[0]);
}

void TVistelView::UpdateBitmapRect(const korvane::TRectI& r) {
  if (r.Width <= 0 || r.Height <= 0) return;
  const QRect client(QPoint(XBmp2Scr(r.X), YBmp2Scr(r.Y)),
                     QPoint(XBmp2Scr(r.X + r.Width), YBmp2Scr(r.Y + r.Height)));
  // One zoomed pixel of slack on each side covers the rounding of the conversion.
  const int slack = std::max(1, geometry_.Zoom / 100 + 1);
  viewport()->update(LogicalBounds(client.normalized().adjusted(-slack, -slack, slack, slack)));
}

void TVistelView::wheelEvent(QWheelEvent* event) {
  // 120 units per notch, so a partial notch truncates to 0.
  const QPoint steps = event->angleDelta() / 120;
  if (event->modifiers() & Qt::ControlModifier) {
    // The device position and the direction, true for a wheel turned away from the user, go to
    // OnWheelZoom.
    if (OnWheelZoom && steps.y() != 0) OnWheelZoom(DevicePoint(event->position()), steps.y() > 0);
    event->accept();
    return;
  }
  // Three lines of ten pixels a notch; Shift turns the wheel sideways.
  const QPoint delta = (event->modifiers() & Qt::ShiftModifier) ? QPoint(steps.y(), steps.x()) : steps;
  // A positive delta lowers the origin, e.g. one notch up at ratio 1 scrolls 30 pixels up.
  const int notch = Device(30, ratio_);
  SetViewXY(geometry_.ViewX - notch * delta.x(), geometry_.ViewY - notch * delta.y());
  event->accept();
}

QImage TVistelView::GrabClient() const { return viewport()->grab().toImage(); }
