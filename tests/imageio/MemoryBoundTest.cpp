// Files of a few kilobytes that declare pictures of hundreds of megabytes, one or more per reader:
// each is refused before memory is given to what it declares. The largest allocation is watched
// through AddressSanitizer's hooks, and the peak of resident memory as well, since the pages of a
// large bitmap come straight from the kernel and are faulted in when it is made.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "ImageTestUtil.h"
#include "imageio/LzwHooks.h"
#include "imageio/Vistelio.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN 1
#endif
#endif

#ifdef KORVANE_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::atomic<std::size_t> gLargest{0};

[[maybe_unused]] void NoteMalloc(const volatile void*, std::size_t size) {
  std::size_t seen = gLargest.load(std::memory_order_relaxed);
  while (size > seen && !gLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
[[maybe_unused]] void NoteFree(const volatile void*) {}

bool WatchAllocations() {
#ifdef KORVANE_ASAN
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&NoteMalloc, &NoteFree);
  return installed;
#else
  return false;
#endif
}

// Resident memory in KiB: the peak since the last reset (VmHWM) or the present (VmRSS).
std::int64_t Resident(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

bool ResetPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5" << std::flush;
  return refs.good();
}

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutBig32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG chunk; `length` may claim more than `data` holds.
void PngChunk(Bytes& b, const char* type, const Bytes& data, std::uint32_t length) {
  PutBig32(b, length);
  const std::size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  PutBig32(b, static_cast<std::uint32_t>(
                  crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
}

Bytes Png(std::uint32_t width, std::uint32_t height, const char* type, Bytes data,
          std::uint32_t length) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PngChunk(b, "IHDR", header, 13);
  PngChunk(b, type, data, length);
  return b;
}

Bytes Gif(int width, int height) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, static_cast<std::uint32_t>(width));
  Put16(b, static_cast<std::uint32_t>(height));
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two colours
  b.push_back(0x2C);
  Put32(b, 0);
  Put16(b, static_cast<std::uint32_t>(width));
  Put16(b, static_cast<std::uint32_t>(height));
  b.insert(b.end(), {0, 2, 3, 0x44, 0x01, 0x05, 0});  // a few codes
  // A long comment after the frame: bytes of the file, but not of the frame's data.
  b.insert(b.end(), {0x21, 0xFE});
  for (int i = 0; i < 100; ++i) {
    b.push_back(255);
    b.insert(b.end(), 255, 'x');
  }
  b.insert(b.end(), {0, 0x3B});
  return b;
}

Bytes Pcx(int width, int height) {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 1;
  b[8] = static_cast<std::uint8_t>(width - 1), b[9] = static_cast<std::uint8_t>((width - 1) >> 8);
  b[10] = static_cast<std::uint8_t>(height - 1),
  b[11] = static_cast<std::uint8_t>((height - 1) >> 8);
  b[65] = 1;
  b[66] = static_cast<std::uint8_t>((width + 7) / 8),
  b[67] = static_cast<std::uint8_t>((width + 7) / 8 >> 8);
  b.insert(b.end(), 200, 0xFF);  // runs of 63
  return b;
}

// One tile of `tile` x `tile` 8-bit grey pixels, LZW, from 32 bytes.
Bytes TiledTiff(std::uint32_t tile) {
  Bytes b = {'I', 'I', 42, 0};
  Put32(b, 8 + 32);
  b.insert(b.end(), 32, 0x80);
  const std::uint32_t entries[][3] = {{256, 3, 8}, {257, 3, 4}, {258, 3, 8},    {259, 3, 5},
                                      {262, 3, 1}, {277, 3, 1}, {322, 3, tile}, {323, 3, tile},
                                      {324, 4, 8}, {325, 4, 32}};
  Put16(b, 10);
  for (const auto& e : entries) {
    Put16(b, e[0]);
    Put16(b, e[1]);
    Put32(b, 1);
    Put32(b, e[2]);
  }
  Put32(b, 0);
  return b;
}

Bytes Jpeg(int width, int height) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8};
  b.insert(b.end(), {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)});
  b.insert(b.end(), {1, 1, 0x11, 0});
  b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
  b.insert(b.end(), 300, 0x55);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A WebP whose lossless stream header claims the largest picture the format allows.
