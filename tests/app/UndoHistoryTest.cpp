// The undo history against a model that keeps every state whole: strokes, whole-image and stopped
// applies, crops, resizes, commands that change nothing, packing, undo and redo in random order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/Document.h"
#include "engine/UndoHistory.h"

namespace korvane {
namespace {

struct TState {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
  bool operator==(const TState&) const = default;
};

TState Capture(const TDib& bitmap) {
  return {bitmap.Width(), bitmap.Height(),
          std::vector<std::uint8_t>(bitmap.Rows(), bitmap.Rows() + bitmap.ByteSize())};
}

// Paints a box of a bitmap (x, memory row y) with noise, or flat when `flat` (packs well).
void PaintBox(TDib& bitmap, std::mt19937& rng, int x, int y, int w, int h, bool flat) {
  const std::uint8_t level = static_cast<std::uint8_t>(rng());
  for (int r = y; r < y + h; ++r) {
    std::uint8_t* p = bitmap.Row(r) + 3 * x;
    for (int i = 0; i < 3 * w; ++i) p[i] = flat ? level : static_cast<std::uint8_t>(rng());
  }
}

int Between(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

// The document's own record of its bitmaps must hold after every exchange.
void ExpectHeadersFollow(const TDocument& doc) {
  EXPECT_EQ(doc.CleanImage()->imageData, doc.CleanPixels());
  EXPECT_EQ(doc.WorkImage()->imageData, doc.WorkPixels());
  EXPECT_EQ(doc.CleanImage()->width, doc.ImageWidth());
  EXPECT_EQ(doc.MaskBitmap().Width(), doc.ImageWidth());
  EXPECT_EQ(doc.CleanInfo().Rows, doc.CleanBitmap().Rows());
}

class Model {
 public:
  explicit Model(TDocument& doc) : doc_(doc) { states_.push_back(Capture(doc.CleanBitmap())); }

  // A command finished: a new state when it changed the picture; the redo states go either way.
  void Commanded() {
    states_.resize(static_cast<std::size_t>(current_) + 1);
    TState now = Capture(doc_.CleanBitmap());
    if (now == states_.back()) return;
    states_.push_back(std::move(now));
    ++current_;
  }
  void Undone() { current_ = std::max(0, current_ - 1); }
  void Redone() { current_ = std::min(static_cast<int>(states_.size()) - 1, current_ + 1); }
  int Current() const { return current_; }
  int Count() const { return static_cast<int>(states_.size()); }

  void Check(const char* action, int step) const {
    const TState clean = Capture(doc_.CleanBitmap());
    ASSERT_EQ(clean.Width, states_[current_].Width) << action << " at " << step;
    ASSERT_EQ(clean.Height, states_[current_].Height) << action << " at " << step;
    ASSERT_TRUE(clean == states_[current_]) << action << " at " << step;
    ASSERT_TRUE(Capture(doc_.WorkBitmap()) == clean) << action << " at " << step;
    ExpectHeadersFollow(doc_);
  }

 private:
  TDocument& doc_;
  std::vector<TState> states_;
  int current_ = 0;
};

enum TAction { Stroke, Whole, Stopped, Crop, Resize, Nothing, Undo, Redo, Pack, kActions };
const char* const kNames[] = {"stroke",  "whole", "stopped", "crop", "resize",
                              "nothing", "undo",  "redo",    "pack"};

void Act(TDocument& doc, Model& model, std::mt19937& rng, TAction action) {
  const int w = doc.ImageWidth(), h = doc.ImageHeight();
  const bool flat = rng() % 2 == 0;
  switch (action) {
    case Stroke: {
      ASSERT_TRUE(doc.BeginStep());
      const int bw = Between(rng, 1, std::min(w, 150)), bh = Between(rng, 1, std::min(h, 150));
      const int bx = Between(rng, 0, w - bw), by = Between(rng, 0, h - bh);
      if (rng() % 5) PaintBox(doc.WorkBitmap(), rng, bx, by, bw, bh, flat);
      if (rng() % 3 == 0) {
        // A copy-back tool writes the clean image during the stroke.
        doc.PreserveClean(TRectI{bx, by, bw, bh});
        PaintBox(doc.CleanBitmap(), rng, bx, by, bw, std::max(1, bh / 2), flat);
        for (int r = by; r < by + bh; ++r)
          std::memcpy(doc.WorkBitmap().Row(r) + 3 * bx, doc.CleanBitmap().Row(r) + 3 * bx,
                      static_cast<std::size_t>(3) * bw);
        if (rng() % 2) PaintBox(doc.WorkBitmap(), rng, bx, by, bw, bh, flat);
      }
      doc.CommitStep(TRectI{bx, by, bw, bh});
      model.Commanded();
      break;
    }
    case Whole:
    case Stopped:
      ASSERT_TRUE(doc.SaveUndo());
      PaintBox(doc.WorkBitmap(), rng, 0, 0, w, action == Whole ? h : Between(rng, 1, h), flat);
      doc.CommitWork();
      model.Commanded();
      break;
    case Crop:
    case Resize: {
      // A crop keeps part of the picture; a resize gets new pixels.
      ASSERT_TRUE(doc.SaveUndo());
      const int nw = action == Crop ? Between(rng, 1, w) : Between(rng, 2, 260);
      const int nh = action == Crop ? Between(rng, 1, h) : Between(rng, 2, 260);
      const TState before = Capture(doc.CleanBitmap());
      ASSERT_TRUE(doc.ResizeDocument(nw, nh, false));
      if (action == Crop) {
        for (int r = 0; r < nh; ++r)
          std::memcpy(doc.WorkBitmap().Row(r),
                      before.Pixels.data() +
                          static_cast<std::size_t>(r) * RowBytes(w, TPixelFormat::pf24bit),
                      static_cast<std::size_t>(3) * nw);
      } else {
        PaintBox(doc.WorkBitmap(), rng, 0, 0, nw, nh, flat);
      }
      doc.CommitWork();
      model.Commanded();
      break;
    }
    case Nothing:
      ASSERT_TRUE(doc.SaveUndo());
      doc.CommitWork();
      model.Commanded();
      break;
    case Undo:
      ASSERT_TRUE(doc.Undo());
      model.Undone();
      EXPECT_EQ(doc.CanUndo(), model.Current() > 0);
      EXPECT_EQ(doc.CanRedo(), model.Current() + 1 < model.Count());
      break;
    case Redo:
      ASSERT_TRUE(doc.Redo());
      model.Redone();
      EXPECT_EQ(doc.CanUndo(), model.Current() > 0);
      EXPECT_EQ(doc.CanRedo(), model.Current() + 1 < model.Count());
      break;
    case Pack:
      doc.History().FinishPacking();
      break;
    case kActions:
      break;
  }
}

class RandomHistory : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomHistory, EveryStateComesBackByteForByte) {
  std::mt19937 rng(GetParam());
  TDocument doc;
  doc.SetUndoLimits(kUndoLevelsMax, std::int64_t{1} << 30);
  ASSERT_TRUE(doc.LoadOrCreate(Between(rng, 70, 220), Between(rng, 70, 220), RGBColor(1, 2, 3)));
  Model model(doc);
  // Undo and redo come often, so that long walks back and forth happen.
  std::discrete_distribution<int> pick({5, 3, 2, 1, 1, 1, 6, 4, 1});
  for (int step = 0; step < 250; ++step) {
    const auto action = static_cast<TAction>(pick(rng));
    Act(doc, model, rng, action);
    model.Check(kNames[action], step);
    if (HasFatalFailure()) return;
  }
  // All the way back and forth again.
  while (model.Current() > 0) {
    ASSERT_TRUE(doc.Undo());
    model.Undone();
    model.Check("undo to the start", model.Current());
  }
  EXPECT_FALSE(doc.CanUndo());
  doc.History().FinishPacking();
  while (model.Current() + 1 < model.Count()) {
    ASSERT_TRUE(doc.Redo());
    model.Redone();
    model.Check("redo to the end", model.Current());
  }
  EXPECT_FALSE(doc.CanRedo());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomHistory, ::testing::Values(1u, 2u, 3u));

// A noise picture's whole-image commands: `count` of them, each state kept.
std::vector<TState> WholeCommands(TDocument& doc, std::mt19937& rng, int count) {
  std::vector<TState> states{Capture(doc.CleanBitmap())};
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(doc.SaveUndo());
    PaintBox(doc.WorkBitmap(), rng, 0, 0, doc.ImageWidth(), doc.ImageHeight(), false);
    doc.CommitWork();
    states.push_back(Capture(doc.CleanBitmap()));
  }
  doc.SaveUndo();  // the last command's step ends when the next one begins
  doc.CommitWork();
  return states;
}

TEST(UndoCap, TheOldestStepsGoFirstAndTheNewestStays) {
  std::mt19937 rng(7);
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(200, 150, clBlack));
  const std::size_t stepBytes = doc.CleanBitmap().ByteSize();
  doc.History().SetLimits(50, static_cast<std::int64_t>(3 * stepBytes + stepBytes / 2));
  const std::vector<TState> states = WholeCommands(doc, rng, 6);
  EXPECT_EQ(doc.History().UndoCount(), 3);
  EXPECT_LE(doc.History().MemoryUsed(), doc.History().MemoryCap());
  for (int back = 1; back <= 3; ++back) {
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[6 - back]) << back;
  }
  EXPECT_FALSE(doc.CanUndo());
  ASSERT_TRUE(doc.Undo());  // nothing left: the picture stays
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[3]);

  // A cap below one step still keeps that step.
  doc.History().SetLimits(50, 1);
  ASSERT_TRUE(doc.Redo());
  const std::vector<TState> more = WholeCommands(doc, rng, 2);
  EXPECT_EQ(doc.History().UndoCount(), 1);
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == more[1]);

  // The levels count too.
  doc.History().SetLimits(2, std::int64_t{1} << 30);
  WholeCommands(doc, rng, 4);
  EXPECT_EQ(doc.History().UndoCount(), 2);
}

