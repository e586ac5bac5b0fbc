// WebP through libwebp and HEIF/AVIF through libheif: lossless round trips exact, lossy ones
// within a PSNR bound, alpha laid over the background as PNG's is, damaged files and files that
// claim more than they hold refused with the format's error, and the read-only HEIF never
// written.
#include <gtest/gtest.h>

#include <libheif/heif.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ImageTestUtil.h"
#include "PhotoFiles.h"
#include "imageio/Stream.h"
#include "imageio/Vistelio.h"

namespace korvane {
namespace {

using test::Bytes;
using test::FirstDifference;
using test::MakeBitmap;
using test::PixelAt;
using test::Rgb;
using test::TempDir;

// Red rises 4 per column, green 5 per row and blue is 100 + x - y. At the default 64 by 48 the
// channels peak at 252, 235 and 163, and blue falls no lower than 53, so no channel wraps.
TDib Gradient(int width = 64, int height = 48) {
  return MakeBitmap(width, height, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(5 * y),
               static_cast<std::uint8_t>(100 + x - y)};
  });
}

// Each position's bytes come from a wrapping unsigned multiply of a position mix, with the top
// three bytes taken as R, G and B. The result is the same on every call, so a later Noise(3, 2)
// can serve as the expected untouched picture.
TDib Noise(int width = 29, int height = 17) {
  return MakeBitmap(width, height, [](int x, int y) {
    const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
    return Rgb{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
               static_cast<std::uint8_t>(v >> 8)};
  });
}

// Only the lossless flag and the quality are set; quality defaults to 75 when only the flag is
// given.
TIOParamsVals WebP(bool lossless, int quality = 75) {
  TIOParamsVals params;
  params.WEBP_Lossless = lossless;
  params.WEBP_Quality = quality;
  return params;
}

void PutLe32(Bytes& out, std::size_t v) {
  // Little-endian, low byte first, and only the low 32 bits of v are kept: 0x12345678 is written
  // as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A RIFF file around one chunk.
Bytes Riff(const char* fourcc, const Bytes& payload) {
  Bytes out = {'R', 'I', 'F', 'F'};
  // The RIFF size counts "WEBP", the 8-byte chunk header and the payload padded to an even length;
  // a 29-byte payload gives 4 + 8 + 29 + 1 = 42.
  PutLe32(out, 4 + 8 + payload.size() + payload.size() % 2);
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  out.insert(out.end(), fourcc, fourcc + 4);
  // The chunk's own size is the unpadded payload length, and the pad byte appended below is not
  // counted in it.
  PutLe32(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2) out.push_back(0);
  return out;
}

// A lossless stream header for a picture of the given size, and a little data after it.
Bytes LosslessHeader(int width, int height) {
  // 0x2F is the lossless stream's signature byte.
  Bytes payload = {0x2F};
  // Width - 1 goes in the low 14 bits and height - 1 in the next 14, so 16383 by 16383 stores
  // 16382 in both fields.
  PutLe32(payload, static_cast<std::size_t>(width - 1) | static_cast<std::size_t>(height - 1)
                                                             << 14);
  // Only 24 zero bytes follow, far fewer than any picture of the claimed size could need.
  payload.insert(payload.end(), 24, 0);
  return Riff("VP8L", payload);
}

// ---------------------------------------------------------------------------------------------
// WebP

TEST(WebP, LosslessRoundTripIsExact) {
  const TDib picture = Noise();
  // Noise has no smooth areas, so only a truly lossless path gives back every pixel.
  const test::PhotoLoad load =
      test::LoadPhoto(test::EncodePicture(picture, ioWEBP, WebP(true)), ioWEBP);
  ASSERT_TRUE(load.Loaded) << load.Error;
  EXPECT_EQ(FirstDifference(load.Picture, picture), "");
  EXPECT_TRUE(load.Params.WEBP_Lossless);
  // The file type string names the lossless variant, read back from the file.
  EXPECT_EQ(GetFileTypeStr(load.Params), "WebP Image (WEBP) Lossless");
}

TEST(WebP, LossyRoundTripStaysCloseAndQualityCounts) {
  const TDib picture = Gradient();
  const Bytes fine = test::EncodePicture(picture, ioWEBP, WebP(false, 90));
  const Bytes coarse = test::EncodePicture(picture, ioWEBP, WebP(false, 10));
  // The lower quality must give the smaller file, which shows that the quality setting reaches the
  // encoder.
  EXPECT_LT(coarse.size(), fine.size());
  const test::PhotoLoad load = test::LoadPhoto(fine, ioWEBP);
  ASSERT_TRUE(load.Loaded) << load.Error;
  // A lossy decode is only required to come within 35 dB PSNR of the source.
  EXPECT_GE(test::Psnr(load.Picture, picture), 35.0);
  EXPECT_FALSE(load.Params.WEBP_Lossless);
}

TEST(WebP, AlphaIsLaidOverTheBackgroundAsPngDoes) {
  constexpr int kWidth = 8, kHeight = 4;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(30 * x), 200, 10,
                               static_cast<std::uint8_t>(36 * x + 3 * y)});
  std::uint8_t* encoded = nullptr;
  // Encoded straight through libwebp so that the file carries a real alpha channel. The buffer
  // belongs to libwebp and is released with WebPFree once it has been copied.
  const std::size_t size =
      WebPEncodeLosslessRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, &encoded);
  ASSERT_GT(size, 0u);
  const Bytes file(encoded, encoded + size);
  WebPFree(encoded);

  TempDir dir;
  test::WriteBytes(dir / "alpha.webp", file);
  TDib picture;
  TVistelIO io;
  // A pure blue background makes the blending visible: blue is pulled towards 255, while red and
  // green are pulled towards 0.
  io.SetBackground(RGBColor(0, 0, 255));
  io.SetAttachedBitmap(&picture);
  ASSERT_TRUE(io.LoadFromFile(dir / "alpha.webp"));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* px = &rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
      const auto over = [a = px[3]](int f, int b) {
        // Blends foreground f over background b with weight a / 255 and rounds by adding 127. For
        // x = 1, y = 0, a = 36, blue 10 over 255 gives (360 + 55845 + 127) / 255 = 220.
        return static_cast<std::uint8_t>((f * a + b * (255 - a) + 127) / 255);
      };
      EXPECT_EQ(PixelAt(picture, x, y), (Rgb{over(px[0], 0), over(px[1], 0), over(px[2], 255)}))
          << x << "," << y;
    }
  // Four samples per pixel are still reported even though the loaded picture has been flattened.
  EXPECT_EQ(io.Params.SamplesPerPixel, 4);
}

