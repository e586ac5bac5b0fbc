/*
 * Converts a filter record to and from its 240-byte little-endian image. ForEachWord gives both
 * directions one table of field offsets, so the writer and the reader share a single layout. Bytes
 * 236 to 239 are copied one by one.
 */
#include "engine/FilterRecord.h"

namespace korvane {

namespace {

void Put(std::uint8_t* at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Least significant byte first: 0x01020304 is stored as 04 03 02 01, and a negative value goes
  // out as its two's-complement bits.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t Get(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// Every 32-bit field by offset; the three trailing bytes and the wrap byte come apart.
template <class Record, class Fn>
void ForEachWord(Record& r, Fn fn) {
  // The 49 coefficients take offsets 0 to 195, which is why Working starts at 196 and the scalar
  // fields follow from 208 to 232.
  for (std::size_t i = 0; i < r.Coef.size(); ++i) fn(4 * i, r.Coef[i]);
  for (std::size_t i = 0; i < r.Working.size(); ++i) fn(196 + 4 * i, r.Working[i]);
  fn(208, r.Divisor);
  fn(212, r.Bias);
  fn(216, r.Mode);
  fn(220, r.Zero220);
  fn(224, r.Applied);
  fn(228, r.AnchorX);
  fn(232, r.AnchorY);
}

}  // namespace

std::array<std::uint8_t, kFilterRecordBytes> FilterRecordBytes(const TFilterRecord& record) {
  std::array<std::uint8_t, kFilterRecordBytes> bytes{};
  ForEachWord(record, [&](std::size_t at, std::int32_t v) { Put(bytes.data() + at, v); });
  bytes[236] = record.Wrap;
  for (std::size_t i = 0; i < 3; ++i) bytes[237 + i] = record.Spare[i];
  return bytes;
}

TFilterRecord FilterRecordFromBytes(std::span<const std::uint8_t, kFilterRecordBytes> bytes) {
  TFilterRecord record;
  // The lambda takes the field by reference, so the same offset table that reads the words in Put
  // writes them here, overwriting every default.
  ForEachWord(record, [&](std::size_t at, std::int32_t& v) { v = Get(bytes.data() + at); });
  record.Wrap = bytes[236];
  for (std::size_t i = 0; i < 3; ++i) record.Spare[i] = bytes[237 + i];
  return record;
}

}  // namespace korvane
