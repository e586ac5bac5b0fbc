// Photos on load and the new codecs against the bare library calls on the same files in memory:
// a 12-megapixel JPEG with Exif orientation 6 and a wide-gamut profile, loaded, turned upright
// and converted to sRGB, against libjpeg's decode alone; WebP decode and encode against libwebp;
// HEIF decode against libheif.
#include <benchmark/benchmark.h>

#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "BareJpeg.h"
#include "PhotoLikePicture.h"
#include "base/Dib.h"
#include "imageio/Heiffilt.h"
#include "imageio/Metadata.h"
#include "imageio/Orientation.h"
#include "imageio/Stream.h"
#include "imageio/Vistelio.h"
#include "imageio/Webpfilt.h"

namespace korvane {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Built once on first use and shared by every benchmark below; the first call pays for painting
// 4000 x 3000 pixels, which happens while the static JPEG, WebP or HEIF files are made rather than
// inside a timed loop.
const TDib& Picture() {
  return bench::PhotoLikePicture();
}

// Counts the uncompressed picture, 4000 x 3000 x 3 = 36,000,000 bytes per iteration, whatever the
// file's size, so throughput figures line up across codecs; it is called after the loop, once
// iterations() is final.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

// The wide-gamut profile the fuzz corpus keeps (Adobe RGB primaries, gamma 2.2, made by lcms2).
std::vector<std::uint8_t> WideGamutProfile() {
  // The path comes from a build-time macro; the whole file is read as bytes, and an unreadable or
  // missing file gives an empty vector, so the abort keeps a profiled benchmark from silently
  // timing an unprofiled load.
  std::ifstream in(KORVANE_WIDE_GAMUT_PROFILE, std::ios::binary);
  std::vector<std::uint8_t> icc((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (icc.empty()) std::abort();
  return icc;
}

// A camera's file: an Exif block with a camera's name and, when turned, orientation 6; the
// wide-gamut profile when profiled.
std::vector<std::uint8_t> MakePhotoJpeg(bool turned, bool profiled) {
  // Encoded once at quality 90 and shared by all four variants, so they differ only in the
  // metadata blocks embedded after it.
  static const std::vector<std::uint8_t> plain =
      bench::BareJpegEncode(kWidth, kHeight, 90, [](int y) { return Picture().ScanLine(y); });
  // Icc is set only when profiled; Exif is a little-endian TIFF ('I','I', 42, first directory at
  // offset 8) with 2 entries: tag 0x0110, type ASCII, count 4, "KV1" and its terminator held
  // inline; tag 0x0112, type SHORT, count 1, the orientation; then a zero next-directory offset.
  TPictureMetadata blocks;
  if (profiled) blocks.Icc = WideGamutProfile();
  // A TIFF structure of one directory with two entries: the model "KV1" and the orientation.
  const std::uint8_t orientation = turned ? 6 : 1;
  // clang-format off
  blocks.Exif = {'I',  'I',  42, 0, 8, 0, 0, 0, 2,           0,
                 0x10, 0x01, 2,  0, 4, 0, 0, 0, 'K',         'V', '1', 0,
                 0x12, 0x01, 3,  0, 1, 0, 0, 0, orientation, 0,   0,   0,
                 0,    0,    0,  0};
  // clang-format on
  return EmbedFileMetadata(plain, blocks);
}

// All four files are built together on the first call. The index is 1 for turned plus 2 for
// profiled, matching the initializer order: turned and unprofiled gives 1, both gives 3.
const std::vector<std::uint8_t>& PhotoJpeg(bool turned, bool profiled) {
  static const std::vector<std::uint8_t> files[4] = {
      MakePhotoJpeg(false, false), MakePhotoJpeg(true, false), MakePhotoJpeg(false, true),
      MakePhotoJpeg(true, true)};
  return files[(turned ? 1 : 0) + (profiled ? 2 : 0)];
}

// Arguments: turned (orientation 6), profiled (wide gamut): the bound is for both; the others
// show where the time goes.
void BM_PhotoLoad_Korvane(benchmark::State& state) {
  const bool turned = state.range(0) != 0, profiled = state.range(1) != 0;
  const std::vector<std::uint8_t>& file = PhotoJpeg(turned, profiled);
  for (auto _ : state) {
    // Stream, bitmap and reader are fresh each iteration, so every load pays for its own
    // allocations, as a real open would.
    TMemoryStream stream(file.data(), file.size());
    TDib picture;
    TVistelIO io;
    io.StreamHeaders = false;
    io.SetAttachedBitmap(&picture);
    // A quarter turn for orientation 6 makes the width 3000 rather than 4000; a load that returns
    // true but leaves a warning is also reported as an error instead of being timed.
    if (!io.LoadFromStreamJpeg(stream) || picture.Width() != (turned ? kHeight : kWidth) ||
        !io.Warning.empty())
      state.SkipWithError("the photo did not load upright and converted");
    benchmark::DoNotOptimize(picture.Rows());
  }
  SetBytes(state);
}
// The first pair is the bound case; the other three split the cost between the turn and the colour
// conversion.
BENCHMARK(BM_PhotoLoad_Korvane)
    ->ArgNames({"turned", "profiled"})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PhotoLoad_BareJpeg(benchmark::State& state) {
  // Same bytes as the bound case, but libjpeg only decodes: no turn and no profile conversion,
  // into a fresh bitmap of the stored 4000 x 3000 size.
  const std::vector<std::uint8_t>& file = PhotoJpeg(true, true);
  for (auto _ : state) {
    const TDib bitmap = bench::BareJpegDecodeToBitmap(file, kWidth, kHeight);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_PhotoLoad_BareJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The turn alone against a copy of the picture into fresh memory.
void BM_Orient6_Korvane(benchmark::State& state) {
  for (auto _ : state) {
    // The copy of the source is kept out of the timing, so only OrientUpright is measured; the
    // pause and resume themselves add a small cost per iteration.
    state.PauseTiming();
    TDib picture;
    if (!picture.Assign(Picture())) std::abort();
    state.ResumeTiming();
    if (!OrientUpright(picture, 6)) std::abort();
    benchmark::DoNotOptimize(picture.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_Orient6_Korvane)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Orient6_Memcpy(benchmark::State& state) {
  for (auto _ : state) {
    TDib copy;
    // Sized turned, 3000 wide by 4000 high, as the turn's result is; memcpy then copies
    // Picture().ByteSize() bytes into it, so this bitmap must hold at least that many.
    if (!copy.SetSize(kHeight, kWidth)) std::abort();
    std::memcpy(copy.Rows(), Picture().Rows(), Picture().ByteSize());
    benchmark::DoNotOptimize(copy.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_Orient6_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// WebP

constexpr int kWebpQuality = 75;

std::vector<std::uint8_t> EncodeWebp(bool lossless) {
  TMemoryStream stream;
  TIOParamsVals params;
  // In libwebp's lossless mode the quality value sets effort rather than fidelity, so 10 means a
  // quick encode; lossy uses the shared quality 75.
  params.WEBP_Quality = lossless ? 10 : kWebpQuality;
  params.WEBP_Lossless = lossless;
  TProgressRec progress;
  WriteWebPStream(stream, Picture(), params, progress);
  return stream.Bytes();
}

// The picture lossy at the benchmarks' quality, or lossless with little effort.
const std::vector<std::uint8_t>& WebpFile(bool lossless) {
  // Both files are encoded on the first call and kept for the rest of the run.
  static const std::vector<std::uint8_t> files[2] = {EncodeWebp(false), EncodeWebp(true)};
  return files[lossless ? 1 : 0];
}

using TReader = void (*)(TStream&, TDib&, TIOParamsVals&, bool, TProgressRec&);

// A codec of Korvane's reading the file into a fresh bitmap.
void DecodeWith(benchmark::State& state, TReader read, const std::vector<std::uint8_t>& file) {
  for (auto _ : state) {
    TMemoryStream stream(file.data(), file.size());
    TDib bitmap;
    TIOParamsVals params;
    TProgressRec progress;
    // Params and progress are fresh each iteration, as for a new load.
    read(stream, bitmap, params, false, progress);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}

// libwebp's advanced call with the codec's options (threads, bottom-up rows) into the same kind
// of bitmap.
void WebpDecodeBare(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  for (auto _ : state) {
    TDib bitmap;
    // Sized as the decoded picture; with is_external_memory libwebp writes straight into these
    // rows, and size must cover stride times height.
    if (!bitmap.SetSize(kWidth, kHeight)) std::abort();
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.options.use_threads = 1;
    // TDib rows run bottom-up, so flip makes libwebp fill from the last row; MODE_BGR matches the
    // bitmap's byte order.
    config.options.flip = 1;
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap.Rows();
    config.output.u.RGBA.stride = bitmap.Stride();
    config.output.u.RGBA.size = bitmap.ByteSize();
    if (WebPDecode(file.data(), file.size(), &config) != VP8_STATUS_OK) std::abort();
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}

void BM_WebpDecodeLossy_Korvane(benchmark::State& state) {
  DecodeWith(state, &ReadWebPStream, WebpFile(false));
}
void BM_WebpDecodeLossy_Libwebp(benchmark::State& state) {
  WebpDecodeBare(state, WebpFile(false));
}
void BM_WebpDecodeLossless_Korvane(benchmark::State& state) {
  DecodeWith(state, &ReadWebPStream, WebpFile(true));
}
void BM_WebpDecodeLossless_Libwebp(benchmark::State& state) {
  WebpDecodeBare(state, WebpFile(true));
}
BENCHMARK(BM_WebpDecodeLossy_Korvane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebpDecodeLossy_Libwebp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebpDecodeLossless_Korvane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebpDecodeLossless_Libwebp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebpEncode_Korvane(benchmark::State& state) {
  for (auto _ : state) {
    TMemoryStream stream;
    TIOParamsVals params;
    // Lossy at the same quality as the libwebp reference, so both encode the same work.
    params.WEBP_Quality = kWebpQuality;
    TProgressRec progress;
    WriteWebPStream(stream, Picture(), params, progress);
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
  SetBytes(state);
}
BENCHMARK(BM_WebpEncode_Korvane)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebpEncode_Libwebp(benchmark::State& state) {
  const TDib& picture = Picture();
  for (auto _ : state) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeBGR(picture.ScanLine(0), kWidth, kHeight, -picture.Stride(), kWebpQuality, &out);
    benchmark::DoNotOptimize(size);
    WebPFree(out);
  }
  SetBytes(state);
}
BENCHMARK(BM_WebpEncode_Libwebp)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// HEIF

heif_error Append(heif_context*, const void* data, std::size_t size, void* out) {
  // A heif_writer callback: each chunk libheif writes is appended to the vector passed as
  // userdata, and it always reports success.
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
  bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data),
                static_cast<const std::uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The photo as HEVC at quality 75; empty without an encoder.
const std::vector<std::uint8_t>& HeifFile() {
  // Made once; when libheif has no HEVC encoder the vector stays empty and both HEIF benchmarks
  // skip.
  static const std::vector<std::uint8_t> file = [] {
    std::vector<std::uint8_t> out;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
        heif_error_Ok) {
      heif_encoder_set_lossy_quality(encoder, 75);
      heif_image* image = nullptr;
      heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
      heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8);
      int stride = 0;
      std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
      // libheif's plane stride may exceed 3 x 4000, so each row starts at y times stride; bytes
      // are swapped from the bitmap's BGR to RGB.
      for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* in = Picture().ScanLine(y);
        std::uint8_t* px = plane + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < kWidth; ++x, in += 3, px += 3)
          px[0] = in[2], px[1] = in[1], px[2] = in[0];
      }
      heif_context_encode_image(context, image, encoder, nullptr, nullptr);
      // Version 1 writer with Append as its callback, filling out.
      heif_writer writer{1, &Append};
      heif_context_write(context, &writer, &out);
      heif_image_release(image);
      heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
  }();
  return file;
}

void BM_HeifDecode_Korvane(benchmark::State& state) {
  // Skipping before the loop means the loop body never runs.
  if (HeifFile().empty()) state.SkipWithError("libheif has no HEVC encoder here");
  DecodeWith(state, &ReadHeifStream, HeifFile());
}
BENCHMARK(BM_HeifDecode_Korvane)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeifDecode_Libheif(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = HeifFile();
  if (file.empty()) state.SkipWithError("libheif has no HEVC encoder here");
  for (auto _ : state) {
    heif_context* context = heif_context_alloc();
    // Without copy, libheif reads the static vector in place, so the file must outlive the
    // context, which the static guarantees; context setup and parsing are timed with the decode.
    heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    int stride = 0;
    // Keeping the plane pointer live stops the decode from being optimised away.
    benchmark::DoNotOptimize(
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride));
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
  }
  SetBytes(state);
}
BENCHMARK(BM_HeifDecode_Libheif)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvane
