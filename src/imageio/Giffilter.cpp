/*
 * Reads and writes GIF images, with the LZW coding left to pluggable hooks. ReadGifStream walks
 * the block structure through a BlockReader, counts every image descriptor, and reads only the
 * frame numbered GIF_ImageIndex. It checks that frame's size against the most pixels its data
 * could encode before it allocates, lets the decompress hook fill an index buffer, and turns that
 * buffer into a 1-bit or 24-bit bitmap with MakeBitmap. WriteGifStream turns the bitmap into
 * palette indices, writes the header, palette, graphic control extension and descriptor itself,
 * and then runs the compress hook through a TReportingStream. Both directions report progress on a
 * 0–100 scale.
 */
#include "imageio/Giffilter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imageio/Stdquant.h"
#include "imageio/Stream.h"
#include "imageio/Vistelio.h"

namespace korvane {

// These hooks are used when the parameter record carries none; while a needed one is also null,
// reading and writing stop with an EInvalidGraphic.
TGIFLZWDecompFunc DefGIF_LZWDECOMPFUNC = nullptr;
TGIFLZWCompFunc DefGIF_LZWCOMPFUNC = nullptr;

namespace {

constexpr const char* kUnrecognized = "unrecognized GIF";
constexpr const char* kCorrupted = "Corrupted GIF";
// 2^28 pixels is the largest frame that gets an index buffer, one byte per pixel.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

[[noreturn]] void Corrupted() { throw EInvalidGraphic(kCorrupted); }

// Little-endian: the bytes {0x34, 0x12} give 0x1234.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The most pixels `bytes` bytes of LZW data can stand for: no clear code ever, so that each
// code's string is one pixel longer than the one before until the table is full, and 12-bit codes
// of the longest string after that.
std::int64_t MaxLzwPixels(std::int64_t bytes, int minCodeSize) {
  // Example: 1 byte with a minimum code size of 2 gives 8 bits and 3-bit codes. The first code is
  // 1 pixel and adds no entry. The second is 2 pixels. The 2 bits left cannot hold a third code,
  // so the result is 3.
  const int m = std::clamp(minCodeSize, 2, 9);
  std::int64_t bits = bytes * 8, pixels = 0, length = 0;
  int width = m + 1, next = (1 << m) + 2;
  while (next < 4096) {
    if (bits < width) return pixels;
    bits -= width;
    pixels += ++length;
    // The first code after a clear adds no table entry, so only later codes advance `next`; the
    // width grows when `next` reaches 2^width, up to 12.
    if (length > 1 && ++next == (1 << width) && width < 12) ++width;
  }
  // With the table full, every remaining 12-bit code can stand for at most the longest string plus
  // one pixel.
  return pixels + bits / 12 * (length + 1);
}

// Reads through the block structure with the end of the stream in view, so that skipping never
// runs past it unnoticed.
class BlockReader {
 public:
  explicit BlockReader(TStream& stream) : stream_(stream) {
    pos_ = stream.Position();
    end_ = stream.Size();
  }

  bool Read(void* buffer, std::size_t count) {
    // Checked against the remembered end before the stream is touched, so a read past the end
    // fails without consuming anything.
    if (end_ - pos_ < static_cast<std::int64_t>(count)) return false;
    if (stream_.Read(buffer, count) != count) return false;
    pos_ += static_cast<std::int64_t>(count);
    return true;
  }
  bool Skip(std::int64_t count) {
    // Seeking only after the bounds check keeps pos_ from ever passing end_.
    if (end_ - pos_ < count) return false;
    pos_ += count;
    stream_.SetPosition(pos_);
    return true;
  }
  // Sub-blocks up to and including the empty one; `data` gets the bytes they hold.
  bool SkipSubBlocks(std::int64_t* data = nullptr) {
    for (;;) {
      std::uint8_t length = 0;
      if (!Read(&length, 1)) return false;
      if (length == 0) return true;
      if (!Skip(length)) return false;
      if (data) *data += length;
    }
  }
  std::int64_t Position() const { return pos_; }
  // Used to go back to a frame's code-size byte after its sub-blocks were measured.
  void Rewind(std::int64_t position) {
    pos_ = position;
    stream_.SetPosition(pos_);
  }
  // After a hook has read on its own.
  void Resync() { pos_ = stream_.Position(); }

