/*
 * Paints the ruler into a cached image and turns mouse input into grip drags and click signals,
 * leaving the unit and pixel arithmetic to the korvane ruler functions. Every setter stores its
 * value and calls Invalidate, which marks the cache dirty and schedules a paint. paintEvent then
 * rebuilds the image through Render, which draws the band with DrawScale and then each grip in
 * index order with DrawGrip. Drawing and mouse handling both read the mapping through Scale, so
 * with FitInView they use the fitted scale rather than the stored one. A drag runs from
 * mousePressEvent to mouseReleaseEvent, sharing dragGrip_, pressAlong_ and dragStart_.
 */
#include "widgets/Rulerbox.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "widgets/FrameworkColor.h"
#include "widgets/PixelShapes.h"

namespace {

// RulerMarks thins the ticks until neighbours are at least this many pixels apart.
constexpr int kTickMinSpacing = 2;
// Pixels added to the widest label text when spacing the labels.
constexpr int kLabelGap = 6;
constexpr int kMainRulerThickness = 30;

}  // namespace

TRulerBox::TRulerBox(QWidget* parent) : QWidget(parent) {
  background_ = palette().color(QPalette::Button);
  rulerColor_ = palette().color(QPalette::Button);
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSizeF(8);
  setFont(f);
  SetGripsCount(1);
  // Allowed because Render fills the whole widget with the background before anything else is
  // drawn.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TRulerBox::sizeHint() const {
  return Vertical() ? QSize(kMainRulerThickness, 200) : QSize(200, kMainRulerThickness);
}

void TRulerBox::Invalidate() {
  dirty_ = true;
  update();
}

void TRulerBox::ApplyLimits() {
  // Units visible from the ScaleOffset pixel to the far end, using the stored DotPerUnit; a fitted
  // ruler is clamped again in Scale with the fitted one.
  const double after = (Length() - scale_.ScaleOffset) / scale_.DotPerUnit;
  scale_.ViewPos = korvane::RulerClampViewPos(scale_.ViewPos, viewMin_, viewMax_, after);
}

// Derived when asked, so a resize that has not been delivered yet (hidden widget) still counts.
korvane::TRulerScale TRulerBox::Scale() const {
  korvane::TRulerScale s = scale_;
  if (Fitting()) {
    // Example: 400 pixels over ViewMin 0 ... ViewMax 100 gives 4 pixels per unit; with ScaleOffset
    // 0 the clamp then sees 100 units after the position and pins ViewPos to 0.
    s.DotPerUnit = Length() / (viewMax_ - viewMin_);
    s.ViewPos = korvane::RulerClampViewPos(s.ViewPos, viewMin_, viewMax_,
                                           (Length() - s.ScaleOffset) / s.DotPerUnit);
  }
  return s;
}

void TRulerBox::SetBackground(const QColor& value) {
  background_ = value;
  Invalidate();
}

void TRulerBox::SetRulerColor(const QColor& value) {
  rulerColor_ = value;
  Invalidate();
}

void TRulerBox::SetRulerDir(TRulerDir value) {
  rulerDir_ = value;
  updateGeometry();
  Invalidate();
}

void TRulerBox::SetGripsDir(TGripsDir value) {
  gripsDir_ = value;
  Invalidate();
}

void TRulerBox::SetDotPerUnit(double value) {
  // !(value > 0) also refuses NaN, since every comparison with NaN is false.
  if (!(value > 0) || !std::isfinite(value)) return;
  scale_.DotPerUnit = value;
  Invalidate();
}

void TRulerBox::SetFrequency(double value) {
  frequency_ = value;
  Invalidate();
}

void TRulerBox::SetLabelFreq(double value) {
  labelFreq_ = value;
  Invalidate();
}

void TRulerBox::SetViewPos(double value) {
  scale_.ViewPos = value;
  ApplyLimits();
  Invalidate();
}

void TRulerBox::SetViewMin(double value) {
  viewMin_ = value;
  for (TGrip& g : grips_) g.Min = value;
  ApplyLimits();
  Invalidate();
}

void TRulerBox::SetViewMax(double value) {
  viewMax_ = value;
  for (TGrip& g : grips_) g.Max = value;
  ApplyLimits();
  Invalidate();
}

void TRulerBox::SetScaleOffset(int value) {
  scale_.ScaleOffset = value;
  Invalidate();
}

void TRulerBox::SetRuler(bool value) {
  ruler_ = value;
  Invalidate();
}

void TRulerBox::SetHexLabels(bool value) {
  hexLabels_ = value;
  Invalidate();
}

void TRulerBox::SetFitInView(bool value) {
  fitInView_ = value;
  Invalidate();
}

