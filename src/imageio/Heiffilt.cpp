// HEIF and AVIF through libheif 1.15. The file is read into memory whole and handed to libheif
// without a copy; its own limit on the picture's size is set to ours before it looks at it.
#include "imageio/Heiffilt.h"

#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/Dib.h"
#include "base/Parallel.h"
#include "imageio/CHandle.h"
#include "imageio/Metadata.h"
#include "imageio/PixelRows.h"
#include "imageio/Vistelio.h"

namespace korvane {

namespace {

// Pixel cap of 2^28, the same figure the GIF reader uses.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
constexpr int kMaxSide = 16384;  // libheif's limit: a picture of at most its square
// Handed to PixelsFitFile with the file's size to judge whether the announced dimensions are
// plausible.
constexpr std::int64_t kPixelsPerByte = 1024;

[[noreturn]] void Refuse(const std::string& reason) {
  throw EInvalidGraphic("Unrecognized HEIF - " + reason);
}

void Check(const heif_error& error) {
  // Allocation failures that are not security-limit refusals become std::bad_alloc; every other
  // error, limits included, becomes a refusal with libheif's message, or a fixed text when that
  // message is null or empty.
  if (error.code == heif_error_Ok) return;
  // A part of the file that claims more than libheif's limits is the file's fault.
  if (error.code == heif_error_Memory_allocation_error &&
      error.subcode != heif_suberror_Security_limit_exceeded)
    throw std::bad_alloc();
  Refuse(error.message && *error.message ? error.message : "libheif refused it");
}

void Initialize() {
  static std::once_flag once;
  // heif_init runs once per process, whichever thread reads first; its result is ignored.
  std::call_once(once, [] { (void)heif_init(nullptr); });
}

// The first metadata block of `type` (and content type, when given) that fits the limit.
std::vector<std::uint8_t> MetadataBlock(const heif_image_handle* handle, const char* type,
                                        const char* contentType) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  if (count <= 0) return {};
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed =
      heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
  for (int i = 0; i < listed; ++i) {
    const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
    // With a content type given, blocks without one, or with another, are passed over.
    if (contentType && (!content || std::strcmp(content, contentType) != 0)) continue;
    const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
    // Empty blocks, blocks over kMaxMetadataBlock and blocks whose read fails are skipped; when
    // none remains the result is empty.
    if (size == 0 || size > kMaxMetadataBlock) continue;
    std::vector<std::uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code != heif_error_Ok)
      continue;
    return block;
  }
  return {};
}

// HEIF's Exif item starts with the offset of the TIFF header that follows.
std::vector<std::uint8_t> ExifOf(const heif_image_handle* handle) {
  std::vector<std::uint8_t> block = MetadataBlock(handle, "Exif", nullptr);
  if (block.size() < 4) return {};
  // A big-endian 32-bit offset: bytes 00 00 00 06 skip 6 bytes after the 4-byte field. An offset
  // past the end gives an empty vector.
  const std::uint64_t offset =
      std::uint64_t{block[0]} << 24 | block[1] << 16 | block[2] << 8 | block[3];
  if (offset > block.size() - 4) return {};
  return std::vector<std::uint8_t>(block.begin() + 4 + static_cast<std::ptrdiff_t>(offset),
                                   block.end());
}

std::vector<std::uint8_t> ProfileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  // Only raw ICC profiles are returned; any other colour profile type yields an empty vector.
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0 || size > kMaxMetadataBlock) return {};
  std::vector<std::uint8_t> icc(size);
  if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return {};
  return icc;
}

void ShowProgress(heif_progress_step, int progress, void* data) {
  auto* rec = static_cast<TProgressRec*>(data);
  // Progress only moves forward; the total comes from StartProgress, which resets it to libheif's
  // step count.
  if (progress > rec->val) rec->Advance(progress - rec->val);
}
void StartProgress(heif_progress_step, int total, void* data) {
  static_cast<TProgressRec*>(data)->SetTotal(total);
}
void EndProgress(heif_progress_step, void*) {}

}  // namespace

