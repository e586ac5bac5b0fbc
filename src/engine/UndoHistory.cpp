/*
 * Keeps the undo history as a bounded list of steps, each holding either a whole 24-bit picture or
 * a list of square tiles taken from changed areas. ChangedTiles finds the tiles that differ,
 * CopyTile captures them, and SwapTiles exchanges stored and current pixels, so the same step
 * serves Undo and then Redo. A background thread packs steps away from the current position with
 * LZ4. UndoStep, RedoStep, Push, Clear and the limit changes first call Settle, which cancels and
 * joins that thread and takes in what it finished. Trim drops steps by level count and memory cap,
 * and a dropped whole picture becomes a spare bitmap that TakeSpare hands out again.
 */
#include "engine/UndoHistory.h"

#include <lz4.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Parallel.h"

namespace korvane {

// The page count times the page size; 0 when the system reports neither, which the limits below
// turn into their minimum.
std::int64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::int64_t>(pages) * pageSize;
}

int UndoMemoryMaxMB() {
  // Half of physical memory in MB, at least kUndoMemoryMinMB: 8 GiB gives 4096.
  const std::int64_t half = PhysicalMemoryBytes() / 2 >> 20;
  return static_cast<int>(std::clamp<std::int64_t>(half, kUndoMemoryMinMB, 1 << 30));
}

int UndoMemoryDefaultMB() {
  // A quarter of physical memory, capped at 1024 MB and kept within the maximum: 8 GiB gives 1024,
  // 2 GiB gives 512 unless the minimum is higher, and unknown memory gives kUndoMemoryMinMB,
  // because the maximum is then that minimum.
  const std::int64_t quarter = PhysicalMemoryBytes() / 4 >> 20;
  const std::int64_t wanted = quarter > 0 ? std::min<std::int64_t>(1024, quarter) : 1024;
  return static_cast<int>(std::clamp<std::int64_t>(wanted, kUndoMemoryMinMB, UndoMemoryMaxMB()));
}

TPixels PixelsOf(TDib& bitmap) {
  return {bitmap.Rows(), bitmap.Width(), bitmap.Height(), bitmap.Stride()};
}

// Columns and rows round up, so an edge two and a half tiles long gets three.
TTileGrid::TTileGrid(int width, int height)
    : Width(width),
      Height(height),
      Columns((width + kUndoTileSide - 1) / kUndoTileSide),
      Rows((height + kUndoTileSide - 1) / kUndoTileSide) {}

// Tiles are numbered row by row from 0, and an edge tile is cut to the image: index Columns + 1 is
// the second tile of the second row, at (side, side).
TRectI TTileGrid::Rect(int index) const {
  const int x = index % Columns * kUndoTileSide;
  const int y = index / Columns * kUndoTileSide;
  return {x, y, std::min(kUndoTileSide, Width - x), std::min(kUndoTileSide, Height - y)};
}

std::size_t TTileGrid::RawBytes(int index) const {
  const TRectI r = Rect(index);
  return static_cast<std::size_t>(3) * r.Width * r.Height;
}

std::size_t TUndoStep::CountBytes() const {
  // What the step counts against the memory cap: the struct, a whole picture if it holds one, and
  // each tile's header and stored bytes, the packed size when packed.
  std::size_t bytes = sizeof(TUndoStep) + Image.ByteSize() + Tiles.size() * sizeof(TUndoTile);
  for (const TUndoTile& t : Tiles) bytes += t.Size;
  return bytes;
}

