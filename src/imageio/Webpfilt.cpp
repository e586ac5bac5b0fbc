// WebP through libwebp 1.2. The file is read into memory whole (its RIFF header says how long it
// is, and it must be there); the demuxer finds the first frame and the metadata chunks, and the
// incremental decoder writes the frame straight into the bitmap's rows, bottom-up through its
// flip option, a slice of the data at a time so that progress and Escape are seen. A picture
// with alpha is decoded into a buffer of its own and laid over the background.
#include "imageio/Webpfilt.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Dib.h"
#include "imageio/CHandle.h"
#include "imageio/PixelRows.h"
#include "imageio/Vistelio.h"

namespace korvane {

namespace {

// Upper bound on canvas pixels, 2^28 (268,435,456). A larger canvas is refused before anything is
// allocated.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
// Per-byte pixel allowances passed to PixelsFitFile. The lossless one also applies to any picture
// with alpha.
constexpr std::int64_t kLossyPixelsPerByte = 2048;
constexpr std::int64_t kLosslessPixelsPerByte = 1024;
// The data is given to the decoder a slice at a time, so that a long decode reports progress.
// Every resumption costs: in 64 KB slices a 12-megapixel file decoded a fifth (lossy) to a
// quarter (lossless) slower than in one call; in 256 KB slices as fast, still reporting every
// few dozen milliseconds.
constexpr std::size_t kSlice = 256 * 1024;

// Every format rejection goes through here, so all messages share the "Unrecognized WebP - "
// prefix.
[[noreturn]] void Refuse(const std::string& reason) {
  throw EInvalidGraphic("Unrecognized WebP - " + reason);
}

// Turns a libwebp status into an exception and never returns, even for VP8_STATUS_OK, which falls
// to the default. SUSPENDED and NOT_ENOUGH_DATA both mean the data was cut short.
[[noreturn]] void RefuseStatus(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      throw std::bad_alloc();
    case VP8_STATUS_BITSTREAM_ERROR:
      Refuse("the picture data is damaged");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      Refuse("it uses a feature libwebp does not support");
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
      Refuse("the picture data ends too soon");
    default:
      Refuse("libwebp refused it");
  }
}

// The top byte is widened before shifting so that shifting it by 24 cannot overflow a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The whole file: "RIFF", its length, "WEBP" and the chunks.
std::vector<std::uint8_t> ReadFile(TStream& stream) {
  std::uint8_t head[12];
  // The 12-byte RIFF header: "RIFF", a little-endian length and "WEBP".
  if (stream.Read(head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WEBP", 4) != 0)
    Refuse("not a WebP file");
  // The RIFF length counts the bytes after its first 8, so a length field of 100 means a 108-byte
  // file. The sum is done in 64 bits so that a field near 2^32 cannot wrap.
  const std::int64_t length = std::int64_t{Le32(head + 4)} + 8;
  // 20 bytes is the 12-byte header plus at least one 8-byte chunk header.
  if (length < 20) Refuse("not a WebP file");
  // Compares against what the stream still holds before allocating, so a forged length fails here
  // instead of reserving a huge buffer.
  if (length - 12 > stream.Remaining()) Refuse("the file ends too soon");
  std::vector<std::uint8_t> file(static_cast<std::size_t>(length));
  std::memcpy(file.data(), head, sizeof head);
  stream.ReadBuffer(file.data() + sizeof head, file.size() - sizeof head);
  return file;
}

// Copies the first chunk with this fourcc; `out` is left untouched when there is none.
void CopyChunk(WebPDemuxer* demux, const char* fourcc, std::vector<std::uint8_t>& out) {
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk))
    out.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
}

// Feeds the frame's data to the decoder a slice at a time; false when stopped.
bool Decode(const WebPData& frame, WebPDecoderConfig& config, int height, TProgressRec& progress) {
  // The decoder gets no buffer of its own and writes wherever config.output points. The handle
  // deletes it on every exit, throws included.
  const TCHandle<WebPIDecoder, WebPIDelete> decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) throw std::bad_alloc();
  // Progress is counted in decoded rows.
  progress.SetTotal(height);
  int shown = 0;
  // Each pass gives WebPIUpdate the whole prefix up to `given`, which grows by kSlice. A 600 KB
  // frame is fed as 256 KB, 512 KB, then 600 KB.
  for (std::size_t given = 0; given < frame.size;) {
    // Escape is polled before each slice; returning false leaves the rows decoded so far in place.
    if (progress.Aborted()) return false;
    given = std::min(frame.size, given + kSlice);
    const VP8StatusCode status = WebPIUpdate(decoder.get(), frame.bytes, given);
    // SUSPENDED only asks for more data; any other non-OK status is fatal.
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) RefuseStatus(status);
    int lastRow = 0;
    // Only the growth in decoded rows since the last report is passed to progress.
    if (WebPIDecodedArea(decoder.get(), nullptr, nullptr, nullptr, &lastRow) && lastRow > shown) {
      progress.Advance(lastRow - shown);
      shown = lastRow;
    }
    // OK means the frame is complete, even if slices remain.
    if (status == VP8_STATUS_OK) return true;
  }
  // All the data was given and the decoder still waits for more: the frame is truncated.
  RefuseStatus(VP8_STATUS_NOT_ENOUGH_DATA);
}

}  // namespace