TEST(UndoHistory, ANewCommandDropsTheRedoStepsAndEmptyStepsAreNotKept) {
  std::mt19937 rng(3);
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(90, 70, clWhite));
  const std::vector<TState> states = WholeCommands(doc, rng, 3);
  EXPECT_EQ(doc.History().UndoCount(), 3);  // the closing command changed nothing
  ASSERT_TRUE(doc.Undo());
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(doc.CanRedo());
  ASSERT_TRUE(doc.SaveUndo());
  EXPECT_FALSE(doc.CanRedo());
  doc.CommitWork();
  ASSERT_TRUE(doc.Undo());  // the command changed nothing: Undo goes to the step before
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[0]);
  ASSERT_TRUE(doc.Redo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[1]);
  EXPECT_FALSE(doc.CanRedo());
}

// A stroke copies nothing at its press and keeps only the tiles it changed.
TEST(UndoHistory, AStrokeKeepsOnlyItsTiles) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(1000, 800, RGBColor(10, 20, 30)));
  doc.UndoBitmap().Row(5)[7] = 99;  // whatever the undo copy holds stays
  const TState before = Capture(doc.CleanBitmap());
  ASSERT_TRUE(doc.BeginStep());
  std::mt19937 rng(1);
  PaintBox(doc.WorkBitmap(), rng, 300, 400, 100, 100, false);
  doc.CommitStep(TRectI{300, 400, 100, 100});
  EXPECT_EQ(doc.UndoBitmap().Row(5)[7], 99);
  // 100 x 100 from (300, 400) meets 3 x 3 tiles of 64.
  EXPECT_LE(doc.History().MemoryUsed(), 9 * 3 * 64 * 64 + 4096u);
  const TState after = Capture(doc.CleanBitmap());
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == before);
  ASSERT_TRUE(doc.Redo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == after);
}

