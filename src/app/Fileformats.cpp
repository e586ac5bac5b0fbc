/*
 * Converts between the kept save-option defaults, which are plain ints and bools, and the image
 * I/O parameters, which use enum fields. FormatsToIO runs after loading; FormatsFromIO runs before
 * saving. Enum fields are range-checked on the way in, and an out-of-range number leaves the
 * parameter as it was. JPEG colour spaces are stored as kJpegRgbCode for RGB and 0 for grayscale,
 * with other codes passing through.
 */
#include "app/Fileformats.h"

#include "imageio/Vistelio.h"

namespace korvane {

namespace {
// Assigns only when 0 <= value <= last; a stored -1 or anything above last keeps the field's
// previous value.
template <class Enum>
void SetIfIn(Enum& field, int value, int last) {
  if (value >= 0 && value <= last) field = static_cast<Enum>(value);
}
}  // namespace

void FormatsToIO(const TFileFormats& f, TIOParamsVals& p) {
  // Any non-zero stored value selects RLE.
  p.BMP_Compression = f.BMP_Compression != 0 ? ioBMP_RLE : ioBMP_UNCOMPRESSED;
  SetIfIn(p.BMP_Version, f.BMP_Version, ioBMP_BMOS2V2);
  p.GIF_Version = f.GIF_Version;
  p.GIF_Interlaced = f.GIF_Interlaced;
  p.GIF_Transparent = f.GIF_Transparent;
  // Maps kJpegRgbCode to RGB and passes YCbCr, CMYK and YCbCrK through; every other code, 0
  // included, becomes grayscale.
  switch (f.JPEG_ColorSpace) {
    case kJpegRgbCode: p.JPEG_ColorSpace = ioJPEG_RGB; break;
    case ioJPEG_YCbCr:
    case ioJPEG_CMYK:
    case ioJPEG_YCbCrK: p.JPEG_ColorSpace = static_cast<TIOJPEGColorspace>(f.JPEG_ColorSpace); break;
    default: p.JPEG_ColorSpace = ioJPEG_GRAYLEV; break;
  }
  SetIfIn(p.JPEG_DCTMethod, f.JPEG_DCTMethod, ioJPEG_FLOAT);
  p.JPEG_OptimalHuffman = f.JPEG_OptimalHuffman;
  p.JPEG_Progressive = f.JPEG_Progressive;
  // Copied without a check here; LoadSettings has already clamped it to its declared range.
  p.JPEG_Quality = f.JPEG_Quality;
  p.JPEG_Smooth = f.JPEG_Smooth;
  p.PCX_Compression = f.PCX_Compression != 0 ? ioPCX_RLE : ioPCX_UNCOMPRESSED;
  p.PCX_Version = f.PCX_Version;
  SetIfIn(p.TIFF_Compression, f.TIFF_Compression, ioTIFF_PACKBITS);
  p.PNG_Interlaced = f.PNG_Interlaced;
  p.PNG_Compression = f.PNG_Compression;
  SetIfIn(p.PNG_Filter, f.PNG_Filter, ioPNG_FILTER_PAETH);
  p.WEBP_Quality = f.WEBP_Quality;
  p.WEBP_Lossless = f.WEBP_Lossless;
  p.ApplyOrientation = f.ApplyOrientation;
  p.KeepFileColors = f.KeepFileColors;
  p.KeepMetadata = f.KeepMetadata;
}

void FormatsFromIO(const TIOParamsVals& p, TFileFormats& f) {
  // Only RLE maps back to 1; every other compression is stored as 0.
  f.BMP_Compression = p.BMP_Compression == ioBMP_RLE ? 1 : 0;
  f.BMP_Version = p.BMP_Version;
  f.GIF_Version = p.GIF_Version;
  f.GIF_Interlaced = p.GIF_Interlaced;
  f.GIF_Transparent = p.GIF_Transparent;
  // Inverse of FormatsToIO: RGB gives kJpegRgbCode, grayscale gives 0, and other spaces store
  // their numeric value.
  switch (p.JPEG_ColorSpace) {
    case ioJPEG_RGB: f.JPEG_ColorSpace = kJpegRgbCode; break;
    case ioJPEG_GRAYLEV: f.JPEG_ColorSpace = 0; break;
    default: f.JPEG_ColorSpace = p.JPEG_ColorSpace; break;
  }
  f.JPEG_DCTMethod = p.JPEG_DCTMethod;
  f.JPEG_OptimalHuffman = p.JPEG_OptimalHuffman;
  f.JPEG_Progressive = p.JPEG_Progressive;
  f.JPEG_Quality = p.JPEG_Quality;
  f.JPEG_Smooth = p.JPEG_Smooth;
  f.PCX_Compression = p.PCX_Compression == ioPCX_RLE ? 1 : 0;
  f.PCX_Version = p.PCX_Version;
  f.TIFF_Compression = p.TIFF_Compression;
  f.PNG_Interlaced = p.PNG_Interlaced;
  f.PNG_Compression = p.PNG_Compression;
  f.PNG_Filter = p.PNG_Filter;
  f.WEBP_Quality = p.WEBP_Quality;
  f.WEBP_Lossless = p.WEBP_Lossless;
  f.ApplyOrientation = p.ApplyOrientation;
  f.KeepFileColors = p.KeepFileColors;
  f.KeepMetadata = p.KeepMetadata;
}

}  // namespace korvane
