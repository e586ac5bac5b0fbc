// The image view on a screen of two device pixels per logical pixel: 100 % shows one image pixel
// per device pixel, a position between two logical pixels reaches the bitmap pixel under it, and
// the selection's dashes stay one device pixel wide.
#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

#include "app/SDIAppForm.h"
#include "support/FormDocument.h"
#include "support/Pixels.h"
#include "view/Vistelview.h"

using namespace korvane;

namespace {

TDib Picture(int w, int h, TColor (*pixel)(int x, int y)) {
  TDib b;
  if (!b.SetSize(w, h)) qFatal("no memory");
  test::FillPixels(b, pixel);
  return b;
}

TColor Gradient(int x, int y) { return RGBColor(x, 0, y); }
TColor Grey(int, int) { return RGBColor(100, 150, 200); }

void Send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button)
                                                                  : Qt::MouseButtons();
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(target, &event);
}

}  // namespace

class HighDensityViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    view_ = new TVistelView;
    view_->resize(100, 80);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_));
    QCOMPARE(view_->devicePixelRatioF(), 2.0);
  }
  void cleanup() { delete view_; }

  void zoomCountsDevicePixels_data() {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("viewX");
    QTest::addColumn<int>("viewY");
    QTest::addRow("100 %%") << 100 << 0 << 0;
    QTest::addRow("100 %%, scrolled by odd pixels") << 100 << 7 << 5;
    QTest::addRow("200 %%, scrolled") << 200 << 6 << 4;
    QTest::addRow("50 %%, with background beside") << 50 << 0 << 0;
  }

  // Every device pixel of the client shows the bitmap pixel the conversions name, and the
  // picture fills the client at the zoom measured in device pixels.
  void zoomCountsDevicePixels() {
    QFETCH(int, zoom);
    QFETCH(int, viewX);
    QFETCH(int, viewY);
    const TDib b = Picture(300, 200, &Gradient);
    view_->SetBitmap(&b);
    view_->SetBackGround(QColor(1, 2, 3));
    view_->SetZoom(zoom);
    view_->SetViewXY(viewX, viewY);
    QCOMPARE(view_->ViewX(), viewX);
    const QImage shot = view_->GrabClient();
    QCOMPARE(shot.size(), view_->viewport()->size() * 2);
    for (int j = 0; j < shot.height(); ++j)
      for (int i = 0; i < shot.width(); ++i) {
        const int x = (i + viewX) * 100 / zoom;
        const int y = (j + viewY) * 100 / zoom;
        const TColor c = x < 300 && y < 200 ? test::ColorAt(b, x, y) : RGBColor(1, 2, 3);
        const QColor shown(RedOf(c), GreenOf(c), BlueOf(c));
        QVERIFY2(shot.pixelColor(i, j) == shown,
                 qPrintable(QString("device (%1, %2)").arg(i).arg(j)));
      }
    if (zoom == 100) QCOMPARE(view_->XScr2Bmp(13), 13 + viewX);
    view_->SetBitmap(nullptr);
  }

  // The dashes run along one device row or column; the device pixels beside them show the
  // picture, at 100 % and zoomed.
  void antsAreOneDevicePixelWide() {
    const TDib b = Picture(120, 90, &Grey);
    view_->SetBitmap(&b);
    view_->SelectionBase = vxsbBitmap;
    view_->AnimatedSel = false;
    const QColor grey(100, 150, 200);
    for (const int zoom : {100, 300}) {
      view_->SetZoom(zoom);
      view_->Select(10, 8, 40, 30);
      const QImage shot = view_->GrabClient();
      const int left = view_->XBmp2Scr(10), right = view_->XBmp2Scr(40);
      const int top = view_->YBmp2Scr(8), bottom = view_->YBmp2Scr(30);
      QVERIFY(right < shot.width() && bottom < shot.height());
      const auto isAnt = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c == QColor(Qt::black) || c == QColor(Qt::white);
      };
      for (int x = left + 1; x < right; ++x) {
        QVERIFY2(isAnt(x, top) && isAnt(x, bottom), qPrintable(QString("x %1").arg(x)));
        for (const int y : {top - 1, top + 1, bottom - 1, bottom + 1})
          QVERIFY2(shot.pixelColor(x, y) == grey, qPrintable(QString("(%1, %2)").arg(x).arg(y)));
      }
      for (int y = top + 1; y < bottom; ++y) {
        QVERIFY2(isAnt(left, y) && isAnt(right, y), qPrintable(QString("y %1").arg(y)));
        for (const int x : {left - 1, left + 1, right - 1, right + 1})
          QVERIFY2(shot.pixelColor(x, y) == grey, qPrintable(QString("(%1, %2)").arg(x).arg(y)));
      }
      view_->DeSelect();
    }
    view_->SetBitmap(nullptr);
  }

  // The mouse at a position between logical pixels lands on the odd device pixel's bitmap
  // pixel: the readout, the pick of a Ctrl-click, and a marquee's corners through the
  // view's client coordinates. Zoomed, the readout rounds to the nearest pixel and the pick
  // takes the one painted there, as at a ratio of 1.
  void positionsReachTheirBitmapPixel() {
    TSDIAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    test::MakeDocument(form, 2400, 1800);  // larger than the view, so that it scrolls
    QWidget* vp = form.Paint1->viewport();
    struct Case {
      int zoom, viewX, viewY;
      QPointF at;
      int x, y, pickX, pickY;
    };
    for (const Case& c : {Case{100, 0, 0, {10.5, 6.5}, 21, 13, 21, 13},
                          Case{100, 9, 3, {10.5, 6.0}, 30, 15, 30, 15},
                          Case{200, 10, 4, {10.5, 6.5}, 16, 8, 15, 8}}) {
      form.Paint1->SetZoom(c.zoom);
      form.Paint1->SetViewXY(c.viewX, c.viewY);
      Send(vp, QEvent::MouseMove, c.at, Qt::NoButton, {});
      QCOMPARE(form.StatusPanelText(1), QString(" X = %1 Y = %2").arg(c.x).arg(c.y));
      Send(vp, QEvent::MouseButtonPress, c.at, Qt::LeftButton, Qt::ControlModifier);
      Send(vp, QEvent::MouseButtonRelease, c.at, Qt::LeftButton, Qt::ControlModifier);
      QCOMPARE(form.Editor().ForeColor.Color, RGBColor(c.pickX, c.pickY, 77));
      const QPoint device = form.Paint1->DevicePoint(c.at);
      form.Paint1->Select(device.x(), device.y(), device.x() + 10, device.y() + 10);
      QCOMPARE(form.Paint1->GetSelX1(), c.x);
      QCOMPARE(form.Paint1->GetSelY1(), c.y);
      form.Paint1->DeSelect();
    }
  }

 private:
  TVistelView* view_ = nullptr;
};

int main(int argc, char** argv) {
  // Every window of this program on a screen of two device pixels to a logical pixel.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  HighDensityViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "HighDensityViewTest.moc"
