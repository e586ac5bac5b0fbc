/*
 * Test helpers shared by the image codec tests. They read and write pixels of 24-bit and 1-bit
 * bitmaps, report the first pixel where two bitmaps differ, and load binary PPM reference
 * pictures. They also handle raw files, temporary directories and little-endian fields, and build
 * BMP files from a spec. LoadSuite loads a file through TVistelIO into a target pre-filled with
 * known colours, so a failed load can be checked for leaving it untouched. A loaded picture is
 * compared with the .ref.ppm file beside it, exactly or within a tolerance.
 */
#include "ImageTestUtil.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "imageio/LzwHooks.h"
#include "imageio/Vistelio.h"

namespace korvane::test {

// 1-bit rows store the leftmost pixel in the high bit, so x = 10 reads bit 7 - 2 = 5 of byte 1,
// which indexes the palette. Every other format is read as 3 bytes per pixel in blue, green, red
// order.
Rgb PixelAt(const TDib& bitmap, int x, int y) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  if (bitmap.PixelFormat() == TPixelFormat::pf1bit) {
    const TColor c = bitmap.Palette()[(row[x >> 3] >> (7 - (x & 7))) & 1];
    return Rgb{RedOf(c), GreenOf(c), BlueOf(c)};
  }
  const std::uint8_t* px = row + 3 * x;
  return Rgb{px[2], px[1], px[0]};
}

// Assumes the 24-bit layout that PixelAt reads, and stores the channels as blue, green, red.
void SetPixel(TDib& bitmap, int x, int y, Rgb c) {
  std::uint8_t* px = bitmap.ScanLine(y) + 3 * x;
  px[0] = c.b;
  px[1] = c.g;
  px[2] = c.r;
}

// A size mismatch is reported first. Otherwise rows are scanned top to bottom, and the first
// differing pixel is described; an empty string means the bitmaps are equal.
std::string FirstDifference(const TDib& actual, const TDib& expected) {
  std::ostringstream out;
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    out << "size " << actual.Width() << "x" << actual.Height() << ", expected "
        << expected.Width() << "x" << expected.Height();
    return out.str();
  }
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      const Rgb a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
      if (a == e) continue;
      out << "pixel (" << x << "," << y << ") is " << int(a.r) << "," << int(a.g) << ","
          << int(a.b) << ", expected " << int(e.r) << "," << int(e.g) << "," << int(e.b);
      return out.str();
    }
  return "";
}

std::optional<TDib> ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  // Only binary P6 with maxval 255 is accepted; any other header gives an empty optional.
  if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return {};
  // Skips the single whitespace byte that separates maxval from the pixel bytes.
  in.get();
  std::vector<char> data(static_cast<std::size_t>(width) * height * 3);
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return {};
  TDib bmp;
  if (!bmp.SetSize(width, height)) return {};
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 3) SetPixel(bmp, x, y, Rgb{p[0], p[1], p[2]});
  return bmp;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An existing file is truncated and overwritten.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-io-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer it is given, so pattern then holds the created path;
  // a failure aborts the test run.
  if (!::mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are swallowed so that the destructor does not throw.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses at(), so an offset past the end throws; bytes 0x34, 0x12 give 0x1234.
std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(Le16(bytes, offset)) |
         (static_cast<std::uint32_t>(Le16(bytes, offset + 2)) << 16);
}