Bytes WebPLossless(int width, int height) {
  Bytes payload = {0x2F};
  const std::uint32_t size = static_cast<std::uint32_t>(width - 1) |
                             static_cast<std::uint32_t>(height - 1) << 14;
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  payload.insert(payload.end(), 27, 0);
  Bytes b = {'R', 'I', 'F', 'F', static_cast<std::uint8_t>(payload.size() + 12), 0, 0, 0,
             'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', static_cast<std::uint8_t>(payload.size()),
             0, 0, 0};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

struct HugeCase {
  const char* name;
  const char* extension;
  Bytes file;
};

void PrintTo(const HugeCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<HugeCase> HugeCases() {
  test::BmpSpec bmp;
  bmp.width = bmp.height = 16000;
  bmp.pixels = Bytes(64, 0);
  test::BmpSpec rle = bmp;
  rle.bits = 8;
  rle.compression = 1;
  rle.palette = {{0, 0, 0}, {255, 255, 255}};
  rle.pixels = {255, 1, 0, 0, 0, 1};
  return {
      {"Bmp24", ".bmp", test::BuildBmp(bmp)},
      {"BmpRle8", ".bmp", test::BuildBmp(rle)},
      {"GifFrameWithAFewCodes", ".gif", Gif(16384, 16383)},
      {"PcxOneBit", ".pcx", Pcx(65535, 65535)},
      {"TiffLzwTile", ".tif", TiledTiff(4096)},
      {"PngImageData", ".png", Png(16000, 16000, "IDAT", Bytes(40, 0), 40)},
      {"PngTextChunk", ".png", Png(32, 32, "iTXt", Bytes(2000, 'x'), 536870939)},
      {"Jpeg", ".jpg", Jpeg(16000, 16000)},
      {"WebPLossless", ".webp", WebPLossless(16383, 16383)},
  };
}

class DeclaredBeyondTheFile : public ::testing::TestWithParam<HugeCase> {};

TEST_P(DeclaredBeyondTheFile, IsRefusedBeforeTheMemoryIsGiven) {
  if (!WatchAllocations()) GTEST_SKIP() << "needs AddressSanitizer's allocation hooks";
  const HugeCase& c = GetParam();
  ASSERT_LT(c.file.size(), 40000u);
  test::TempDir dir;
  const std::filesystem::path file = dir / (std::string("declared") + c.extension);
  test::WriteBytes(file, c.file);
  const TDib before = test::MakeBitmap(3, 2, [](int x, int y) {
    return test::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9};
  });
  TDib target;
  ASSERT_TRUE(target.Assign(before));
  TVistelIO io;
  io.SetAttachedBitmap(&target);
  InstallLzwCoders(io.Params);

  const bool peakKnown = ResetPeak();
  const std::int64_t resident = Resident("VmRSS");
  gLargest = 0;
  EXPECT_THROW(io.LoadFromFile(file), EInvalidGraphic);
  const std::size_t largest = gLargest;
  EXPECT_LT(largest, std::size_t{4} << 20) << "bytes in one allocation";
  if (peakKnown && resident > 0) {
    EXPECT_LT(Resident("VmHWM") - resident, 64 * 1024) << "KiB more resident at the peak";
  }
  EXPECT_EQ(test::FirstDifference(target, before), "");
}

INSTANTIATE_TEST_SUITE_P(EveryReader, DeclaredBeyondTheFile, ::testing::ValuesIn(HugeCases()),
                         [](const ::testing::TestParamInfo<HugeCase>& param) {
                           return std::string(param.param.name);
                         });

// Files that declare 16384 x 16383 pictures (805 MB) with data enough to pass a first look but
// far from enough to fill them: the picture's memory is given, and its pages are faulted in only
// where rows are decoded, or the real bound of the compression refuses them at once. Each is read
// by korvane-cli, whose peak resident memory is the measure.
constexpr int kDeclaredWidth = 16384;
constexpr int kDeclaredHeight = 16383;

// No codec packs it: every pixel a well-mixed hash of its place.
TDib Noise(int width, int height) {
  return test::MakeBitmap(width, height, [width](int x, int y) {
    std::uint64_t z = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width) +
                      static_cast<std::uint64_t>(x) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return test::Rgb{static_cast<std::uint8_t>(z), static_cast<std::uint8_t>(z >> 8),
                     static_cast<std::uint8_t>(z >> 16)};
  });
}

// `rows` rows of noise as the codec of `extension` writes them.
Bytes Encoded(const char* extension, int rows, void (*set)(TIOParamsVals&)) {
  TDib picture = Noise(kDeclaredWidth, rows);
  TVistelIO io;
  InstallLzwCoders(io.Params);
  set(io.Params);
  io.SetAttachedBitmap(&picture);
  test::TempDir dir;
  const std::filesystem::path file = dir / (std::string("rows") + extension);
  EXPECT_TRUE(io.SaveToFile(file));
  return test::ReadBytes(file);
}

