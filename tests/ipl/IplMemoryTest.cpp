// Headers, pixels, regions, border padding and error reporting.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "ipl/ipl.h"
#include "ipl/ipl_internal.h"
#include "support/IplImage.h"

namespace {

using Image = korvane::test::IplTestImage;

Image MakeImage(int w, int h, int channels = 3, int origin = IPL_ORIGIN_BL) {
  return Image(w, h, channels, 0, origin);
}

class IplMemory : public ::testing::Test {
 protected:
  void SetUp() override { iplSetErrStatus(IPL_StsOk); }
  void TearDown() override { iplSetErrStatus(IPL_StsOk); }
};

// Each case gives the row size rounded up to the alignment, for example 5 pixels times 3 channels
// is 15 bytes, rounded to 16 at alignment 4, and 3 times 3 is 9 bytes, rounded to 16 at alignment
// 8.
TEST_F(IplMemory, HeaderGeometryPadsRowsToTheAlignment) {
  struct Case {
    int width, channels, align, step;
  };
  for (const Case& c : {Case{1, 3, 4, 4}, Case{2, 3, 4, 8}, Case{4, 3, 4, 12}, Case{5, 3, 4, 16},
                        Case{6, 3, 4, 20}, Case{5, 1, 8, 8}, Case{3, 3, 8, 16}}) {
    Image im(iplCreateImageHeader(c.channels, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL,
                                  IPL_ORIGIN_BL, c.align, c.width, 3));
    ASSERT_TRUE(im) << c.width;
    EXPECT_EQ(im->widthStep, c.step) << "width " << c.width << " align " << c.align;
    // The image is 3 rows high, so the size is the padded row size times 3, for example 16 times 3
    // is 48.
    EXPECT_EQ(im->imageSize, c.step * 3);
    EXPECT_EQ(im->imageData, nullptr);
    EXPECT_STREQ(im->channelSeq, "BGR");
  }
}

TEST_F(IplMemory, RefusesHeadersItCannotDescribe) {
  // Each call differs from a valid header in one argument: a raw depth of 16, plane data order, a
  // width of 0, an alignment of 3, and a 65536 by 16384 size whose rows of 196608 bytes add up to
  // 3221225472 bytes.
  EXPECT_EQ(iplCreateImageHeader(3, 0, 16, "RGB", "BGR", 0, 1, 4, 4, 4), nullptr);
  EXPECT_EQ(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PLANE, 1, 4, 4,
                                 4),
            nullptr);
  EXPECT_EQ(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", 0, 1, 4, 0, 4), nullptr);
  EXPECT_EQ(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", 0, 1, 3, 4, 4), nullptr);
  // 2^31 bytes do not fit the header's size field.
  EXPECT_EQ(iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", 0, 1, 4, 65536, 16384),
            nullptr);
  // Only the status left by the last refused call is checked; any negative value passes.
  EXPECT_LT(iplGetErrStatus(), 0);
}

TEST_F(IplMemory, ForeignPixelsAreNeverFreed) {
  std::vector<std::uint8_t> pixels(8 * 2, 7);
  IplImage* im = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", 0, IPL_ORIGIN_BL, 4, 2, 2);
  // Both pointers point into the vector's storage, so the pixels belong to the test and not to the
  // header.
  im->imageData = im->imageDataOrigin = pixels.data();
  iplDeallocateImage(im);  // a no-op for memory the header does not own
  // Even though nothing is freed, the header's data pointer is cleared.
  EXPECT_EQ(im->imageData, nullptr);
  iplDeallocate(im, IPL_IMAGE_ALL);  // must not free `pixels` (the sanitizer would report it)
  // The first byte still holds its fill value, so the buffer was left intact.
  EXPECT_EQ(pixels[0], 7);
}

TEST_F(IplMemory, CloneCopiesPixelsAndRegion) {
  Image im = MakeImage(3, 2);
  korvane::test::Px(im.get(), 2, 1, 2) = 99;
  // Channel 2, offset (1, 0), 2 by 2; the ROI lives on the stack and is detached again right after
  // cloning.
  IplROI roi{2, 1, 0, 2, 2};
  im->roi = &roi;
  Image clone(iplCloneImage(im.get()));
  im->roi = nullptr;
  ASSERT_TRUE(clone);
  EXPECT_NE(clone->imageData, im->imageData);
  EXPECT_EQ(korvane::test::Px(clone.get(), 2, 1, 2), 99);
  ASSERT_NE(clone->roi, nullptr);
  // The clone carries its own ROI with the same channel, not the caller's pointer.
  EXPECT_NE(clone->roi, &roi);
  EXPECT_EQ(clone->roi->coi, 2);
}

TEST_F(IplMemory, CopyAndSetHonourRegionAndChannel) {
  Image src = MakeImage(4, 3);
  Image dst = MakeImage(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) korvane::test::Px(src.get(), x, y, c) = static_cast<std::uint8_t>(10 * x + y + c);
  IplROI srcRoi{0, 1, 1, 2, 2};
  IplROI dstRoi{0, 0, 0, 2, 2};
  src->roi = &srcRoi;
  dst->roi = &dstRoi;
  iplCopy(src.get(), dst.get());
  EXPECT_EQ(iplGetErrStatus(), IPL_StsOk);
  EXPECT_EQ(korvane::test::Px(dst.get(), 0, 0, 0), 11);  // source (1, 1)
  // The source region starts at (1, 1), so destination (1, 1) maps to source (2, 2): 10 * 2 + 2 +
  // 2 is 24.
  EXPECT_EQ(korvane::test::Px(dst.get(), 1, 1, 2), 24);  // source (2, 2), channel 2
  EXPECT_EQ(korvane::test::Px(dst.get(), 2, 0, 0), 0);   // outside the destination region

  // Only the second channel of the region is filled.
  dstRoi = IplROI{2, 0, 0, 2, 1};
  iplSet(dst.get(), 200);
  EXPECT_EQ(korvane::test::Px(dst.get(), 1, 0, 1), 200);
  // Channel 0 keeps the copied value from source (2, 1), which is 21.
  EXPECT_EQ(korvane::test::Px(dst.get(), 1, 0, 0), 11 + 10);
  // Row 1 lies outside the one-row region and keeps the copy from source (1, 2), 10 + 2 + 1.
  EXPECT_EQ(korvane::test::Px(dst.get(), 0, 1, 1), 13);
  src->roi = dst->roi = nullptr;
}

TEST_F(IplMemory, PixelsAreAddressedByMemoryRow) {
  Image im = MakeImage(2, 3);
  const std::uint8_t bgr[3] = {1, 2, 3};
  iplPutPixel(im.get(), 1, 0, bgr);  // y 0: the first memory row, the bottom of the picture
  // With 3 channels, pixel x = 1 starts at byte 3 of the row, so bytes 3 and 5 hold the first and
  // last given values.
  EXPECT_EQ(im->imageData[3], 1);
  EXPECT_EQ(im->imageData[5], 3);
  std::uint8_t out[3] = {};
  iplGetPixel(im.get(), 1, 0, out);
  EXPECT_EQ(out[1], 2);
}

TEST_F(IplMemory, BadArgumentsSetAStatusAndTouchNothing) {
  Image a = MakeImage(4, 4);
  Image b = MakeImage(3, 4);
  korvane::test::Px(b.get(), 0, 0, 0) = 5;
  iplCopy(a.get(), b.get());  // mismatched sizes
  EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
  EXPECT_EQ(korvane::test::Px(b.get(), 0, 0, 0), 5);
  iplSetErrStatus(IPL_StsOk);

  IplROI outside{0, 2, 2, 3, 2};  // reaches column 5 of a 4-wide image
  a->roi = &outside;
  iplSet(a.get(), 9);
  a->roi = nullptr;
  EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
  // A region that reaches past the edge is refused as a whole, so even the in-bounds pixel (3, 3)
  // stays 0.
  EXPECT_EQ(korvane::test::Px(a.get(), 3, 3, 0), 0);
  iplSetErrStatus(IPL_StsOk);

  iplCopy(nullptr, a.get());
  EXPECT_EQ(iplGetErrStatus(), IPL_StsNullPtr);
  iplSetErrStatus(IPL_StsOk);

  std::uint8_t px[3];
  // Column 4 is one past the last column of a 4-wide image.
  iplGetPixel(a.get(), 4, 0, px);
  EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
  // The status stays until reset; a successful call does not clear it.
  iplSet(a.get(), 1);
  EXPECT_EQ(iplGetErrStatus(), IPL_StsBadArg);
  EXPECT_NE(std::string(iplGetErrMessage()), "");
}

TEST_F(IplMemory, ErrorModeIsKept) {
  // iplSetErrMode returns the mode it replaces, which lets the test restore the earlier mode.
  const int previous = iplSetErrMode(IPL_ErrModeSilent);
  EXPECT_EQ(iplGetErrMode(), IPL_ErrModeSilent);
  EXPECT_EQ(iplSetErrMode(previous), IPL_ErrModeSilent);
}

// A 3 x 2 bottom-up image, padded by one pixel on every side. Values 1..6 as the picture is seen:
//   top row    4 5 6      (memory row 1)
//   bottom row 1 2 3      (memory row 0)
class Padding : public IplMemory {
 protected:
  void SetUp() override {
    IplMemory::SetUp();
    image_ = MakeImage(3, 2, 1);
    for (int x = 0; x < 3; ++x) {
      korvane::test::Px(image_.get(), x, 0, 0) = static_cast<std::uint8_t>(1 + x);
      korvane::test::Px(image_.get(), x, 1, 0) = static_cast<std::uint8_t>(4 + x);
    }
  }
  // The padded rows, memory order (first = below the picture).
  std::vector<std::vector<int>> Pad() {
    // The region is the whole picture grown by one pixel on each side, giving a 4 by 5 matrix
    // whose rows follow memory order.
    const cv::Mat m = ipl_internal::PadRegion(image_.get(), {0, 0, 3, 2}, {1, 1, 1, 1}, -1);
    std::vector<std::vector<int>> rows;
    for (int j = 0; j < m.rows; ++j) {
      rows.emplace_back();
      for (int i = 0; i < m.cols; ++i) rows.back().push_back(m.at<std::uint8_t>(j, i));
    }
    return rows;
  }
  Image image_;
};

TEST_F(Padding, ConstantWrapReplicateReflect) {
  using Rows = std::vector<std::vector<int>>;
  iplSetBorderMode(image_.get(), IPL_BORDER_CONSTANT, IPL_SIDE_ALL, 9);
  EXPECT_EQ(Pad(), (Rows{{9, 9, 9, 9, 9}, {9, 1, 2, 3, 9}, {9, 4, 5, 6, 9}, {9, 9, 9, 9, 9}}));
  iplSetBorderMode(image_.get(), IPL_BORDER_WRAP, IPL_SIDE_ALL, 0);
  // Wrap takes the row below memory row 0 from memory row 1, and the column left of x 0 from the
  // last column.
  EXPECT_EQ(Pad(), (Rows{{6, 4, 5, 6, 4}, {3, 1, 2, 3, 1}, {6, 4, 5, 6, 4}, {3, 1, 2, 3, 1}}));
  iplSetBorderMode(image_.get(), IPL_BORDER_REPLICATE, IPL_SIDE_ALL, 0);
  EXPECT_EQ(Pad(), (Rows{{1, 1, 2, 3, 3}, {1, 1, 2, 3, 3}, {4, 4, 5, 6, 6}, {4, 4, 5, 6, 6}}));
  iplSetBorderMode(image_.get(), IPL_BORDER_REFLECT, IPL_SIDE_ALL, 0);
  // Reflect mirrors without repeating the edge, so the row below row 0 is row 1 and the value left
  // of 1 is 2.
  EXPECT_EQ(Pad(), (Rows{{5, 4, 5, 6, 5}, {2, 1, 2, 3, 2}, {5, 4, 5, 6, 5}, {2, 1, 2, 3, 2}}));
}

TEST_F(Padding, SidesFollowThePictureOrientation) {
  // On a bottom-up image the rows below memory row 0 lie beyond the picture's bottom.
  iplSetBorderMode(image_.get(), IPL_BORDER_CONSTANT, IPL_SIDE_ALL, 0);
  iplSetBorderMode(image_.get(), IPL_BORDER_CONSTANT, IPL_SIDE_BOTTOM, 7);
  iplSetBorderMode(image_.get(), IPL_BORDER_REPLICATE, IPL_SIDE_LEFT, 0);
  const auto rows = Pad();
  // The bottom side's constant also covers both corners of that padded row.
  EXPECT_EQ(rows.front(), (std::vector<int>{7, 7, 7, 7, 7}));
  EXPECT_EQ(rows.back(), (std::vector<int>{0, 0, 0, 0, 0}));
  // Only the left side replicates; the right side keeps the constant 0.
  EXPECT_EQ(rows[1], (std::vector<int>{1, 1, 2, 3, 0}));
}

TEST_F(Padding, RegionInsideTakesRealNeighbours) {
  Image im = MakeImage(4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) korvane::test::Px(im.get(), x, y, 1) = static_cast<std::uint8_t>(10 * y + x);
  // One channel of the 2 x 2 centre, grown by one: the whole image, no border needed.
  const cv::Mat m = ipl_internal::PadRegion(im.get(), {1, 1, 2, 2}, {1, 1, 1, 1}, 1);
  ASSERT_EQ(m.channels(), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(m.at<std::uint8_t>(y, x), 10 * y + x);
}

}  // namespace
