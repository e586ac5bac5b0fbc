/*
 * Holds the picture's buffers: the work bitmap that is shown and drawn on, the clean bitmap with
 * the committed picture, an undo copy, a mask and a piece, each 24-bit. Each of work, clean, mask
 * and undo has an image-library header that points at its pixels; the scratch header gets pixels
 * of its own. Loading, creating and resizing build a whole Buffers set aside and install it only
 * when every allocation and header succeeded, so a failure leaves the document as it was. Commit
 * and restore copy between work and clean, and the bitmap info records are read again whenever a
 * buffer moves.
 */
#include "app/Document.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace korvane {

// Indices 1 to 3 give black, foreColor and backColor; any other index, 0 and out-of-range values
// included, gives white.
TColor NewImageBackground(int index, TColor foreColor, TColor backColor) {
  switch (index) {
    case 1:
      return clBlack;
    case 2:
      return foreColor;
    case 3:
      return backColor;
    default:
      return clWhite;
  }
}

void TIplHeaderDeleter::operator()(IplImage* image) const {
  // IPL_IMAGE_DATA frees only pixels the header owns (a scratch image's); the bitmaps' stay.
  iplDeallocate(image, IPL_IMAGE_HEADER | IPL_IMAGE_DATA);
}

// A three-channel 8-bit header in pixel order with a bottom-left origin and rows aligned to 4
// bytes. Given pixels, it points at them; without them, as for the scratch image,
// CloneCleanIntoScratch allocates its data later.
TIplHeader CreateImageHeader(int width, int height, std::uint8_t* pixels) {
  IplImage* image = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL,
                                         IPL_ORIGIN_BL, IPL_ALIGN_4BYTES, width, height, nullptr);
  if (image && pixels) {
    image->imageData = pixels;
    image->imageDataOrigin = pixels;
  }
  return TIplHeader(image);
}

// Plane c is byte c of every pixel. Nothing happens without rows or on a bitmap that is not
// 24-bit. Clearing all three planes sets only 3 * Width bytes of each row to zero, so any row
// padding up to the stride stays as it was.
void ClearMaskPlanes(bool plane0, bool plane1, bool plane2, const TBitmapInfo& info) {
  if (!info.Rows || !info.Is24Bit) return;
  const bool clear[3] = {plane0, plane1, plane2};
  const int stride = static_cast<int>(RowBytes(info.Width, TPixelFormat::pf24bit));
  if (plane0 && plane1 && plane2) {
    for (int y = 0; y < info.Height; ++y)
      std::memset(info.Rows + static_cast<std::ptrdiff_t>(y) * stride, 0,
                  static_cast<std::size_t>(3) * info.Width);
    return;
  }
  for (int y = 0; y < info.Height; ++y) {
    std::uint8_t* p = info.Rows + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < info.Width; ++x, p += 3) {
      for (int c = 0; c < 3; ++c)
        if (clear[c]) p[c] = 0;
    }
  }
}

namespace {

void SetZeroBorder(IplImage* image) {
  iplSetBorderMode(image, IPL_BORDER_CONSTANT, IPL_SIDE_ALL, 0);
}

TStatus HeaderFailed() {
  return TStatus::Error(std::string("Cannot describe the image to the processing library: ") +
                        iplGetErrMessage());
}

}  // namespace

// A complete set of document buffers, built aside and swapped in only when every part exists.
struct TDocument::Buffers {
  TDib work, clean, mask;
  std::optional<TDib> undo;  // absent: keep the current undo copy
  TIplHeader workImage, cleanImage, maskImage, scratchImage, undoImage;
  bool renewScratch = true;

  // Work and clean get a constant zero border and mask and undo get none. The scratch header is
  // made only when renewScratch is set, and the undo header only when a new undo copy comes with
  // the set. The first failure returns an error before Install can run.
  TStatus BuildHeaders(int width, int height) {
    workImage = CreateImageHeader(width, height, work.Rows());
    cleanImage = CreateImageHeader(width, height, clean.Rows());
    maskImage = CreateImageHeader(width, height, mask.Rows());
    if (!workImage || !cleanImage || !maskImage) return HeaderFailed();
    SetZeroBorder(workImage.get());
    SetZeroBorder(cleanImage.get());
    if (renewScratch) {
      scratchImage = CreateImageHeader(width, height);
      if (!scratchImage) return HeaderFailed();
      SetZeroBorder(scratchImage.get());
    }
    if (undo) {
      undoImage = CreateImageHeader(undo->Width(), undo->Height(), undo->Rows());
      if (!undoImage) return HeaderFailed();
    }
    return TStatus::Ok();
  }
};

TDocument::~TDocument() { Release(); }

void TDocument::RefreshInfo() {
  ReadBitmapInfo(work_, workInfo_);
  ReadBitmapInfo(clean_, cleanInfo_);
  ReadBitmapInfo(undo_, undoInfo_);
  ReadBitmapInfo(mask_, maskInfo_);
  ReadBitmapInfo(piece_, pieceInfo_);
}

void TDocument::Install(Buffers&& b) {
  // Headers first: none may outlive the pixels it points at.
  workImage_ = std::move(b.workImage);
  cleanImage_ = std::move(b.cleanImage);
  maskImage_ = std::move(b.maskImage);
  if (b.renewScratch) scratchImage_ = std::move(b.scratchImage);
  if (b.undo) undoImage_ = std::move(b.undoImage);
  // When renewScratch is false the old scratch header stays, and it may now differ in size from
  // the picture.
  work_ = std::move(b.work);
  clean_ = std::move(b.clean);
  mask_ = std::move(b.mask);
  if (b.undo) {
    undo_ = std::move(*b.undo);
    undoWidth_ = undo_.Width();
    undoHeight_ = undo_.Height();
  }
  width_ = work_.Width();
  height_ = work_.Height();
  // The pixels have moved, so every info record is read again.
  RefreshInfo();
}

TStatus TDocument::LoadOrCreate(int width, int height, TColor background) {
  TDib picture;
  if (TStatus s = picture.SetSize(width, height); !s) return s;
  FillBitmap(picture, background);
  // A new picture takes the same path as a loaded one, so it gets the same clean and undo copies.
  return LoadOrCreate(std::move(picture));
}

// Only a non-empty 24-bit picture is accepted. The picture is moved only after the three
// allocations succeed, so an early failure leaves it with the caller.
TStatus TDocument::LoadOrCreate(TDib&& picture) {
  if (picture.Empty() || picture.PixelFormat() != TPixelFormat::pf24bit)
    return TStatus::Error(kWrongImageFormat);
  const int w = picture.Width();
  const int h = picture.Height();
  Buffers b;
  b.undo.emplace();
  if (TStatus s = b.clean.SetSize(w, h); !s) return s;
  if (TStatus s = b.undo->SetSize(w, h); !s) return s;
  if (TStatus s = b.mask.SetSize(w, h); !s) return s;
  b.work = std::move(picture);
  DrawBitmap(b.work, b.clean);
  DrawBitmap(b.work, *b.undo);
  if (TStatus s = b.BuildHeaders(w, h); !s) {
    picture = std::move(b.work);  // the caller keeps its picture
    return s;
  }
  Install(std::move(b));
  SetModified(false);
  return TStatus::Ok();
}

TStatus TDocument::ResizeDocument(int width, int height, bool renewScratch) {
  Buffers b;
  // No undo copy is built here, so the old one and its size stay. A scratch header is made when
  // asked for or when none exists yet.
  b.renewScratch = renewScratch || !scratchImage_;
  if (TStatus s = b.work.SetSize(width, height); !s) return s;
  if (TStatus s = b.clean.SetSize(width, height); !s) return s;
  if (TStatus s = b.mask.SetSize(width, height); !s) return s;
  if (TStatus s = b.BuildHeaders(width, height); !s) return s;
  Install(std::move(b));
  SetModified(true);
  return TStatus::Ok();
}

void TDocument::SetModified(bool modified) {
  if (modified == modified_) return;
  modified_ = modified;
  // The callback runs only on a real change; setting the same value twice calls it once.
  if (OnModifiedChanged) OnModifiedChanged();
}

bool TDocument::SaveUndo() {
  if (!HasDocument()) return false;
  SetModified(true);
  // At the same size the clean picture is copied into the existing undo bitmap. After a resize, a
  // new bitmap and its header are built first and replace the old pair only when both exist.
  if (undoWidth_ == width_ && undoHeight_ == height_) {
    DrawBitmap(clean_, undo_);
    return true;
  }
  TDib undo;
  if (!undo.SetSize(width_, height_)) return false;
  TIplHeader header = CreateImageHeader(width_, height_, undo.Rows());
  if (!header) return false;
  DrawBitmap(clean_, undo);
  undoImage_ = std::move(header);
  undo_ = std::move(undo);
  undoWidth_ = width_;
  undoHeight_ = height_;
  ReadBitmapInfo(undo_, undoInfo_);
  return true;
}

void TDocument::Undo() {
  if (!HasDocument() || undo_.Empty()) return;
  if (undoWidth_ == width_ && undoHeight_ == height_) {
    // Planes 0 and 2 are cleared and the contour plane 1 is kept. At a different size the resize
    // builds a new mask instead.
    ClearMaskPlanes(true, false, true);
  } else if (!ResizeDocument(undoWidth_, undoHeight_, true)) {
    return;
  }
  // The undo copy itself is left as it is, so calling Undo again draws the same picture again.
  DrawBitmap(undo_, work_);
  DrawBitmap(undo_, clean_);
  SetModified(true);
}

void TDocument::CommitWork() { DrawBitmap(work_, clean_); }

void TDocument::RestoreWork() { DrawBitmap(clean_, work_); }

void TDocument::ClearImage(TColor background) {
  if (!HasDocument()) return;
  SaveUndo();
  FillBitmap(work_, background);
  FillBitmap(clean_, background);
  ClearMaskPlanes(true, true, true);
}

void TDocument::ClearMaskPlanes(bool applied, bool contour, bool stamp) {
  korvane::ClearMaskPlanes(applied, contour, stamp, maskInfo_);
}

// Both buffers must have the document's size and row stride. Example: srcByte 2 with dstByte 0
// copies each pixel's third byte into the first byte of the same pixel in dst. A null buffer or a
// byte index outside 0 to 2 returns 0, which is the same as a plane that is all zero.
int TDocument::CopyPlane(std::uint8_t* dst, const std::uint8_t* src, int srcByte,
                         int dstByte) const {
  if (!dst || !src || srcByte < 0 || srcByte > 2 || dstByte < 0 || dstByte > 2) return 0;
  int largest = 0;
  const std::ptrdiff_t stride = RowStride();
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* s = src + y * stride + srcByte;
    std::uint8_t* d = dst + y * stride + dstByte;
    for (int x = 0; x < width_; ++x, s += 3, d += 3) {
      *d = *s;
      largest = std::max(largest, static_cast<int>(*s));
    }
  }
  return largest;
}

bool TDocument::CloneCleanIntoScratch() {
  if (!HasDocument() || !scratchImage_) return false;
  // A header of the wrong size is replaced, and the deleter frees any pixels the old one owned.
  if (scratchImage_->width != width_ || scratchImage_->height != height_) {
    TIplHeader renewed = CreateImageHeader(width_, height_);
    if (!renewed) return false;
    iplSetBorderMode(renewed.get(), IPL_BORDER_CONSTANT, IPL_SIDE_ALL, 0);
    scratchImage_ = std::move(renewed);
  }
  if (!scratchImage_->imageData) {
    iplAllocateImage(scratchImage_.get(), 0, 0);
    if (!scratchImage_->imageData) return false;
  }
  iplCopy(cleanImage_.get(), scratchImage_.get());
  return true;
}

void TDocument::ReleaseScratchPixels() {
  // Only the pixels are freed and the header stays, so the next clone allocates them again.
  if (scratchImage_) iplDeallocateImage(scratchImage_.get());
}

TStatus TDocument::CreatePiece(int width, int height) {
  TDib piece;
  if (TStatus s = piece.SetSize(width, height); !s) return s;
  // The old piece is replaced only once the new one has been allocated.
  piece_ = std::move(piece);
  ReadBitmapInfo(piece_, pieceInfo_);
  return TStatus::Ok();
}

void TDocument::Release() {
  // Headers go before the bitmaps they point into, in the same order as Install.
  workImage_.reset();
  cleanImage_.reset();
  maskImage_.reset();
  undoImage_.reset();
  scratchImage_.reset();
  work_.Release();
  clean_.Release();
  undo_.Release();
  mask_.Release();
  piece_.Release();
  width_ = height_ = undoWidth_ = undoHeight_ = 0;
  // Set directly, so OnModifiedChanged is not called here.
  modified_ = false;
  RefreshInfo();
}

}  // namespace korvane
