// Bare libjpeg-turbo on BGR rows in memory: the reference the codec and korvane-cli benchmarks
// measure against.
#pragma once

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korvane::bench {

// Smooth shapes with a little grain, roughly as a photograph compresses: the picture the JPEG
// benchmarks code. rowAt(y) gives row y from the top, 3 bytes a pixel.
template <class RowAt>
void PaintPhotoLike(int width, int height, RowAt rowAt) {
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* px = rowAt(y);
    for (int x = 0; x < width; ++x, px += 3) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 29);
      px[0] = static_cast<std::uint8_t>((x / 16 + y / 24) % 256 + grain);
      px[1] = static_cast<std::uint8_t>(((x * y) >> 14) % 200 + grain);
      px[2] = static_cast<std::uint8_t>(255 - (y * 255 / height) + grain / 2);
    }
  }
}

// rowAt(y) gives row y from the top, 3 bytes a pixel.
template <class RowAt>
std::vector<std::uint8_t> BareJpegEncode(int width, int height, int quality, RowAt rowAt) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(rowAt(y));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// Decodes `file` into rows the caller holds, for a picture of `height` rows.
template <class RowAt>
void BareJpegDecode(const std::vector<std::uint8_t>& file, int height, RowAt rowAt) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int first = static_cast<int>(cinfo.output_scanline);
    const int n = std::min({cinfo.rec_outbuf_height, height - first, 16});
    for (int i = 0; i < n; ++i) rows[i] = rowAt(first + i);
    jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace korvane::bench
