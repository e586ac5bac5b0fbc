/*
 * Prints the document's bitmap as a single page. PrintWithPreview copies the bitmap into a QImage
 * through PictureImage, orients a high-resolution printer with PictureOrientation and runs a modal
 * preview dialog. Each paintRequested from that dialog calls PaintPicturePage, which asks
 * PicturePlacement for the centred target rectangle. An extra checkable toolbar action switches a
 * local TPrintSize that the paint handler reads, and the last paint failure comes back as the
 * return value.
 */
#include "app/Printing.h"

#include <QAction>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

#include <algorithm>
#include <cstring>

#include "base/Dib.h"

namespace korvane {

namespace {

// Used as the picture's resolution when the given one is zero or negative.
constexpr int kScreenDpi = 96;

}  // namespace

QRectF PicturePlacement(QSize picture, int dpiX, int dpiY, QSizeF area, double deviceDpiX,
                        double deviceDpiY, TPrintSize size) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  double w = 0, h = 0;
  if (size == TPrintSize::FitPage) {
    // The smaller ratio keeps the proportions: a 200x100 picture in a 1000x1000 area scales by
    // min(5, 10) = 5 to 1000x500.
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    w = picture.width() * scale;
    h = picture.height() * scale;
  } else {
    // Physical size is kept: 300 pixels at 150 dpi on a 600 dpi device become 1200 device pixels.
    // A result larger than the area gives negative offsets below, so the overflow is split evenly
    // on both sides.
    w = picture.width() * deviceDpiX / (dpiX > 0 ? dpiX : kScreenDpi);
    h = picture.height() * deviceDpiY / (dpiY > 0 ? dpiY : kScreenDpi);
  }
  return {(area.width() - w) / 2, (area.height() - h) / 2, w, h};
}

QPageLayout::Orientation PictureOrientation(QSize picture) {
  return picture.width() > picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QImage PictureImage(const TDib& picture) {
  // Rows are copied one at a time through scanLine because QImage pads each row to a multiple of 4
  // bytes; 3 bytes per pixel matches Format_BGR888.
  QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
  // A null image, from a failed allocation or a zero size, is returned as is; PrintWithPreview
  // reports it as lack of memory.
  if (image.isNull()) return image;
  const auto bytes = static_cast<std::size_t>(3 * picture.Width());
  for (int y = 0; y < picture.Height(); ++y)
    std::memcpy(image.scanLine(y), picture.ScanLine(y), bytes);
  return image;
}

std::optional<QString> PaintPicturePage(QPaintDevice& device, const QImage& picture, int dpiX,
                                        int dpiY, TPrintSize size) {
  QPainter painter;
  if (!painter.begin(&device)) {
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) {
      const QString target =
          printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
      return QString("The printer \"%1\" could not be opened.").arg(target);
    }
    return QString("The page could not be painted.");
  }
  const QRectF target =
      PicturePlacement(picture.size(), dpiX, dpiY, QSizeF(device.width(), device.height()),
                       device.logicalDpiX(), device.logicalDpiY(), size);
  // Enlarged pixels stay sharp squares, as the view shows them.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < picture.width());
  painter.drawImage(target, picture);
  if (!painter.end()) return QString("The page could not be finished.");
  // A printer can accept the painting yet fail while sending the page, so its state is checked
  // after end.
  if (auto* printer = dynamic_cast<QPrinter*>(&device);
      printer && printer->printerState() == QPrinter::Error)
    return QString("The printer \"%1\" reported an error.").arg(printer->printerName());
  return std::nullopt;
}

std::optional<QString> PrintWithPreview(QWidget* parent, const TDib& picture, int dpiX, int dpiY) {
  const QImage image = PictureImage(picture);
  if (image.isNull()) return QString("There is not enough memory to print the picture.");
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(PictureOrientation(image.size()));
  printer.setDocName("Korvane");
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle("Print");
  TPrintSize size = TPrintSize::FitPage;
  auto* own = new QAction("Own resolution", &dialog);
  own->setObjectName("PrintOwnResolution");
  own->setCheckable(true);
  own->setToolTip("Print the picture at its own dots per inch instead of fitting it to the page");
  if (auto* bar = dialog.findChild<QToolBar*>()) {
    bar->addSeparator();
    bar->addAction(own);
  }
  auto* preview = dialog.findChild<QPrintPreviewWidget*>();
  // size lives in this frame and exec blocks until the dialog closes, so the reference is valid
  // for every toggle. updatePreview repaints through paintRequested with the new size. Without a
  // preview widget only size changes.
  QObject::connect(own, &QAction::toggled, &dialog, [&size, preview](bool on) {
    size = on ? TPrintSize::OwnResolution : TPrintSize::FitPage;
    if (preview) preview->updatePreview();
  });
  std::optional<QString> failure;
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    // Runs for every preview repaint and for the real print. Only failures are stored, so a later
    // successful repaint keeps an earlier error.
    if (auto error = PaintPicturePage(*target, image, dpiX, dpiY, size)) failure = error;
  });
  dialog.exec();
  return failure;
}

}  // namespace korvane