namespace {

// Copies the tile's rows into a contiguous buffer, one after another with no padding.
void Gather(const TTileGrid& grid, const TPixels& image, int index, std::uint8_t* out) {
  const TRectI r = grid.Rect(index);
  const std::size_t rowBytes = static_cast<std::size_t>(3) * r.Width;
  for (int y = 0; y < r.Height; ++y, out += rowBytes)
    std::memcpy(out, image.Rows + (r.Y + y) * image.Stride + 3 * r.X, rowBytes);
}

// The reverse of Gather: a contiguous buffer back into the tile's rectangle.
void Scatter(const TTileGrid& grid, const TPixels& image, int index, const std::uint8_t* in) {
  const TRectI r = grid.Rect(index);
  const std::size_t rowBytes = static_cast<std::size_t>(3) * r.Width;
  for (int y = 0; y < r.Height; ++y, in += rowBytes)
    std::memcpy(image.Rows + (r.Y + y) * image.Stride + 3 * r.X, in, rowBytes);
}

// Both images must have the grid's size; the first differing row ends the comparison.
bool SameTile(const TTileGrid& grid, const TPixels& a, const TPixels& b, int index) {
  const TRectI r = grid.Rect(index);
  const std::size_t rowBytes = static_cast<std::size_t>(3) * r.Width;
  for (int y = r.Y; y < r.Y + r.Height; ++y)
    if (std::memcmp(a.Rows + y * a.Stride + 3 * r.X, b.Rows + y * b.Stride + 3 * r.X, rowBytes))
      return false;
  return true;
}

// The raw pixels of a tile: its own bytes, or unpacked into `scratch`.
const std::uint8_t* RawPixels(const TUndoTile& tile, std::size_t rawBytes,
                              std::vector<std::uint8_t>& scratch) {
  // An unpacked tile is read in place; a packed one is unpacked into the caller's scratch, which
  // each thread reuses, so the pointer holds only until that scratch is used again.
  if (!tile.Packed) return tile.Bytes.get();
  scratch.resize(rawBytes);
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(tile.Bytes.get()),
                                    reinterpret_cast<char*>(scratch.data()),
                                    static_cast<int>(tile.Size), static_cast<int>(rawBytes));
  // Our own packing never fails to unpack; should it, the tile reads black rather than garbage.
  if (n != static_cast<int>(rawBytes)) std::fill(scratch.begin(), scratch.end(), 0);
  return scratch.data();
}

// Work over a list of tiles, a few to a band.
void ForEachTile(std::size_t count, const std::function<void(std::size_t)>& fn) {
  ParallelBands(
      static_cast<int>(count),
      [&](int from, int to) {
        for (int i = from; i < to; ++i) fn(static_cast<std::size_t>(i));
      },
      8);
}

}  // namespace

std::vector<int> ChangedTiles(const TTileGrid& grid, const TPixels& a, const TPixels& b,
                              const TRectI& area) {
  // The area becomes a tile range, starts rounded down and ends rounded up, clipped to the grid:
  // for side S, X = S + 1 and Width = S give colTo = 3S / S = 3, so columns 1 and 2. An area
  // wholly left of or above the image gives none.
  const int colFrom = std::max(0, area.X) / kUndoTileSide;
  const int colTo =
      std::min(grid.Columns, (area.X + area.Width + kUndoTileSide - 1) / kUndoTileSide);
  const int rowFrom = std::max(0, area.Y) / kUndoTileSide;
  const int rowTo = std::min(grid.Rows, (area.Y + area.Height + kUndoTileSide - 1) / kUndoTileSide);
  if (colFrom >= colTo || rowFrom >= rowTo) return {};
  // Each tile row fills its own list, so the bands need no lock, and joining the lists in row
  // order yields the indices in ascending order.
  std::vector<std::vector<int>> perRow(static_cast<std::size_t>(rowTo - rowFrom));
  ParallelBands(
      rowTo - rowFrom,
      [&](int from, int to) {
        for (int tr = from; tr < to; ++tr)
          for (int tc = colFrom; tc < colTo; ++tc) {
            const int index = (rowFrom + tr) * grid.Columns + tc;
            if (!SameTile(grid, a, b, index)) perRow[static_cast<std::size_t>(tr)].push_back(index);
          }
      },
      1);
  std::vector<int> changed;
  for (const std::vector<int>& row : perRow) changed.insert(changed.end(), row.begin(), row.end());
  return changed;
}

bool TileEquals(const TTileGrid& grid, const TPixels& image, const TUndoTile& tile) {
  // A packed tile counts as different without being unpacked.
  if (tile.Packed) return false;
  const TRectI r = grid.Rect(tile.Index);
  const std::size_t rowBytes = static_cast<std::size_t>(3) * r.Width;
  const std::uint8_t* in = tile.Bytes.get();
  for (int y = 0; y < r.Height; ++y, in += rowBytes)
    if (std::memcmp(image.Rows + (r.Y + y) * image.Stride + 3 * r.X, in, rowBytes)) return false;
  return true;
}

// A fresh unpacked copy, at the tile's full raw size.
TUndoTile CopyTile(const TTileGrid& grid, const TPixels& image, int index) {
  TUndoTile tile;
  tile.Index = index;
  const std::size_t bytes = grid.RawBytes(index);
  tile.Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  tile.Size = static_cast<std::uint32_t>(bytes);
  Gather(grid, image, index, tile.Bytes.get());
  return tile;
}

