// Byte-lane vectors for the row kernels that work a 24-bit row in blocks of 96 bytes (32 pixels,
// three 32-byte vectors, after which every per-channel setting repeats): each byte lane computes
// its own channel and loads the other two channels of its pixel from 1 or 2 bytes either side.
// GCC vector extensions; the kernels are built twice, for AVX2 (W) and for baseline x86-64, from
// the same code, and only MulHiU names an instruction of either.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "base/Color.h"

// 32-byte vectors cross no call: every helper that takes or gives one is inlined, so the ABI
// that AVX would change never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane::lanes {

using V32u8 = std::uint8_t __attribute__((vector_size(32)));
using V16u8 = std::uint8_t __attribute__((vector_size(16)));
using V16i16 = std::int16_t __attribute__((vector_size(32)));
using V16u16 = std::uint16_t __attribute__((vector_size(32)));
using V8i16 = std::int16_t __attribute__((vector_size(16)));
using V8i32 = std::int32_t __attribute__((vector_size(32)));
using V4i32 = std::int32_t __attribute__((vector_size(16)));
using V16i32 = std::int32_t __attribute__((vector_size(64)));
using V8f = float __attribute__((vector_size(32)));
using V4f = float __attribute__((vector_size(16)));
using V16f = float __attribute__((vector_size(64)));
using V4d = double __attribute__((vector_size(32)));

#if defined(__x86_64__)
// GCC knows the AVX2 builtins only from the first function built for AVX2 on; never defined.
__attribute__((target("avx2"))) void KnowAvx2Builtins();
#endif