void TRulerBox::SetGripsCount(int value) {
  // A negative count becomes 0; resize keeps the existing grips and appends copies of fresh, which
  // carry the current view limits.
  const auto n = static_cast<std::size_t>(std::max(value, 0));
  TGrip fresh;
  fresh.Min = viewMin_;
  fresh.Max = viewMax_;
  grips_.resize(n, fresh);
  // A drag of a grip that no longer exists ends here, so mouseMoveEvent never indexes past the
  // vector.
  if (dragGrip_ >= value) dragGrip_ = -1;
  Invalidate();
}

void TRulerBox::SetGripBaseDim(int value) {
  gripBaseDim_ = std::max(value, 1);
  Invalidate();
}

void TRulerBox::FollowView(int zoomPercent, int viewOrigin, int centringOffset, int viewStart,
                           double ratio) {
  // Replaces the whole scale, ScaleOffset included, so a value from SetScaleOffset is overwritten
  // by the next FollowView.
  scale_ = korvane::RulerFollowView(zoomPercent, viewOrigin, centringOffset, viewStart, ratio);
  Invalidate();
}

void TRulerBox::SetGripPosition(int index, double value) {
  // at throws std::out_of_range for an index outside 0 ... GripsCount-1. No signal is emitted
  // here; OnRulerPosChange comes only from mouse drags.
  TGrip& g = grips_.at(static_cast<std::size_t>(index));
  // With Min >= Max, e.g. both 0 while ViewMin and ViewMax are unset, the position is taken as
  // given.
  if (g.Min < g.Max) value = std::clamp(value, g.Min, g.Max);
  g.Position = value;
  Invalidate();
}

void TRulerBox::SetGripColor(int index, const QColor& value) {
  grips_.at(static_cast<std::size_t>(index)).Color = value;
  Invalidate();
}

void TRulerBox::SetGripKind(int index, TGripKind value) {
  grips_.at(static_cast<std::size_t>(index)).Kind = value;
  Invalidate();
}

void TRulerBox::SetGripLimits(int index, double min, double max) {
  TGrip& g = grips_.at(static_cast<std::size_t>(index));
  // Neither re-clamps the current position nor repaints; the limits take effect at the next
  // SetGripPosition.
  g.Min = min;
  g.Max = max;
}

int TRulerBox::BandThickness() const {
  return korvane::RulerBandThickness(QFontInfo(font()).pixelSize(), ruler_);
}

std::vector<korvane::TRulerMark> TRulerBox::TickMarks() const {
  return korvane::RulerMarks(Scale(), frequency_, Length(), kTickMinSpacing);
}

std::vector<korvane::TRulerMark> TRulerBox::LabelMarks() const {
  if (!(labelFreq_ > 0)) return {};
  // Labels must not run into each other: space them by the widest text at the visible ends.
  const QFontMetrics fm(font());
  // Each end's unit is truncated to a multiple of labelFreq_, the value a label near that end
  // would show.
  auto widthAt = [&](double unit) {
    return fm.horizontalAdvance(LabelText(std::trunc(unit / labelFreq_) * labelFreq_));
  };
  // Example: labels every 40 with ends at units 0 and 400 measure "0" and "400"; if the widest is
  // 18 pixels, marks must be 24 apart, so at 0.5 pixels per unit the step grows from 40 to 80.
  const int widest = std::max(widthAt(UnitAt(0)), widthAt(UnitAt(Length())));
  return korvane::RulerMarks(Scale(), labelFreq_, Length(), widest + kLabelGap);
}

QString TRulerBox::LabelText(double value) const {
  return QString::fromStdString(korvane::RulerLabelText(value, hexLabels_));
}

// Grips lie in the area beside the band and point at it. In grip-local terms `depth` runs from
// the band's edge into the area and `side` along the ruler from the grip's own pixel.
QRect TRulerBox::GripRect(int index) const {
  const TGrip& g = Grip(index);
  const int band = BandThickness();
  // Space left beside the band; 0 when the band fills the widget, which gives an empty rect that
  // DrawGrip skips.
  const int area = std::max(Across() - band, 0);
  // Example: GripBaseDim 12, a 22-pixel band and 30 pixels across leave an area of 8, so arrows
  // get depth 8 and triangles 6.
  const int depth = g.Kind == gkArrow || g.Kind == gkArrow2
                        ? std::min(area, gripBaseDim_)
                        : std::min(area, (gripBaseDim_ + 1) / 2);
  const int at = PixelOf(g.Position);
  const int half = gripBaseDim_ / 2;
  int from = at - half;
  // A grip spans 2 * half + 1 pixels centred on its position's pixel, 13 for GripBaseDim 12; the
  // half triangles keep only the part up to or from that pixel.
  int to = at + half;  // inclusive
  if (g.Kind == gkLeftTriangle) to = at;
  if (g.Kind == gkRightTriangle) from = at;
  const bool bandFirst = gripsDir_ == gdUp;  // band at the top (left), grips below (right)
  const int edge = bandFirst ? band : Across() - band;
  const int d0 = bandFirst ? edge : edge - depth;
  if (Vertical()) return {d0, from, depth, to - from + 1};
  return {from, d0, to - from + 1, depth};
}

