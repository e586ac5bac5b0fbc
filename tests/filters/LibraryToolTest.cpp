// The tools built on the image-processing layer: the 7x7 convolution, the library filters, the
// whole-image driver they share (bands, Escape, the commit rule) and their brush form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <unistd.h>

#include "base/Parallel.h"
#include "engine/Document.h"
#include "engine/EditorState.h"
#include "engine/LibraryTool.h"
#include "engine/Stroke.h"
#include "engine/UserFiles.h"
#include "filters/Convolve7x7.h"
#include "filters/Iplfilters.h"
#include "ipl/ipl.h"
#include "support/StopAt.h"

namespace korvane {
namespace {

class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.SetDefaultColors();
    Make(20, 16, [](int, int) { return 100; });
  }
  // A picture whose every channel of pixel (x, memory row) is value(x, row).
  template <class Fn>
  void Make(int w, int h, Fn value) {
    ASSERT_TRUE(doc.LoadOrCreate(w, h, clBlack));
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) std::memset(doc.WorkBitmap().Row(r) + 3 * x, value(x, r), 3);
    doc.CommitWork();
    original.assign(doc.CleanPixels(), doc.CleanPixels() + doc.CleanBitmap().ByteSize());
  }
  int At(int x, int row) const { return doc.WorkBitmap().Row(row)[3 * x]; }
  int Was(int x, int row) const {
    return original[static_cast<std::size_t>(row * doc.RowStride() + 3 * x)];
  }
  bool Unchanged() const {
    return std::memcmp(doc.WorkPixels(), original.data(), original.size()) == 0 &&
           std::memcmp(doc.CleanPixels(), original.data(), original.size()) == 0;
  }
  TApplyOutcome Apply7x7(TFilterRecord& r, IProgress& reporter) {
    return ApplyLibraryOperation(doc, editor, reporter,
                                 [&r](IplImage* s, IplImage* d) { Convolve7x7(r, s, d); },
                                 {.Wrap = r.Wrap != 0});
  }
  TApplyOutcome ApplyIpl(const TIplFilterParams& p) {
    return ApplyLibraryOperation(doc, editor, progress,
                                 [p](IplImage* s, IplImage* d) { IplFilter(p, s, d); },
                                 {.Wrap = p.Wrap, .Banded = IplFilterBanded(p)});
  }
  TDocument doc;
  TEditorState editor;
  std::vector<std::uint8_t> original;
  TNoProgress progress;
};

TEST(Convolve7x7, TheTableAndTheDivisor) {
  ASSERT_EQ(Predefined7x7().size(), 11u);
  EXPECT_STREQ(Predefined7x7()[9].Caption, "Psychedelic Distillation  4x5");
  long long gauss = 0;
  for (std::int32_t k : Predefined7x7()[6].Coef) gauss += k;
  EXPECT_EQ(gauss, 140);
  TFilterRecord r;
  r.Coef[0] = 77;  // the 3x3 part's neighbour survives nothing but a 7x7 load
  r.Bias = 5;
  ASSERT_TRUE(LoadPredefined7x7(r, 3));
  EXPECT_EQ(r.Coef[24], 98);
  EXPECT_EQ(r.Coef[0], 0);
  EXPECT_EQ(r.Coef[8], -1);
  EXPECT_EQ(r.Coef[16], -10);
  EXPECT_EQ(r.Bias, 0);
  EXPECT_EQ(r.AnchorX, 3);
  EXPECT_FALSE(LoadPredefined7x7(r, 11));
  EXPECT_FALSE(LoadPredefined7x7(r, -1));

  for (auto [divisor, shift, written] :
       {std::tuple{0, 0, 1}, {-7, 0, 1}, {1, 0, 1}, {9, 3, 9}, {10, 3, 10}, {147, 7, 147}}) {
    r.Divisor = divisor;
    EXPECT_EQ(Convolve7x7Shift(r), shift) << divisor;
    EXPECT_EQ(r.Divisor, written) << divisor;
  }
}

// "Blur 7x7" sums 147 times the value and shifts by 7: a uniform interior brightens by 147/128.
TEST_F(Picture, BlurBrightensAndANegativeBiasStopsAtZero) {
  TFilterRecord r;
  LoadPredefined7x7(r, 0);
  ASSERT_EQ(Apply7x7(r, progress), TApplyOutcome::Completed);
  EXPECT_EQ(At(10, 8), 100 * 147 / 128);
  EXPECT_LT(At(0, 0), 100);  // the constant black border reaches the edges
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Unchanged());

  TFilterRecord identity;
  identity.Coef[24] = 1;
  identity.AnchorX = identity.AnchorY = 3;
  identity.Bias = -130;
  ASSERT_EQ(Apply7x7(identity, progress), TApplyOutcome::Completed);
  EXPECT_EQ(At(10, 8), 0);
}

// Field row 0 is the row above as the picture is seen, which is the next memory row up.
TEST_F(Picture, TheKernelIsGivenAsThePictureIsSeen) {
  Make(12, 14, [](int x, int row) { return 10 * row + x; });
  TFilterRecord down;
  down.Coef[3] = 1;  // row 0, column 3, anchored at the centre
  down.AnchorX = down.AnchorY = 3;
  ASSERT_EQ(Apply7x7(down, progress), TApplyOutcome::Completed);
  // Seen from above, each pixel takes the one three rows above it: memory row + 3.
  EXPECT_EQ(At(5, 4), Was(5, 7));
  EXPECT_EQ(At(5, 10), Was(5, 13));
  EXPECT_EQ(At(5, 11), 0);  // above the picture: the constant border

  Make(12, 14, [](int x, int row) { return 10 * row + x; });
  TFilterRecord corner;
  corner.Coef[48] = 1;  // bottom right, anchored at the top left
  corner.AnchorX = 0;
  corner.AnchorY = 0;
  ASSERT_EQ(Apply7x7(corner, progress), TApplyOutcome::Completed);
  EXPECT_EQ(At(2, 9), Was(8, 3));  // six columns right, six rows below as seen
}

TEST_F(Picture, WrapReachesTheOppositeEdge) {
  Make(12, 14, [](int x, int) { return x == 11 ? 200 : 0; });
  TFilterRecord left;
  left.Coef[23] = 1;  // the pixel to the left
  left.AnchorX = left.AnchorY = 3;
  left.Wrap = 1;
  ASSERT_EQ(Apply7x7(left, progress), TApplyOutcome::Completed);
  EXPECT_EQ(At(0, 5), 200);
}

TEST(Convolve7x7, UserFilesComeBackByteForByte) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvane-f77-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TFilterRecord r;
  LoadPredefined7x7(r, 7);
  r.AnchorX = 6;
  r.Bias = -3;
  const auto bytes = FilterRecordBytes(r);
  ASSERT_TRUE(WriteUserFile(dir.string(), "Top", "top hat", ".F77", bytes));
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(ReadUserFile(dir.string(), "Top.F77", ".F77", true, &payload),
            std::string("top hat").append(23, ' '));
  ASSERT_EQ(payload.size(), kFilterRecordBytes);
  EXPECT_EQ(FilterRecordFromBytes(std::span<const std::uint8_t, kFilterRecordBytes>(
                payload.data(), kFilterRecordBytes)),
            r);
  std::filesystem::remove_all(dir);
}

TEST(IplFilters, SizesAnchorsAndCodes) {
  EXPECT_EQ(IplAnchorFor(4), 1);
  EXPECT_EQ(IplAnchorFor(15), 7);
  TIplFilterParams p{
      .Code = 13, .Columns = 4, .Rows = 40, .AnchorX = 9, .AnchorY = -2, .Iterations = 0};
  p = Held(p);
  EXPECT_EQ(p.Columns, 4);
  EXPECT_EQ(p.Rows, 15);
  EXPECT_EQ(p.AnchorX, 3);
  EXPECT_EQ(p.AnchorY, 0);
  EXPECT_EQ(p.Iterations, 1);
  EXPECT_STREQ(kIplFilterCaptions[18], "Close");
  EXPECT_TRUE(IplFilterBanded({.Code = 16, .Iterations = 1}));
  EXPECT_FALSE(IplFilterBanded({.Code = 16, .Iterations = 2}));
  EXPECT_FALSE(IplFilterBanded({.Code = 18}));
}

TEST_F(Picture, LibraryFilters) {
  // An isolated white pixel on black goes under a 3 x 3 median.
  Make(9, 9, [](int x, int row) { return x == 4 && row == 4 ? 255 : 0; });
  ASSERT_EQ(ApplyIpl({.Code = 13}), TApplyOutcome::Completed);
  EXPECT_EQ(At(4, 4), 0);

  // Two erosions are one 5 x 5 minimum.
  std::mt19937 rng(3);
  std::vector<std::uint8_t> noise(30 * 24);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
  const auto value = [&](int x, int row) { return noise[static_cast<std::size_t>(row * 30 + x)]; };
  Make(30, 24, value);
  ASSERT_EQ(ApplyIpl({.Code = 16, .Iterations = 2}), TApplyOutcome::Completed);
  std::vector<int> eroded;
  for (int row = 0; row < 24; ++row)
    for (int x = 0; x < 30; ++x) eroded.push_back(At(x, row));
  Make(30, 24, value);
  ASSERT_EQ(ApplyIpl({.Code = 15, .Columns = 5, .Rows = 5, .AnchorX = 2, .AnchorY = 2}),
            TApplyOutcome::Completed);
  for (int row = 2; row < 22; ++row)
    for (int x = 2; x < 28; ++x)
      ASSERT_EQ(At(x, row), eroded[static_cast<std::size_t>(row * 30 + x)]) << x << "," << row;

  // Transparency 100 %: the picture as it was, held to the colour limits.
  Make(30, 24, value);
  editor.WriteBack.Transparency = TransparencyScale;
  SetColorRecord(editor.HighColor, RGBColor(200, 200, 200));
  ASSERT_EQ(ApplyIpl({.Code = 17}), TApplyOutcome::Completed);
  for (int row = 0; row < 24; ++row)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(At(x, row), std::min(Was(x, row), 200));
}

