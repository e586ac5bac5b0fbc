// Photo files for the tests: pictures encoded by Korvane's writers, given Exif, XMP, IPTC and ICC
// blocks by Exiv2 and libwebpmux (not by the code under test), loaded through the component,
// and read back with Exiv2. Profiles are made with lcms2.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Dib.h"
#include "imageio/Vistelio.h"

namespace korvane::test {

using Bytes = std::vector<std::uint8_t>;

// What a file is given besides its pixels. Exif and XMP values are Exiv2's text forms ("1/250",
// "48/1 51/1 30/1"); IPTC does not go into WebP.
struct PhotoBlocks {
  std::vector<std::pair<std::string, std::string>> Exif{};  // "Exif.Image.Make", "Canon"
  std::vector<std::pair<std::string, std::string>> Xmp{};   // "Xmp.dc.title", "Harbour"
  std::vector<std::pair<std::string, std::string>> Iptc{};  // "Iptc.Application2.Caption"
  Bytes Icc{};
  Bytes Thumbnail{};  // a JPEG for the Exif thumbnail
  Bytes RawExif{};    // WebP only: the EXIF chunk as it is, parsed or not
};

// The picture as Korvane writes `format` with `params`, nothing but pixels.
Bytes EncodePicture(const TDib& picture, TIOFileType format, TIOParamsVals params = {});
// A JPEG, PNG, TIFF or WebP file with the blocks added.
Bytes WithBlocks(const Bytes& file, TIOFileType format, const PhotoBlocks& blocks);

// A load through the component as the editor makes it, the record set up by `setup` first.
struct PhotoLoad {
  bool Loaded = false;
  std::string Error;  // the component's message for a refused file
  TDib Picture;
  TIOParamsVals Params;
  std::string Warning;
};
PhotoLoad LoadPhoto(const Bytes& file, TIOFileType format,
                    const std::function<void(TIOParamsVals&)>& setup = {});

// Every Exif, XMP and IPTC key of a file with its value as text, read by Exiv2.
std::map<std::string, std::string> ReadTags(const Bytes& file);
// The ICC profile Exiv2 finds in a file (empty without one).
Bytes ReadProfile(const Bytes& file);
// The profile libpng takes from a PNG's iCCP chunk (empty when it finds none or ignores it).
Bytes ProfileSeenByLibpng(const Bytes& png);

// An Adobe RGB (1998)-like profile (wide gamut, gamma 2.2) and a grey one (gamma 1.8), by lcms2.
Bytes WideGamutProfile();
Bytes GreyProfile();
// A few hundred bytes of RGB profile whose lookup table claims 255 grid points a side: read as
// it says, about 100 MB before the short table is noticed.
Bytes GreedyProfile();
// lcms2's own sRGB profile as another program writes it (not the editor's bytes).
Bytes SrgbProfileOfAnotherWriter();
// The picture through lcms2 from `icc` to its built-in sRGB, perceptual, pixel by pixel.
TDib ConvertedByLcms(const TDib& picture, const Bytes& icc);

// The extension a file of the format is saved under.
const char* ExtensionOf(TIOFileType format);
// Peak signal-to-noise ratio of two pictures of the same size, in dB.
double Psnr(const TDib& a, const TDib& b);

}  // namespace korvane::test