void PutBigAt(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

// A baseline JPEG of a few rows of noise whose frame header claims the whole height.
Bytes JpegClaimingMoreRows() {
  Bytes b = Encoded(".jpg", 16, [](TIOParamsVals& p) { p.JPEG_Quality = 100; });
  for (std::size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      PutBigAt(b, i + 5, kDeclaredHeight);
      break;
    }
  return b;
}

// An LZW TIFF of a few rows of noise in one strip, its height and strip claiming the whole.
Bytes LzwTiffClaimingMoreRows() {
  Bytes b = Encoded(".tif", 8, [](TIOParamsVals& p) { p.TIFF_Compression = ioTIFF_LZW; });
  const std::size_t ifd = test::Le32(b, 4);
  const std::size_t entries = test::Le16(b, ifd);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t at = ifd + 2 + 12 * e;
    const std::uint16_t tag = test::Le16(b, at);
    if (tag != 257 && tag != 278) continue;
    Bytes value;
    if (test::Le16(b, at + 2) == 3) Put16(value, kDeclaredHeight); else Put32(value, kDeclaredHeight);
    std::copy(value.begin(), value.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
  }
  return b;
}

// Stored (level 0) deflate of `rows` all-zero rows, each with its filter byte.
Bytes StoredRows(int rows) {
  const Bytes raw(static_cast<std::size_t>(rows) * (1 + 3 * kDeclaredWidth), 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 0), Z_OK);
  packed.resize(size);
  return packed;
}

Bytes PngOf(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBig32(header, kDeclaredWidth);
  PutBig32(header, kDeclaredHeight);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PngChunk(b, "IHDR", header, 13);
  for (const auto& [type, data] : chunks)
    PngChunk(b, type, data, static_cast<std::uint32_t>(data.size()));
  PngChunk(b, "IEND", {}, 0);
  return b;
}

// A PackBits strip of runs of 128 zeros, two bytes each: half of what 805 MB need.
Bytes PackBitsTiff() {
  const std::uint32_t count = 6400000;
  Bytes b = {'I', 'I', 42, 0};
  Put32(b, 8);
  const std::uint32_t entries[][3] = {
      {256, 3, kDeclaredWidth}, {257, 3, kDeclaredHeight}, {258, 3, 8}, {259, 3, 32773},
      {262, 3, 2}, {273, 4, 8 + 2 + 9 * 12 + 4 + 6}, {277, 3, 3}, {278, 3, kDeclaredHeight},
      {279, 4, count}};
  Put16(b, 9);
  for (const auto& e : entries) {
    Put16(b, e[0]);
    Put16(b, e[1]);
    Put32(b, e[0] == 258 ? 3 : 1);
    Put32(b, e[0] == 258 ? 8 + 2 + 9 * 12 + 4 : e[2]);
  }
  Put32(b, 0);
  for (int i = 0; i < 3; ++i) Put16(b, 8);
  for (std::uint32_t i = 0; i < count / 2; ++i) b.insert(b.end(), {0x81, 0x00});
  return b;
}

struct RefusedCase {
  const char* name;
  const char* extension;
  std::function<Bytes()> build;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, PeaksUnder300MegabytesWhateverItDeclares) {
  test::TempDir dir;
  const std::filesystem::path file = dir / (std::string("declared") + GetParam().extension);
  const Bytes bytes = GetParam().build();
  ASSERT_LT(bytes.size(), std::size_t{7} << 20);
  test::WriteBytes(file, bytes);
  const test::CliRun run = test::Cli(dir, {"info", file.string()});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_LT(run.peakKiB, 300 * 1024) << "KiB resident at the peak; " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Declared805MB, RefusedFile,
    ::testing::Values(
        RefusedCase{"JpegOfAFewRows", ".jpg", JpegClaimingMoreRows},
        RefusedCase{"LzwTiffOfAFewRows", ".tif", LzwTiffClaimingMoreRows},
        RefusedCase{"PngWithItsBulkInText", ".png",
                    [] {
                      return PngOf({{"tEXt", Bytes(790000, 'x')}, {"IDAT", StoredRows(2)}});
                    }},
        RefusedCase{"PngWhoseImageDataRunsOut", ".png",
                    [] { return PngOf({{"IDAT", StoredRows(16)}}); }},
        RefusedCase{"PackBitsTiffOfRunsOf128", ".tif", PackBitsTiff}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvane
