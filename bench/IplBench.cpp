// The layer's operations against the bare OpenCV calls they compare with, on the same memory: a
// 4000 x 3000 bottom-up BGR image with random content, rows aligned to 4 bytes, zero borders.
//
// Ours runs twice: BM_Ipl.../1 on one thread, BM_Ipl.../0 on every core. The references BM_Cv...
// run OpenCV on one thread.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/Parallel.h"
#include "ipl/ipl.h"

namespace {

// Both images, the resize region and the rotation centre derive from these sizes. At 3 bytes a
// pixel, each image holds 4000 * 3000 * 3 = 36,000,000 bytes of pixels, and a row is 12000 bytes,
// already a multiple of 4.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Owns the two images every benchmark in this file shares. The source is filled once with random
// bytes and only read. The destination is overwritten by each call. Copying is deleted so that
// each image is deallocated exactly once, with IPL_IMAGE_ALL, in the destructor.
class BenchImages {
 public:
  // The members initialise in declaration order, src_ before dst_. cv::randu writes through a Mat
  // header over src_'s own memory, so the random bytes land in the image itself; for an 8-bit type
  // the upper bound 256 is exclusive, giving values 0 to 255.
  BenchImages() : src_(Make()), dst_(Make()) { cv::randu(Mat(src_), 0, 256); }
  ~BenchImages() {
    iplDeallocate(src_, IPL_IMAGE_ALL);
    iplDeallocate(dst_, IPL_IMAGE_ALL);
  }
  BenchImages(const BenchImages&) = delete;
  BenchImages& operator=(const BenchImages&) = delete;

  IplImage* src() const { return src_; }
  IplImage* dst() const { return dst_; }
  // Builds a header over the image's pixel memory rather than a new buffer. The step is taken from
  // widthStep, so any row padding is skipped exactly as the layer skips it. Mat row 0 is the first
  // row in memory, so both sides see the same bytes at the same addresses.
  static cv::Mat Mat(const IplImage* image) {
    return cv::Mat(image->height, image->width, CV_8UC3, image->imageData,
                   static_cast<std::size_t>(image->widthStep));
  }

 private:
  // Each image is 8-bit, three channels with no alpha, pixel-interleaved BGR, bottom-left origin
  // and 4-byte row alignment, at the shared size. The header and its pixels are created separately
  // and released together in the destructor.
  static IplImage* Make() {
    IplImage* image = iplCreateImageHeader(3, 0, IPL_DEPTH_8U, "RGB", "BGR", IPL_DATA_ORDER_PIXEL,
                                           IPL_ORIGIN_BL, IPL_ALIGN_4BYTES, kWidth, kHeight);
    iplAllocateImage(image, 0, 0);
    return image;
  }
  IplImage* src_;
  IplImage* dst_;
};

// The function-local static builds the images on first use, so the 72 MB of allocation and the
// random fill happen before the first timed loop and never again. They live until program exit.
BenchImages& Images() {
  static BenchImages images;
  return images;
}

// Our calls run on the thread count of the benchmark's argument (0: every core).
class OurThreads {
 public:
  // The benchmark's first argument goes straight to the layer, so Arg(1) measures one thread and
  // Arg(0) every core. The destructor sets 0 again, so the next benchmark starts from every core
  // whatever this one used.
  explicit OurThreads(const benchmark::State& state) {
    korvane::SetThreadCount(static_cast<int>(state.range(0)));
  }
  ~OurThreads() { korvane::SetThreadCount(0); }
  OurThreads(const OurThreads&) = delete;
  OurThreads& operator=(const OurThreads&) = delete;
};

// References run OpenCV on one thread; its default comes back afterwards.
class CvOneThread {
 public:
  // In OpenCV a negative count restores its default number of threads. This lets the one-thread
  // references leave no trace on the benchmarks that follow.
  CvOneThread() { cv::setNumThreads(1); }
  ~CvOneThread() { cv::setNumThreads(-1); }
  CvOneThread(const CvOneThread&) = delete;
  CvOneThread& operator=(const CvOneThread&) = delete;
};

template <class Call>
void RunOurs(benchmark::State& state, Call call) {
  // Setting the thread count before the loop keeps the change out of the timing. The count holds
  // until RunOurs returns.
  const OurThreads threads(state);
  const BenchImages& im = Images();
  for (auto _ : state) {
    call(im.src(), im.dst());
    // Marking the destination pointer as used and clobbering memory make the writes observable, so
    // the compiler cannot drop a call whose result is never read.
    benchmark::DoNotOptimize(im.dst()->imageData);
    benchmark::ClobberMemory();
  }
}

template <class Call>
void RunCv(benchmark::State& state, Call call) {
  const CvOneThread one;
  const BenchImages& im = Images();
  // These headers share memory with the IPL images, so references read the same input and write to
  // the same destination. dst already has the size and type the calls here produce, so OpenCV's
  // output allocation keeps this buffer instead of allocating a new one inside the timed loop.
  const cv::Mat src = BenchImages::Mat(im.src());
  cv::Mat dst = BenchImages::Mat(im.dst());
  for (auto _ : state) {
    call(src, dst);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
}

// A kernel of 32-bit integers as the layer takes it.
class Kernel {
 public:
  // The anchor is the centre, side / 2: 1 for 3 and 3 for 7. Values are read row by row. The layer
  // shifts the weighted sum right by `shift`, dividing it by 2^shift. get returns the address of
  // the pointer because the convolution takes an array of kernels, here of length one.
  Kernel(int side, const std::vector<int>& values, int shift)
      : kernel_(iplCreateConvKernel(side, side, side / 2, side / 2, values.data(), shift)) {}
  ~Kernel() { iplDeleteConvKernel(kernel_); }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;
  IplConvKernel** get() { return &kernel_; }

 private:
  IplConvKernel* kernel_;
};

// Binomial weights of a side x side neighbourhood, each multiplied by `gain`.
std::vector<int> Binomial(int side, int gain) {
  // This builds one row of Pascal's triangle with `side` entries. For side 3 it goes 1, then 1 1,
  // then 1 2 1. A side below 2 leaves the single entry 1.
  std::vector<int> row(1, 1);
  for (int i = 1; i < side; ++i) {
    std::vector<int> next(row.size() + 1, 0);
    for (std::size_t k = 0; k < row.size(); ++k) {
      next[k] += row[k];
      next[k + 1] += row[k];
    }
    row = next;
  }
  std::vector<int> values;
  // The outer product of the row with itself, scaled by gain. For side 3 and gain 5000 this gives
  // 5000 10000 5000 / 10000 20000 10000 / 5000 10000 5000, which sums to 80000.
  for (int a : row)
    for (int b : row) values.push_back(a * b * gain);
  return values;
}

cv::Mat FloatKernel(int side, const std::vector<int>& values, double scale) {
  // Fills the kernel row-major. For side 5, entry 7 goes to row 1, column 2. `values` must hold at
  // least side * side entries.
  cv::Mat kernel(side, side, CV_32F);
  for (int i = 0; i < side * side; ++i)
    kernel.at<float>(i / side, i % side) =
        static_cast<float>(values[static_cast<std::size_t>(i)] * scale);
  return kernel;
}

// --- convolution ------------------------------------------------------------------------------

// A box of ones shifted by 3 bits: exact in single precision, so filter2D does it directly.
void BM_IplConvolve3x3(benchmark::State& state) {
  // The kernel is built once, outside the timing. With a single kernel, IPL_SUM has nothing to
  // combine.
  Kernel kernel(3, std::vector<int>(9, 1), 3);
  RunOurs(state, [&](IplImage* s, IplImage* d) { iplConvolve2D(s, d, kernel.get(), 1, IPL_SUM); });
}

void BM_CvFilter2D3x3(benchmark::State& state) {
  // Dividing the ones by 8 matches the shift of 3: nine neighbours summed, then divided by 8. The
  // constant border with its default value 0 stands for the zero border outside the IPL image.
  const cv::Mat kernel = cv::Mat::ones(3, 3, CV_32F) / 8.0;
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::filter2D(s, d, -1, kernel, cv::Point(1, 1), 0, cv::BORDER_CONSTANT);
  });
}

void BM_IplConvolve7x7(benchmark::State& state) {
  // Forty-nine ones shifted by 6 divide their sum by 64, matching the reference kernel below.
  Kernel kernel(7, std::vector<int>(49, 1), 6);
  RunOurs(state, [&](IplImage* s, IplImage* d) { iplConvolve2D(s, d, kernel.get(), 1, IPL_SUM); });
}

void BM_CvFilter2D7x7(benchmark::State& state) {
  const cv::Mat kernel = cv::Mat::ones(7, 7, CV_32F) / 64.0;
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::filter2D(s, d, -1, kernel, cv::Point(3, 3), 0, cv::BORDER_CONSTANT);
  });
}

