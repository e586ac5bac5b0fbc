/*
 * Owns the picture's pixel buffers: the work image strokes draw on, the committed clean image, a
 * three-plane mask, an undo copy, a piece bitmap and image-layer headers that point into them, and
 * keeps undo and redo. Replacement buffers are gathered in Buffers and swapped in by Install only
 * after every allocation and header succeeded, so a failed allocation leaves the installed buffers
 * untouched. With one undo level only the undo copy is restored. With more, each command opens a
 * step through SaveUndo or BeginStep, FinishStep turns what changed into tiles or a whole image
 * pushed to TUndoHistory, and Exchange swaps a step with the clean image on Undo and Redo.
 */
#include "engine/Document.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/Parallel.h"

namespace korvane {

// Index 1 gives black, 2 the foreground colour, 3 the background colour; any other index, 0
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

// The header is created without pixels and then pointed at `pixels`; with null pixels it stays
// empty until iplAllocateImage gives it some, as CloneCleanIntoScratch does. Layout: three 8-bit
// channels stored blue-green-red, pixel-interleaved, origin bottom-left, rows aligned to 4 bytes.
TIplHeader CreateImageHeader(int width, int height, std::uint8_t* pixels) {
  IplImage* image = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL,
                                         IPL_ORIGIN_BL, IPL_ALIGN_4BYTES, width, height, nullptr);
  if (image && pixels) {
    image->imageData = pixels;
    image->imageDataOrigin = pixels;
  }
  return TIplHeader(image);
}

// Zeroes the chosen byte of every pixel in a 24-bit mask, in 192-byte chunks of 64 pixels; 192 is
// a multiple of 3, so byte i of every chunk belongs to plane i % 3. Returns at once without rows,
// for other formats, or when no plane is chosen.
void ClearMaskPlanes(bool plane0, bool plane1, bool plane2, const TBitmapInfo& info) {
  if (!info.Rows || !info.Is24Bit || !(plane0 || plane1 || plane2)) return;
  const bool clear[3] = {plane0, plane1, plane2};
  // 64 pixels are 24 words of 64 bits; `gone` has the bytes of the chosen planes set.
  constexpr int kWords = 24;
  std::uint64_t gone[kWords] = {};
  // Example: with only plane 1 chosen, bytes 1, 4, 7, ... 190 are marked, so gone[0] covers bytes
  // 1, 4 and 7 of the first word.
  for (int i = 0; i < 8 * kWords; ++i)
    if (clear[i % 3]) gone[i / 8] |= std::uint64_t{0xFF} << (8 * (i % 8));
  const std::ptrdiff_t stride = RowBytes(info.Width, TPixelFormat::pf24bit);
  const std::size_t bytes = static_cast<std::size_t>(3) * info.Width;
  // Example: width 100 gives 300 bytes per row, one whole chunk and a 108-byte tail cleared byte
  // by byte; i % 3 still holds there because the tail starts at a multiple of 3.
  const std::size_t chunks = bytes / sizeof gone;
  // Planes are mostly clear already: a chunk is only read then, never written.
  ParallelBands(info.Height, [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      std::uint8_t* p = info.Rows + y * stride;
      for (std::size_t k = 0; k < chunks; ++k, p += sizeof gone) {
        std::uint64_t w[kWords];
        // memcpy reads the chunk without requiring p to be 8-byte aligned.
        std::memcpy(w, p, sizeof w);
        std::uint64_t set = 0;
        for (int j = 0; j < kWords; ++j) set |= w[j] & gone[j];
        if (set == 0) continue;
        for (int j = 0; j < kWords; ++j) w[j] &= ~gone[j];
        std::memcpy(p, w, sizeof w);
      }
      for (std::size_t i = chunks * sizeof gone; i < bytes; ++i, ++p)
        if (clear[i % 3]) *p = 0;
    }
  });
}

namespace {

// Pixels beyond the edge read as 0 when a filter reaches past the border.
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
  // Headers for the bitmaps point into their rows; scratchImage is created without pixels.
  TIplHeader workImage, cleanImage, maskImage, scratchImage, undoImage;
  // False keeps the document's current scratch header and its pixels.
  bool renewScratch = true;