TEST(UndoHistory, PackingShrinksFlatStepsAndKeepsEveryByte) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(640, 480, clBlack));
  std::vector<TState> states{Capture(doc.CleanBitmap())};
  std::mt19937 rng(5);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(doc.SaveUndo());
    PaintBox(doc.WorkBitmap(), rng, 0, 0, 640, 480, true);
    doc.WorkBitmap().Row(i)[i] ^= 1;  // not quite flat
    doc.CommitWork();
    states.push_back(Capture(doc.CleanBitmap()));
  }
  doc.MarkSaved();  // ends the last step
  const std::size_t raw = 5 * doc.CleanBitmap().ByteSize();
  doc.History().FinishPacking();
  // The newest step stays unpacked for an instant Undo; the other four shrink to almost nothing.
  EXPECT_LT(doc.History().MemoryUsed(), raw / 4);
  for (int i = 4; i >= 0; --i) {
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(Capture(doc.CleanBitmap()) == states[static_cast<std::size_t>(i)]) << i;
  }
}

TEST(UndoHistory, TheChangedFlagFollowsTheSavedState) {
  std::mt19937 rng(9);
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(80, 80, clWhite));
  const auto command = [&] {
    ASSERT_TRUE(doc.SaveUndo());
    PaintBox(doc.WorkBitmap(), rng, 0, 0, 80, 80, false);
    doc.CommitWork();
  };
  command();
  EXPECT_TRUE(doc.Modified());
  doc.MarkSaved();
  EXPECT_FALSE(doc.Modified());
  command();
  EXPECT_TRUE(doc.Modified());
  ASSERT_TRUE(doc.Undo());
  EXPECT_FALSE(doc.Modified());  // the saved picture
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(doc.Modified());
  ASSERT_TRUE(doc.Redo());
  EXPECT_FALSE(doc.Modified());
  ASSERT_TRUE(doc.Redo());
  EXPECT_TRUE(doc.Modified());
}

