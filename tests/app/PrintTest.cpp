// Printing: where the picture lands on a page (fitted or at its own resolution, centred), one
// page written to a PDF file through QPrinter, the picture's pixels on an image-backed page, a
// printer that cannot be opened.
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include "app/Printing.h"
#include "base/Dib.h"
#include "support/Pixels.h"

using namespace korvane;

namespace {

// A picture of four quadrants: red, green, blue, white, `w` by `h`.
TDib Quadrants(int w, int h) {
  TDib dib;
  if (!dib.SetSize(w, h)) return dib;
  test::FillPixels(dib, [w, h](int x, int y) {
    // A pixel is on the right when 2x >= w, so for w = 40 columns 20 to 39 are right; with an odd
    // width the middle column belongs to the left half.
    const bool right = 2 * x >= w, lower = 2 * y >= h;
    if (!right && !lower) return RGBColor(255, 0, 0);
    if (right && !lower) return RGBColor(0, 255, 0);
    // Neither upper branch matched, so the pixel is lower: blue on the left, white on the right.
    if (!right) return RGBColor(0, 0, 255);
    return RGBColor(255, 255, 255);
  });
  return dib;
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT

 private slots:
  void placement_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<double>("deviceDpi");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QRectF>("expected");
    // 200 x 100 is scaled by 5 to 1000 x 500 and centred at (1000 - 500) / 2 = 250. When fitting,
    // neither resolution plays a part.
    QTest::newRow("wide fitted to the width") << QSize(200, 100) << 72 << QSizeF(1000, 1000)
                                              << 600.0 << true << QRectF(0, 250, 1000, 500);
    QTest::newRow("tall fitted to the height")
        << QSize(100, 400) << 72 << QSizeF(1000, 800) << 600.0 << true << QRectF(400, 0, 200, 800);
    // 10 x 10 is scaled by 40 to 400 x 400 and moved down by (600 - 400) / 2 = 100.
    QTest::newRow("small enlarged to fit")
        << QSize(10, 10) << 300 << QSizeF(400, 600) << 300.0 << true << QRectF(0, 100, 400, 400);
    // At 150 dpi on a 300 dpi device the picture doubles to 600 x 300, centred at 300 and 450.
    QTest::newRow("own resolution, centred") << QSize(300, 150) << 150 << QSizeF(1200, 1200)
                                             << 300.0 << false << QRectF(300, 450, 600, 300);
    // Larger than the area, the offset goes negative, (600 - 1000) / 2 = -200, with no shrinking.
    QTest::newRow("own resolution larger than the page")
        << QSize(1000, 1000) << 100 << QSizeF(600, 600) << 100.0 << false
        << QRectF(-200, -200, 1000, 1000);
    // A resolution of 0 counts as 96, so 96 pixels make one inch, which is 192 device dots,
    // centred at (1000 - 192) / 2 = 404.
    QTest::newRow("no resolution counts as 96")
        << QSize(96, 96) << 0 << QSizeF(1000, 1000) << 192.0 << false << QRectF(404, 404, 192, 192);
  }
  void placement() {
    QFETCH(QSize, picture);
    QFETCH(int, dpi);
    QFETCH(QSizeF, area);
    QFETCH(double, deviceDpi);
    QFETCH(bool, fit);
    QFETCH(QRectF, expected);
    // One resolution is passed for both axes of picture and device, so no row tests uneven
    // scaling.
    QCOMPARE(PicturePlacement(picture, dpi, dpi, area, deviceDpi, deviceDpi,
                              fit ? TPrintSize::FitPage : TPrintSize::OwnResolution),
             expected);
  }

  void orientationFollowsTheShape() {
    QCOMPARE(PictureOrientation({300, 200}), QPageLayout::Landscape);
    QCOMPARE(PictureOrientation({200, 300}), QPageLayout::Portrait);
    // A square counts as portrait; only a width greater than the height gives landscape.
    QCOMPARE(PictureOrientation({200, 200}), QPageLayout::Portrait);
  }

  void onePageIntoAPdfFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("picture.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    const TDib dib = Quadrants(64, 48);
    // An empty result means success; a failure comes back holding a message.
    QVERIFY(!PaintPicturePage(printer, PictureImage(dib), 72, 72, TPrintSize::FitPage));
    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // These forms count "/Type /Page" only before a line end, slash or space, so "/Type /Pages" is
    // left out and exactly one page object must exist.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                 bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
             qsizetype{1});
  }

  void anUnwritableTargetReportsAndWritesNothing() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName("/no/such/folder/picture.pdf");
    const auto failure =
        PaintPicturePage(printer, PictureImage(Quadrants(8, 8)), 72, 72, TPrintSize::FitPage);
    QVERIFY(failure);
    QVERIFY(failure->contains("/no/such/folder/picture.pdf"));
    QVERIFY(!QFile::exists("/no/such/folder/picture.pdf"));
  }

  // On a 400 x 300 page at 100 dots per inch: fitted, the 40 x 20 picture becomes 400 x 200
  // from row 50; at its own 50 dots per inch it is 80 x 40 in the middle.
  void placedAndScaledOnAnImagePage_data() {
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("fitted") << true << QRect(0, 50, 400, 200);
    QTest::newRow("own resolution") << false << QRect(160, 130, 80, 40);
  }
  void placedAndScaledOnAnImagePage() {
    QFETCH(bool, fit);
    QFETCH(QRect, expected);
    QImage page(400, 300, QImage::Format_RGB32);
    // 3937 dots per metre is 100 dots per inch, and the black fill shows any pixel the painting
    // left untouched.
    page.setDotsPerMeterX(3937);  // 100 dots per inch
    page.setDotsPerMeterY(3937);
    page.fill(Qt::black);
    const TDib dib = Quadrants(40, 20);
    QVERIFY(!PaintPicturePage(page, PictureImage(dib), 50, 50,
                              fit ? TPrintSize::FitPage : TPrintSize::OwnResolution));
    const int cx = expected.center().x(), cy = expected.center().y();
    // A quarter of the size off the centre hits the middle of each quadrant. For the
    // own-resolution case the centre is (199, 149), with probes 20 across and 10 down from it.
    const int qx = expected.width() / 4, qy = expected.height() / 4;
    QCOMPARE(page.pixel(cx - qx, cy - qy), qRgb(255, 0, 0));
    QCOMPARE(page.pixel(cx + qx, cy - qy), qRgb(0, 255, 0));
    QCOMPARE(page.pixel(cx - qx, cy + qy), qRgb(0, 0, 255));
    QCOMPARE(page.pixel(cx + qx, cy + qy), qRgb(255, 255, 255));
    // The picture's edges, one pixel inside and outside.
    QCOMPARE(page.pixel(expected.left(), cy - qy), qRgb(255, 0, 0));
    QCOMPARE(page.pixel(expected.right(), cy + qy), qRgb(255, 255, 255));
    QCOMPARE(page.pixel(expected.left() + 1, expected.top()), qRgb(255, 0, 0));
    QCOMPARE(page.pixel(expected.right(), expected.bottom()), qRgb(255, 255, 255));
    // The fitted picture starts at column 0, leaving no column to its left to check.
    if (expected.left() > 0) QCOMPARE(page.pixel(expected.left() - 1, cy), qRgb(0, 0, 0));
    QCOMPARE(page.pixel(cx, expected.top() - 1), qRgb(0, 0, 0));
    QCOMPARE(page.pixel(cx, expected.bottom() + 1), qRgb(0, 0, 0));
  }
};

QTEST_MAIN(PrintTest)
#include "PrintTest.moc"