  // The mask gets no zero border, unlike work, clean and scratch. On any failure the error carries
  // the layer's message, and the caller drops the Buffers without installing them.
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

// savedState_ is taken from the empty history, so a fresh document reads as unmodified.
TDocument::TDocument() : history_(std::make_unique<TUndoHistory>()) {
  history_->SetLimits(kUndoLevelsDefault, std::int64_t{UndoMemoryDefaultMB()} << 20);
  savedState_ = history_->StateId();
}

TDocument::~TDocument() { Release(); }

// The cached info of each bitmap must be reread whenever one is replaced; Install ends with this.
void TDocument::RefreshInfo() {
  ReadBitmapInfo(work_, workInfo_);
  ReadBitmapInfo(clean_, cleanInfo_);
  ReadBitmapInfo(undo_, undoInfo_);
  ReadBitmapInfo(mask_, maskInfo_);
  ReadBitmapInfo(piece_, pieceInfo_);
}

// The scratch header is replaced only when renewScratch is set, the undo copy and its header only
// when b carries one; width_ and height_ follow the new work bitmap.
void TDocument::Install(Buffers&& b) {
  // Headers first: none may outlive the pixels it points at.
  workImage_ = std::move(b.workImage);
  cleanImage_ = std::move(b.cleanImage);
  maskImage_ = std::move(b.maskImage);
  if (b.renewScratch) scratchImage_ = std::move(b.scratchImage);
  if (b.undo) undoImage_ = std::move(b.undoImage);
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
  RefreshInfo();
  strokePlanesClear_ = true;  // a new mask is all zeros
}

TStatus TDocument::LoadOrCreate(int width, int height, TColor background) {
  TDib picture;
  if (TStatus s = picture.SetSize(width, height); !s) return s;
  FillBitmap(picture, background);
  return LoadOrCreate(std::move(picture));
}

// Only non-empty 24-bit pictures are accepted. The picture becomes the work bitmap and is drawn
// into fresh clean and undo bitmaps, so all three start equal; the open step, stroke tiles and the
// whole history are dropped and the document counts as saved.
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
  pending_ = TPending::None;
  strokeTiles_.clear();
  strokeTileKept_.clear();
  history_->Clear();
  savedState_ = history_->StateId();
  SetModified(false);
  HistoryChanged();
  return TStatus::Ok();
}

// With several undo levels the current picture is first saved as the open step, unless a Copy step
// is already open and already holds the state before the command; if that save fails nothing is
// resized. New work, clean and mask are only allocated here, their pixels are left to the caller,
// and the undo copy is kept.
TStatus TDocument::ResizeDocument(int width, int height, bool renewScratch) {
  if (ManyLevels() && HasDocument() && pending_ != TPending::Copy && !SaveUndo())
    return TStatus::Error(kUndoNoMemory);
  Buffers b;
  // The scratch header is kept when renewScratch is false, but one is made whenever none exists
  // yet.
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
  if (OnModifiedChanged) OnModifiedChanged();
}

// Keeps the clean image in the undo copy. With several levels the open step is finished first, and
// the copy then becomes the pending Copy step that FinishStep compares against. The copy is
// reallocated, from the history's spare bitmap when one is given, only when its size differs or it
// is missing; false when that allocation or its header fails.
bool TDocument::SaveUndo() {
  if (!HasDocument()) return false;
  if (ManyLevels()) FinishStep();
  if (undoWidth_ != width_ || undoHeight_ != height_ || undo_.Empty()) {
    TDib undo = history_->TakeSpare(width_, height_);
    if (undo.Empty() && !undo.SetSize(width_, height_)) return false;
    TIplHeader header = CreateImageHeader(width_, height_, undo.Rows());
    if (!header) return false;
    undoImage_ = std::move(header);
    undo_ = std::move(undo);
    undoWidth_ = width_;
    undoHeight_ = height_;
    ReadBitmapInfo(undo_, undoInfo_);
  }
  DrawBitmap(clean_, undo_);
  if (ManyLevels()) {
    history_->DropRedo();
    pending_ = TPending::Copy;
  }
  SetModified(true);
  HistoryChanged();
  return true;
}