struct DamagedWebP {
  // Doubles as the test's name suffix through the instantiation's name generator.
  const char* name;
  Bytes file;
  // A substring that the error message must contain after the common prefix.
  const char* reason;
};

// Makes gtest print only the case name instead of dumping the bytes.
void PrintTo(const DamagedWebP& c, std::ostream* os) {
  *os << c.name;
}

std::vector<DamagedWebP> DamagedWebPs() {
  const Bytes good = test::EncodePicture(Gradient(), ioWEBP, WebP(false, 80));
  // The first half of a valid file.
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes longer = good;
  // Keeps "RIFF", writes a new size field and copies everything from offset 8 on, so only the
  // claimed length differs from the good file.
  longer.resize(4);
  PutLe32(longer, good.size() + 100);  // the RIFF length beyond the file
  longer.insert(longer.end(), good.begin() + 8, good.end());
  // The lossy stream's start code, three bytes into its chunk.
  Bytes startCode = good;
  // A 12-byte RIFF header plus an 8-byte chunk header puts the payload at offset 20, so this
  // depends on the lossy encoder writing its stream chunk first.
  startCode[23] ^= 0xFF;
  // NotWebP is a RIFF file of another form type, and HugeLossless claims 16383 by 16383 pixels in
  // a file of a few dozen bytes.
  return {{"CutShort", cut, "ends too soon"},
          {"LongerThanTheFile", longer, "ends too soon"},
          {"BrokenStartCode", startCode, "damaged"},
          {"NotWebP", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WebP file"},
          {"HugeLossless", LosslessHeader(16383, 16383), "more pixels than the file can hold"}};
}

class DamagedWebPFile : public ::testing::TestWithParam<DamagedWebP> {};

TEST_P(DamagedWebPFile, IsRefusedWithItsReasonAndThePictureStays) {
  const DamagedWebP& c = GetParam();
  TempDir dir;
  test::WriteBytes(dir / "bad.webp", c.file);
  // The attached picture is filled beforehand so the last check can prove that a refused load
  // leaves it as it was.
  TDib picture = Noise(3, 2);
  TVistelIO io;
  io.SetAttachedBitmap(&picture);
  // A load that returns, whatever its result, counts as a failure. An exception of another type is
  // not caught and fails the test through gtest.
  try {
    io.LoadFromFile(dir / "bad.webp");
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    const std::string message = e.what();
    // rfind with position 0 matches only at the start, so this checks the prefix.
    EXPECT_EQ(message.rfind("Unrecognized WebP - ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  }
  EXPECT_EQ(FirstDifference(picture, Noise(3, 2)), "");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedWebPFile, ::testing::ValuesIn(DamagedWebPs()),
                         [](const ::testing::TestParamInfo<DamagedWebP>& p) {
                           return std::string(p.param.name);
                         });

TEST(WebP, AndHeifAreFoundByTheirContent) {
  const Bytes webp = test::EncodePicture(Noise(), ioWEBP, WebP(true));
  TMemoryStream stream(webp);
  EXPECT_EQ(FindStreamFormat(stream), ioWEBP);
  for (const char* brand : {"heic", "mif1", "avif"}) {
    // An ftyp box: big-endian size 24, the type, a 4-byte brand, then 12 zero bytes, for 24 bytes
    // in all.
    Bytes heif = {0, 0, 0, 24, 'f', 't', 'y', 'p'};
    heif.insert(heif.end(), brand, brand + 4);
    heif.insert(heif.end(), 12, 0);
    TMemoryStream s(heif);
    EXPECT_EQ(FindStreamFormat(s), ioHEIF) << brand;
  }
  // Same box shape with an ISO media brand, which must not be taken for HEIF.
  Bytes mp4 = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 0, 0, 0, 0};
  TMemoryStream s(mp4);
  EXPECT_EQ(FindStreamFormat(s), ioUnknown);
}

// ---------------------------------------------------------------------------------------------
// HEIF and AVIF, made by libheif's own encoders where the system has them

struct HeifContext {
  // Freed when the object goes out of scope, so every early return in EncodeHeif releases the
  // context.
  heif_context* context = heif_context_alloc();
  ~HeifContext() { heif_context_free(context); }
};

}  // namespace
}  // namespace korvane

// x265, which libheif encodes HEVC with here, leaves two blocks of its own behind.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this string as suppression rules, one per line, and ignores leaks whose
  // stack passes through the named library.
  return "leak:libx265.so\n";
}