 private:
  // pos_ mirrors the stream's position; any read done directly on the stream must be followed by
  // Resync, or later bounds checks use a stale offset.
  TStream& stream_;
  std::int64_t pos_ = 0;
  std::int64_t end_ = 0;
};

std::vector<TRGB> ReadColorTable(BlockReader& in, int entries) {
  // entries is 2 << (flags & 7), so 2 to 256 triples; a table cut short by the end of the file
  // throws Corrupted.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(entries) * 3);
  if (!in.Read(raw.data(), raw.size())) Corrupted();
  std::vector<TRGB> table(static_cast<std::size_t>(entries));
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = TRGB{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
  return table;
}

bool Report(TProgressRec& progress, int percent) {
  // Progress is moved by the difference to `percent`, so callers pass absolute percentages; the
  // return value is false once the user has aborted.
  progress.Advance(percent - progress.val);
  return !progress.Aborted();
}

// The LZW coder is a pluggable hook that knows nothing of progress, and on a photo it is most of
// the save: what it writes is counted, reported between `from` and `to` percent against the
// indices' size, and a stop ends it at its next write.
class TReportingStream final : public TStream {
 public:
  // Thrown out of Write to unwind the encoder hook; WriteGifStream catches it and returns quietly.
  struct Stopped {};

  TReportingStream(TStream& out, TProgressRec& progress, std::int64_t expected, int from, int to)
      : out_(out), progress_(progress), expected_(std::max<std::int64_t>(expected, 1)),
        from_(from), to_(to) {}

  std::size_t Read(void* buffer, std::size_t count) override { return out_.Read(buffer, count); }
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::size_t written = out_.Write(buffer, count);
    written_ += static_cast<std::int64_t>(written);
    // Example: from 30 to 90 with 1000 bytes expected and 500 written gives 500·60/1000 = 30, so
    // 60 % is reported. Output beyond `expected` stays at `to`.
    const std::int64_t part = std::min(written_, expected_) * (to_ - from_) / expected_;
    if (!Report(progress_, from_ + static_cast<int>(part))) throw Stopped{};
    return written;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    return out_.Seek(offset, origin);
  }
  std::int64_t Size() override { return out_.Size(); }
  std::string FailureMessage(const char* operation) const override {
    return out_.FailureMessage(operation);
  }

 private:
  TStream& out_;
  TProgressRec& progress_;
  std::int64_t expected_;
  std::int64_t written_ = 0;
  int from_, to_;
};

// Indices to bitmap rows, rows from the top. Indices beyond the colour table are refused.
TDib MakeBitmap(const std::uint8_t* indices, int width, int height,
                const std::vector<TRGB>& table) {
  const std::size_t rowBytes = static_cast<std::size_t>(width);
  const std::size_t count = table.size();
  TDib out;
  // A two-entry table becomes a 1-bit bitmap, eight indices to a byte, most significant bit first;
  // a partial last byte has zeros in its low bits.
  if (count == 2) {
    if (!out.SetSize(width, height, TPixelFormat::pf1bit, TDibPages::OnFirstWrite))
      throw std::bad_alloc();
    out.SetPalette({ToColor(table[0]), ToColor(table[1])});
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = indices + static_cast<std::size_t>(y) * rowBytes;
      std::uint8_t* row = out.ScanLine(y);
      std::uint8_t invalid = 0;
      for (int x = 0; x < width; x += 8) {
        const int n = std::min(8, width - x);
        std::uint8_t byte = 0;
        for (int k = 0; k < n; ++k) {
          const std::uint8_t v = in[x + k];
          // Indices 0 and 1 keep the OR at 1 or below; any larger index sets a higher bit, e.g. 2
          // makes it 2, and the row is refused.
          invalid |= v;
          byte = static_cast<std::uint8_t>(byte | ((v != 0) << (7 - k)));
        }
        row[x >> 3] = byte;
      }
      if (invalid > 1) Corrupted();
    }
    return out;
  }
  if (!out.SetSize(width, height, TPixelFormat::pf24bit, TDibPages::OnFirstWrite))
    throw std::bad_alloc();
  // Four bytes a pixel, the fourth overwritten by the next pixel; the last one of a row gets three.
  std::array<std::array<std::uint8_t, 4>, 256> lut{};
  for (std::size_t i = 0; i < count; ++i) lut[i] = {table[i].b, table[i].g, table[i].r, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = indices + static_cast<std::size_t>(y) * rowBytes;
    std::uint8_t* px = out.ScanLine(y);
    std::size_t beyond = 0;
    // Every pixel but the last is copied with 4 bytes; the last gets 3, so nothing is written past
    // the row. A width of 1 skips this loop.
    for (std::size_t x = 0; x + 1 < rowBytes; ++x, px += 3) {
      const std::size_t v = in[x];
      beyond |= v >= count;
      std::memcpy(px, lut[v].data(), 4);
    }
    const std::size_t v = in[rowBytes - 1];
    beyond |= v >= count;
    std::memcpy(px, lut[v].data(), 3);
    if (beyond) Corrupted();
  }
  return out;
}

}  // namespace

