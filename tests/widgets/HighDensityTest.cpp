// At a device-pixel ratio of 2 the ruler's ticks, the slide bar's trench, ticks and edges and the
// colour swatch's border are drawn at device resolution: every device pixel of them is one of the
// control's own colours, never a blend of two (a half-tone edge of a line drawn at half a logical
// pixel).
#include <QSet>
#include <QTest>

#include <memory>

#include "WidgetsTestSupport.h"
#include "widgets/ColorShape.h"
#include "widgets/Rulerbox.h"
#include "widgets/Slidebar.h"

class HighDensityTest : public QObject {
  Q_OBJECT

 private slots:
  // The band's tick zone (the five logical pixels at its inner edge) holds ink and band only.
  void rulerTicksHaveNoHalfTones() {
    for (const auto dir : {TRulerBox::rdHorizontal, TRulerBox::rdVertical}) {
      std::unique_ptr<TRulerBox> r(new TRulerBox);
      r->SetRulerDir(dir);
      r->SetGripsDir(TRulerBox::gdUp);
      r->SetGripsCount(0);
      QFont f = r->font();
      f.setPixelSize(11);
      r->setFont(f);
      const bool vertical = dir == TRulerBox::rdVertical;
      r->resize(vertical ? QSize(30, 200) : QSize(200, 30));
      r->SetViewPos(15);
      const QImage image = test::RenderWidget(*r, 2.0);
      const QSet<QRgb> allowed{r->palette().color(QPalette::WindowText).rgb(),
                               r->RulerColor().rgb()};
      const int band = r->BandThickness();
      for (int depth = 0; depth < 5; ++depth)
        for (int half = 0; half < 2; ++half) {
          const int across = 2 * (band - 1 - depth) + half;
          for (int along = 0; along < 400; ++along) {
            const QRgb c =
                (vertical ? image.pixel(across, along) : image.pixel(along, across)) | 0xFF000000u;
            QVERIFY2(allowed.contains(c),
                     qPrintable(QString("%1 at %2, depth %3").arg(c, 8, 16).arg(along).arg(depth)));
          }
        }
    }
  }

  // Outside the thumb: window, trench face, its light and dark edges and the ticks only.
  void slideBarLinesHaveNoHalfTones() {
    for (const auto o : {TSlideBar::orHorizontal, TSlideBar::orVertical}) {
      TSlideBar bar;
      bar.SetOrientation(o);
      bar.SetTicks(true);
      bar.SetThickness(3);
      bar.resize(o == TSlideBar::orVertical ? QSize(24, 150) : QSize(150, 24));
      const QImage image = test::RenderWidget(bar, 2.0);
      const QPalette& pal = bar.palette();
      const QSet<QRgb> allowed{pal.color(QPalette::Window).rgb(), pal.color(QPalette::Light).rgb(),
                               pal.color(QPalette::Dark).rgb(), pal.color(QPalette::Midlight).rgb(),
                               bar.TicksColor().rgb()};
      const QRect thumb = bar.ThumbRect();
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          if (thumb.contains(x / 2, y / 2)) continue;
          const QRgb c = image.pixel(x, y) | 0xFF000000u;
          QVERIFY2(allowed.contains(c),
                   qPrintable(QString("%1 at %2, %3").arg(c, 8, 16).arg(x).arg(y)));
        }
    }
  }

  // The border is one logical pixel, so two device pixels, on all four sides alike.
  void swatchBorderIsEvenOnEverySide() {
    TColorShape swatch;
    swatch.SetColor(QColor(200, 30, 90));
    swatch.resize(21, 13);
    const QImage image = test::RenderWidget(swatch, 2.0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const bool border = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
        QVERIFY2(image.pixelColor(x, y) == (border ? QColor(Qt::black) : swatch.Color()),
                 qPrintable(QString("(%1, %2)").arg(x).arg(y)));
      }
  }
};

QTEST_MAIN(HighDensityTest)
#include "HighDensityTest.moc"
