#include "colour/Exchange.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "colour/ExtremeChannels.h"
#include "engine/Document.h"
#include "imageio/Vistelio.h"

// 32-byte vectors cross no call: every helper that takes or gives one is inlined, so the ABI
// that AVX would change never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace korvane {

namespace {

using Bytes3 = std::array<std::uint8_t, 3>;

Bytes3 BytesOf(const TColorRecord& c) { return {c.PixelBytes[0], c.PixelBytes[1], c.PixelBytes[2]}; }

// The pair of a swap code (1-3; the pair codes 4-6 and 8-10 name theirs by code - 3 and code - 7)
// is a channel and the channel after it (blue 0, green 1, red 2, then blue again): red-green
// starts at green, green-blue at blue, blue-red at red. This gives the first of them.
constexpr int PairStart(int swapCode) { return swapCode == 1 ? 1 : (swapCode == 2 ? 0 : 2); }

// ExchangeColor without the restriction.
void ExchangeBytes(int code, const Bytes3& fore, const Bytes3& back, const Bytes3& cast,
                   const std::uint8_t* p, std::uint8_t* q) {
  std::uint8_t r[3] = {p[0], p[1], p[2]};
  const auto [mx, mn] = ExtremeChannels(p);
  const std::uint8_t mxv = p[mx], mnv = p[mn];
  const auto pair = [&](int c) {
    const int a = PairStart(c), b = (a + 1) % 3;
    return std::pair<int, int>{a, b};
  };
  switch (code) {
    case ExchangeRedGreen:
    case ExchangeGreenBlue:
    case ExchangeBlueRed: {
      const auto [a, b] = pair(code);
      std::swap(r[a], r[b]);
      break;
    }
    case ExchangeMaxRedGreen:
    case ExchangeMaxGreenBlue:
    case ExchangeMaxBlueRed: {
      const auto [a, b] = pair(code - 3);
      r[a] = r[b] = std::max(p[a], p[b]);
      break;
    }
    case ExchangeMaxAll: r[0] = r[1] = r[2] = mxv; break;
    case ExchangeMinRedGreen:
    case ExchangeMinGreenBlue:
    case ExchangeMinBlueRed: {
      const auto [a, b] = pair(code - 7);
      r[a] = r[b] = std::min(p[a], p[b]);
      break;
    }
    case ExchangeMinAll: r[0] = r[1] = r[2] = mnv; break;
    case ExchangeMinMax:
      // A grey pixel has one channel for both; it keeps its value.
      if (mx != mn) std::swap(r[mx], r[mn]);
      break;
    case ExchangeCircular:
      // Red takes green, green takes blue, blue takes red.
      r[2] = p[1];
      r[1] = p[0];
      r[0] = p[2];
      break;
    case ExchangeForeground: std::copy(fore.begin(), fore.end(), r); break;
    case ExchangeBackground: std::copy(back.begin(), back.end(), r); break;
    case ExchangeCast:
      for (std::size_t k = 0; k < 3; ++k)
        if (back[k] <= p[k] && p[k] <= fore[k]) r[k] = cast[k];
      break;
    case ExchangeThreshold:
      for (std::size_t k = 0; k < 3; ++k) {
        if (r[k] <= back[k]) r[k] = back[k];
        if (r[k] > fore[k]) r[k] = fore[k];
      }
      break;
    default: break;
  }
  q[0] = r[0];
  q[1] = r[1];
  q[2] = r[2];
}

// --- Row kernels ------------------------------------------------------------------------------
//
// A row is worked in blocks of 96 bytes, 32 pixels: three vectors of 32 bytes, after which every
// per-channel setting repeats. Each byte lane computes its own channel from its value x and the
// two other channels of its pixel, y (the channel after it) and z (the one after that), which it
// loads from 1 or 2 bytes before or after it; so a block reads 2 bytes either side of its own and
// blocks at the ends of a row go through a copy with margins. Built for AVX2 and for baseline
// x86-64 from the same code.

using V32u8 = std::uint8_t __attribute__((vector_size(32)));

constexpr int kBlock = 96;
constexpr int kReach = 2;

template <class V>
[[gnu::always_inline]] inline V Load(const std::uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline V32u8 AsMask(const auto& comparison) {
  V32u8 v;
  static_assert(sizeof v == sizeof comparison);
  std::memcpy(&v, &comparison, sizeof v);
  return v;
}

[[gnu::always_inline]] inline V32u8 Min(const V32u8& a, const V32u8& b) { return a < b ? a : b; }
[[gnu::always_inline]] inline V32u8 Max(const V32u8& a, const V32u8& b) { return a > b ? a : b; }
// m has all bits of a lane set or none.
[[gnu::always_inline]] inline V32u8 Sel(const V32u8& m, const V32u8& a, const V32u8& b) {
  return (a & m) | (b & ~m);
}

// A per-channel setting over the three vectors of a block: vector j starts at channel (32 j) mod 3.
struct TBytes {
  V32u8 v[3];
};

TBytes BytePattern(const Bytes3& channel) {
  TBytes t{};
  for (int j = 0; j < 3; ++j)
    for (int l = 0; l < 32; ++l) t.v[j][l] = channel[static_cast<std::size_t>((32 * j + l) % 3)];
  return t;
}

TBytes ChannelMask(int k) {
  Bytes3 m{};
  m[static_cast<std::size_t>(k)] = 0xFF;
  return BytePattern(m);
}

}  // namespace

struct TExchanger::TLanes {
  TBytes Is[3];  // lanes of channel 0, 1, 2
  TBytes PairA{}, PairB{};  // lanes of the pair's first and second channel
  TBytes Fore{}, Back{}, Cast{};
};

namespace {

using TLanes = TExchanger::TLanes;

// Whether lane x holds the first of its pixel's channels that equal `best`: z comes before the
// lane from channel 1 on, y at channel 2.
[[gnu::always_inline]] inline V32u8 FirstOf(const TLanes& L, const V32u8& x, const V32u8& y,
                                            const V32u8& z, const V32u8& best, int j) {
  const V32u8 earlier = (AsMask(y == best) & L.Is[2].v[j]) | (AsMask(z == best) & ~L.Is[0].v[j]);
  return AsMask(x == best) & ~earlier;
}

template <int Code>
[[gnu::always_inline]] inline V32u8 ExchangeVector(const TLanes& L, const std::uint8_t* p, int j) {
  const V32u8 x = Load<V32u8>(p);
  if constexpr (Code == ExchangeForeground) return L.Fore.v[j];
  if constexpr (Code == ExchangeBackground) return L.Back.v[j];
  if constexpr (Code == ExchangeCast)
    return Sel(AsMask(x >= L.Back.v[j]) & AsMask(x <= L.Fore.v[j]), L.Cast.v[j], x);
  if constexpr (Code == ExchangeThreshold) return Min(Max(x, L.Back.v[j]), L.Fore.v[j]);
  // The other channels of each lane's pixel: the next at +1 (at -2 for channel 2), the one after
  // at +2 (at -1 for channels 1 and 2).
  const V32u8 y = Sel(L.Is[2].v[j], Load<V32u8>(p - 2), Load<V32u8>(p + 1));
  const V32u8 z = Sel(L.Is[0].v[j], Load<V32u8>(p + 2), Load<V32u8>(p - 1));
  if constexpr (Code == ExchangeCircular) return z;
  if constexpr (Code >= ExchangeRedGreen && Code <= ExchangeBlueRed)
    return Sel(L.PairA.v[j], y, Sel(L.PairB.v[j], z, x));
  if constexpr (Code >= ExchangeMaxRedGreen && Code <= ExchangeMaxBlueRed)
    return Sel(L.PairA.v[j], Max(x, y), Sel(L.PairB.v[j], Max(x, z), x));
  if constexpr (Code >= ExchangeMinRedGreen && Code <= ExchangeMinBlueRed)
    return Sel(L.PairA.v[j], Min(x, y), Sel(L.PairB.v[j], Min(x, z), x));
  if constexpr (Code == ExchangeMaxAll) return Max(x, Max(y, z));
  if constexpr (Code == ExchangeMinAll) return Min(x, Min(y, z));
  if constexpr (Code == ExchangeMinMax) {
    // The first largest lane takes the smallest value and the first smallest the largest; in a
    // grey pixel both are channel 0, which keeps its value either way.
    const V32u8 most = Max(x, Max(y, z)), least = Min(x, Min(y, z));
    return Sel(FirstOf(L, x, y, z, most, j), least, Sel(FirstOf(L, x, y, z, least, j), most, x));
  }
  return x;
}

template <int Code>
[[gnu::always_inline]] inline void ExchangeBlock(const TLanes& L, const std::uint8_t* p,
                                                 std::uint8_t* out) {
  const V32u8 r0 = ExchangeVector<Code>(L, p, 0);
  const V32u8 r1 = ExchangeVector<Code>(L, p + 32, 1);
  const V32u8 r2 = ExchangeVector<Code>(L, p + 64, 2);
  std::memcpy(out, &r0, sizeof r0);
  std::memcpy(out + 32, &r1, sizeof r1);
  std::memcpy(out + 64, &r2, sizeof r2);
}

template <int Code>
[[gnu::always_inline]] inline void ExchangeBytesOfRow(const TLanes& L, const std::uint8_t* p,
                                                      std::uint8_t* out, int bytes) {
  const auto staged = [&](int at, int count) __attribute__((always_inline)) {
    std::uint8_t sp[kBlock + 2 * kReach] = {}, so[kBlock];
    std::memcpy(sp + kReach, p + at, static_cast<std::size_t>(count));
    ExchangeBlock<Code>(L, sp + kReach, so);
    std::memcpy(out + at, so, static_cast<std::size_t>(count));
  };
  int at = std::min(bytes, kBlock);
  if (at > 0) staged(0, at);
  for (; at + kBlock + kReach <= bytes; at += kBlock) ExchangeBlock<Code>(L, p + at, out + at);
  for (; at < bytes; at += kBlock) staged(at, std::min(kBlock, bytes - at));
}

template <int Code>
[[gnu::always_inline]] inline void RunCode(const TLanes& L, const std::uint8_t* src,
                                           std::uint8_t* dst, int width) {
  ExchangeBytesOfRow<Code>(L, src, dst, 3 * width);
}

template <int... Codes>
[[gnu::always_inline]] inline void Dispatch(int code, const TLanes& L, const std::uint8_t* src,
                                            std::uint8_t* dst, int width,
                                            std::integer_sequence<int, Codes...>) {
  (void)((code == Codes + 1 ? (RunCode<Codes + 1>(L, src, dst, width), true) : false) || ...);
}

[[gnu::always_inline]] inline void ExchangeRowKernel(int code, const TLanes& L,
                                                     const std::uint8_t* src, std::uint8_t* dst,
                                                     int width) {
  Dispatch(code, L, src, dst, width, std::make_integer_sequence<int, ExchangeThreshold>{});
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ExchangeRowWide(int code, const TLanes& L,
                                                      const std::uint8_t* src, std::uint8_t* dst,
                                                      int width) {
  ExchangeRowKernel(code, L, src, dst, width);
}
#endif

void ExchangeRowBaseline(int code, const TLanes& L, const std::uint8_t* src, std::uint8_t* dst,
                         int width) {
  ExchangeRowKernel(code, L, src, dst, width);
}

}  // namespace

TExchangeParams TExchangeParams::From(int code, TColor cast, int paletteSize,
                                      const TEditorState& editor) {
  TExchangeParams p;
  p.ExchangeCode = code;
  p.CastColor = ColorRecordOf(cast);
  p.PaletteSize = kExchangePalette.Clamp(paletteSize);
  p.ForeColor = editor.ForeColor;
  p.BackColor = editor.BackColor;
  return p;
}

TExchanger::TExchanger(const TExchangeParams& params, const TRestriction& restriction)
    : code_(params.ExchangeCode),
      fore_(BytesOf(params.ForeColor)),
      back_(BytesOf(params.BackColor)),
      cast_(BytesOf(params.CastColor)),
      restriction_(restriction) {
  if (code_ < kExchangeCodeParam.Min || code_ > kExchangeCodeParam.Max) return;
  auto L = std::make_unique<TLanes>();
  for (int k = 0; k < 3; ++k) L->Is[k] = ChannelMask(k);
  const int pairCode = code_ <= ExchangeBlueRed ? code_
                       : code_ <= ExchangeMaxBlueRed ? code_ - 3
                                                     : code_ - 7;
  if (pairCode >= ExchangeRedGreen && pairCode <= ExchangeBlueRed) {
    const int a = PairStart(pairCode);
    L->PairA = ChannelMask(a);
    L->PairB = ChannelMask((a + 1) % 3);
  }
  L->Fore = BytePattern(fore_);
  L->Back = BytePattern(back_);
  L->Cast = BytePattern(cast_);
  lanes_ = std::move(L);
}

TExchanger::~TExchanger() = default;

void TExchanger::Color(const std::uint8_t* p, std::uint8_t* q) const {
  if (restriction_.Active() && !RestrictionTest(restriction_, p)) {
    std::memmove(q, p, 3);
    return;
  }
  ExchangeBytes(code_, fore_, back_, cast_, p, q);
}

void TExchanger::Row(const std::uint8_t* src, std::uint8_t* dst, int width) const {
  if (width <= 0) return;
  if (!lanes_) {
    std::memcpy(dst, src, 3 * static_cast<std::size_t>(width));
  } else {
#if defined(__x86_64__)
    if (WideRowKernels())
      ExchangeRowWide(code_, *lanes_, src, dst, width);
    else
#endif
      ExchangeRowBaseline(code_, *lanes_, src, dst, width);
  }
  if (!restriction_.Active()) return;
  // The pixels the restriction refuses keep their bytes; one test per pixel, in order.
  WithRestrictionTest(restriction_, [&](auto test) {
    for (int x = 0; x < width; ++x)
      if (!test(src + 3 * x)) std::memcpy(dst + 3 * x, src + 3 * x, 3);
  });
}

TColorRecord ExchangeColor(const TExchangeParams& params, const TRestriction& restriction,
                           const std::uint8_t* p) {
  TColorRecord c;
  if (restriction.Active() && !RestrictionTest(restriction, p))
    std::memcpy(c.PixelBytes.data(), p, 3);
  else
    ExchangeBytes(params.ExchangeCode, BytesOf(params.ForeColor), BytesOf(params.BackColor),
                  BytesOf(params.CastColor), p, c.PixelBytes.data());
  c.Color = RGBColor(c.PixelBytes[2], c.PixelBytes[1], c.PixelBytes[0]);
  c.Factor = 1.0f;
  return c;
}

namespace {

// The picture as it was again: the undo copy onto both images.
void PutBack(TDocument& doc, bool wasModified) {
  const std::ptrdiff_t stride = doc.RowStride();
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(doc.ImageWidth());
  for (int row = 0; row < doc.ImageHeight(); ++row) {
    std::memcpy(doc.WorkPixels() + row * stride, doc.UndoPixels() + row * stride, rowBytes);
    std::memcpy(doc.CleanPixels() + row * stride, doc.UndoPixels() + row * stride, rowBytes);
  }
  doc.SetModified(wasModified);
}

TApplyOutcome Reduce(TDocument& doc, const TEditorState& editor, int colours,
                     IProgress& progress) {
  const bool wasModified = doc.Modified();
  if (!doc.SaveUndo()) return TApplyOutcome::NoUndo;
  const int rows = doc.ImageHeight();
  // The reduction cannot stop half-way; a stop asked for while it runs undoes it.
  bool stopAsked = false;
  TVistelProc proc;
  proc.SetAttachedBitmap(&doc.CleanBitmap());
  proc.OnProgress = [&](void*, int percent) {
    const int row = std::clamp(static_cast<int>(static_cast<std::int64_t>(rows) * percent / 100),
                               0, rows - 1);
    if (!stopAsked && progress.ReportProgress(row, rows)) stopAsked = true;
  };
  TStatus reduced = TStatus::Ok();
  try {
    reduced = proc.ConvertTo(kExchangePalette.Clamp(colours));
  } catch (const std::bad_alloc&) {
    reduced = TStatus::Error("Not enough memory to reduce the colours.");
  }
  if (!reduced || stopAsked) {
    if (!stopAsked) progress.ReportProgress(rows, rows);
    PutBack(doc, wasModified);
    return stopAsked ? TApplyOutcome::Stopped : TApplyOutcome::Failed;
  }
  const TWriteBack wb(editor);
  if (!wb.NeedsBlend()) {
    progress.ReportProgress(rows, rows);
    doc.RestoreWork();
    return TApplyOutcome::Completed;
  }
  const bool stopped =
      wb.BlendProcessedImage(doc.WorkBitmap(), doc.CleanBitmap(), editor.WriteBack.Transparency,
                             progress);
  // Rows the blend did not reach are the picture as it was, which Work still holds.
  doc.CommitWork();
  return stopped ? TApplyOutcome::Stopped : TApplyOutcome::Completed;
}

}  // namespace

TApplyOutcome ApplyExchange(TDocument& doc, const TEditorState& editor,
                            const TExchangeParams& params, IProgress& progress) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  if (params.ExchangeCode == ExchangeReduction)
    return Reduce(doc, editor, params.PaletteSize, progress);
  const TExchanger exchanger(params, MakeRestriction(editor));
  const std::ptrdiff_t stride = doc.RowStride();
  const int width = doc.ImageWidth();
  return ApplyImageRows(
      doc, editor, progress, false,
      [&](int row, const std::uint8_t* before, std::uint8_t* out, float*) {
        exchanger.Row(before + row * stride, out, width);
      },
      TRowRestriction::ByTool);
}

void ExchangePixel(TWriteBack& wb, const TExchanger& exchanger) {
  if (wb.CurMask[AppliedPlane] >= wb.CurMask[StampPlane]) return;
  exchanger.Color(wb.CurClean, wb.BrushColor.PixelBytes.data());
  wb.BrushColor.Factor = 1.0f;
  wb.WriteBrushPixel();
}

PixelRoutine MakeExchangeRoutine(const TExchangeParams& params, const TEditorState& editor) {
  auto exchanger = std::make_shared<const TExchanger>(params, MakeRestriction(editor));
  return [exchanger](TWriteBack& wb) { ExchangePixel(wb, *exchanger); };
}

}  // namespace korvane
