// The filter record the 3x3 and 7x7 tools share, and its 240-byte little-endian image, which is
// what a ".F33" or ".F77" file holds after its description.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Param.h"

namespace korvane {

inline constexpr std::size_t kFilterRecordBytes = 240;
// The filter tools' "Wrap" box: the picture wraps round at its edges while a filter runs.
inline constexpr TParamDecl kFilterWrapParam{nullptr, "Wrap", 0, 1, 0};

struct TFilterRecord {
  std::array<std::int32_t, 49> Coef{};    // 3x3: 0..8 in reading order; 7x7: all, row by row
  std::array<std::int32_t, 3> Working{};  // offset 196: kept as read, never used
  std::int32_t Divisor = 1;
  std::int32_t Bias = 0;
  std::int32_t Mode = 1;     // 1 Linear .. 5 ArithBool
  std::int32_t Zero220 = 0;  // offset 220: kept as read
  std::int32_t Applied = 0;  // offset 224: 9 once the 3x3 tool applied or saved it
  std::int32_t AnchorX = 0;  // the 7x7 kernel's centre
  std::int32_t AnchorY = 0;
  std::uint8_t Wrap = 0;
  std::array<std::uint8_t, 3> Spare{};  // offset 237: kept as read

  bool operator==(const TFilterRecord&) const = default;
};

std::array<std::uint8_t, kFilterRecordBytes> FilterRecordBytes(const TFilterRecord& record);
TFilterRecord FilterRecordFromBytes(std::span<const std::uint8_t, kFilterRecordBytes> bytes);

}  // namespace korvane