template <class V>
[[gnu::always_inline]] inline V Load(const std::uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void Store(std::uint8_t* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline V Min(const V& a, const V& b) {
  return a < b ? a : b;
}

template <class V>
[[gnu::always_inline]] inline V Max(const V& a, const V& b) {
  return a > b ? a : b;
}

// m has all bits of a lane set or none.
template <class V>
[[gnu::always_inline]] inline V Sel(const V& m, const V& a, const V& b) {
  return (a & m) | (b & ~m);
}

// A vector's bits as another type of the same size (comparisons give signed lanes).
template <class V, class M>
[[gnu::always_inline]] inline V Mask(const M& m) {
  V v;
  static_assert(sizeof v == sizeof m);
  std::memcpy(&v, &m, sizeof v);
  return v;
}

// a >= b for unsigned bytes, as a mask: the instruction sets have no unsigned comparison, but a
// maximum and an equality.
[[gnu::always_inline]] inline V32u8 AtLeast(const V32u8& a, const V32u8& b) {
  return Mask<V32u8>(Max(a, b) == a);
}

[[gnu::always_inline]] inline V32u8 SatAdd(const V32u8& a, const V32u8& b) {
  return a + Min(b, V32u8(~a));
}

[[gnu::always_inline]] inline V32u8 SatSub(const V32u8& a, const V32u8& b) {
  return a - Min(a, b);
}

// The even (H 0) or odd (H 1) bytes of 32 as 16-bit lanes; masks stay masks through HalfMask.
template <int H>
[[gnu::always_inline]] inline V16i16 Half(const V32u8& v) {
  if constexpr (H == 0) return Mask<V16i16>(v) & 0xFF;
  return Mask<V16i16>(Mask<V16u16>(v) >> 8);
}

template <int H>
[[gnu::always_inline]] inline V16i16 HalfMask(const V32u8& m) {
  if constexpr (H == 0) return Mask<V16i16>(Mask<V16u16>(m) << 8) >> 8;
  return Mask<V16i16>(m) >> 8;
}

// 16-bit lanes of 0..255 back to bytes.
[[gnu::always_inline]] inline V32u8 Join(const V16i16& even, const V16i16& odd) {
  return Mask<V32u8>(Mask<V16u16>(even) | (Mask<V16u16>(odd) << 8));
}

// The high 16 bits of the unsigned 32-bit products.
template <bool W>
[[gnu::always_inline]] inline V16u16 MulHiU(const V16u16& ua, const V16u16& ub) {
  const V16i16 a = Mask<V16i16>(ua), b = Mask<V16i16>(ub);
#if defined(__x86_64__)
  if constexpr (W) {
    return Mask<V16u16>(__builtin_ia32_pmulhuw256(a, b));
  } else {
    const V8i16 a0 = __builtin_shufflevector(a, a, 0, 1, 2, 3, 4, 5, 6, 7);
    const V8i16 a1 = __builtin_shufflevector(a, a, 8, 9, 10, 11, 12, 13, 14, 15);
    const V8i16 b0 = __builtin_shufflevector(b, b, 0, 1, 2, 3, 4, 5, 6, 7);
    const V8i16 b1 = __builtin_shufflevector(b, b, 8, 9, 10, 11, 12, 13, 14, 15);
    const V8i16 r0 = __builtin_ia32_pmulhuw128(a0, b0);
    const V8i16 r1 = __builtin_ia32_pmulhuw128(a1, b1);
    return Mask<V16u16>(
        __builtin_shufflevector(r0, r1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  }
#else
  V16u16 r;
  for (int i = 0; i < 16; ++i)
    r[i] = static_cast<std::uint16_t>((std::uint32_t{ua[i]} * ub[i]) >> 16);
  return r;
#endif
}

// A colour's three channel bytes (blue, green, red), as the kernels take a per-channel limit.
using Limits = std::array<std::uint8_t, 3>;
inline Limits LimitBytes(const TColorRecord& color) {
  return {color.PixelBytes[0], color.PixelBytes[1], color.PixelBytes[2]};
}

// A per-channel setting laid out over a block: bytes of vector j, or 16-bit lanes of the even
// (h 0) or odd (h 1) bytes of vector j. Vector j starts at channel (32 j) mod 3.
struct TBytes {
  V32u8 v[3];
};
struct TWords {
  V16i16 v[3][2];
};

inline TBytes BytePattern(const std::array<int, 3>& channel) {
  TBytes t{};
  for (int j = 0; j < 3; ++j)
    for (int l = 0; l < 32; ++l)
      t.v[j][l] = static_cast<std::uint8_t>(channel[static_cast<std::size_t>((32 * j + l) % 3)]);
  return t;
}

inline TWords WordPattern(const std::array<int, 3>& channel) {
  TWords t{};
  for (int j = 0; j < 3; ++j)
    for (int h = 0; h < 2; ++h)
      for (int l = 0; l < 16; ++l)
        t.v[j][h][l] = static_cast<std::int16_t>(
            channel[static_cast<std::size_t>((32 * j + 2 * l + h) % 3)]);
  return t;
}

// Lanes of channel 0 and of channel 2: where the next channel of the pixel lies 2 bytes back
// rather than 1 ahead, and where the one after it lies 2 ahead rather than 1 back.
inline const TBytes kChannel0 = BytePattern({255, 0, 0});
inline const TBytes kChannel2 = BytePattern({0, 0, 255});

// Channels (k + 1) mod 3 and (k + 2) mod 3 of the pixel, for every lane k of vector j at p.
[[gnu::always_inline]] inline V32u8 NextChannel(const std::uint8_t* p, int j) {
  return Sel(kChannel2.v[j], Load<V32u8>(p - 2), Load<V32u8>(p + 1));
}
[[gnu::always_inline]] inline V32u8 ChannelAfter(const std::uint8_t* p, int j) {
  return Sel(kChannel0.v[j], Load<V32u8>(p + 2), Load<V32u8>(p - 1));
}

// Whether lane k holds the first of the pixel's channels that equal `best` (its largest or
// smallest), y and z being its next channels: z comes before k from channel 1 on, y at 2.
[[gnu::always_inline]] inline V32u8 FirstOf(const V32u8& c, const V32u8& y, const V32u8& z,
                                            const V32u8& best, int j) {
  const V32u8 earlier = (Mask<V32u8>(y == best) & kChannel2.v[j]) |
                        (Mask<V32u8>(z == best) & ~kChannel0.v[j]);
  return Mask<V32u8>(c == best) & ~earlier;
}

}  // namespace korvane::lanes

#pragma GCC diagnostic pop
