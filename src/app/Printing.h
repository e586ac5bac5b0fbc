// Printing the committed picture: one page, the picture centred, fitted to the printable area or
// at its own resolution, the orientation following the picture's shape; a preview dialog in
// front of the printer.
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPaintDevice;
class QPrinter;
class QWidget;

namespace korvane {

class TDib;

enum class TPrintSize {
  FitPage,        // as large as the printable area allows, keeping the proportions
  OwnResolution,  // the picture's dots per inch on paper
};

// The picture's rectangle within a printable area of `area` device pixels at `deviceDpiX` by
// `deviceDpiY`, centred. A resolution that is not positive counts as 96 dots per inch.
QRectF PicturePlacement(QSize picture, int dpiX, int dpiY, QSizeF area, double deviceDpiX,
                        double deviceDpiY, TPrintSize size);

// Landscape for a picture wider than tall, else portrait.
QPageLayout::Orientation PictureOrientation(QSize picture);

// The bitmap as an image of the same pixels, rows top-down.
QImage PictureImage(const TDib& picture);

// Paints the picture on one page of `device` (a printer, a PDF writer, an image). Returns the
// reason when the device cannot be painted on; nothing else is touched.
std::optional<QString> PaintPicturePage(QPaintDevice& device, const QImage& picture, int dpiX,
                                        int dpiY, TPrintSize size);

// The print preview of the picture over a printer oriented by its shape, with a choice of
// fitting it to the page or printing it at its own resolution; printing from it paints the
// page. Returns the reason when the printer failed.
std::optional<QString> PrintWithPreview(QWidget* parent, const TDib& picture, int dpiX, int dpiY);

}  // namespace korvane