// With one level this is SaveUndo. Otherwise it opens a tile step without copying the picture:
// PreserveClean and PreserveChanged save each touched tile of clean on first touch, and
// strokeTileKept_ holds one flag per tile so each is saved once only.
bool TDocument::BeginStep() {
  if (!ManyLevels()) return SaveUndo();
  if (!HasDocument()) return false;
  FinishStep();
  history_->DropRedo();
  pending_ = TPending::Tiles;
  strokeTiles_.clear();
  strokeTileKept_.assign(static_cast<std::size_t>(TTileGrid(width_, height_).Count()), 0);
  SetModified(true);
  HistoryChanged();
  return true;
}

// Saves the clean pixels of every tile the area touches before they are overwritten; does nothing
// unless a tile step is open. Example with tile side S: X = S - 1 and Width = 2 give columns from
// (S - 1) / S = 0 to 2S / S = 2 exclusive, so columns 0 and 1. Negative starts clamp to 0 and ends
// to the grid.
void TDocument::PreserveClean(const TRectI& area) {
  if (pending_ != TPending::Tiles) return;
  const TTileGrid grid(width_, height_);
  const int colFrom = std::max(0, area.X) / kUndoTileSide;
  const int colTo =
      std::min(grid.Columns, (area.X + area.Width + kUndoTileSide - 1) / kUndoTileSide);
  const int rowFrom = std::max(0, area.Y) / kUndoTileSide;
  const int rowTo = std::min(grid.Rows, (area.Y + area.Height + kUndoTileSide - 1) / kUndoTileSide);
  for (int tr = rowFrom; tr < rowTo; ++tr)
    for (int tc = colFrom; tc < colTo; ++tc) {
      const int index = tr * grid.Columns + tc;
      // exchange sets the flag and returns its old value, so a tile already kept is skipped.
      if (std::exchange(strokeTileKept_[static_cast<std::size_t>(index)], 1)) continue;
      strokeTiles_.push_back(CopyTile(grid, PixelsOf(clean_), index));
    }
}

// Saves, on first touch, the tiles inside area where work now differs from clean; it must run
// before CommitWork copies work over clean, or the old pixels would be lost, which is why
// CommitStep calls it first.
void TDocument::PreserveChanged(const TRectI& area) {
  if (pending_ != TPending::Tiles) return;
  const TTileGrid grid(width_, height_);
  for (int index : ChangedTiles(grid, PixelsOf(work_), PixelsOf(clean_), area))
    if (!std::exchange(strokeTileKept_[static_cast<std::size_t>(index)], 1))
      strokeTiles_.push_back(CopyTile(grid, PixelsOf(clean_), index));
}

// A tile step ends here; a Copy step stays open until the next FinishStep.
void TDocument::CommitStep(const TRectI& area) {
  PreserveChanged(area);
  CommitWork();
  if (pending_ == TPending::Tiles) FinishStep();
  HistoryChanged();
}

void TDocument::EndStep() {
  FinishStep();
  HistoryChanged();
}

// Ends the open step: what changed since it began becomes the newest step of the history.
void TDocument::FinishStep() {
  // pending_ is cleared before anything else, so every return below leaves no open step.
  const TPending pending = std::exchange(pending_, TPending::None);
  if (pending == TPending::None || !HasDocument()) return;
  const TTileGrid grid(width_, height_);
  const TPixels clean = PixelsOf(clean_);
  TUndoStep step;
  step.Width = width_;
  step.Height = height_;
  if (pending == TPending::Tiles) {
    // Tiles a stroke kept and then gave back as they were are no change.
    std::vector<TUndoTile> kept = std::move(strokeTiles_);
    strokeTiles_.clear();
    strokeTileKept_.clear();
    // A tile kept by PreserveClean whose pixels were painted back to the same values matches clean
    // again and is dropped here.
    std::erase_if(kept, [&](const TUndoTile& t) { return TileEquals(grid, clean, t); });
    // Tiles are stored in ascending index order.
    std::sort(kept.begin(), kept.end(),
              [](const TUndoTile& a, const TUndoTile& b) { return a.Index < b.Index; });
    step.Tiles = std::move(kept);
  } else if (undoWidth_ != width_ || undoHeight_ != height_) {
    step.Whole = true;
    step.Width = undoWidth_;
    step.Height = undoHeight_;
    step.Image = std::move(undo_);
    ForgetUndoCopy();
    history_->PrepareSpare(width_, height_);
  } else {
    const std::vector<int> changed =
        ChangedTiles(grid, clean, PixelsOf(undo_), TRectI{0, 0, width_, height_});
    // Example: a grid of 10 tiles with 5 changed gives 10 >= 10, so the undo copy itself is
    // stored; with 4 changed only those 4 tiles are copied, taken from the undo copy's old pixels.
    if (2 * changed.size() >= static_cast<std::size_t>(grid.Count())) {
      // Most of the picture changed: the undo copy itself becomes the step.
      step.Whole = true;
      step.Image = std::move(undo_);
      ForgetUndoCopy();
      history_->PrepareSpare(width_, height_);
    } else {
      step.Tiles.reserve(changed.size());
      for (int index : changed) step.Tiles.push_back(CopyTile(grid, PixelsOf(undo_), index));
    }
  }
  // An empty step is not pushed, so it never costs an Undo.
  if (!step.Whole && step.Tiles.empty()) {
    // A command that changed no pixel: the picture is still the state it was before it.
    SetModified(history_->StateId() != savedState_);
    return;
  }
  history_->Push(std::move(step));
}

// The header is reset before the pixels it points at are released.
void TDocument::ForgetUndoCopy() {
  undoImage_.reset();
  undo_.Release();
  undoWidth_ = undoHeight_ = 0;
  ReadBitmapInfo(undo_, undoInfo_);
}

// The committed image shown again, without the stroke planes: the end of every Undo and Redo.
void TDocument::ShowClean() {
  // Rows of a band lie end to end: one copy each.
  ParallelBands(height_, [&](int from, int to) {
    std::memcpy(work_.Row(from), clean_.Row(from),
                static_cast<std::size_t>(to - from) * work_.Stride());
  });
  // The applied and stamp planes are cleared; the contour plane stays.
  ClearMaskPlanes(true, false, true);
}

// Exchanges the picture with a step's pixels; the step then holds the picture as it was.
TStatus TDocument::Exchange(TUndoStep& step, const char* noMemory) {
  // Tile steps swap in place: SwapTiles exchanges the step's tiles with the clean image, so the
  // step then holds the tiles just replaced and can be applied in the other direction.
  if (!step.Whole) {
    if (step.Width != width_ || step.Height != height_) {
      // Only a change of size behind the history's back gets here: its steps no longer apply.
      history_->Clear();
      return TStatus::Error("The undo steps no longer fit the picture and were dropped.");
    }
    if (TStatus s = SwapTiles(TTileGrid(width_, height_), PixelsOf(clean_), step.Tiles); !s)
      return TStatus::Error(noMemory);
    ShowClean();
    return TStatus::Ok();
  }
  // A whole step's image is either held directly or packed in its tiles and unpacked into a spare
  // bitmap.
  TDib image;
  if (!step.Image.Empty()) {
    image = std::move(step.Image);
  } else {
    image = history_->TakeSpare(step.Width, step.Height);
    if (!UnpackWhole(step, image)) return TStatus::Error(noMemory);
  }
  // On failure giveBack returns a borrowed image to the step so the step is not lost; an unpacked
  // image is discarded, since the packed tiles still hold it.
  const bool packed = !step.Tiles.empty();
  const auto giveBack = [&] {
    if (!packed) step.Image = std::move(image);
  };
  TDib previous;
  // Same size: only the clean bitmap is exchanged and the existing header is pointed at the new
  // rows; ShowClean then refreshes work from it.
  if (image.Width() == width_ && image.Height() == height_) {
    previous = std::move(clean_);
    clean_ = std::move(image);
    cleanImage_->imageData = clean_.Rows();
    cleanImage_->imageDataOrigin = clean_.Rows();
    ReadBitmapInfo(clean_, cleanInfo_);
    ShowClean();
  } else {
    // Another size: new work and mask are built around the image and installed; on failure the
    // image goes back to the step.
    Buffers b;
    if (!b.work.SetSize(image.Width(), image.Height()) ||
        !b.mask.SetSize(image.Width(), image.Height())) {
      giveBack();
      return TStatus::Error(noMemory);
    }
    b.clean = std::move(image);
    if (!b.BuildHeaders(b.clean.Width(), b.clean.Height())) {
      image = std::move(b.clean);
      giveBack();
      return TStatus::Error(noMemory);
    }
    previous = std::move(clean_);
    Install(std::move(b));
    DrawBitmap(clean_, work_);  // the mask is new: every plane blank, the contour gone
  }
  // The step now holds the previous clean image whole, and its tiles are cleared so it is not read
  // as packed.
  step.Width = previous.Width();
  step.Height = previous.Height();
  step.Image = std::move(previous);
  step.Tiles.clear();
  return TStatus::Ok();
}