bool IsHeifStream(TStream& stream) {
  std::uint8_t head[12];
  const std::int64_t start = stream.Position();
  const std::size_t got = stream.Read(head, sizeof head);
  // The position is restored whatever was read, so a failed probe leaves the stream as it was.
  stream.SetPosition(start);
  // Bytes 4–7 must be the box type "ftyp", and bytes 8–11, the major brand, must be one in the
  // list.
  if (got != sizeof head || std::memcmp(head + 4, "ftyp", 4) != 0) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                            "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  for (const char* brand : kBrands)
    if (std::memcmp(head + 8, brand, 4) == 0) return true;
  return false;
}

void ReadHeifStream(TStream& stream, TDib& bitmap, TIOParamsVals& params, bool paramsOnly,
                    TProgressRec& progress) {
  Initialize();
  const std::int64_t remaining = stream.Remaining();
  // Anything under 16 bytes or over 2^31 is refused before the whole rest of the stream is read
  // into memory.
  if (remaining < 16 || remaining > INT64_C(1) << 31) Refuse("not a HEIF file");
  std::vector<std::uint8_t> file(static_cast<std::size_t>(remaining));
  stream.ReadBuffer(file.data(), file.size());

  // context is declared after `file`, so it is destroyed first; libheif reads the buffer without
  // copying it, so that order matters.
  const TCHandle<heif_context, heif_context_free> context(heif_context_alloc());
  if (!context) throw std::bad_alloc();
  // The limit is set before parsing so that libheif applies it while reading the headers.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxSide);
  Check(
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr));
  heif_image_handle* primary = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &primary));
  const TCHandle<heif_image_handle, heif_image_handle_release> handle(primary);
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (width <= 0 || height <= 0 || pixels > kMaxPixels ||
      !PixelsFitFile(pixels, static_cast<std::int64_t>(file.size()), kPixelsPerByte))
    Refuse("it claims more pixels than the file can hold");
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

  // The record and metadata are filled before the paramsOnly return, so a parameters-only read
  // still gets size, alpha, ICC, Exif and XMP.
  SetTrueColourRecord(params, width, height, alpha);
  params.Metadata.Icc = ProfileOf(handle.get());
  params.Metadata.Exif = ExifOf(handle.get());
  const std::vector<std::uint8_t> xmp = MetadataBlock(handle.get(), "mime", "application/rdf+xml");
  params.Metadata.Xmp.assign(xmp.begin(), xmp.end());
  if (paramsOnly) return;

  const TCHandle<heif_decoding_options, heif_decoding_options_free> options(
      heif_decoding_options_alloc());
  if (!options) throw std::bad_alloc();
  // HDR pictures come out as 8-bit samples; RGBA is asked for only when the handle has alpha.
  options->convert_hdr_to_8bit = 1;
  options->start_progress = StartProgress;
  options->on_progress = ShowProgress;
  options->end_progress = EndProgress;
  options->progress_user_data = &progress;
  heif_image* decoded = nullptr;
  Check(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get()));
  const TCHandle<heif_image, heif_image_release> image(decoded);
  // After an abort the bitmap is left alone, though params already holds the record.
  if (progress.Aborted()) return;
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  // The decoded plane must be no larger than announced and its stride must cover a full row of 3
  // or 4 bytes per pixel.
  if (!plane || outWidth <= 0 || outHeight <= 0 ||
      static_cast<std::int64_t>(outWidth) * outHeight > pixels ||
      stride < outWidth * (alpha ? 4 : 3))
    Refuse("the decoded picture is not what the file announced");
  if (!bitmap.SetSize(outWidth, outHeight)) throw std::bad_alloc();
  params.Width = outWidth;
  params.Height = outHeight;
  const TRGB back = params.PNG_Background;
  // Each band handles rows from..to−1 and writes only those scan lines, reading from the shared
  // read-only plane; rows with alpha are flattened with PNG_Background.
  ParallelBands(outHeight, [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      const std::uint8_t* in = plane + static_cast<std::ptrdiff_t>(y) * stride;
      if (alpha)
        FlattenRgbaRow(in, bitmap.ScanLine(y), outWidth, back);
      else
        RgbToBgrRow(in, bitmap.ScanLine(y), outWidth);
    }
  });
}

}  // namespace korvane
