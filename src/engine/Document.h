// The image being edited: five bitmaps of fixed roles, the library headers over their pixels,
// the undo copy and the undo history.
//
// Roles: WorkBitmap is what the view shows and tools write; CleanBitmap is the committed image
// tools read; UndoBitmap is the state before the last applying command (it may differ in size);
// MaskBitmap holds three 8-bit planes, one per byte of a pixel (AppliedPlane, ContourPlane,
// StampPlane); PieceBitmap is the floating piece of the text tool.
//
// Every applying command: SaveUndo; compute from CleanPixels (CleanImage) into WorkPixels
// (WorkImage), reporting progress per row; CommitWork; repaint. Every change of size renews the
// bitmaps, their pixel bases and headers together, and is refused as a whole when memory or the
// size limits do not allow it, leaving the document as it was.
//
// Undo: with one level, SaveUndo's copy is all there is, and Undo puts it back (a second Undo
// shows the same picture). With more, each command becomes a step of the history, finished when
// the next one begins or the history is used: SaveUndo opens a step whose before-state is the
// undo copy; a brush stroke opens one with BeginStep, which copies nothing, keeps the tiles it is
// about to change and ends with CommitStep. Steps that changed nothing are not kept.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Dib.h"
#include "base/Geometry.h"
#include "base/Status.h"
#include "engine/UndoHistory.h"
#include "ipl/ipl.h"

namespace korvane {

// The byte of a MaskBitmap pixel that holds each plane.
inline constexpr int AppliedPlane = 0;
inline constexpr int ContourPlane = 1;
inline constexpr int StampPlane = 2;

// New-image dialog limits and the size it starts with.
inline constexpr int kNewImageMinSide = 2;
inline constexpr int kNewImageMaxSide = 9999;
inline constexpr int kNewImageDefaultSide = 400;
// White, black, the foreground and the background colour.
inline constexpr int kNewImageBackgroundCount = 4;

inline constexpr const char* kWrongImageFormat =
    "Wrong image format, press any button to continue !";

// The colour of a new image for the dialog's background index: 0 white, 1 black, 2 the
// foreground colour, 3 the background colour (others: white).
TColor NewImageBackground(int index, TColor foreColor, TColor backColor);

// Releases a library header; pixels are freed only when the header owns them.
struct TIplHeaderDeleter {
  void operator()(IplImage* image) const;
};
using TIplHeader = std::unique_ptr<IplImage, TIplHeaderDeleter>;

// A header for the document's images: 3 channels, 8 bits, "RGB"/"BGR", pixel order, origin
// bottom-left, 4-byte rows, no region; over `pixels` when given (never freed through it).
TIplHeader CreateImageHeader(int width, int height, std::uint8_t* pixels = nullptr);

// Sets the chosen bytes of every pixel of a 24-bit bitmap to 0, skipping row padding.
void ClearMaskPlanes(bool plane0, bool plane1, bool plane2, const TBitmapInfo& info);

inline constexpr const char* kUndoNoMemory =
    "Not enough memory to undo this step: the picture is as it was.";
inline constexpr const char* kRedoNoMemory =
    "Not enough memory to redo this step: the picture is as it was.";

class TDocument {
 public:
  TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;
  ~TDocument();

  // Null exactly while no document exists.
  std::uintptr_t WorkHandle() const { return work_.Handle(); }
  bool HasDocument() const { return WorkHandle() != 0; }

  int ImageWidth() const { return width_; }
  int ImageHeight() const { return height_; }
  int MaxX() const { return width_ - 1; }
  int MaxY() const { return height_ - 1; }
  int RowPadding() const { return korvane::RowPadding(width_); }
  int RowStride() const { return 3 * width_ + RowPadding(); }

  TDib& WorkBitmap() { return work_; }
  TDib& CleanBitmap() { return clean_; }
  TDib& UndoBitmap() { return undo_; }
  // Whatever reaches the mask through a document that is not const may write its planes: the
  // stroke planes are no longer known to be clear (see ClearStrokePlanes).
  TDib& MaskBitmap() {
    strokePlanesClear_ = false;
    return mask_;
  }
  TDib& PieceBitmap() { return piece_; }
  const TDib& WorkBitmap() const { return work_; }
  const TDib& CleanBitmap() const { return clean_; }
  const TDib& UndoBitmap() const { return undo_; }
  const TDib& MaskBitmap() const { return mask_; }
  const TDib& PieceBitmap() const { return piece_; }

  std::uintptr_t CleanHandle() const { return clean_.Handle(); }
  std::uintptr_t UndoHandle() const { return undo_.Handle(); }
  std::uintptr_t MaskHandle() const { return mask_.Handle(); }
  std::uintptr_t PieceHandle() const { return piece_.Handle(); }

  const TBitmapInfo& WorkInfo() const { return workInfo_; }
  const TBitmapInfo& CleanInfo() const { return cleanInfo_; }
  const TBitmapInfo& UndoInfo() const { return undoInfo_; }
  const TBitmapInfo& MaskInfo() const { return maskInfo_; }
  const TBitmapInfo& PieceInfo() const { return pieceInfo_; }

  // Pixel bases: memory row r, column x, channel c is at base + r * RowStride + 3 * x + c.
  std::uint8_t* WorkPixels() const { return workInfo_.Rows; }
  std::uint8_t* CleanPixels() const { return cleanInfo_.Rows; }
  std::uint8_t* UndoPixels() const { return undoInfo_.Rows; }
  std::uint8_t* MaskPixels() {
    strokePlanesClear_ = false;
    return maskInfo_.Rows;
  }
  const std::uint8_t* MaskPixels() const { return maskInfo_.Rows; }

  // Headers over the bitmaps (constant 0 border on Work, Clean and Scratch); ScratchImage has
  // the document size and no pixels until a tool gives it some.
  IplImage* WorkImage() const { return workImage_.get(); }
  IplImage* CleanImage() const { return cleanImage_.get(); }
  IplImage* MaskImage() {
    strokePlanesClear_ = false;
    return maskImage_.get();
  }
  const IplImage* MaskImage() const { return maskImage_.get(); }
  IplImage* UndoImage() const { return undoImage_.get(); }
  IplImage* ScratchImage() const { return scratchImage_.get(); }

  int UndoWidth() const { return undoWidth_; }
  int UndoHeight() const { return undoHeight_; }

  // A new blank image of the given size and colour; refuses sizes the bitmaps cannot have.
  TStatus LoadOrCreate(int width, int height, TColor background);
  // Takes a decoded picture as the new document; refuses anything but 24 bits per pixel with
  // kWrongImageFormat. The undo copy starts equal to it; the piece survives.
  TStatus LoadOrCreate(TDib&& picture);

  // A new size with blank (black) pixels; the undo copy and the piece stay as they are. With
  // the history, a change of size outside a command's step takes an undo copy first, so that it
  // can be undone.
  TStatus ResizeDocument(int width, int height, bool renewScratch);