TStatus SwapTiles(const TTileGrid& grid, const TPixels& image, std::vector<TUndoTile>& tiles) {
  // Every buffer is allocated before any pixel moves, so a lack of memory returns the error with
  // the image and the tiles untouched.
  std::vector<std::unique_ptr<std::uint8_t[]>> fresh(tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    fresh[i].reset(new (std::nothrow) std::uint8_t[grid.RawBytes(tiles[i].Index)]);
    if (!fresh[i]) return TStatus::Error("Not enough memory to exchange the undo step.");
  }
  // The image's current pixels go into the new buffer and the stored ones into the image, so the
  // tile now holds what the image held and the next call swaps back. Each tile ends unpacked.
  // Tiles with distinct indices touch disjoint rectangles.
  ForEachTile(tiles.size(), [&](std::size_t i) {
    thread_local std::vector<std::uint8_t> scratch;
    TUndoTile& tile = tiles[i];
    const std::size_t raw = grid.RawBytes(tile.Index);
    Gather(grid, image, tile.Index, fresh[i].get());
    Scatter(grid, image, tile.Index, RawPixels(tile, raw, scratch));
    tile.Bytes = std::move(fresh[i]);
    tile.Size = static_cast<std::uint32_t>(raw);
    tile.Packed = false;
  });
  return TStatus::Ok();
}

// The image is re-made at the step's size when its size or format differs, then filled from the
// stored whole picture or else from the listed tiles' rectangles only.
TStatus UnpackWhole(const TUndoStep& step, TDib& image) {
  if (image.Width() != step.Width || image.Height() != step.Height ||
      image.PixelFormat() != TPixelFormat::pf24bit)
    if (TStatus s = image.SetSize(step.Width, step.Height); !s) return s;
  if (!step.Image.Empty()) {
    DrawBitmap(step.Image, image);
    return TStatus::Ok();
  }
  const TTileGrid grid(step.Width, step.Height);
  const TPixels pixels = PixelsOf(image);
  ForEachTile(step.Tiles.size(), [&](std::size_t i) {
    thread_local std::vector<std::uint8_t> scratch;
    const TUndoTile& tile = step.Tiles[i];
    Scatter(grid, pixels, tile.Index, RawPixels(tile, grid.RawBytes(tile.Index), scratch));
  });
  return TStatus::Ok();
}

bool PackTile(const std::uint8_t* raw, std::size_t rawBytes, TUndoTile& out) {
  thread_local std::vector<char> packed;
  // The buffer is sized to LZ4's worst case, so compression cannot run out of room.
  packed.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(rawBytes))));
  // n must not exceed rawBytes - rawBytes / 16: a 12288-byte tile must pack to 11520 bytes or
  // fewer.
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw), packed.data(),
                                     static_cast<int>(rawBytes), static_cast<int>(packed.size()));
  // Less than a sixteenth saved is not worth unpacking for.
  if (n <= 0 || static_cast<std::size_t>(n) > rawBytes - rawBytes / 16) return false;
  // Only the n packed bytes are kept, copied out of the thread's shared buffer.
  out.Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(n));
  std::memcpy(out.Bytes.get(), packed.data(), static_cast<std::size_t>(n));
  out.Size = static_cast<std::uint32_t>(n);
  out.Packed = true;
  return true;
}

// One pass of the packer over steps the main thread leaves alone until it has joined it.
struct TUndoHistory::TPackJob {
  // A tiled step's results keep the order of its own Tiles, which TakePacked's single forward walk
  // relies on.
  struct TResult {
    TUndoStep* Step = nullptr;
    std::vector<TUndoTile> Tiles;  // whole: every tile; tiles: the ones that shrank
  };
  std::vector<TUndoStep*> Steps;
  std::vector<TResult> Results;
  // Set by Settle and checked before each tile, so a cancelled pass stops within one tile.
  std::atomic<bool> Cancel{false};
  std::thread Thread;

  // Only reads the steps; what it makes goes to Results, which the main thread reads after the
  // join.
  void Run() {
    std::vector<std::uint8_t> raw;
    for (TUndoStep* step : Steps) {
      TResult result{step, {}};
      const TTileGrid grid(step->Width, step->Height);
      bool complete = true;
      // A whole-picture step becomes a full tile list, each tile packed when that pays and raw
      // otherwise; TakePacked decides whether the list replaces the picture.
      if (!step->Image.Empty()) {
        const TPixels image = PixelsOf(step->Image);
        for (int index = 0; index < grid.Count(); ++index) {
          if (Cancel.load(std::memory_order_relaxed)) {
            complete = false;
            break;
          }
          raw.resize(grid.RawBytes(index));
          Gather(grid, image, index, raw.data());
          TUndoTile tile;
          tile.Index = index;
          if (!PackTile(raw.data(), raw.size(), tile)) {
            tile.Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(raw.size());
            std::memcpy(tile.Bytes.get(), raw.data(), raw.size());
            tile.Size = static_cast<std::uint32_t>(raw.size());
          }
          result.Tiles.push_back(std::move(tile));
        }
      } else {
        // A tiled step gets results only for unpacked tiles that shrink.
        for (const TUndoTile& t : step->Tiles) {
          if (Cancel.load(std::memory_order_relaxed)) {
            complete = false;
            break;
          }
          if (t.Packed) continue;
          TUndoTile tile;
          tile.Index = t.Index;
          if (PackTile(t.Bytes.get(), t.Size, tile)) result.Tiles.push_back(std::move(tile));
        }
      }
      // The step cut short leaves no result, while the steps finished before it keep theirs.
      if (!complete) return;
      Results.push_back(std::move(result));
    }
  }
};