namespace korvane {
namespace {

heif_error AppendTo(heif_context*, const void* data, std::size_t size, void* out) {
  // out is the user pointer handed to heif_context_write, here the Bytes vector. Each block is
  // appended in arrival order, and success is always reported.
  auto* bytes = static_cast<Bytes*>(out);
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The picture encoded at quality 90, with an ICC profile and an Exif block when given; nothing
// when libheif has no encoder for the format here.
std::optional<Bytes> EncodeHeif(const TDib& picture, heif_compression_format format,
                                const Bytes& icc = {}, const Bytes& exif = {}) {
  // Checked first so that a missing encoder makes the callers skip instead of fail.
  if (!heif_have_encoder_for_format(format)) return std::nullopt;
  HeifContext ctx;
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.context, format, &encoder).code != heif_error_Ok)
    return std::nullopt;
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_image* image = nullptr;
  // Interleaved RGB at 8 bits gives one plane with R, G and B side by side in each pixel.
  heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB,
                    heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, picture.Width(), picture.Height(), 8);
  int stride = 0;
  // Rows are addressed through the returned stride, which may be wider than 3 * width.
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgb c = PixelAt(picture, x, y);
      std::uint8_t* px = plane + y * stride + 3 * x;
      px[0] = c.r, px[1] = c.g, px[2] = c.b;
    }
  // The bytes are attached unchanged as the image's colour profile, so the reader can be checked
  // for an exact copy.
  if (!icc.empty()) heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
  heif_image_handle* handle = nullptr;
  const bool encoded =
      heif_context_encode_image(ctx.context, image, encoder, nullptr, &handle).code ==
      heif_error_Ok;
  // Exif is tied to the handle of the encoded image, so it is added only after a successful
  // encode.
  if (encoded && !exif.empty())
    heif_context_add_exif_metadata(ctx.context, handle, exif.data(), static_cast<int>(exif.size()));
  // Released on both paths before the result is checked, so a failed encode returns nothing
  // without holding these objects.
  heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  if (!encoded) return std::nullopt;
  Bytes out;
  // Writer API version 1 with AppendTo, and the output vector passed as user data.
  heif_writer writer{1, &AppendTo};
  if (heif_context_write(ctx.context, &writer, &out).code != heif_error_Ok) return std::nullopt;
  return out;
}