void ReadGifStream(TStream& stream, TDib& bitmap, int& numImages, bool paramsOnly,
                   TProgressRec& progress, TIOParamsVals& params) {
  numImages = 0;
  try {
    progress.SetTotal(100);
    // An abort here returns with numImages 0 and params and bitmap unchanged.
    if (!Report(progress, 0)) return;
    std::uint8_t head[13];
    const std::size_t got = stream.Read(head, sizeof head);
    // Fewer than 3 bytes, or no GIF signature, means another format; a signature followed by a
    // short header is a damaged GIF.
    if (got < 3 || std::memcmp(head, "GIF", 3) != 0) throw EInvalidGraphic(kUnrecognized);
    if (got < sizeof head) Corrupted();
    // Built after the header is read, so its position starts just past those 13 bytes.
    BlockReader in(stream);

    // Fields go into a copy; params is replaced only at the end, once the wanted frame has been
    // found and no abort came.
    TIOParamsVals filled = params;
    filled.GIF_Version.assign(reinterpret_cast<const char*>(head), 6);
    const int screenWidth = U16(head + 6), screenHeight = U16(head + 8);
    const std::uint8_t screenFlags = head[10];
    filled.GIF_WinWidth = screenWidth;
    filled.GIF_WinHeight = screenHeight;
    filled.GIF_Ratio = head[12];
    filled.DpiX = gSystemDPIX;
    filled.DpiY = gSystemDPIY;
    filled.SamplesPerPixel = 1;
    std::vector<TRGB> global;
    if (screenFlags & 0x80) {
      global = ReadColorTable(in, 2 << (screenFlags & 7));
      // A background index outside the global table leaves GIF_Background as the caller had it.
      if (head[11] < global.size()) filled.GIF_Background = global[head[11]];
    }

    const int wanted = params.GIF_ImageIndex;
    int counter = 0;
    bool found = false;
    std::uint8_t controlFlags = 0, transparentIndex = 0;
    int delay = 0;
    TDib out;
    for (;;) {
      std::uint8_t type = 0;
      // The end of the data ends the scan like the trailer does, so frames before a cut are still
      // counted.
      if (!in.Read(&type, 1) || type == 0x3B) break;
      if (type == 0x21) {
        std::uint8_t label = 0;
        if (!in.Read(&label, 1)) break;
        // Only a control extension met while counter equals the wanted index is read, so the last
        // one before the wanted frame wins. Its body is cut to 4 bytes, the rest is skipped, and
        // SkipSubBlocks then eats any further sub-blocks up to the terminator.
        if (label == 0xF9 && counter == wanted) {
          std::uint8_t size = 0, body[4] = {0, 0, 0, 0};
          if (!in.Read(&size, 1)) break;
          const std::size_t take = std::min<std::size_t>(size, 4);
          if (!in.Read(body, take) || !in.Skip(size - static_cast<std::int64_t>(take))) break;
          controlFlags = body[0];
          delay = U16(body + 1);
          transparentIndex = body[3];
        }
        if (!in.SkipSubBlocks()) break;
        continue;
      }
      // Any other byte is passed over one at a time.
      if (type != 0x2C) continue;

      std::uint8_t desc[9];
      // Frames before or after the wanted one are skipped: descriptor, optional local table,
      // code-size byte and data. A cut here only ends the scan.
      if (counter != wanted) {
        if (!in.Read(desc, sizeof desc)) break;
        if ((desc[8] & 0x80) && !in.Skip(3 * (2 << (desc[8] & 7)))) break;
        if (!in.Skip(1) || !in.SkipSubBlocks()) break;
        ++counter;
        continue;
      }

      // The wanted frame is required whole; a cut in it throws instead of ending the scan.
      if (!in.Read(desc, sizeof desc)) Corrupted();
      const int left = U16(desc), top = U16(desc + 2);
      const int width = U16(desc + 4), height = U16(desc + 6);
      const std::uint8_t flags = desc[8];
      std::vector<TRGB> table = (flags & 0x80) ? ReadColorTable(in, 2 << (flags & 7)) : global;
      // A frame with neither a local nor a global table is refused.
      if (table.empty() || width == 0 || height == 0) Corrupted();
      if (left + width > screenWidth || top + height > screenHeight) Corrupted();
      // The frame's own data must be able to stand for its pixels before memory is given to it.
      const std::int64_t dataStart = in.Position();
      std::uint8_t codeSize = 0;
      std::int64_t dataBytes = 0;
      // dataBytes adds up the sub-block lengths without reading them, so the check below costs no
      // memory.
      if (!in.Read(&codeSize, 1) || !in.SkipSubBlocks(&dataBytes)) Corrupted();
      const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
      if (pixels > kMaxPixels || pixels > MaxLzwPixels(dataBytes, codeSize)) Corrupted();

      int tableBits = 1;
      while ((std::size_t{1} << tableBits) < table.size()) ++tableBits;
      // A transparent index outside the table gives a default TRGB.
      filled.GIF_TranspColor = transparentIndex < table.size() ? table[transparentIndex] : TRGB{};
      filled.GIF_XPos = left;
      filled.GIF_YPos = top;
      filled.Width = width;
      filled.Height = height;
      filled.GIF_DelayTime = delay;
      filled.GIF_Transparent = (controlFlags & 1) != 0;
      filled.GIF_Interlaced = (flags & 0x40) != 0;
      filled.BitsPerSample = tableBits;
      filled.SetColorMap(table);

      if (!paramsOnly) {
        const TGIFLZWDecompFunc decode =
            params.GIF_LZWDecompFunc ? params.GIF_LZWDecompFunc : DefGIF_LZWDECOMPFUNC;
        if (!decode) throw EInvalidGraphic("LZW decompressor not found");
        if (!Report(progress, 30)) return;
        // Untouched pages of a large buffer cost nothing: memory follows the pixels decoded.
        const std::unique_ptr<std::uint8_t, decltype(&std::free)> indices(
            static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(pixels), 1)), &std::free);
        if (!indices) throw std::bad_alloc();
        // The hook reads the code-size byte and the sub-blocks itself, so the stream goes back to
        // them; Resync afterwards brings pos_ up to where the hook stopped.
        in.Rewind(dataStart);
        decode(stream, height, width, indices.get(), filled.GIF_Interlaced);
        in.Resync();
        if (!Report(progress, 70)) return;
        out = MakeBitmap(indices.get(), width, height, table);
      }
      found = true;
      // The loop goes on past the wanted frame so that numImages counts every frame in the file.
      ++counter;
    }
    numImages = counter;
    // A file with no image descriptor at all is corrupted.
    if (counter == 0) Corrupted();
    // A wanted index past the last frame returns with only numImages set.
    if (!found) return;
    if (!Report(progress, 100)) return;
    if (!paramsOnly) bitmap = std::move(out);
    params = std::move(filled);
  } catch (const EInvalidGraphic&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw EInvalidGraphic("Not enough memory for the GIF image");
  } catch (const EStreamError&) {
    throw EInvalidGraphic(kCorrupted);
  }
}

