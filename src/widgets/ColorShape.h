// A filled rectangle with a border that reports presses: the colour swatches.
#pragma once

#include <QColor>
#include <QFrame>

#include <functional>

class QMouseEvent;

class TColorShape : public QFrame {
  Q_OBJECT

 public:
  explicit TColorShape(QWidget* parent = nullptr);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  std::function<void(QMouseEvent*)> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor color_ = Qt::white;
};
