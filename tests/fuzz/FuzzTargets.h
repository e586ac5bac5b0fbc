// Entry points for fuzzing the readers: each takes any bytes and loads them the way the editor
// does. A fault they catch (a changed target after a refused load, unequal pixels after a round
// trip, an error other than the format's own) aborts, so that the fuzzer and the replay test
// both see it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::fuzz {

using TFuzzTarget = int (*)(const std::uint8_t* data, std::size_t size);

// Content detection of the bytes.
int FuzzDetect(const std::uint8_t* data, std::size_t size);
// One reader each: the parameters-only read, then the full load through the component over a
// picture that a refusal must leave as it was.
int FuzzBmp(const std::uint8_t* data, std::size_t size);
int FuzzGif(const std::uint8_t* data, std::size_t size);
int FuzzPcx(const std::uint8_t* data, std::size_t size);
int FuzzTiff(const std::uint8_t* data, std::size_t size);
int FuzzJpeg(const std::uint8_t* data, std::size_t size);
int FuzzPng(const std::uint8_t* data, std::size_t size);
int FuzzWebP(const std::uint8_t* data, std::size_t size);
int FuzzHeif(const std::uint8_t* data, std::size_t size);
// A photo's metadata: the bytes as a JPEG, PNG or TIFF file whose blocks Exiv2 reads, and as a
// bare Exif block, XMP packet and IPTC block; whatever is read must go through the preparation
// for a save and into a small JPEG.
int FuzzMetadata(const std::uint8_t* data, std::size_t size);
// The bytes as an ICC profile: the conversion of a small picture to sRGB must either succeed or
// refuse with the picture as it was.
int FuzzProfile(const std::uint8_t* data, std::size_t size);
// Detects and decodes the bytes, writes the picture back in the same lossless format (a WebP
// that was lossless) with the parameters the load left in the record, reads that again and
// requires the same pixels.
int FuzzRoundTrip(const std::uint8_t* data, std::size_t size);

struct TFuzzEntry {
  const char* name;  // also the folder of its kept corpus
  TFuzzTarget target;
};
std::span<const TFuzzEntry> FuzzEntries();

}  // namespace korvane::fuzz