// Weights too large for single precision: the exact integer path.
void BM_IplConvolveExact3x3(benchmark::State& state) {
  // Weights 1 2 1 times 5000 peak at 20000 in the centre. Their sum of 80000, shifted by 16,
  // scales the output by 80000 / 65536, about 1.22.
  Kernel kernel(3, Binomial(3, 5000), 16);
  RunOurs(state, [&](IplImage* s, IplImage* d) { iplConvolve2D(s, d, kernel.get(), 1, IPL_SUM); });
}

void BM_IplConvolveExact7x7(benchmark::State& state) {
  // The row 1 6 15 20 15 6 1 sums to 64, so the 49 weights times 17 total 4096 * 17 = 69632, with
  // a centre of 400 * 17 = 6800. Shifted by 16, the gain is about 1.06.
  Kernel kernel(7, Binomial(7, 17), 16);
  RunOurs(state, [&](IplImage* s, IplImage* d) { iplConvolve2D(s, d, kernel.get(), 1, IPL_SUM); });
}

// Gauss 5 x 5 divides by 571, which only the exact path does.
void BM_IplFixedGauss5x5(benchmark::State& state) {
  RunOurs(state, [](IplImage* s, IplImage* d) { iplFixedFilter(s, d, IPL_GAUSSIAN_5x5); });
}

void BM_CvFilter2DGauss5x5(benchmark::State& state) {
  // Row sums are 30, 128, 255, 128 and 30, for a total of 571. Dividing by 571 makes the float
  // weights add up to 1.
  const std::vector<int> gauss{2,  7,  12, 7,  2,  7,  31, 52, 31, 7,  12, 52, 127,
                               52, 12, 7,  31, 52, 31, 7,  2,  7,  12, 7,  2};
  const cv::Mat kernel = FloatKernel(5, gauss, 1.0 / 571.0);
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::filter2D(s, d, -1, kernel, cv::Point(2, 2), 0, cv::BORDER_CONSTANT);
  });
}

// --- rank filters, blur, morphology -----------------------------------------------------------

void BM_IplMedian5x5(benchmark::State& state) {
  // A 5 x 5 window anchored at its centre (2, 2), the same window medianBlur uses with size 5.
  RunOurs(state, [](IplImage* s, IplImage* d) { iplMedianFilter(s, d, 5, 5, 2, 2); });
}

void BM_CvMedianBlur5x5(benchmark::State& state) {
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 5); });
}

void BM_IplBlur5x5(benchmark::State& state) {
  // The same centred 5 x 5 window as cv::blur, whose anchor of (-1, -1) means the centre.
  RunOurs(state, [](IplImage* s, IplImage* d) { iplBlur(s, d, 5, 5, 2, 2); });
}

void BM_CvBlur5x5(benchmark::State& state) {
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::blur(s, d, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_CONSTANT);
  });
}

void BM_IplErode(benchmark::State& state) {
  // One iteration is set against cv::erode with an empty kernel, which OpenCV takes as a 3 x 3
  // rectangle.
  RunOurs(state, [](IplImage* s, IplImage* d) { iplErode(s, d, 1); });
}

void BM_CvErode3x3(benchmark::State& state) {
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::erode(s, d, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  });
}

void BM_IplOpen(benchmark::State& state) {
  // Opening is an erosion followed by a dilation, here with one iteration each, like morphologyEx
  // with the default 3 x 3 element.
  RunOurs(state, [](IplImage* s, IplImage* d) { iplOpen(s, d, 1); });
}

void BM_CvOpen3x3(benchmark::State& state) {
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::morphologyEx(s, d, cv::MORPH_OPEN, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::Scalar::all(0));
  });
}

void BM_IplMax5x5(benchmark::State& state) {
  // The maximum over a 5 x 5 window is a dilation by a 5 x 5 rectangle of ones, which is what the
  // reference passes.
  RunOurs(state, [](IplImage* s, IplImage* d) { iplMaxFilter(s, d, 5, 5, 2, 2); });
}

void BM_CvDilate5x5(benchmark::State& state) {
  const cv::Mat rect = cv::Mat::ones(5, 5, CV_8U);
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::dilate(s, d, rect, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  });
}

// --- colour twist -----------------------------------------------------------------------------

// A colour balance with a slight mix, in units of 2^-8, and its float form for cv::transform.
constexpr int kTwist[16] = {230, 20, 6, 3, 12, 240, 4, -5, 8, 16, 250, 2, 0, 0, 0, 0};
// A shift of 8 divides every entry by 2^8 = 256, the same divisor the float matrix below uses.
constexpr int kTwistScale = 8;