int TRulerBox::GripAt(QPoint point) const {
  // Searched from the last index down because Render draws grips in index order, so later ones lie
  // on top.
  for (int i = GripsCount() - 1; i >= 0; --i) {
    if (GripRect(i).contains(point)) return i;
  }
  return -1;
}

void TRulerBox::DrawGrip(QPainter& p, const TGrip& grip, qreal dpr) {
  // grip must be an element of grips_, because its index is taken from its address within the
  // vector.
  const int index = static_cast<int>(&grip - grips_.data());
  const QRect r = GripRect(index);
  if (r.isEmpty()) return;
  const int at = PixelOf(grip.Position);
  const bool bandFirst = gripsDir_ == gdUp;
  const int depthLen = Vertical() ? r.width() : r.height();
  const double headLen =
      (grip.Kind == gkArrow || grip.Kind == gkArrow2) ? depthLen / 2.0 : depthLen;
  const double half = gripBaseDim_ / 2.0;
  const double stem = grip.Kind == gkArrow ? std::max(1.0, gripBaseDim_ / 6.0) : 0.5;
  const TGripKind kind = grip.Kind;
  const bool vertical = Vertical();
  const double sideOrigin = (at + 0.5) - (vertical ? r.top() : r.left());
  auto inside = [=](double x, double y) {
    const double along = vertical ? y : x;
    const double acrossPos = vertical ? x : y;
    // depth is 0 at the band's edge on either side of the band, so the tip always touches the
    // band.
    const double depth = bandFirst ? acrossPos : depthLen - acrossPos;
    const double side = along - sideOrigin;
    // The head widens one pixel each side per pixel of depth; the right-angled ones are halves.
    switch (kind) {
      case gkTriangle:
        return std::fabs(side) <= depth;
      case gkLeftTriangle:
        return side <= 0.5 && -side <= depth;
      case gkRightTriangle:
        return side >= -0.5 && side <= depth;
      case gkArrow:
      case gkArrow2:
        // Example: GripBaseDim 12 and depthLen 8 give headLen 4, and at depth 2 a half-width of 2
        // * 6 / 4 = 3. Past the head, gkArrow's stem is 2 each side and gkArrow2's is a
        // single-pixel line.
        if (depth < headLen) return std::fabs(side) <= std::max(depth * half / headLen, 0.5);
        return std::fabs(side) <= stem;
    }
    return false;
  };
  const QColor colour = grip.Color;
  const QImage image = korvane::RenderShape(
      r.size(), dpr, inside, [colour](const korvane::TShapePixel&) { return colour; });
  p.drawImage(r.topLeft(), image);
}

void TRulerBox::DrawScale(QPainter& p, int band) {
  const bool bandFirst = gripsDir_ == gdUp;
  const int across = Across();
  const int outer = bandFirst ? 0 : across - band;         // the band's first row (column)
  const int inner = bandFirst ? band - 1 : across - band;  // its row next to the grips
  const QColor ink = palette().color(QPalette::WindowText);
  auto line = [&](int along, int from, int len) {
    // A run of `len` pixels across the ruler, from the inner edge outwards.
    const int a = bandFirst ? from - len + 1 : from;
    if (Vertical()) {
      p.fillRect(a, along, len, 1, ink);
    } else {
      p.fillRect(along, a, 1, len, ink);
    }
  };
  if (Vertical()) {
    p.fillRect(outer, 0, band, height(), rulerColor_);
    p.fillRect(inner, 0, 1, height(), ink);
  } else {
    p.fillRect(0, outer, width(), band, rulerColor_);
    p.fillRect(0, inner, width(), 1, ink);
  }
  // Ticks are a quarter of the band long and label marks half: 5 and 11 pixels for a 22-pixel
  // band.
  for (const auto& m : TickMarks()) line(m.Pixel, inner, band / 4);

  const QFontMetrics fm(font());
  p.setPen(ink);
  p.setFont(font());
  for (const auto& m : LabelMarks()) {
    line(m.Pixel, inner, band / 2);
    const QString text = LabelText(m.Value);
    // Centred on x 0, so once translated to a mark the text is centred on it.
    const QRect box(-200, 0, 400, fm.height());
    p.save();
    if (!Vertical()) {
      // The + 0.5 centres the text on the middle of the mark's pixel, and the text sits against
      // the outer edge, away from the marks.
      p.translate(m.Pixel + 0.5, bandFirst ? outer : across - fm.height());
    } else if (bandFirst) {
      p.translate(outer, m.Pixel + 0.5);
      p.rotate(-90);  // reads upwards, tops to the outer edge
    } else {
      p.translate(across, m.Pixel + 0.5);
      p.rotate(90);  // reads downwards, tops to the outer edge
    }
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    p.restore();
  }
}

