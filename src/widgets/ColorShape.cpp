#include "widgets/ColorShape.h"

#include <QMouseEvent>
#include <QPainter>

TColorShape::TColorShape(QWidget* parent) : QFrame(parent) {}

void TColorShape::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void TColorShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The border as four filled strips, not a pen's outline: a pen's line at a device-pixel ratio
  // of 2 is one device pixel at the top and left but two, one pixel in, at the right and bottom.
  const QRect r = rect();
  p.fillRect(r, Qt::black);
  p.fillRect(r.adjusted(1, 1, -1, -1), color_);
}

void TColorShape::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event);
}