void BM_IplTwist(benchmark::State& state) {
  // The twist is created before the timing and deleted after it. The lambda holds it by reference,
  // so it must outlive RunOurs.
  IplColorTwist* twist = iplCreateColorTwist(kTwist, kTwistScale);
  RunOurs(state, [&](IplImage* s, IplImage* d) { iplApplyColorTwist(s, d, twist, 0); });
  iplDeleteColorTwist(twist);
}

void BM_CvTransform(benchmark::State& state) {
  cv::Matx34f m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = static_cast<float>(kTwist[4 * r + c] / 256.0);
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) { cv::transform(s, d, m); });
}

// --- geometry ---------------------------------------------------------------------------------

// Three quarters of the picture into a region of that size.
void BM_IplResize(benchmark::State& state) {
  RunOurs(state, [](IplImage* s, IplImage* d) {
    // With no channel of interest and no offset, the region covers 3000 x 2250 pixels at the start
    // of the destination.
    IplROI region{0, 0, 0, kWidth * 3 / 4, kHeight * 3 / 4};
    // The region lives on the lambda's stack, so the destination points at it only for this call.
    // It is cleared on the next line so that no later call sees a pointer to a dead local.
    d->roi = &region;
    // The factors 3/4 across and 3/4 down map the 4000 x 3000 source onto the 3000 x 2250 region.
    iplResize(s, d, 3, 4, 3, 4, IPL_INTER_LINEAR);
    d->roi = nullptr;
  });
}

void BM_CvResize(benchmark::State& state) {
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) {
    // A view into d of the same 3000 x 2250 size. Because its size and type already match, resize
    // writes into d's memory.
    cv::Mat target = d(cv::Rect(0, 0, kWidth * 3 / 4, kHeight * 3 / 4));
    cv::resize(s, target, target.size(), 0, 0, cv::INTER_LINEAR);
  });
}

constexpr double kAngle = 30.0;

void BM_IplRotate(benchmark::State& state) {
  double xShift = 0;
  double yShift = 0;
  // The shifts are computed once, outside the timing, so the rotation turns about the image centre
  // (2000, 1500).
  iplGetRotateShift(kWidth / 2.0, kHeight / 2.0, kAngle, &xShift, &yShift);
  RunOurs(state, [&](IplImage* s, IplImage* d) {
    iplRotate(s, d, kAngle, xShift, yShift, IPL_INTER_LINEAR);
  });
}

void BM_CvWarpAffine(benchmark::State& state) {
  const cv::Mat m =
      cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.0f, kHeight / 2.0f), kAngle, 1.0);
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::warpAffine(s, d, m, d.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  });
}

// A quadrilateral well inside the destination, its corners in the layer's order.
constexpr double kQuad[4][2] = {{300, 150}, {3700, 420}, {3500, 2800}, {500, 2600}};

void BM_IplWarpPerspective(benchmark::State& state) {
  RunOurs(state, [](IplImage* s, IplImage* d) {
    // IPL_R_TO_Q maps the whole source rectangle onto kQuad.
    iplWarpPerspectiveQ(s, d, kQuad, IPL_R_TO_Q, IPL_INTER_LINEAR);
  });
}

cv::Mat QuadPerspective() {
  // Corner i of the rectangle is paired with kQuad[i], so kQuad's order fixes which corner lands
  // where.
  const cv::Point2f from[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
  cv::Point2f to[4];
  for (int i = 0; i < 4; ++i)
    to[i] = cv::Point2f(static_cast<float>(kQuad[i][0]), static_cast<float>(kQuad[i][1]));
  return cv::getPerspectiveTransform(from, to);
}

void BM_CvWarpPerspective(benchmark::State& state) {
  // Without WARP_INVERSE_MAP, warpPerspective inverts this forward matrix itself to find source
  // points.
  const cv::Mat m = QuadPerspective();
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    cv::warpPerspective(s, d, m, d.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  });
}

void BM_IplWarpBilinear(benchmark::State& state) {
  RunOurs(state, [](IplImage* s, IplImage* d) {
    iplWarpBilinearQ(s, d, kQuad, IPL_R_TO_Q, IPL_INTER_LINEAR);
  });
}

// The sampling alone: remap through a ready map of the same quadrilateral (perspective).
void BM_CvRemap(benchmark::State& state) {
  // The inverse maps each destination pixel back to the source. The destination corner (300, 150),
  // for instance, maps back to the source origin (0, 0).
  const cv::Matx33d inverse(cv::Mat(QuadPerspective().inv()));
  // The map is built once before the timing. It takes 4000 * 3000 * 8 = 96,000,000 bytes.
  cv::Mat map(kHeight, kWidth, CV_32FC2);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = map.ptr<cv::Vec2f>(y);
    for (int x = 0; x < kWidth; ++x) {
      const cv::Vec3d p = inverse * cv::Vec3d(x, y, 1);
      // Dividing by the third coordinate turns the homogeneous point into pixel coordinates.
      row[x] = cv::Vec2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
    }
  }
  RunCv(state, [&](const cv::Mat& s, cv::Mat& d) {
    // The single two-channel map carries both x and y, so the second map is left empty.
    cv::remap(s, d, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  });
}