void TRulerBox::Render(qreal dpr) {
  // The buffer holds device pixels: a 200 x 30 ruler at ratio 1.5 needs 300 x 45.
  const QSize device(static_cast<int>(std::lround(width() * dpr)),
                     static_cast<int>(std::lround(height() * dpr)));
  // Reallocated only when the size changes; otherwise the old image is painted over, since the
  // fill below covers all of it.
  if (buffer_.size() != device) buffer_ = QImage(device, QImage::Format_RGB888);
  // Lets the painter work in widget coordinates while drawing at device resolution.
  buffer_.setDevicePixelRatio(dpr);
  QPainter p(&buffer_);
  p.fillRect(rect(), background_);
  const int band = BandThickness();
  if (band > 0) DrawScale(p, band);
  for (const TGrip& g : grips_) DrawGrip(p, g, dpr);
  dirty_ = false;
}

void TRulerBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal dpr = korvane::TargetPixelRatio(p);
  // Resizes and screen moves do not call Invalidate, so size and pixel ratio are checked here as
  // well.
  if (dirty_ || buffer_.isNull() || buffer_.devicePixelRatio() != dpr ||
      buffer_.size() != QSize(static_cast<int>(std::lround(width() * dpr)),
                              static_cast<int>(std::lround(height() * dpr)))) {
    Render(dpr);
  }
  p.drawImage(0, 0, buffer_);
}

void TRulerBox::changeEvent(QEvent* event) {
  // A font change alters the band thickness and label widths, a palette change the ink; Background
  // and RulerColor keep the values last set.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    Invalidate();
  }
  QWidget::changeEvent(event);
}

void TRulerBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  // Set on every left press, even off the grips, so the matching release can emit OnRulerClick.
  pressed_ = true;
  dragGrip_ = GripAt(pos);
  dragMoved_ = false;
  pressAlong_ = Along(pos);
  if (dragGrip_ >= 0) dragStart_ = Grip(dragGrip_).Position;
  event->accept();
}

void TRulerBox::mouseMoveEvent(QMouseEvent* event) {
  if (dragGrip_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  // Moves by the mouse's travel, so taking a grip off its tip does not make it jump.
  const int along = Along(event->position().toPoint());
  const double before = Grip(dragGrip_).Position;
  // Example: a grip at 50, pressed at pixel 200 and dragged to 210 at 2 pixels per unit, moves to
  // 55 and is then held within its limits.
  SetGripPosition(dragGrip_, dragStart_ + (along - pressAlong_) / DotPerUnit());
  const double after = Grip(dragGrip_).Position;
  // A grip held against a limit emits nothing and leaves dragMoved_ false, so its release still
  // counts as a click.
  if (after != before) {
    dragMoved_ = true;
    emit OnRulerPosChange(this, dragGrip_, after);
  }
}

void TRulerBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  const int grip = dragGrip_;
  dragGrip_ = -1;
  if (grip >= 0) {
    if (!dragMoved_) emit OnRulerGripClick(this, grip);
    return;
  }
  // Reports the unit under the release point, not the press point.
  emit OnRulerClick(this, UnitAt(Along(event->position().toPoint())));
}

void TRulerBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const int grip = GripAt(event->position().toPoint());
  // Off the grips the double click acts as a press, so the release that follows emits a second
  // OnRulerClick.
  if (grip < 0) return mousePressEvent(event);
  // Clearing the press state sends the release that follows to QWidget, so no grip click follows
  // the double click.
  pressed_ = false;
  dragGrip_ = -1;
  emit OnRulerGripDblClick(this, grip);
}

void ApplyMainWindowRuler(TRulerBox& ruler, TRulerBox::TRulerDir dir) {
  const bool horizontal = dir == TRulerBox::rdHorizontal;
  ruler.SetRulerDir(dir);
  // gdDown puts the horizontal ruler's band along its bottom edge and gdUp the vertical one's
  // along its left edge, with the grips on the other side pointing at it.
  ruler.SetGripsDir(horizontal ? TRulerBox::gdDown : TRulerBox::gdUp);
  ruler.SetDotPerUnit(1.0);
  ruler.SetFrequency(10.0);
  ruler.SetLabelFreq(horizontal ? 40.0 : 50.0);
  ruler.SetBackground(ruler.palette().color(QPalette::Midlight));
  ruler.SetRulerColor(korvane::FrameworkColor(12639424));
  if (horizontal) {
    ruler.setFixedHeight(kMainRulerThickness);
  } else {
    ruler.setFixedWidth(kMainRulerThickness);
  }
  ruler.hide();
}