namespace {

// The palette entry closest to `color` among the first `count`.
int NearestIndex(const std::vector<TRGB>& palette, int count, TRGB color) {
  // Squared RGB distance; the strict `<` keeps the lowest index on ties, and a count of 0 returns
  // 0.
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (int i = 0; i < count; ++i) {
    const TRGB& p = palette[static_cast<std::size_t>(i)];
    const long dr = p.r - color.r, dg = p.g - color.g, db = p.b - color.b;
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

void WriteGifStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                    TProgressRec& progress) {
  // An empty bitmap is refused before any byte is written.
  if (bitmap.Empty()) throw EInvalidGraphic("There is no image to write");
  const TGIFLZWCompFunc encode =
      params.GIF_LZWCompFunc ? params.GIF_LZWCompFunc : DefGIF_LZWCOMPFUNC;
  if (!encode) throw EInvalidGraphic("LZW compressor not found");
  progress.SetTotal(100);
  if (!Report(progress, 0)) return;

  // A depth outside 1–8 is treated as 8, giving a palette of 2^bits entries.
  const int bits = params.BitsPerSample < 1 || params.BitsPerSample > 8 ? 8 : params.BitsPerSample;
  const int width = bitmap.Width(), height = bitmap.Height();
  const std::size_t rowBytes = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> indices(rowBytes * static_cast<std::size_t>(height));
  std::vector<TRGB> palette(std::size_t{1} << bits);
  // used is how many palette entries hold real colours: 2 on the black-and-white path, the
  // quantizer's count otherwise. Background and transparent colours are matched only among these.
  int used = 2;
  if (bits == 1) {
    TDib mono;
    if (TStatus s = MakeBlackWhite(bitmap, mono); !s) throw std::bad_alloc();
    palette = {ToRGB(mono.Palette()[0]), ToRGB(mono.Palette()[1])};
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = mono.ScanLine(y);
      std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * rowBytes;
      // Unpacks the 1-bit rows, most significant bit first, into one index byte per pixel.
      for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  } else {
    TDib converted;
    const TDib* source = &bitmap;
    // The quantizer reads 3 bytes per pixel, so any other pixel format is converted to 24-bit
    // first.
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
      if (TStatus s = ConvertTo24Bit(bitmap, converted); !s) throw std::bad_alloc();
      source = &converted;
    }
    const TVxQuantizer quantizer(*source, palette.data(), static_cast<int>(palette.size()));
    used = quantizer.PaletteCount();
    for (int y = 0; y < height; ++y) {
      // Every 64 rows the step reports between 1 and 30 %: row 500 of 1000 gives 1 + 29·500/1000 =
      // 15.
      if (y % 64 == 0 && !Report(progress, 1 + static_cast<int>(std::int64_t{29} * y / height)))
        return;
      const std::uint8_t* px = source->ScanLine(y);
      std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * rowBytes;
      for (int x = 0; x < width; ++x, px += 3)
        out[x] = static_cast<std::uint8_t>(quantizer.GetPixelIndex(px));
    }
  }
  if (!Report(progress, 30)) return;

  // The logical screen holds the image at its position, or readers refuse the file.
  const int left = std::clamp(params.GIF_XPos, 0, 65535 - width);
  const int top = std::clamp(params.GIF_YPos, 0, 65535 - height);
  std::vector<std::uint8_t> head;
  std::string version = params.GIF_Version.substr(0, 6);
  // A short version is completed from "GIF89a": "GIF8" becomes "GIF89a", and an empty one becomes
  // "GIF89a".
  if (version.size() < 6) version += std::string("GIF89a").substr(version.size());
  head.insert(head.end(), version.begin(), version.end());
  Put16(head, left + width);
  Put16(head, top + height);
  // Global table flag, colour resolution in bits 4–6 and table size in bits 0–2; 8 bits gives
  // 0xF7.
  head.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1)));
  head.push_back(static_cast<std::uint8_t>(NearestIndex(palette, used, params.GIF_Background)));
  // Pixel aspect ratio 0, i.e. none given.
  head.push_back(0);
  for (const TRGB& c : palette) head.insert(head.end(), {c.r, c.g, c.b});
  // Graphic control extension: packed value 8 is disposal method 2 (restore to background); bit 0
  // is the transparency flag.
  head.insert(head.end(), {0x21, 0xF9, 0x04,
                           static_cast<std::uint8_t>(8 | (params.GIF_Transparent ? 1 : 0))});
  Put16(head, std::clamp(params.GIF_DelayTime, 0, 65535));
  head.push_back(static_cast<std::uint8_t>(NearestIndex(palette, used, params.GIF_TranspColor)));
  head.push_back(0);
  // The image descriptor has no local table, so the global palette applies; 0x40 marks
  // interlacing.
  head.push_back(0x2C);
  Put16(head, left);
  Put16(head, top);
  Put16(head, width);
  Put16(head, height);
  head.push_back(params.GIF_Interlaced ? 0x40 : 0);
  stream.WriteBuffer(head.data(), head.size());

  // The estimate is the indices' size at `bits` per pixel; compressed output fills the 30–90 %
  // band.
  TReportingStream reporting(stream, progress,
                             static_cast<std::int64_t>(rowBytes) * height * bits / 8, 30, 90);
  try {
    encode(reporting, height, width, bits, indices.data(), params.GIF_Interlaced);
  } catch (const TReportingStream::Stopped&) {
    // After a stop the stream holds the header and partial image data with no trailer.
    return;
  }
  if (!Report(progress, 90)) return;
  // 0x3B is the GIF trailer.
  stream.WriteU8(0x3B);
  Report(progress, 100);
}

void ReadGif(const std::filesystem::path& name, TDib& bitmap, int& numImages, bool paramsOnly,
             TProgressRec& progress, TIOParamsVals& params) {
  TFileStream file(name, TFileMode::fmOpenRead);
  ReadGifStream(file, bitmap, numImages, paramsOnly, progress, params);
}

void WriteGif(const std::filesystem::path& name, const TDib& bitmap, TIOParamsVals& params,
              TProgressRec& progress) {
  TFileStream file(name, TFileMode::fmCreate);
  WriteGifStream(file, bitmap, params, progress);
  // The file is closed explicitly once writing has finished.
  file.Close();
}

}  // namespace korvane
