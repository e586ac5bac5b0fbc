// Images of the image-processing layer for tests: an 8-bit image that owns its pixels, addressed
// by column and memory row (row 0 is the bottom of a bottom-up picture).
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "ipl/ipl.h"

namespace korvane::test {

using Bytes = std::vector<std::uint8_t>;

// Pixel (x, memory row y), channel c.
inline std::uint8_t& Px(const IplImage* image, int x, int y, int c = 0) {
  return image->imageData[static_cast<std::ptrdiff_t>(y) * image->widthStep +
                          static_cast<std::ptrdiff_t>(x) * image->nChannels + c];
}

inline void SetRoi(IplImage* image, int x, int y, int w, int h, int coi = 0) {
  iplDeleteROI(image->roi);
  image->roi = iplCreateROI(coi, x, y, w, h);
}

// Every pixel's channels from value(x, y, c).
template <class Fn>
void Fill(IplImage* image, Fn value) {
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      for (int c = 0; c < image->nChannels; ++c)
        Px(image, x, y, c) = static_cast<std::uint8_t>(value(x, y, c));
}

// Every byte, row padding included.
inline Bytes AllBytes(const IplImage* image) {
  return Bytes(image->imageData, image->imageData + image->imageSize);
}

class IplTestImage {
 public:
  // Every byte, row padding included, starts as `fill`.
  IplTestImage(int width, int height, int channels = 1, int fill = 0,
               int origin = IPL_ORIGIN_BL)
      : p_(iplCreateImageHeader(channels, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL,
                                origin, IPL_ALIGN_4BYTES, width, height)) {
    if (p_) iplAllocateImage(p_, 1, fill);
  }
  // Takes a header (and whatever pixels it owns) to free.
  explicit IplTestImage(IplImage* owned = nullptr) : p_(owned) {}
  IplTestImage(IplTestImage&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  IplTestImage& operator=(IplTestImage&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  IplTestImage(const IplTestImage&) = delete;
  IplTestImage& operator=(const IplTestImage&) = delete;
  ~IplTestImage() {
    if (p_) iplDeallocate(p_, IPL_IMAGE_ALL);
  }

  IplTestImage Clone() const { return IplTestImage(iplCloneImage(p_)); }
  // A second header over the same pixels (they stay owned by this image), so that one call can
  // see two regions of one picture.
  IplTestImage Alias() const {
    IplImage* alias = iplCreateImageHeader(p_->nChannels, 0, IPL_DEPTH_8U, "RGB", "BGR",
                                           IPL_DATA_ORDER_PIXEL, p_->origin, p_->align,
                                           p_->width, p_->height);
    alias->imageData = p_->imageData;
    alias->imageDataOrigin = p_->imageDataOrigin;
    return IplTestImage(alias);
  }
  IplImage* get() const { return p_; }
  operator IplImage*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  IplImage* operator->() const { return p_; }

  // Pixel (x, memory row y), channel c.
  std::uint8_t& at(int x, int y, int c = 0) const { return Px(p_, x, y, c); }
  void SetRoi(int coi, int x, int y, int w, int h) const { test::SetRoi(p_, x, y, w, h, coi); }
  void ClearRoi() const {
    iplDeleteROI(p_->roi);
    p_->roi = nullptr;
  }
  // One-channel rows in memory order, row 0 first.
  void SetRows(const std::vector<std::vector<int>>& rows) const {
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[y].size(); ++x)
        at(static_cast<int>(x), static_cast<int>(y)) = static_cast<std::uint8_t>(rows[y][x]);
  }
  void Randomize(std::mt19937& rng) const {
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < p_->imageSize; ++i) p_->imageData[i] = static_cast<std::uint8_t>(byte(rng));
  }
  Bytes bytes() const { return AllBytes(p_); }
  // The pixels without the row padding.
  Bytes pixels() const {
    Bytes out;
    for (int y = 0; y < p_->height; ++y) {
      const std::uint8_t* row = &at(0, y);
      out.insert(out.end(), row, row + p_->width * p_->nChannels);
    }
    return out;
  }

 private:
  IplImage* p_;
};

}  // namespace korvane::test
