/*
 * Checks the conversion between the kept settings record TFileFormats and the IO parameter record
 * TIOParamsVals. FormatsToIO turns stored integers into the record's enum values, and
 * FormatsFromIO turns them back. Stored values out of range leave the record's previous value in
 * place. JPEG quality's default and range are shared by both records and by the by-name setter
 * SetIOParamText.
 */
#include "app/Fileformats.h"

#include <gtest/gtest.h>

#include <string>

#include "imageio/FormatParams.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

TEST(FileFormats, RoundTripThroughTheRecord) {
  TFileFormats kept;
  // Any nonzero stored BMP compression reaches the record as ioBMP_RLE; 7 here comes back as 1.
  kept.BMP_Compression = 7;
  // Stored version 2 maps to ioBMP_BMOS2V1, stored TIFF 5 to ioTIFF_LZW and PNG filter 2 to Paeth,
  // as the checks below show.
  kept.BMP_Version = 2;
  kept.GIF_Version = "GIF87a";
  kept.JPEG_Quality = 85;
  kept.PCX_Compression = 0;
  kept.TIFF_Compression = 5;
  kept.PNG_Filter = 2;
  TIOParamsVals params;
  FormatsToIO(kept, params);
  EXPECT_EQ(params.BMP_Compression, ioBMP_RLE);
  EXPECT_EQ(params.BMP_Version, ioBMP_BMOS2V1);
  EXPECT_EQ(params.GIF_Version, "GIF87a");
  EXPECT_EQ(params.PCX_Compression, ioPCX_UNCOMPRESSED);
  EXPECT_EQ(params.TIFF_Compression, ioTIFF_LZW);
  EXPECT_EQ(params.PNG_Filter, ioPNG_FILTER_PAETH);
  // JPEG_ColorSpace was left at its default, which reaches the record as RGB and comes back as 1.
  EXPECT_EQ(params.JPEG_ColorSpace, ioJPEG_RGB);

  TFileFormats back;
  FormatsFromIO(params, back);
  EXPECT_EQ(back.BMP_Compression, 1);  // Booleans come back as 0 or 1
  EXPECT_EQ(back.BMP_Version, 2);
  EXPECT_EQ(back.JPEG_Quality, 85);
  EXPECT_EQ(back.TIFF_Compression, 5);
  EXPECT_EQ(back.JPEG_ColorSpace, 1);
}

// JPEG quality is declared once: the kept settings and the parameter record start from its
// default, and the record's by-name setting (the command line's --set) takes its range.
TEST(FileFormats, JpegQualityHasOneDeclaration) {
  EXPECT_EQ(TFileFormats{}.JPEG_Quality, kJpegQuality.Default);
  EXPECT_EQ(TIOParamsVals{}.JPEG_Quality, kJpegQuality.Default);
  TIOParamsVals p;
  // Both bounds and one step past each: Min-1 and Max+1 must be refused, Min and Max accepted.
  for (const int value : {kJpegQuality.Min - 1, kJpegQuality.Min, kJpegQuality.Max,
                          kJpegQuality.Max + 1}) {
    const bool inside = value >= kJpegQuality.Min && value <= kJpegQuality.Max;
    EXPECT_EQ(bool(SetIOParamText(p, kJpegQuality.Key, std::to_string(value))), inside) << value;
  }
}

TEST(FileFormats, PhotoSettingsGoBothWays) {
  TFileFormats kept;
  kept.WEBP_Quality = 42;
  kept.WEBP_Lossless = true;
  kept.ApplyOrientation = false;
  kept.KeepFileColors = true;
  kept.KeepMetadata = false;
  TIOParamsVals params;
  FormatsToIO(kept, params);
  EXPECT_EQ(params.WEBP_Quality, 42);
  EXPECT_TRUE(params.WEBP_Lossless);
  EXPECT_FALSE(params.ApplyOrientation);
  EXPECT_TRUE(params.KeepFileColors);
  EXPECT_FALSE(params.KeepMetadata);
  // These are changed on the record side after FormatsToIO, so the values read back can only come
  // from the record.
  params.WEBP_Quality = 90;
  params.KeepMetadata = true;
  TFileFormats back;
  FormatsFromIO(params, back);
  EXPECT_EQ(back.WEBP_Quality, 90);
  EXPECT_TRUE(back.WEBP_Lossless);
  EXPECT_FALSE(back.ApplyOrientation);
  EXPECT_TRUE(back.KeepFileColors);
  EXPECT_TRUE(back.KeepMetadata);
}

TEST(FileFormats, OutOfRangeValuesLeaveTheRecordAndEveryColourSpaceSurvives) {
  TIOParamsVals params;
  params.BMP_Version = ioBMP_BM;
  params.TIFF_Compression = ioTIFF_PACKBITS;
  params.JPEG_DCTMethod = ioJPEG_FLOAT;
  TFileFormats kept;
  // Version 4, TIFF 9 and DCT method -1 are outside what the mapping takes, so the record keeps
  // the values set just above.
  kept.BMP_Version = 4;
  kept.TIFF_Compression = 9;
  kept.JPEG_DCTMethod = -1;
  kept.JPEG_ColorSpace = 7;
  FormatsToIO(kept, params);
  EXPECT_EQ(params.BMP_Version, ioBMP_BM);
  EXPECT_EQ(params.TIFF_Compression, ioTIFF_PACKBITS);
  EXPECT_EQ(params.JPEG_DCTMethod, ioJPEG_FLOAT);
  EXPECT_EQ(params.JPEG_ColorSpace, ioJPEG_GRAYLEV);
  // 1 is RGB, 0 grey levels, the others their own number, both ways.
  const std::pair<int, TIOJPEGColorspace> spaces[] = {{1, ioJPEG_RGB},
                                                       {0, ioJPEG_GRAYLEV},
                                                       {2, ioJPEG_YCbCr},
                                                       {3, ioJPEG_CMYK},
                                                       {4, ioJPEG_YCbCrK}};
  for (const auto& [stored, space] : spaces) {
    kept.JPEG_ColorSpace = stored;
    FormatsToIO(kept, params);
    EXPECT_EQ(params.JPEG_ColorSpace, space) << stored;
    // Reset to -1 before reading back, so the equality shows FormatsFromIO wrote the value and did
    // not just leave it.
    kept.JPEG_ColorSpace = -1;
    FormatsFromIO(params, kept);
    EXPECT_EQ(kept.JPEG_ColorSpace, stored);
  }
}

}  // namespace
}  // namespace korvane