TUndoHistory::TUndoHistory() = default;
TUndoHistory::~TUndoHistory() {
  // The packer is joined and any pending spare allocation awaited before the members go.
  Settle();
  if (nextSpare_.valid()) nextSpare_.wait();
}

void TUndoHistory::SetLimits(int levels, std::int64_t memoryBytes) {
  // Settled first, as Trim may drop steps the packer reads; a negative cap counts as 0, which Trim
  // brings down to one step.
  Settle();
  levels_ = std::clamp(levels, kUndoLevelsMin, kUndoLevelsMax);
  cap_ = std::max<std::int64_t>(memoryBytes, 0);
  Trim();
  StartPacking();
}

std::uint64_t TUndoHistory::StateId() const {
  // The last applied step's id, or baseId_ when none is applied; Drop hands a dropped oldest
  // step's id to baseId_, so trimming leaves this value unchanged.
  return current_ > 0 ? steps_[static_cast<std::size_t>(current_ - 1)]->Id : baseId_;
}

void TUndoHistory::Clear() {
  Settle();
  steps_.clear();
  current_ = 0;
  used_ = 0;
  // A pending spare is awaited and discarded with the spare; the new baseId_ marks the picture as
  // a fresh state.
  if (nextSpare_.valid()) nextSpare_.get();
  spare_.Release();
  baseId_ = NewId();
}

void TUndoHistory::DropRedo() {
  // Nothing to drop, nothing to wait for: a stroke's press never waits for the packer.
  if (static_cast<int>(steps_.size()) <= current_) return;
  // Settled before dropping, as the packer may be reading the redo steps.
  Settle();
  while (static_cast<int>(steps_.size()) > current_) Drop(steps_.size() - 1);
  StartPacking();
}

void TUndoHistory::Push(TUndoStep&& step) {
  Settle();
  while (static_cast<int>(steps_.size()) > current_) Drop(steps_.size() - 1);
  // The step gets an id if it has none, and the position moves past it; Trim may then drop old
  // steps.
  auto owned = std::make_unique<TUndoStep>(std::move(step));
  if (owned->Id == 0) owned->Id = NewId();
  Recount(*owned);
  steps_.push_back(std::move(owned));
  current_ = static_cast<int>(steps_.size());
  Trim();
  StartPacking();
}

TUndoStep* TUndoHistory::UndoStep() {
  // Settled so the caller may exchange this step's tiles while no packer reads them; Undone then
  // moves past the same step.
  Settle();
  return current_ > 0 ? steps_[static_cast<std::size_t>(current_ - 1)].get() : nullptr;
}

TUndoStep* TUndoHistory::RedoStep() {
  Settle();
  return current_ < static_cast<int>(steps_.size())
             ? steps_[static_cast<std::size_t>(current_)].get()
             : nullptr;
}

void TUndoHistory::Undone() {
  // Requires current_ > 0 and no pass started since UndoStep settled, as nothing here settles and
  // Trim may drop steps. PackTried is cleared and the size recounted because exchanged tiles are
  // unpacked.
  TUndoStep& step = *steps_[static_cast<std::size_t>(--current_)];
  step.PackTried = false;
  Recount(step);
  Trim();
  StartPacking();
}

void TUndoHistory::Redone() {
  // The same for the redo side, after RedoStep.
  TUndoStep& step = *steps_[static_cast<std::size_t>(current_++)];
  step.PackTried = false;
  Recount(step);
  Trim();
  StartPacking();
}

TDib TUndoHistory::TakeSpare(int width, int height) {
  // A pending allocation is awaited only when the spare on hand does not fit; the result is a
  // bitmap of exactly this size, handed over, or an empty one.
  if (nextSpare_.valid() && (spare_.Width() != width || spare_.Height() != height))
    spare_ = nextSpare_.get();
  if (spare_.Width() != width || spare_.Height() != height) return {};
  return std::move(spare_);
}

