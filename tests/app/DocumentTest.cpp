// The document's buffers: geometry, undo, commit, mask planes and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/Progress.h"
#include "engine/Document.h"
#include "support/StopAt.h"

namespace korvane {
namespace {

// Memory rows are stored bottom-up, as the headers' IPL_ORIGIN_BL says: image row y is at memory
// row ImageHeight - 1 - y, with 3 bytes per pixel. With height 2, y = 0 is the second memory row.
std::uint8_t* PixelAt(const TDocument& doc, std::uint8_t* base, int x, int y) {
  return base + static_cast<std::ptrdiff_t>(doc.ImageHeight() - 1 - y) * doc.RowStride() + 3 * x;
}

// Writes bytes in blue, green, red order; ColorAt reads them back in the same order.
void Paint(TDocument& doc, std::uint8_t* base, int x, int y, TColor c) {
  std::uint8_t* p = PixelAt(doc, base, x, y);
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

TColor ColorAt(const TDocument& doc, std::uint8_t* base, int x, int y) {
  const std::uint8_t* p = PixelAt(doc, base, x, y);
  return RGBColor(p[2], p[1], p[0]);
}

bool SameImage(const TDib& a, const TDib& b) {
  // Compares all bytes, padding included.
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::memcmp(a.Rows(), b.Rows(), a.ByteSize()) == 0;
}

// Every pixel base and header must describe the bitmap it belongs to.
void ExpectConsistent(const TDocument& doc) {
  ASSERT_TRUE(doc.HasDocument());
  const auto check = [&](const TDib& bmp, const std::uint8_t* base, const IplImage* image) {
    EXPECT_EQ(base, bmp.Rows());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageData, bmp.Rows());
    EXPECT_EQ(image->width, bmp.Width());
    EXPECT_EQ(image->height, bmp.Height());
    EXPECT_EQ(image->widthStep, bmp.Stride());
    EXPECT_EQ(image->origin, IPL_ORIGIN_BL);
  };
  check(doc.WorkBitmap(), doc.WorkPixels(), doc.WorkImage());
  check(doc.CleanBitmap(), doc.CleanPixels(), doc.CleanImage());
  check(doc.MaskBitmap(), doc.MaskPixels(), doc.MaskImage());
  // With many levels the undo copy may have gone into the history.
  if (!doc.UndoBitmap().Empty()) check(doc.UndoBitmap(), doc.UndoPixels(), doc.UndoImage());
  EXPECT_EQ(doc.WorkBitmap().Width(), doc.ImageWidth());
  EXPECT_EQ(doc.CleanBitmap().Width(), doc.ImageWidth());
  EXPECT_EQ(doc.MaskBitmap().Height(), doc.ImageHeight());
  EXPECT_EQ(doc.RowStride(), doc.WorkBitmap().Stride());
  ASSERT_NE(doc.ScratchImage(), nullptr);
  EXPECT_EQ(doc.ScratchImage()->imageData, nullptr);
}

TEST(DocumentGeometry, PaddingAndStrideFollowTheWidth) {
  struct Case {
    int width, padding, stride;
  };
  // Rows are padded to a multiple of 4 bytes. Width 5 gives 15 bytes plus 1, so a stride of 16;
  // width 9999 gives 29997 plus 3, so 30000.
  for (const Case c : {Case{1, 1, 4}, Case{2, 2, 8}, Case{3, 3, 12}, Case{4, 0, 12},
                       Case{5, 1, 16}, Case{6, 2, 20}, Case{9999, 3, 30000}}) {
    TDocument doc;
    ASSERT_TRUE(doc.LoadOrCreate(c.width, 2, clWhite)) << c.width;
    EXPECT_EQ(doc.RowPadding(), c.padding) << c.width;
    EXPECT_EQ(doc.RowStride(), c.stride) << c.width;
    EXPECT_EQ(doc.MaxX(), c.width - 1);
    EXPECT_EQ(doc.MaxY(), 1);
    ExpectConsistent(doc);
  }
}

TEST(Document, NoDocumentUntilCreated) {
  TDocument doc;
  EXPECT_FALSE(doc.HasDocument());
  EXPECT_EQ(doc.ImageWidth(), 0);
  EXPECT_EQ(doc.WorkPixels(), nullptr);
  EXPECT_EQ(doc.WorkImage(), nullptr);
  // Commands without a document do nothing and do not crash.
  EXPECT_FALSE(doc.SaveUndo());
  // Without a document, Undo still reports success while SaveUndo reports failure.
  ASSERT_TRUE(doc.Undo());
  doc.CommitWork();
  doc.RestoreWork();
  doc.ClearImage(clBlack);
  EXPECT_FALSE(doc.HasDocument());
}

TEST(Document, NewImageTakesTheChosenBackgroundAndHeadersBorderZero) {
  const TColor fore = RGBColor(10, 20, 30), back = RGBColor(40, 50, 60);
  struct Case {
    int index;
    TColor expected;
  };
  // NewImageBackground index 0 is white, 1 black, 2 the foreground and 3 the background. The mask
  // always starts at zero.
  for (const Case c : {Case{0, clWhite}, Case{1, clBlack}, Case{2, fore}, Case{3, back}}) {
    TDocument doc;
    ASSERT_TRUE(doc.LoadOrCreate(3, 2, NewImageBackground(c.index, fore, back)));
    EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 2, 1), c.expected);
    EXPECT_EQ(ColorAt(doc, doc.CleanPixels(), 0, 0), c.expected);
    EXPECT_EQ(ColorAt(doc, doc.UndoPixels(), 1, 1), c.expected);
    EXPECT_EQ(ColorAt(doc, doc.MaskPixels(), 1, 1), clBlack);
  }
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(3, 2, clWhite));
  // The work, clean and scratch headers have a constant-0 border on all four sides.
  for (const IplImage* im : {doc.WorkImage(), doc.CleanImage(), doc.ScratchImage()})
    for (int side = 0; side < 4; ++side) {
      EXPECT_EQ(im->borderMode[side], IPL_BORDER_CONSTANT);
      EXPECT_EQ(im->borderConst[side], 0);
    }
}

TEST(Document, RefusedSizesLeaveTheDocumentAsItWas) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(5, 4, RGBColor(1, 2, 3)));
  std::uint8_t* work = doc.WorkPixels();
  // A zero width, a negative height, a side above kMaxBitmapSide and a 40000 by 40000 image are
  // each refused with a message. An unchanged WorkPixels pointer shows the buffers were not
  // reallocated.
  for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{kMaxBitmapSide + 1, 2},
                            std::pair{40000, 40000}}) {
    const TStatus s = doc.LoadOrCreate(w, h, clWhite);
    EXPECT_FALSE(s) << w << " x " << h;
    EXPECT_FALSE(s.message().empty());
    EXPECT_FALSE(doc.ResizeDocument(w, h, true));
  }
  EXPECT_EQ(doc.ImageWidth(), 5);
  EXPECT_EQ(doc.WorkPixels(), work);
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 4, 3), RGBColor(1, 2, 3));
  ExpectConsistent(doc);
}

TEST(Document, LoadRefusesAnythingButTwentyFourBits) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(4, 4, clBlack));
  TDib mono;
  ASSERT_TRUE(mono.SetSize(8, 8, TPixelFormat::pf1bit));
  // A 1-bit picture fails with kWrongImageFormat and leaves the 4 by 4 document in place; an empty
  // TDib fails too.
  const TStatus s = doc.LoadOrCreate(std::move(mono));
  EXPECT_FALSE(s);
  EXPECT_EQ(s.message(), kWrongImageFormat);
  EXPECT_EQ(doc.ImageWidth(), 4);
  ExpectConsistent(doc);
  EXPECT_FALSE(doc.LoadOrCreate(TDib{}));
}

TEST(Document, LoadedPictureBecomesWorkAndUndoCopy) {
  TDib picture;
  ASSERT_TRUE(picture.SetSize(3, 3));
  picture.ScanLine(0)[2] = 200;  // red of the top-left pixel
  TDocument doc;
  ASSERT_TRUE(doc.CreatePiece(7, 5));
  ASSERT_TRUE(doc.LoadOrCreate(std::move(picture)));
  // The byte at ScanLine(0)[2] shows as red at image pixel (0, 0), which places ScanLine(0) at the
  // top row.
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 0, 0), RGBColor(200, 0, 0));
  EXPECT_TRUE(SameImage(doc.WorkBitmap(), doc.CleanBitmap()));
  EXPECT_TRUE(SameImage(doc.WorkBitmap(), doc.UndoBitmap()));
  EXPECT_EQ(doc.PieceBitmap().Width(), 7);  // the piece survives a load
  ExpectConsistent(doc);
}

// The one-level undo copy: a second Undo shows the same picture, and Undo shows the committed
// image even when nothing was committed since the copy.
TEST(OneLevelUndo, RightAfterLoadingAndTwiceInARowShowsTheSameImage) {
  TDocument doc;
  // One undo level with a limit of 0; the parameterised tests pass 1 or 50 levels.
  doc.SetUndoLimits(1, 0);
  ASSERT_TRUE(doc.LoadOrCreate(4, 3, clWhite));
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 3, 2), clWhite);

  // The copy is taken before painting, so Undo after the commit restores white in both the work
  // and clean images, and a second Undo still shows white.
  doc.SaveUndo();
  Paint(doc, doc.WorkPixels(), 1, 1, RGBColor(9, 8, 7));
  doc.CommitWork();
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 1, 1), clWhite);
  EXPECT_EQ(ColorAt(doc, doc.CleanPixels(), 1, 1), clWhite);
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 1, 1), clWhite);
}

