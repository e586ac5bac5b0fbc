// JPEG and PNG codecs against libjpeg-turbo and libpng called directly on the same 4000 x 3000
// picture in memory: the wrappers should cost next to nothing on top of the libraries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "BareJpeg.h"
#include "PhotoLikePicture.h"
#include "imageio/Jpegfilt.h"
#include "imageio/Pngfilt.h"
#include "imageio/Pngfiltw.h"
#include "imageio/Stream.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

// Both sides encode with the same quality and compression level. zlib levels run from 0 to 9.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kJpegQuality = 75;
constexpr int kPngLevel = 6;

// The photo-like picture.
const TDib& Picture() { return korvane::bench::PhotoLikePicture(); }

// The parameters are rebuilt for every call. The filter is set to none, matching png_set_filter in
// the bare libpng path.
TIOParamsVals BenchParams() {
  TIOParamsVals params;
  params.JPEG_Quality = kJpegQuality;
  params.PNG_Compression = kPngLevel;
  params.PNG_Filter = ioPNG_FILTER_NONE;
  return params;
}

// Encodes the shared picture once into a memory stream and returns its bytes, in PNG or JPEG
// depending on the flag.
std::vector<std::uint8_t> Encoded(bool png) {
  TMemoryStream stream;
  TIOParamsVals params = BenchParams();
  TProgressRec progress;
  if (png) WritePNGStream(stream, Picture(), params, progress);
  else WriteJPegStream(stream, Picture(), params, progress);
  return stream.Bytes();
}

const std::vector<std::uint8_t>& JpegFile() {
  // Built on first use, so every read benchmark decodes identical bytes and the encoding stays out
  // of the timing.
  static const std::vector<std::uint8_t> file = Encoded(false);
  return file;
}
const std::vector<std::uint8_t>& PngFile() {
  static const std::vector<std::uint8_t> file = Encoded(true);
  return file;
}

void SetBytes(benchmark::State& state) {
  // Throughput counts the raw picture, 4000 * 3000 * 3 = 36,000,000 bytes per iteration, whatever
  // the compressed size. Casting before the multiply keeps the product in 64 bits.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

// ---------------------------------------------------------------------------------------------
// JPEG

void BM_JpegWrite_Korvane(benchmark::State& state) {
  const TDib& picture = Picture();
  for (auto _ : state) {
    // A fresh stream each iteration means each encode pays for new output memory, as the bare
    // version does with its vector.
    TMemoryStream stream;
    TIOParamsVals params = BenchParams();
    TProgressRec progress;
    WriteJPegStream(stream, picture, params, progress);
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
  SetBytes(state);
}
BENCHMARK(BM_JpegWrite_Korvane)->Unit(benchmark::kMillisecond);

void BM_JpegWrite_Libjpeg(benchmark::State& state) {
  const TDib& picture = Picture();
  for (auto _ : state) {
    const std::vector<std::uint8_t> out =
        bench::BareJpegEncode(kWidth, kHeight, kJpegQuality, [&](int y) { return picture.ScanLine(y); });
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_JpegWrite_Libjpeg)->Unit(benchmark::kMillisecond);

void BM_JpegRead_Korvane(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = JpegFile();
  for (auto _ : state) {
    // A new stream over the same bytes starts each decode at the beginning of the file.
    TMemoryStream stream(file.data(), file.size());
    TDib bitmap;
    TIOParamsVals params = BenchParams();
    TProgressRec progress;
    ReadJPegStream(stream, bitmap, params, false, progress);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_JpegRead_Korvane)->Unit(benchmark::kMillisecond);

void BM_JpegRead_Libjpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = JpegFile();
  for (auto _ : state) {
    // The same kind of bitmap the wrapper fills, so that both pay the same for fresh memory.
    const TDib bitmap = bench::BareJpegDecodeToBitmap(file, kWidth, kHeight);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_JpegRead_Libjpeg)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// PNG

void BM_PngWrite_Korvane(benchmark::State& state) {
  const TDib& picture = Picture();
  for (auto _ : state) {
    TMemoryStream stream;
    TIOParamsVals params = BenchParams();
    TProgressRec progress;
    WritePNGStream(stream, picture, params, progress);
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
  SetBytes(state);
}
BENCHMARK(BM_PngWrite_Korvane)->Unit(benchmark::kMillisecond);

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  // libpng's write callback. The io pointer is the vector registered in png_set_write_fn, and each
  // chunk libpng produces is appended to it.
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

void BM_PngWrite_Libpng(benchmark::State& state) {
  const TDib& picture = Picture();
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    // 8 bits per channel, RGB, no interlacing, at the benchmark size.
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kPngLevel);
    // Rows are handed over in BGR order, and png_set_bgr has libpng swap them to the RGB the file
    // stores.
    png_set_bgr(png);
    png_write_info(png, info);
    // Rows go in one by one, straight from the picture.
    for (int y = 0; y < kHeight; ++y) png_write_row(png, picture.ScanLine(y));
    png_write_end(png, info);
    // Both structures are freed inside the loop, so each iteration pays for a full setup and
    // teardown.
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_PngWrite_Libpng)->Unit(benchmark::kMillisecond);

void BM_PngRead_Korvane(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = PngFile();
  for (auto _ : state) {
    TMemoryStream stream(file.data(), file.size());
    TDib bitmap;
    TIOParamsVals params = BenchParams();
    TProgressRec progress;
    ReadPNGStream(stream, bitmap, params, false, progress);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_PngRead_Korvane)->Unit(benchmark::kMillisecond);

// A cursor over the file in memory. position starts at 0 even when only data and size are given.
struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
};

void ReadBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // Testing the remaining bytes instead of position + length cannot wrap, because position never
  // passes size. For example, with size 100, position 96 and length 8, 4 < 8 raises png_error,
  // which does not return.
  if (in->size - in->position < length) png_error(png, "Read Error");
  std::memcpy(data, in->data + in->position, length);
  in->position += length;
}

void BM_PngRead_Libpng(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = PngFile();
  for (auto _ : state) {
    TDib bitmap;
    // The destination rows exist before decoding starts, so each row can be read straight into the
    // bitmap.
    if (!bitmap.SetSize(kWidth, kHeight)) std::abort();
    MemoryReader reader{file.data(), file.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    // png_read_update_info must follow the transforms it applies, so the BGR swap is already in
    // effect when rows arrive.
    png_set_bgr(png);
    png_read_update_info(png, info);
    // A null display row asks only for the final image row.
    for (int y = 0; y < kHeight; ++y) png_read_row(png, bitmap.ScanLine(y), nullptr);
    // Reads the chunks that follow the image data.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(bitmap.Rows());
  }
  SetBytes(state);
}
BENCHMARK(BM_PngRead_Libpng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