// With one level the undo copy is drawn into both work and clean, after a resize when its size
// differs; the copy itself is kept. With more, the open step is finished first so it can be undone
// at once, then the newest step is exchanged.
TStatus TDocument::Undo() {
  if (!HasDocument()) return TStatus::Ok();
  if (!ManyLevels()) {
    if (undo_.Empty()) return TStatus::Ok();
    if (undoWidth_ == width_ && undoHeight_ == height_) {
      ClearMaskPlanes(true, false, true);
    } else if (!ResizeDocument(undoWidth_, undoHeight_, true)) {
      return TStatus::Error(kUndoNoMemory);
    }
    DrawBitmap(undo_, work_);
    DrawBitmap(undo_, clean_);
    SetModified(true);
    return TStatus::Ok();
  }
  FinishStep();
  TUndoStep* step = history_->UndoStep();
  if (!step) return TStatus::Ok();
  // On failure the history's position is not moved, but listeners are still told.
  if (TStatus s = Exchange(*step, kUndoNoMemory); !s) {
    HistoryChanged();
    return s;
  }
  history_->Undone();
  // Modified exactly when the current state differs from the saved one, so undoing back to the
  // saved state clears the flag.
  SetModified(history_->StateId() != savedState_);
  HistoryChanged();
  return TStatus::Ok();
}

TStatus TDocument::Redo() {
  if (!HasDocument() || !ManyLevels()) return TStatus::Ok();
  FinishStep();
  TUndoStep* step = history_->RedoStep();
  if (!step) return TStatus::Ok();
  if (TStatus s = Exchange(*step, kRedoNoMemory); !s) {
    HistoryChanged();
    return s;
  }
  history_->Redone();
  SetModified(history_->StateId() != savedState_);
  HistoryChanged();
  return TStatus::Ok();
}

// An open step counts, since Undo finishes it before undoing.
bool TDocument::CanUndo() const {
  if (!HasDocument()) return false;
  if (!ManyLevels()) return !undo_.Empty();
  return pending_ != TPending::None || history_->UndoCount() > 0;
}

bool TDocument::CanRedo() const {
  // While a step is open Redo is not offered.
  return HasDocument() && ManyLevels() && pending_ == TPending::None && history_->RedoCount() > 0;
}

// The open step is finished first, so the saved state includes the last command.
void TDocument::MarkSaved() {
  if (ManyLevels()) FinishStep();
  savedState_ = history_->StateId();
  SetModified(false);
  HistoryChanged();
}

// Levels and memory are clamped to their ranges. Dropping from several levels to one finishes the
// open step, rebuilds the undo copy from the newest step and clears the history; an unmodified
// document stays marked saved against the new empty state.
void TDocument::SetUndoLimits(int levels, std::int64_t memoryBytes) {
  const bool wasMany = ManyLevels();
  levels = std::clamp(levels, kUndoLevelsMin, kUndoLevelsMax);
  memoryBytes = std::clamp(memoryBytes, std::int64_t{kUndoMemoryMinMB} << 20,
                           std::int64_t{UndoMemoryMaxMB()} << 20);
  if (wasMany && levels == 1) {
    FinishStep();
    RebuildUndoCopy();
    history_->Clear();
    if (!modified_) savedState_ = history_->StateId();
  }
  history_->SetLimits(levels, memoryBytes);
  // The undo copy holds the state before the last command: it becomes the open step.
  if (!wasMany && levels > 1 && HasDocument() && !undo_.Empty()) pending_ = TPending::Copy;
  HistoryChanged();
}