// Switching to one level makes the undo copy the state before the newest step; back to many,
// that copy is the step of the last command.
TEST(UndoHistory, SwitchingLevelsKeepsTheLastCommandUndoable) {
  std::mt19937 rng(11);
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(130, 100, clBlack));
  const std::vector<TState> states = WholeCommands(doc, rng, 2);
  ASSERT_TRUE(doc.BeginStep());
  PaintBox(doc.WorkBitmap(), rng, 10, 10, 20, 20, false);
  doc.CommitStep(TRectI{10, 10, 20, 20});
  const TState stroked = Capture(doc.CleanBitmap());

  doc.SetUndoLimits(1, 0);
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[2]);
  ASSERT_TRUE(doc.Undo());  // one level: the same picture again
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[2]);

  ASSERT_TRUE(doc.SaveUndo());
  PaintBox(doc.WorkBitmap(), rng, 0, 0, 130, 100, false);
  doc.CommitWork();
  doc.SetUndoLimits(kUndoLevelsDefault, std::int64_t{256} << 20);
  EXPECT_TRUE(doc.CanUndo());
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[2]);
  EXPECT_FALSE(doc.CanUndo());
  ASSERT_TRUE(doc.Redo());
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == states[2]);
  EXPECT_FALSE(Capture(doc.CleanBitmap()) == stroked);
}

// A change of size that no command's undo copy covers becomes a step of its own.
TEST(UndoHistory, AResizeWithoutAnUndoCopyCanBeUndone) {
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(50, 40, RGBColor(4, 5, 6)));
  const TState before = Capture(doc.CleanBitmap());
  ASSERT_TRUE(doc.ResizeDocument(30, 70, false));
  FillBitmap(doc.WorkBitmap(), clWhite);
  doc.CommitWork();
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Capture(doc.CleanBitmap()) == before);
  ASSERT_TRUE(doc.Redo());
  EXPECT_EQ(doc.ImageHeight(), 70);
}

TEST(UndoHistory, NewAndLoadStartAnEmptyHistory) {
  std::mt19937 rng(13);
  TDocument doc;
  ASSERT_TRUE(doc.LoadOrCreate(60, 60, clBlack));
  WholeCommands(doc, rng, 2);
  EXPECT_TRUE(doc.CanUndo());
  ASSERT_TRUE(doc.LoadOrCreate(70, 50, clWhite));
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(doc.History().MemoryUsed(), 0u);
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.ImageWidth(), 70);
}

TEST(UndoPreferences, DefaultsAndRanges) {
  EXPECT_GE(UndoMemoryMaxMB(), kUndoMemoryMinMB);
  EXPECT_LE(UndoMemoryDefaultMB(), 1024);
  EXPECT_LE(UndoMemoryDefaultMB(), UndoMemoryMaxMB());
  if (PhysicalMemoryBytes() >= (std::int64_t{8} << 30)) {
    EXPECT_EQ(UndoMemoryDefaultMB(), 1024);
  }
  TUndoHistory history;
  history.SetLimits(0, -5);
  EXPECT_EQ(history.Levels(), kUndoLevelsMin);
  EXPECT_GE(history.MemoryCap(), 0);
  history.SetLimits(5000, 1);
  EXPECT_EQ(history.Levels(), kUndoLevelsMax);
}

}  // namespace
}  // namespace korvane
