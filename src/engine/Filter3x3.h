// 3x3 filters: a matrix of integer coefficients over a pixel's neighbourhood, combined by one of
// five rules (a linear convolution, a closest colour, a largest difference, a min/max pick, a
// chain of arithmetic and bitwise operations), then divided, biased and held to the channel's
// limits. The same engine filters the whole image and the pixels under the brush; the retouch
// tools and the contour call it with records of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "base/Progress.h"
#include "engine/ApplyRows.h"
#include "engine/EditorState.h"
#include "engine/FilterRecord.h"
#include "engine/Writeback.h"

namespace korvane {

class TDocument;

enum TFilter3x3Mode : std::int32_t {
  FilterLinear = 1,
  FilterClColor = 2,
  FilterDiff = 3,
  FilterMinMax = 4,
  FilterArithBool = 5,
};

struct TPredefined3x3 {
  const char* Caption;
  std::array<std::int32_t, 9> Coef;  // reading order
  std::int32_t Divisor;
  std::int32_t Bias;
  std::int32_t Mode;
};
inline constexpr int kPredefined3x3Count = 25;
std::span<const TPredefined3x3, kPredefined3x3Count> Predefined3x3();

// Coefficients 0..8, divisor, bias and mode from entry `index`; false, the record unchanged, for
// an index outside the table.
bool LoadPredefined3x3(TFilterRecord& record, int index);

// What a channel's operations need: its limits, and the foreground and divisor colours' bytes.
struct TFilterChannel {
  std::uint8_t Low = 0;
  std::uint8_t High = 255;
  std::uint8_t Fore = 0;
  std::uint8_t Div = 0;
};

// ArithBool's operation `code` on a (the result so far) and b (the source byte); a negative code
// takes 255 - b for b.
std::uint8_t FilterOp(std::int64_t code, int a, int b, const TFilterChannel& channel);

// A record made ready for one operation on pictures of one geometry. A divisor of 0 acts as 1 and
// a mode outside 1..5 as Linear.
class TFilter3x3 {
 public:
  TFilter3x3(const TFilterRecord& record, const TEditorState& editor, int width, int height,
             std::ptrdiff_t stride);

  // The filtered colour of pixel (x, memory row `row`) of `image` into out (blue, green, red).
  void Filter3x3(const std::uint8_t* image, int x, int row, std::uint8_t* out) const;
  // A whole row of filtered colours, the same bytes Filter3x3 gives pixel by pixel.
  void FilterRow(const std::uint8_t* image, int row, std::uint8_t* out) const;

 private:
  // The source rows of `row` in coefficient order (the row above in the picture first), each
  // with one pixel before and after it as the border rule gives them.
  void PadRows(const std::uint8_t* image, int row, std::uint8_t* pads) const;
  void CombineRow(const std::uint8_t* const rows[3], std::uint8_t* out) const;
  void MakeTables();
  void MakeStepTables() const;

  std::array<std::int32_t, 9> coef_;
  std::int32_t divisor_;
  std::int32_t bias_;
  std::int32_t mode_;
  bool wrap_;
  std::array<TFilterChannel, 3> channels_;
  int width_, height_;
  std::ptrdiff_t stride_;
  // Every sum of the linear rules fits 32 bits (255 times the coefficients' absolute sum, with
  // room for MinMax to take two of them out again).
  bool narrow_;
  bool small_;  // ...and 24 bits

  // Whatever depends on a channel and a value alone is looked up rather than computed per pixel;
  // ArithBool's operation tables are made at the row form's first use.
  struct TRowTables {
    std::vector<std::uint8_t> Low, High;  // a row's limits, channel by channel
    std::int32_t SumLow = 0;              // Linear: the least sum, and a result per sum
    std::size_t SumSpan = 0;              //   (none when the span is too wide)
    std::vector<std::uint8_t> BySum;
    std::vector<std::uint8_t> ByByte;  // a byte result per channel, divided and biased, held
    std::array<const std::uint8_t*, 9> Steps{};  // ArithBool: Op per channel, [a][b]
    std::vector<std::vector<std::uint8_t>> StepTables;
  };
  mutable std::once_flag tablesMade_;
  mutable TRowTables tables_;
};

// Whole image through the shared row driver: every row reads the picture as it was.
TApplyOutcome ApplyFilter3x3(TDocument& doc, const TEditorState& editor,
                             const TFilterRecord& record, IProgress& progress);

// Brush form: a pixel that already has its strength is left; else the filtered colour at the
// cursor is written with WriteBrushPixel. No restriction test.
PixelRoutine MakeFilter3x3Routine(const TFilterRecord& record, const TEditorState& editor,
                                  const TDocument& doc);

}  // namespace korvane