void ReadWebPStream(TStream& stream, TDib& bitmap, TIOParamsVals& params, bool paramsOnly,
                    TProgressRec& progress) {
  // `file` must outlive the demuxer, because the demuxer's frame and chunk pointers point into it.
  const std::vector<std::uint8_t> file = ReadFile(stream);
  const WebPData data{file.data(), file.size()};
  const TCHandle<WebPDemuxer, WebPDemuxDelete> demux(WebPDemux(&data));
  if (!demux) Refuse("the file's chunks are damaged");
  // These flags tell which metadata chunks exist, so CopyChunk is called only for those.
  const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  const int width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const int height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));

  WebPIterator frameIterator;
  // Frame 1 is the first frame, or the only one. The iterator is copied and released at once; the
  // copy's fragment still points into `file`.
  if (!WebPDemuxGetFrame(demux.get(), 1, &frameIterator)) Refuse("there is no picture in it");
  const WebPIterator frame = frameIterator;
  WebPDemuxReleaseIterator(&frameIterator);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw std::bad_alloc();
  // Reads the frame bitstream's own width, height, alpha and format. Format 2 is lossless in
  // libwebp's features.
  if (const VP8StatusCode status =
          WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input);
      status != VP8_STATUS_OK)
    RefuseStatus(status);
  const bool alpha = config.input.has_alpha != 0;
  const bool lossless = config.input.format == 2;
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  // Rejects an empty canvas, one above kMaxPixels, and one claiming more pixels than PixelsFitFile
  // allows for the file's size.
  if (width <= 0 || height <= 0 || pixels > kMaxPixels ||
      !PixelsFitFile(pixels, static_cast<std::int64_t>(file.size()),
                     lossless || alpha ? kLosslessPixelsPerByte : kLossyPixelsPerByte))
    Refuse("it claims more pixels than the file can hold");
  // The frame must match its bitstream's size and lie wholly inside the canvas, because the
  // decoder writes into the bitmap at its offset.
  if (frame.x_offset < 0 || frame.y_offset < 0 || frame.width != config.input.width ||
      frame.height != config.input.height || frame.x_offset + frame.width > width ||
      frame.y_offset + frame.height > height)
    Refuse("the frame lies outside the picture");

  // These parameters are filled before the paramsOnly return, so a params-only read still reports
  // the size, the kind and the metadata.
  SetTrueColourRecord(params, width, height, alpha);
  params.WEBP_Lossless = lossless;
  if (flags & ICCP_FLAG) CopyChunk(demux.get(), "ICCP", params.Metadata.Icc);
  if (flags & EXIF_FLAG) CopyChunk(demux.get(), "EXIF", params.Metadata.Exif);
  // XMP is kept as text, so its bytes go through a byte vector first.
  if (flags & XMP_FLAG) {
    std::vector<std::uint8_t> xmp;
    CopyChunk(demux.get(), "XMP ", xmp);
    params.Metadata.Xmp.assign(xmp.begin(), xmp.end());
  }
  if (paramsOnly) return;

  if (!bitmap.SetSize(width, height)) throw std::bad_alloc();
  const TRGB back = params.PNG_Background;
  // A frame smaller than the canvas leaves the uncovered area showing the background.
  const bool framed = frame.width != width || frame.height != height;
  if (framed) FillBitmap(bitmap, RGBColor(back.r, back.g, back.b));

  config.options.use_threads = 1;
  // Bottom-up rows: libwebp starts at the frame's lowest row in memory and flips.
  std::uint8_t* lowest = bitmap.ScanLine(frame.y_offset + frame.height - 1) + 3 * frame.x_offset;
  std::vector<std::uint8_t> rgba;
  WebPDecBuffer& out = config.output;
  // With external memory, libwebp decodes into the buffers given here instead of allocating its
  // own.
  out.is_external_memory = 1;
  // With alpha, the frame is decoded into its own RGBA buffer and flattened afterwards.
  if (alpha) {
    rgba.resize(static_cast<std::size_t>(frame.width) * 4 * static_cast<std::size_t>(frame.height));
    out.colorspace = MODE_RGBA;
    out.u.RGBA.rgba = rgba.data();
    out.u.RGBA.stride = frame.width * 4;
    out.u.RGBA.size = rgba.size();
  } else {
    // Flip starts the decoded top row (height - 1) strides above `lowest`. The size reaches from
    // `lowest` to the end of that row's last frame pixel: stride 12, width 3, height 2 gives 12 +
    // 9 = 21 bytes.
    config.options.flip = 1;
    out.colorspace = MODE_BGR;
    out.u.RGBA.rgba = lowest;
    out.u.RGBA.stride = bitmap.Stride();
    out.u.RGBA.size = static_cast<std::size_t>(bitmap.Stride()) * (frame.height - 1) +
                      static_cast<std::size_t>(frame.width) * 3;
  }
  // An aborted decode keeps its partial rows. An opaque picture is already in the bitmap.
  if (!Decode(frame.fragment, config, frame.height, progress) || !alpha) return;
  // RGBA row y is the frame's top-down row y, laid over `back` into the matching bitmap row.
  for (int y = 0; y < frame.height; ++y)
    FlattenRgbaRow(rgba.data() + static_cast<std::size_t>(y) * frame.width * 4,
                   bitmap.ScanLine(frame.y_offset + y) + 3 * frame.x_offset, frame.width, back);
}