namespace {
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> BuildBmp(const BmpSpec& spec) {
  std::vector<std::uint8_t> info;
  Put32(info, spec.headerSize);
  // A 12-byte header uses 16-bit width and height fields; every other size uses 32-bit fields and
  // the longer layout.
  if (spec.headerSize == 12) {
    Put16(info, static_cast<std::uint32_t>(spec.width));
    Put16(info, static_cast<std::uint32_t>(spec.height));
    Put16(info, 1);
    Put16(info, static_cast<std::uint32_t>(spec.bits));
  } else {
    Put32(info, static_cast<std::uint32_t>(spec.width));
    Put32(info, static_cast<std::uint32_t>(spec.height));
    Put16(info, 1);
    Put16(info, static_cast<std::uint32_t>(spec.bits));
    Put32(info, spec.compression);
    Put32(info, static_cast<std::uint32_t>(spec.pixels.size()));
    Put32(info, static_cast<std::uint32_t>(spec.xppm));
    Put32(info, static_cast<std::uint32_t>(spec.yppm));
    Put32(info, spec.colorsUsed);
    Put32(info, 0);
    // Headers of 52 bytes or more hold the masks inside; for smaller sizes they are written after
    // the header.
    const bool masksInside = spec.headerSize >= 52;
    if (masksInside)
      for (std::uint32_t m : spec.masks) Put32(info, m);
    // Pads with zeros up to headerSize, then truncates, so a header smaller than the fields
    // written loses the fields past its size.
    info.resize(std::max<std::size_t>(info.size(), spec.headerSize), 0);
    info.resize(spec.headerSize);
    if (!masksInside)
      for (std::uint32_t m : spec.masks) Put32(info, m);
  }
  for (const Rgb& c : spec.palette) {
    info.push_back(c.b);
    info.push_back(c.g);
    info.push_back(c.r);
    // Palette entries take 3 bytes with the 12-byte header and 4 bytes, with a zero pad,
    // otherwise.
    if (spec.headerSize != 12) info.push_back(0);
  }
  // By default the pixel offset is 14 file header bytes plus the info block and palette.
  const std::uint32_t offset = spec.dataOffset.value_or(static_cast<std::uint32_t>(14 + info.size()));
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, static_cast<std::uint32_t>(14 + info.size() + spec.pixels.size()));
  Put32(out, 0);
  Put32(out, offset);
  out.insert(out.end(), info.begin(), info.end());
  // Zeros fill the gap only when the offset lies past the written bytes by less than 4096.
  // Otherwise the pixels follow directly and the offset field need not match where they are.
  if (offset > out.size() && offset < out.size() + 4096) out.resize(offset, 0);
  out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
  return out;
}

std::vector<std::filesystem::path> SuiteFiles(const std::filesystem::path& dir,
                                              std::initializer_list<const char*> extensions) {
  std::vector<std::filesystem::path> files;
  // A missing directory gives an empty list; the found files are sorted so that runs go in a fixed
  // order.
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    for (const char* extension : extensions)
      if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

int MaxDifference(const TDib& a, const TDib& b) {
  // Different sizes give 1000, more than any channel difference can reach.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 1000;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const Rgb p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  return worst;
}

SuiteLoad LoadSuite(const std::filesystem::path& file, int tolerance, bool onBlack) {
  const auto colour = [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(90 * y), 7};
  };
  // The target starts equal to sentinel, so after a failed load the code can check whether it was
  // touched.
  const TDib sentinel = MakeBitmap(3, 2, colour);
  TDib target = MakeBitmap(3, 2, colour);
  TVistelIO io;
  io.SetAttachedBitmap(&target);
  InstallLzwCoders(io.Params);
  if (onBlack) io.SetBackground(clBlack);
  SuiteLoad result;
  try {
    // A false return, without an exception, counts as not loaded; kept keeps its default.
    if (!io.LoadFromFile(file)) {
      result.message = "nothing loaded";
      return result;
    }
  } catch (const EInvalidGraphic& e) {
    result.message = e.what();
    result.kept = FirstDifference(target, sentinel).empty();
    return result;
  }
  result.loaded = true;
  result.fileType = io.Params.FileType;
  result.width = io.Params.Width;
  result.height = io.Params.Height;
  // The reference picture is the file's own path with ".ref.ppm" added.
  const auto expected = ReadPpm(file.string() + ".ref.ppm");
  // Checks the size recorded in params against the bitmap actually produced, before any pixel
  // comparison.
  if (result.width != target.Width() || result.height != target.Height()) {
    result.mismatch = "the record says " + std::to_string(result.width) + " x " +
                      std::to_string(result.height);
  } else if (!expected) {
    result.mismatch = "loaded, but there is no reference";
  } else if (tolerance == 0) {
    const std::string diff = FirstDifference(target, *expected);
    if (!diff.empty()) result.mismatch = "differs: " + diff;
  } else if (target.Width() != expected->Width() || target.Height() != expected->Height()) {
    result.mismatch = "differs: " + FirstDifference(target, *expected);
  } else if (const int worst = MaxDifference(target, *expected); worst > tolerance) {
    result.mismatch = "differs by " + std::to_string(worst) + " levels";
  }
  return result;
}

std::string LoadSuiteFile(const std::filesystem::path& file) {
  const SuiteLoad r = LoadSuite(file);
  // An empty string means the file loaded and matched its reference; a failed load that also
  // changed the target says so.
  if (!r.loaded) return r.kept ? r.message : r.message + ", and the picture changed";
  return r.mismatch;
}

}  // namespace korvane::test