void TUndoHistory::PrepareSpare(int width, int height) {
  // Nothing starts while one is pending or the spare fits; a failed allocation yields an empty
  // bitmap, which TakeSpare turns away.
  if (nextSpare_.valid() || (spare_.Width() == width && spare_.Height() == height)) return;
  nextSpare_ = std::async(std::launch::async, [width, height] {
    TDib bitmap;
    if (!bitmap.SetSize(width, height)) bitmap.Release();
    return bitmap;
  });
}

void TUndoHistory::Recount(TUndoStep& step) {
  // The min keeps the total from going below zero.
  used_ -= std::min(used_, step.Bytes);
  step.Bytes = step.CountBytes();
  used_ += step.Bytes;
}

void TUndoHistory::Drop(std::size_t index) {
  TUndoStep& step = *steps_[index];
  used_ -= std::min(used_, step.Bytes);
  // A dropped step's whole picture becomes the spare, replacing any other.
  if (!step.Image.Empty()) spare_ = std::move(step.Image);
  // Dropping step 0 while steps are applied shifts the position down by one; an unapplied step 0
  // leaves current_ and baseId_ alone.
  if (index == 0 && current_ > 0) {
    baseId_ = step.Id;  // the state after it is where the history now begins
    --current_;
  }
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The oldest applied steps go first, then the furthest redo steps; the newest is always kept.
void TUndoHistory::Trim() {
  for (;;) {
    const std::size_t count = steps_.size();
    const bool over = count > static_cast<std::size_t>(levels_) ||
                      (count > 1 && used_ > static_cast<std::size_t>(cap_));
    if (!over) return;
    // With current_ 1 and three steps over the level limit, Drop(2) goes first; with one redo step
    // left, Drop(0) follows, current_ becomes 0 and baseId_ takes its id.
    if (current_ > 1 || RedoCount() <= 1)
      Drop(0);
    else
      Drop(count - 1);
  }
}

void TUndoHistory::StartPacking() {
  // At most one pass runs at a time, and steps already tried wait until Undone or Redone clears
  // their flag.
  if (job_) return;
  auto job = std::make_unique<TPackJob>();
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    const int at = static_cast<int>(i);
    // The steps next to the current state stay unpacked for an instant Undo or Redo.
    if (at == current_ - 1 || at == current_ || steps_[i]->PackTried) continue;
    job->Steps.push_back(steps_[i].get());
  }
  if (job->Steps.empty()) return;
  // The thread gets a raw pointer while job_ owns the job until TakePacked resets it; steps sit
  // behind unique_ptr, so growing steps_ does not move them.
  TPackJob* raw = job.get();
  job->Thread = std::thread([raw] { raw->Run(); });
  job_ = std::move(job);
}

void TUndoHistory::TakePacked() {
  // Runs on the main thread after the join. Each step with a result is marked tried, even when its
  // packing is not kept.
  for (TPackJob::TResult& result : job_->Results) {
    TUndoStep& step = *result.Step;
    step.PackTried = true;
    if (!step.Image.Empty()) {
      std::size_t packed = 0;
      for (const TUndoTile& t : result.Tiles) packed += t.Size + sizeof(TUndoTile);
      // The tile list replaces the picture only when it saves at least a sixteenth; the picture
      // then becomes the spare if there is none.
      if (packed >= step.Image.ByteSize() - step.Image.ByteSize() / 16) continue;
      step.Tiles = std::move(result.Tiles);
      if (spare_.Empty())
        spare_ = std::move(step.Image);
      else
        step.Image.Release();
    } else {
      // The results are a subsequence of step.Tiles in the same order, so one forward walk finds
      // each tile to replace.
      auto it = step.Tiles.begin();
      for (TUndoTile& t : result.Tiles) {
        while (it->Index != t.Index) ++it;
        *it = std::move(t);
      }
    }
    Recount(step);
  }
  job_.reset();
}

void TUndoHistory::Settle() {
  // Stops a running pass at its next tile and keeps what it finished; steps it did not reach stay
  // untried for the next pass.
  if (!job_) return;
  job_->Cancel = true;
  job_->Thread.join();
  TakePacked();
}

void TUndoHistory::FinishPacking() {
  // Unlike Settle, lets a fresh pass run to its end, blocking until every untried step except the
  // two next to the current state is packed.
  Settle();
  StartPacking();
  if (!job_) return;
  job_->Thread.join();
  TakePacked();
}

}  // namespace korvane