// --- copies -----------------------------------------------------------------------------------

void BM_IplCopy(benchmark::State& state) {
  RunOurs(state, [](IplImage* s, IplImage* d) { iplCopy(s, d); });
}

void BM_CvCopyTo(benchmark::State& state) {
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) { s.copyTo(d); });
}

void BM_IplSet(benchmark::State& state) {
  // Only the destination is touched: every byte of every channel becomes 77.
  RunOurs(state, [](IplImage*, IplImage* d) { iplSet(d, 77); });
}

void BM_CvSetTo(benchmark::State& state) {
  RunCv(state, [](const cv::Mat&, cv::Mat& d) { d.setTo(cv::Scalar::all(77)); });
}

void BM_IplMirror(benchmark::State& state) {
  RunOurs(state, [](IplImage* s, IplImage* d) { iplMirror(s, d, 1); });
}

void BM_CvFlip(benchmark::State& state) {
  // cv::flip with 1 flips around the y axis, mirroring left to right.
  RunCv(state, [](const cv::Mat& s, cv::Mat& d) { cv::flip(s, d, 1); });
}

// Wall time is what the user waits for; figures are medians of five runs.
#define KORVANE_IPL_BENCH(fn)         \
  BENCHMARK(fn)                       \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Repetitions(5)                \
      ->ReportAggregatesOnly(true)
// Ours on one thread (argument 1), then on every core (argument 0).
#define KORVANE_IPL_OURS(fn) KORVANE_IPL_BENCH(fn)->Arg(1)->Arg(0)

// Each of ours runs twice, with argument 1 and then 0, and is followed by its reference, which
// takes no argument. The exact convolutions have no reference. Wall time counts the worker
// threads' time as well, which CPU time on the main thread would not.
KORVANE_IPL_OURS(BM_IplConvolve3x3);
KORVANE_IPL_BENCH(BM_CvFilter2D3x3);
KORVANE_IPL_OURS(BM_IplConvolve7x7);
KORVANE_IPL_BENCH(BM_CvFilter2D7x7);
KORVANE_IPL_OURS(BM_IplConvolveExact3x3);
KORVANE_IPL_OURS(BM_IplConvolveExact7x7);
KORVANE_IPL_OURS(BM_IplFixedGauss5x5);
KORVANE_IPL_BENCH(BM_CvFilter2DGauss5x5);
KORVANE_IPL_OURS(BM_IplMedian5x5);
KORVANE_IPL_BENCH(BM_CvMedianBlur5x5);
KORVANE_IPL_OURS(BM_IplBlur5x5);
KORVANE_IPL_BENCH(BM_CvBlur5x5);
KORVANE_IPL_OURS(BM_IplErode);
KORVANE_IPL_BENCH(BM_CvErode3x3);
KORVANE_IPL_OURS(BM_IplOpen);
KORVANE_IPL_BENCH(BM_CvOpen3x3);
KORVANE_IPL_OURS(BM_IplMax5x5);
KORVANE_IPL_BENCH(BM_CvDilate5x5);
KORVANE_IPL_OURS(BM_IplTwist);
KORVANE_IPL_BENCH(BM_CvTransform);
KORVANE_IPL_OURS(BM_IplResize);
KORVANE_IPL_BENCH(BM_CvResize);
KORVANE_IPL_OURS(BM_IplRotate);
KORVANE_IPL_BENCH(BM_CvWarpAffine);
KORVANE_IPL_OURS(BM_IplWarpPerspective);
KORVANE_IPL_BENCH(BM_CvWarpPerspective);
KORVANE_IPL_OURS(BM_IplWarpBilinear);
KORVANE_IPL_BENCH(BM_CvRemap);
KORVANE_IPL_OURS(BM_IplCopy);
KORVANE_IPL_BENCH(BM_CvCopyTo);
KORVANE_IPL_OURS(BM_IplSet);
KORVANE_IPL_BENCH(BM_CvSetTo);
KORVANE_IPL_OURS(BM_IplMirror);
KORVANE_IPL_BENCH(BM_CvFlip);

}  // namespace