// With one level the undo copy is the state before the newest step.
void TDocument::RebuildUndoCopy() {
  // The newest step holds the state before it: a whole step is unpacked, a tile step is applied to
  // a copy of clean by swapping its tiles in. Any failure leaves the undo copy as it was.
  if (!HasDocument()) return;
  TUndoStep* step = history_->UndoStep();
  TDib copy;
  if (step && step->Whole) {
    if (!UnpackWhole(*step, copy)) return;
  } else {
    if (!copy.SetSize(width_, height_)) return;
    DrawBitmap(clean_, copy);
    if (step && step->Width == width_ && step->Height == height_ &&
        !SwapTiles(TTileGrid(width_, height_), PixelsOf(copy), step->Tiles))
      return;
  }
  TIplHeader header = CreateImageHeader(copy.Width(), copy.Height(), copy.Rows());
  if (!header) return;
  undoImage_ = std::move(header);
  undo_ = std::move(copy);
  undoWidth_ = undo_.Width();
  undoHeight_ = undo_.Height();
  ReadBitmapInfo(undo_, undoInfo_);
}

void TDocument::HistoryChanged() {
  if (OnHistoryChanged) OnHistoryChanged();
}

// Copies the work image over the committed clean image.
void TDocument::CommitWork() { DrawBitmap(work_, clean_); }

// Discards uncommitted work by copying clean back over it.
void TDocument::RestoreWork() { DrawBitmap(clean_, work_); }

void TDocument::ClearImage(TColor background) {
  if (!HasDocument()) return;
  // Undo is saved first; then both images are filled and all three mask planes, the contour
  // included, are cleared.
  SaveUndo();
  FillBitmap(work_, background);
  FillBitmap(clean_, background);
  ClearMaskPlanes(true, true, true);
}

void TDocument::ClearMaskPlanes(bool applied, bool contour, bool stamp) {
  korvane::ClearMaskPlanes(applied, contour, stamp, maskInfo_);
  // The flag is set only when both stroke planes are cleared together.
  if (applied && stamp) strokePlanesClear_ = true;
}

void TDocument::ClearStrokePlanes() {
  // Skips the pass when nothing has been drawn into the stroke planes since they were last
  // cleared.
  if (!strokePlanesClear_) ClearMaskPlanes(true, false, true);
}

int TDocument::CopyPlane(std::uint8_t* dst, const std::uint8_t* src, int srcByte,
                         int dstByte) const {
  // Copies one byte position of each pixel (0 to 2) from src to another position of dst, both laid
  // out with this document's stride and size; src and dst may be the same buffer. Returns the
  // largest byte copied, or 0 for a null buffer or a position out of range.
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
  // Puts a copy of the clean image in the scratch header: a header of another size is replaced,
  // pixels are allocated when missing, and false means none could be made.
  if (!HasDocument() || !scratchImage_) return false;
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
  // Frees only the scratch pixels; the header is kept for CloneCleanIntoScratch.
  if (scratchImage_) iplDeallocateImage(scratchImage_.get());
}

TStatus TDocument::CreatePiece(int width, int height) {
  // The piece is replaced only when the new bitmap could be allocated.
  TDib piece;
  if (TStatus s = piece.SetSize(width, height); !s) return s;
  piece_ = std::move(piece);
  ReadBitmapInfo(piece_, pieceInfo_);
  return TStatus::Ok();
}

void TDocument::Release() {
  // Headers are reset before the pixels they point at; sizes, modified flag and history are then
  // emptied and the empty state counts as saved.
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
  modified_ = false;
  pending_ = TPending::None;
  strokeTiles_.clear();
  strokeTileKept_.clear();
  history_->Clear();
  savedState_ = history_->StateId();
  RefreshInfo();
}

}  // namespace korvane