// A band's neighbours are the picture as it was, so bands give what the whole picture gives; a
// stop keeps a block of finished rows from the first, and Undo restores everything.
TEST_F(Picture, BandsAndEscape) {
  std::mt19937 rng(8);
  std::vector<std::uint8_t> noise(64 * 700);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
  const auto value = [&](int x, int row) { return noise[static_cast<std::size_t>(row * 64 + x)]; };
  Make(64, 700, value);
  TFilterRecord gauss;
  LoadPredefined7x7(gauss, 6);
  ASSERT_EQ(Apply7x7(gauss, progress), TApplyOutcome::Completed);
  const std::vector<std::uint8_t> whole(doc.CleanPixels(),
                                        doc.CleanPixels() + doc.CleanBitmap().ByteSize());
  // The same kernel over the whole picture in one call of the layer.
  Make(64, 700, value);
  TFilterRecord once = gauss;
  Convolve7x7(once, doc.WorkImage(), doc.CleanImage());
  ASSERT_EQ(0, std::memcmp(doc.CleanPixels(), whole.data(), whole.size()));

  Make(64, 700, value);
  test::StopAt stop(10);
  ASSERT_EQ(Apply7x7(gauss, stop), TApplyOutcome::Stopped);
  const std::ptrdiff_t stride = doc.RowStride();
  int done = 0;
  while (done < 700 &&
         std::memcmp(doc.CleanPixels() + done * stride, whole.data() + done * stride, 3 * 64) == 0)
    ++done;
  ASSERT_GT(done, 10);
  ASSERT_LT(done, 700);
  for (int row = done; row < 700; ++row)
    ASSERT_EQ(0,
              std::memcmp(doc.CleanPixels() + row * stride, original.data() + row * stride, 3 * 64))
        << row;
  EXPECT_EQ(0, std::memcmp(doc.WorkPixels(), doc.CleanPixels(), whole.size()));
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Unchanged());
}

// Bands of a wide photo are a few dozen rows, cut by the width alone: any thread count gives the
// same bytes, which are what one call over the whole picture gives, and Escape is looked at
// between them.
TEST_F(Picture, ManyBandsGiveTheSameBytesOnAnyThreadCount) {
  constexpr int kWidth = 1500, kHeight = 600;
  std::mt19937 rng(11);
  std::vector<std::uint8_t> noise(kWidth * kHeight);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
  const auto value = [&](int x, int row) {
    return noise[static_cast<std::size_t>(row * kWidth + x)];
  };
  const TIplFilterParams median{.Code = 13, .Columns = 15, .Rows = 15, .AnchorX = 7, .AnchorY = 7};
  Make(kWidth, kHeight, value);
  iplMedianFilter(doc.WorkImage(), doc.CleanImage(), 15, 15, 7, 7);
  const std::vector<std::uint8_t> once(doc.CleanPixels(),
                                       doc.CleanPixels() + doc.CleanBitmap().ByteSize());
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    SetThreadCount(threads);
    Make(kWidth, kHeight, value);
    test::StopAt never(kHeight, false);
    EXPECT_EQ(
        ApplyLibraryOperation(doc, editor, never,
                              [median](IplImage* s, IplImage* d) { IplFilter(median, s, d); }, {}),
        TApplyOutcome::Completed);
    if (threads == 1) {
      EXPECT_GE(never.Reports, 4);  // a look after each band, and the end
    }
    EXPECT_EQ(0, std::memcmp(doc.CleanPixels(), once.data(), once.size()));
  }
  SetThreadCount(0);
}