TEST(OneLevelUndo, TakesTheCommittedImageNotTheOverlay) {
  TDocument doc;
  doc.SetUndoLimits(1, 0);
  ASSERT_TRUE(doc.LoadOrCreate(4, 3, clBlack));
  Paint(doc, doc.WorkPixels(), 0, 0, clWhite);  // a rubber band on the shown image
  // SaveUndo copies the committed image, so the uncommitted white pixel is gone after Undo.
  doc.SaveUndo();
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 0, 0), clBlack);
  Paint(doc, doc.WorkPixels(), 2, 2, clWhite);
  // RestoreWork throws away painting that was never committed.
  doc.RestoreWork();
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 2, 2), clBlack);
}

// Undo's contract alike with one level and with the history.
class DocumentUndo : public ::testing::TestWithParam<int> {
 protected:
  // The parameter is the number of undo levels: 1 for the single copy and 50 for the history.
  DocumentUndo() { doc.SetUndoLimits(GetParam(), 0); }
  TDocument doc;
};

TEST_P(DocumentUndo, AcrossASizeChangeBringsBackTheSizeAndDropsTheContour) {
  ASSERT_TRUE(doc.LoadOrCreate(6, 5, RGBColor(5, 6, 7)));
  doc.SaveUndo();
  // A crop: the document shrinks, the caller fills the new pixels.
  ASSERT_TRUE(doc.ResizeDocument(2, 3, false));
  EXPECT_EQ(doc.ImageWidth(), 2);
  EXPECT_EQ(doc.UndoWidth(), 6);
  EXPECT_EQ(doc.UndoImage()->width, 6);
  ExpectConsistent(doc);
  // After Undo across the size change, the mask is zero again, including this painted byte.
  Paint(doc, doc.MaskPixels(), 0, 0, RGBColor(0, 9, 0));

  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.ImageWidth(), 6);
  EXPECT_EQ(doc.ImageHeight(), 5);
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 5, 4), RGBColor(5, 6, 7));
  EXPECT_EQ(ColorAt(doc, doc.CleanPixels(), 0, 0), RGBColor(5, 6, 7));
  EXPECT_EQ(ColorAt(doc, doc.MaskPixels(), 0, 0), clBlack);
  ExpectConsistent(doc);

  // The next undo step after a size change re-sizes the undo copy to match.
  ASSERT_TRUE(doc.ResizeDocument(3, 3, true));
  EXPECT_TRUE(doc.SaveUndo());
  EXPECT_EQ(doc.UndoWidth(), 3);
  ExpectConsistent(doc);
}

TEST_P(DocumentUndo, ContourPlaneSurvivesOthersAreCleared) {
  ASSERT_TRUE(doc.LoadOrCreate(3, 3, clBlack));
  // The pointer stays valid after Undo because the size is unchanged and the mask is not
  // reallocated.
  std::uint8_t* m = PixelAt(doc, doc.MaskPixels(), 1, 1);
  doc.SaveUndo();
  Paint(doc, doc.WorkPixels(), 2, 2, clWhite);
  doc.CommitWork();
  m[AppliedPlane] = 10;
  m[ContourPlane] = 20;
  m[StampPlane] = 30;
  // Undo zeroes the applied and stamp planes but keeps the contour plane.
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 2, 2), clBlack);
  EXPECT_EQ(m[AppliedPlane], 0);
  EXPECT_EQ(m[ContourPlane], 20);
  EXPECT_EQ(m[StampPlane], 0);
}

TEST_P(DocumentUndo, ClearImageFillsWithTheColourAndCanBeUndone) {
  ASSERT_TRUE(doc.LoadOrCreate(4, 2, clWhite));
  PixelAt(doc, doc.MaskPixels(), 0, 0)[ContourPlane] = 1;
  // ClearImage needs no SaveUndo first for Undo to bring back the white image. It fills both the
  // work and clean images and also zeroes the contour plane.
  doc.ClearImage(RGBColor(0, 128, 255));
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 3, 1), RGBColor(0, 128, 255));
  EXPECT_EQ(ColorAt(doc, doc.CleanPixels(), 0, 0), RGBColor(0, 128, 255));
  EXPECT_EQ(PixelAt(doc, doc.MaskPixels(), 0, 0)[ContourPlane], 0);
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ColorAt(doc, doc.WorkPixels(), 3, 1), clWhite);
}