class Heif : public ::testing::TestWithParam<heif_compression_format> {};

TEST_P(Heif, DecodesCloseToThePictureWithItsProfileAndExif) {
  // An Exif block with a camera and an orientation that libheif's own transformations overrule.
  const Bytes exifFile = test::WithBlocks(
      test::EncodePicture(Noise(), ioJPEG), ioJPEG,
      {.Exif = {{"Exif.Image.Model", "Korvane Test Camera"}, {"Exif.Image.Orientation", "6"}}});
  TVistelIO reader;
  TDib unused;
  reader.SetAttachedBitmap(&unused);
  TMemoryStream exifStream(exifFile);
  reader.StreamHeaders = false;
  // The JPEG reader parses the block, and its Exif bytes are then reused as the HEIF's own
  // metadata.
  ASSERT_TRUE(reader.LoadFromStreamJpeg(exifStream));
  const Bytes& exif = reader.Params.Metadata.Exif;

  const Bytes wide = test::WideGamutProfile();
  const std::optional<Bytes> file = EncodeHeif(Gradient(), GetParam(), wide, exif);
  // Skipped, not failed, where this libheif build lacks the encoder.
  if (!file) GTEST_SKIP() << "libheif has no encoder for this format here";
  const test::PhotoLoad kept =
      test::LoadPhoto(*file, ioHEIF, [](TIOParamsVals& p) { p.KeepFileColors = true; });
  ASSERT_TRUE(kept.Loaded) << kept.Error;
  // Honouring orientation 6 would swap the sides and give a width of 48.
  EXPECT_EQ(kept.Picture.Width(), 64) << "not turned by Exif";
  EXPECT_GE(test::Psnr(kept.Picture, Gradient()), 30.0);
  EXPECT_EQ(kept.Params.Metadata.Icc, wide);
  EXPECT_EQ(SummarizeMetadata(kept.Params.Metadata).Camera, "Korvane Test Camera");

  const test::PhotoLoad converted = test::LoadPhoto(*file, ioHEIF);
  // The default load must match, with no difference at all, an lcms conversion of the unconverted
  // pixels from the embedded profile.
  EXPECT_EQ(test::MaxDifference(converted.Picture, test::ConvertedByLcms(kept.Picture, wide)), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, Heif,
                         ::testing::Values(heif_compression_HEVC, heif_compression_AV1),
                         [](const ::testing::TestParamInfo<heif_compression_format>& p) {
                           return std::string(p.param == heif_compression_HEVC ? "Hevc" : "Av1");
                         });

TEST(HeifFile, CutShortIsRefusedAndNeverWritten) {
  std::optional<Bytes> file = EncodeHeif(Gradient(), heif_compression_HEVC);
  // Either encoder can supply the file; the test is skipped only when neither is present.
  if (!file) file = EncodeHeif(Gradient(), heif_compression_AV1);
  if (!file) GTEST_SKIP() << "libheif has no encoder here";
  // Two thirds of a valid file, so the header parses but the image data runs short.
  Bytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(file->size() * 2 / 3));
  const test::PhotoLoad load = test::LoadPhoto(cut, ioHEIF);
  EXPECT_FALSE(load.Loaded);
  EXPECT_EQ(load.Error.rfind("Unrecognized HEIF - ", 0), 0u) << load.Error;

  // HEIF is read only: a save to that name changes nothing on the disk.
  TempDir dir;
  test::WriteBytes(dir / "old.heic", *file);
  TDib picture = Gradient();
  TVistelIO io;
  io.SetAttachedBitmap(&picture);
  // The throw must come before any file is opened for writing: the old bytes stay the same, and
  // the directory gains no extra entry such as a temporary file.
  EXPECT_THROW(io.SaveToFile(dir / "old.heic"), EInvalidGraphic);
  EXPECT_EQ(test::ReadBytes(dir / "old.heic"), *file);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.heic"});
}

}  // namespace
}  // namespace korvane