// Repeated morphology reads its own results: a stop while it runs keeps none of it.
TEST_F(Picture, AStopInARepeatedOperationKeepsNothing) {
  std::mt19937 rng(12);
  std::vector<std::uint8_t> noise(64 * 300);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
  Make(64, 300, [&](int x, int row) { return noise[static_cast<std::size_t>(row * 64 + x)]; });
  const bool wasModified = doc.Modified();
  test::StopAt stop(0);
  const TIplFilterParams erode{.Code = 16, .Iterations = 3};
  ASSERT_FALSE(IplFilterBanded(erode));
  EXPECT_EQ(ApplyLibraryOperation(doc, editor, stop,
                                  [erode](IplImage* s, IplImage* d) { IplFilter(erode, s, d); },
                                  {.Banded = false}),
            TApplyOutcome::Stopped);
  EXPECT_GT(stop.Reports, 0);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(doc.Modified(), wasModified);
}

// With transparency and colour limits the result is mixed in: after a stop only the rows kept
// are, the others stay exactly as they were.
TEST_F(Picture, AStopMixesOnlyTheRowsKept) {
  Make(64, 700, [](int x, int row) { return (x * 7 + row * 3) % 256; });
  editor.WriteBack.Transparency = TransparencyScale / 2;
  SetColorRecord(editor.HighColor, RGBColor(200, 200, 200));
  TFilterRecord gauss;
  LoadPredefined7x7(gauss, 6);
  test::StopAt stop(10);
  ASSERT_EQ(Apply7x7(gauss, stop), TApplyOutcome::Stopped);
  const std::ptrdiff_t stride = doc.RowStride();
  const auto asItWas = [&](int row) {
    return std::memcmp(doc.CleanPixels() + row * stride, original.data() + row * stride, 3 * 64) ==
           0;
  };
  int kept = 0;
  while (kept < 700 && !asItWas(kept)) ++kept;
  ASSERT_GT(kept, 10);
  ASSERT_LT(kept, 700);
  int brightest = 0;
  for (int row = 0; row < 700; ++row) {
    ASSERT_EQ(asItWas(row), row >= kept) << row;
    for (int x = 0; x < 64; ++x) {
      if (row < kept) {
        ASSERT_LE(At(x, row), 200) << x << "," << row;
      }
      brightest = std::max(brightest, At(x, row));
    }
  }
  EXPECT_GT(brightest, 200);  // beyond the rows kept, untouched by the limits
}

// A region the layer refuses (here a code that is not the layer's) leaves the picture as it was.
TEST_F(Picture, ALayerErrorChangesNothing) {
  const bool wasModified = doc.Modified();
  const TApplyOutcome outcome = ApplyLibraryOperation(
      doc, editor, progress,
      [](IplImage* s, IplImage* d) { iplFixedFilter(s, d, static_cast<::IplFilter>(99)); }, {});
  EXPECT_EQ(outcome, TApplyOutcome::Failed);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(doc.Modified(), wasModified);
}

// Under the brush the layer works in the scratch image over each stamp box; only stamped pixels
// change, each to what the whole picture's filter gives there.
TEST_F(Picture, TheBrushChangesOnlyStampedPixels) {
  std::mt19937 rng(4);
  std::vector<std::uint8_t> noise(40 * 30);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
  const auto value = [&](int x, int row) { return noise[static_cast<std::size_t>(row * 40 + x)]; };
  Make(40, 30, value);
  const TIplFilterParams p{.Code = 15};  // minimum 3 x 3
  ASSERT_EQ(ApplyIpl(p), TApplyOutcome::Completed);
  std::vector<int> filtered;
  for (int row = 0; row < 30; ++row)
    for (int x = 0; x < 40; ++x) filtered.push_back(At(x, row));
  Make(40, 30, value);

  editor.Brush.BrushStyle = SolidBrush;
  editor.Brush.SolidStamp = true;
  editor.Brush.BrushSize = 5;
  ASSERT_TRUE(doc.CloneCleanIntoScratch());
  TStroke stroke(doc, editor);
  stroke.Pixel = ScratchPixelRoutine(doc);
  stroke.ProcessedCopy = [p](IplImage* s, IplImage* d) { IplFilter(p, s, d); };
  stroke.Stamp = [](TStroke& s) { s.ShapeStampRoutine(); };
  stroke.BeginStroke(8, 15);
  stroke.ContinueStroke(30, 15);
  stroke.EndStroke(30, 15);
  doc.ReleaseScratchPixels();
  int changed = 0;
  for (int row = 0; row < 30; ++row)
    for (int x = 0; x < 40; ++x) {
      if (At(x, row) == Was(x, row)) continue;
      ++changed;
      EXPECT_EQ(At(x, row), filtered[static_cast<std::size_t>(row * 40 + x)]) << x << "," << row;
      EXPECT_LE(std::abs(29 - row - 15), 3) << x << "," << row;
    }
  EXPECT_GT(changed, 40);
}

}  // namespace
}  // namespace korvane
