// Many undo steps within a memory cap. A step keeps only what its command changed: the 64 x 64
// tiles of the committed image that differ, or the whole image with its size when the size
// changed or most tiles did. Undoing swaps a step's pixels with the picture's, so the same step
// then holds what Redo puts back. Steps away from the current one are packed with LZ4 on a
// thread of their own, tile by tile where that saves memory.
//
// The history stores and moves pixels; the document decides when a step begins and ends and
// exchanges whole bitmaps with it (Document.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "base/Dib.h"
#include "base/Geometry.h"
#include "base/Status.h"

namespace korvane {

inline constexpr int kUndoTileSide = 64;
inline constexpr int kUndoLevelsMin = 1;
inline constexpr int kUndoLevelsMax = 1000;
inline constexpr int kUndoLevelsDefault = 50;
inline constexpr int kUndoMemoryMinMB = 64;

// Physical memory in bytes (0 when the system does not say).
std::int64_t PhysicalMemoryBytes();
// Half the physical memory, never below the minimum.
int UndoMemoryMaxMB();
// 1 GiB or a quarter of the physical memory, whichever is smaller, within the range.
int UndoMemoryDefaultMB();

// 24-bit pixels in memory rows (row 0 at the bottom), `Stride` bytes apart.
struct TPixels {
  std::uint8_t* Rows = nullptr;
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;
};
TPixels PixelsOf(TDib& bitmap);

// The tiles of an image, row-major from memory row 0; edge tiles are smaller.
struct TTileGrid {
  int Width = 0;
  int Height = 0;
  int Columns = 0;
  int Rows = 0;
  TTileGrid() = default;
  TTileGrid(int width, int height);
  int Count() const { return Columns * Rows; }
  // X, Width in pixels; Y, Height in memory rows.
  TRectI Rect(int index) const;
  std::size_t RawBytes(int index) const;
};

struct TUndoTile {
  int Index = 0;
  std::uint32_t Size = 0;  // bytes held
  bool Packed = false;
  std::unique_ptr<std::uint8_t[]> Bytes;
};

struct TUndoStep {
  std::uint64_t Id = 0;
  // The size of the picture the stored pixels belong to.
  int Width = 0;
  int Height = 0;
  // The stored pixels are the whole picture: in Image, or in Tiles (every tile) once packed.
  bool Whole = false;
  TDib Image;
  std::vector<TUndoTile> Tiles;  // sorted by index
  bool PackTried = false;        // packing has seen these pixels
  std::size_t Bytes = 0;         // memory held, kept by the history

  std::size_t CountBytes() const;
};

// The tiles of the grid meeting `area` (memory rows) where a and b differ.
std::vector<int> ChangedTiles(const TTileGrid& grid, const TPixels& a, const TPixels& b,
                              const TRectI& area);
// Whether a raw tile holds what `image` has there.
bool TileEquals(const TTileGrid& grid, const TPixels& image, const TUndoTile& tile);
// A raw copy of one tile of `image`.
TUndoTile CopyTile(const TTileGrid& grid, const TPixels& image, int index);
// Exchanges each tile's pixels with the image's; afterwards every tile holds, unpacked, what the
// image had there. Memory is taken before anything moves: on failure both are as they were.
TStatus SwapTiles(const TTileGrid& grid, const TPixels& image, std::vector<TUndoTile>& tiles);
// The whole picture a step stores, unpacked into `image` (given the step's size).
TStatus UnpackWhole(const TUndoStep& step, TDib& image);
// Packs one raw tile with LZ4 when that makes it smaller; false when it stays as it was.
bool PackTile(TUndoTile& tile, std::size_t rawBytes);

class TUndoHistory {
 public:
  TUndoHistory();
  TUndoHistory(const TUndoHistory&) = delete;
  TUndoHistory& operator=(const TUndoHistory&) = delete;
  ~TUndoHistory();

  // Levels clamped to their range; older steps beyond the limits go at once. The document holds
  // the memory to the preference's range; here any cap is taken (tests).
  void SetLimits(int levels, std::int64_t memoryBytes);
  int Levels() const { return levels_; }
  std::int64_t MemoryCap() const { return cap_; }
  // Bytes the steps hold now.
  std::size_t MemoryUsed() const { return used_; }

  int UndoCount() const { return current_; }
  int RedoCount() const { return static_cast<int>(steps_.size()) - current_; }
  // Names the picture's state: equal ids, equal pictures.
  std::uint64_t StateId() const;

  void Clear();
  // A new command: the redo steps go.
  void DropRedo();
  // Takes a finished step as the newest, then keeps the limits.
  void Push(TUndoStep&& step);
  std::uint64_t NewId() { return ++lastId_; }

  // The step Undo (or Redo) exchanges with the picture; null when there is none. The caller
  // exchanges its pixels, then calls Undone (Redone); a failed exchange leaves it as it was.
  TUndoStep* UndoStep();
  TUndoStep* RedoStep();
  void Undone();
  void Redone();

  // A bitmap for the next undo copy of this size, else empty: one a dropped or packed whole step
  // left, or one PrepareSpare made.
  TDib TakeSpare(int width, int height);
  // A whole step took the undo copy's bitmap: a new one is made on another thread meanwhile, so
  // that the next command does not wait for fresh memory.
  void PrepareSpare(int width, int height);

  // Waits for the packer and takes what it finished; every change of the steps begins with it.
  void Settle();
  // Lets the packer finish every step it may pack, then takes the results (tests, benchmarks).
  void FinishPacking();

 private:
  struct TPackJob;
  void Drop(std::size_t index);
  void Trim();
  void Recount(TUndoStep& step);
  void StartPacking();
  void TakePacked();

  std::vector<std::unique_ptr<TUndoStep>> steps_;
  int current_ = 0;  // steps_[0, current_) are applied
  std::uint64_t baseId_ = 0;
  std::uint64_t lastId_ = 0;
  int levels_ = kUndoLevelsDefault;
  std::int64_t cap_ = std::int64_t{1024} << 20;
  std::size_t used_ = 0;
  TDib spare_;
  std::future<TDib> nextSpare_;
  std::unique_ptr<TPackJob> job_;
};

}  // namespace korvane