TEST(Document, ClearMaskPlanesLeavesPaddingAndOtherPlanes) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(5, 2, clBlack));  // one byte of padding per row
  std::uint8_t* mask = doc.MaskPixels();
  std::memset(mask, 0xAB, doc.MaskBitmap().ByteSize());
  // Only byte 1 of each pixel is cleared; bytes 0 and 2 and the padding byte at offset 15 keep
  // 0xAB.
  doc.ClearMaskPlanes(false, true, false);
  for (int y = 0; y < 2; ++y) {
    const std::uint8_t* row = mask + y * doc.RowStride();
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(row[3 * x + 0], 0xAB);
      EXPECT_EQ(row[3 * x + 1], 0);
      EXPECT_EQ(row[3 * x + 2], 0xAB);
    }
    EXPECT_EQ(row[15], 0xAB);
  }
}

TEST(Document, CopyPlaneReturnsTheLargestByte) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(3, 2, clBlack));
  std::uint8_t* mask = doc.MaskPixels();
  // An all-zero mask copies zeros and returns 0.
  EXPECT_EQ(doc.CopyPlane(mask, mask, ContourPlane, StampPlane), 0);

  PixelAt(doc, mask, 2, 0)[ContourPlane] = 77;
  PixelAt(doc, mask, 0, 1)[ContourPlane] = 12;
  PixelAt(doc, mask, 1, 1)[StampPlane] = 99;  // overwritten by the copy
  // The whole plane is copied, so the stamp byte at (1, 1) becomes the contour's 0; the return
  // value is the largest byte copied, 77.
  EXPECT_EQ(doc.CopyPlane(mask, mask, ContourPlane, StampPlane), 77);
  EXPECT_EQ(PixelAt(doc, mask, 2, 0)[StampPlane], 77);
  EXPECT_EQ(PixelAt(doc, mask, 0, 1)[StampPlane], 12);
  EXPECT_EQ(PixelAt(doc, mask, 1, 1)[StampPlane], 0);
}

TEST(Document, PieceIsRecreatedBlack) {
  TDocument doc;
  ASSERT_TRUE(doc.CreatePiece(4, 4));
  doc.PieceBitmap().Row(0)[0] = 255;
  // A new piece at a new size starts zeroed. A zero width is refused and keeps the previous 2-wide
  // piece.
  ASSERT_TRUE(doc.CreatePiece(2, 3));
  EXPECT_EQ(doc.PieceBitmap().Width(), 2);
  EXPECT_EQ(doc.PieceInfo().Height, 3);
  EXPECT_EQ(doc.PieceBitmap().Row(0)[0], 0);
  EXPECT_FALSE(doc.CreatePiece(0, 3));
  EXPECT_EQ(doc.PieceBitmap().Width(), 2);
}

TEST(Document, ScratchImageOwnsWhatToolsAllocate) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(8, 8, clBlack));
  // Gives the scratch header pixels at its current size, with 1 channel.
  iplAllocateImage(doc.ScratchImage(), 1, 3);
  ASSERT_NE(doc.ScratchImage()->imageData, nullptr);
  // Re-creating the document releases the scratch pixels (the sanitizer reports a leak if not).
  ASSERT_TRUE(doc.ResizeDocument(4, 4, true));
  EXPECT_EQ(doc.ScratchImage()->imageData, nullptr);
  EXPECT_EQ(doc.ScratchImage()->width, 4);
}

// An operation interrupted at row k keeps rows 0..k once committed; Undo restores the rest.
TEST_P(DocumentUndo, AbortedOperationKeepsTheRowsDone) {
  ASSERT_TRUE(doc.LoadOrCreate(4, 6, clBlack));
  doc.SaveUndo();
  // Stops ForEachRow after row 2, so rows 0 to 2 are written and it reports that it did not
  // finish.
  test::StopAt stop(2);
  const bool finished = ForEachRow(doc.ImageHeight(), stop, [&](int row) {
    // 12 bytes are 4 pixels of 3 bytes each. The row index counts memory rows, not image rows.
    std::memset(doc.WorkPixels() + row * doc.RowStride(), 255, 12);
  });
  doc.CommitWork();
  EXPECT_FALSE(finished);
  for (int row = 0; row < 6; ++row)
    EXPECT_EQ(doc.CleanPixels()[row * doc.RowStride()], row <= 2 ? 255 : 0) << row;
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.CleanPixels()[0], 0);
}

// Runs each parameterised undo test with 1 and with 50 levels.
INSTANTIATE_TEST_SUITE_P(Levels, DocumentUndo, ::testing::Values(1, 50));

}  // namespace
}  // namespace korvane