void WriteWebPStream(TStream& stream, const TDib& bitmap, TIOParamsVals& params,
                     TProgressRec& progress) {
  if (bitmap.Empty()) throw EInvalidGraphic("There is no image to write");
  TDib converted;
  // `source` may refer to `converted`, which lives to the end of the function.
  const TDib* source = &TwentyFourBit(bitmap, converted);
  WebPConfig config;
  // The quality is clamped to 0..100 before it becomes the preset's float quality.
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT,
                        static_cast<float>(std::clamp(params.WEBP_Quality, 0, 100))))
    throw EInvalidGraphic("Error on creating WebP");
  config.lossless = params.WEBP_Lossless ? 1 : 0;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw EInvalidGraphic("Error on creating WebP");
  picture.width = source->Width();
  picture.height = source->Height();
  // Lossless encoding works on ARGB; lossy encoding imports to YUV.
  picture.use_argb = config.lossless;
  WebPMemoryWriter memory;
  WebPMemoryWriterInit(&memory);
  // Output collects in memory and reaches the stream only after success, so a failed or aborted
  // encode writes nothing.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &memory;
  progress.SetTotal(100);
  picture.user_data = &progress;
  // The captureless lambda converts to libwebp's function pointer and reaches progress through
  // user_data. It reports only the growth past rec->val, and returning 0 stops the encode.
  picture.progress_hook = [](int percent, const WebPPicture* p) -> int {
    auto* rec = static_cast<TProgressRec*>(p->user_data);
    if (percent > rec->val) rec->Advance(percent - rec->val);
    return rec->Aborted() ? 0 : 1;
  };
  // Bottom-up rows: the top row and a negative stride.
  const bool imported = WebPPictureImportBGR(&picture, source->ScanLine(0), -source->Stride()) != 0;
  const bool encoded = imported && WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  // The writer's buffer is cleared on every exit, throws included.
  const std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> owner(&memory,
                                                                             WebPMemoryWriterClear);
  // An abort is not an error: nothing is written and nothing is thrown.
  if (progress.Aborted()) return;
  if (!encoded) {
    if (picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    throw EInvalidGraphic("Error on creating WebP");
  }
  stream.WriteBuffer(memory.mem, memory.size);
}

TMetaBytes EmbedWebPMetadata(const TMetaBytes& file, const TPictureMetadata& metadata) {
  const WebPData data{file.data(), file.size()};
  // With copy_data 1 the mux keeps its own copy of `file`.
  const TCHandle<WebPMux, WebPMuxDelete> mux(WebPMuxCreate(&data, 1));
  if (!mux) throw std::runtime_error("not a WebP file");
  const auto put = [&mux](const char* fourcc, const std::uint8_t* bytes, std::size_t size) {
    // Empty metadata is skipped, so any chunk of that kind already in the file is kept.
    if (size == 0) return;
    const WebPData chunk{bytes, size};
    if (WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) != WEBP_MUX_OK)
      throw std::runtime_error(std::string("libwebp cannot add the ") + fourcc + " chunk");
  };
  put("ICCP", metadata.Icc.data(), metadata.Icc.size());
  put("EXIF", metadata.Exif.data(), metadata.Exif.size());
  put("XMP ", reinterpret_cast<const std::uint8_t*>(metadata.Xmp.data()), metadata.Xmp.size());
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    throw std::runtime_error("libwebp cannot assemble the file");
  // The result is copied out before libwebp's buffer is freed.
  TMetaBytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

}  // namespace korvane