  // CleanBitmap into UndoBitmap (re-sized when the document's size has changed) and, with the
  // history, a new step. False when the undo copy could not be re-sized; it is then left as it
  // was.
  bool SaveUndo();
  // A brush stroke's beginning: a new step that copies nothing (SaveUndo with one level).
  bool BeginStep();
  // Before a stroke writes CleanBitmap itself: the step keeps those tiles as they are. `area` in
  // pixels and memory rows.
  void PreserveClean(const TRectI& area);
  // Before a stroke commits: the step takes the tiles of `area` where Work differs from Clean.
  void PreserveChanged(const TRectI& area);
  // A stroke's end: PreserveChanged, CommitWork, EndStep.
  void CommitStep(const TRectI& area);
  // Ends the open step now; otherwise the next command, Undo, Redo or a save ends it.
  void EndStep();
  // Undo and Redo exchange the picture with a step (Undo with one level: the undo copy onto Work
  // and Clean). Applied and stamp planes are cleared; the contour is kept unless the size
  // changes. Refused with kUndoNoMemory (kRedoNoMemory) when a change of size cannot get memory:
  // the picture and the history stay as they were.
  TStatus Undo();
  TStatus Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // Levels 1..1000 (1: the undo copy alone); the memory cap in bytes.
  void SetUndoLimits(int levels, std::int64_t memoryBytes);
  int UndoLevels() const { return history_->Levels(); }
  TUndoHistory& History() { return *history_; }
  // The picture as it is now has been saved: the changed flag clears, and comes back clear when
  // Undo or Redo returns to this state.
  void MarkSaved();
  // Hears every change of what Undo and Redo can do.
  std::function<void()> OnHistoryChanged;
  void CommitWork();   // WorkBitmap onto CleanBitmap
  void RestoreWork();  // CleanBitmap onto WorkBitmap
  // Clear Image: an undo step, then both images in the colour and the mask planes cleared.
  void ClearImage(TColor background);

  void ClearMaskPlanes(bool applied, bool contour, bool stamp);
  // AppliedPlane and StampPlane cleared over the whole picture, unless they are known to be clear
  // already: every whole clear (a stroke's end, Undo, a new mask) leaves them so until the mask
  // is next reached for writing, so a press after an ordinary stroke costs nothing on a picture
  // of any size.
  void ClearStrokePlanes();
  bool StrokePlanesClear() const { return strokePlanesClear_; }
  // dst[dstByte] := src[srcByte] for every document pixel of two 24-bit bases of the document's
  // geometry; returns the largest byte copied.
  int CopyPlane(std::uint8_t* dst, const std::uint8_t* src, int srcByte, int dstByte) const;

  // Gives ScratchImage pixels of its own holding a copy of the committed image (library tools
  // compute into it under the brush), and takes them back.
  bool CloneCleanIntoScratch();
  void ReleaseScratchPixels();

  // (Re)creates the piece, all black.
  TStatus CreatePiece(int width, int height);

  // Frees everything; no document afterwards.
  void Release();

  // Whether the picture changed since it was made, loaded or saved: set by every command that
  // takes an undo copy and by a change of size; cleared by a new picture and by MarkSaved; after
  // Undo or Redo, and when a command's step ends having changed no pixel, set unless the picture
  // is the saved state again (with one level always set).
  // OnModifiedChanged hears every change of the flag.
  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  std::function<void()> OnModifiedChanged;

 private:
  struct Buffers;
  enum class TPending { None, Copy, Tiles };
  void Install(Buffers&& buffers);
  void RefreshInfo();
  bool ManyLevels() const { return history_->Levels() > 1; }
  void FinishStep();
  TStatus Exchange(TUndoStep& step, const char* noMemory);
  void ShowClean();
  void ForgetUndoCopy();
  void RebuildUndoCopy();
  void HistoryChanged();

  TDib work_, clean_, undo_, mask_, piece_;
  TBitmapInfo workInfo_, cleanInfo_, undoInfo_, maskInfo_, pieceInfo_;
  TIplHeader workImage_, cleanImage_, maskImage_, undoImage_, scratchImage_;
  int width_ = 0;
  int height_ = 0;
  int undoWidth_ = 0;
  int undoHeight_ = 0;
  bool modified_ = false;
  bool strokePlanesClear_ = true;  // AppliedPlane and StampPlane hold only zeros
  std::unique_ptr<TUndoHistory> history_;
  TPending pending_ = TPending::None;
  std::vector<TUndoTile> strokeTiles_;        // tiles a stroke's step keeps so far
  std::vector<std::uint8_t> strokeTileKept_;  // per tile of the picture
  std::uint64_t savedState_ = 0;
};

}  // namespace korvane
