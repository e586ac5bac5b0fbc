// korvane-cli as a whole process: a 4000 x 3000 JPEG read, sharpened by the 3x3 "Sharpen" and
// written at quality 90, against the bare libjpeg decode, one cv::filter2D 3x3 and the bare
// libjpeg encode of the same file in this process; and a batch of eight such files on two
// workers against the same batch on one.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "BareJpeg.h"

extern char** environ;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kQuality = 90;
constexpr int kBatch = 8;

const std::filesystem::path& Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("korvane-cli-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::vector<std::uint8_t> Encode(const cv::Mat& bgr) {
  return korvane::bench::BareJpegEncode(bgr.cols, bgr.rows, kQuality,
                                        [&](int y) { return bgr.ptr<std::uint8_t>(y); });
}

cv::Mat Decode(const std::vector<std::uint8_t>& file) {
  cv::Mat bgr(kHeight, kWidth, CV_8UC3);
  korvane::bench::BareJpegDecode(file, kHeight, [&](int y) { return bgr.ptr<std::uint8_t>(y); });
  return bgr;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The photo-like picture in eight files.
const std::vector<std::filesystem::path>& Photos() {
  static const std::vector<std::filesystem::path> files = [] {
    cv::Mat bgr(kHeight, kWidth, CV_8UC3);
    korvane::bench::PaintPhotoLike(kWidth, kHeight, [&](int y) { return bgr.ptr<std::uint8_t>(y); });
    const std::vector<std::uint8_t> bytes = Encode(bgr);
    std::vector<std::filesystem::path> paths;
    for (int k = 0; k < kBatch; ++k) {
      paths.push_back(Folder() / ("photo" + std::to_string(k) + ".jpg"));
      WriteFile(paths.back(), bytes);
    }
    return paths;
  }();
  return files;
}

bool RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), KORVANE_CLI);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, KORVANE_CLI, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CliSharpenJpeg(benchmark::State& state) {
  const std::string in = Photos()[0].string();
  const std::string out = (Folder() / "cli-out.jpg").string();
  for (auto _ : state)
    if (!RunCli({"apply", in, out, "Sharpen", "--set", "JPEG_Quality=" + std::to_string(kQuality)}))
      state.SkipWithError("korvane-cli failed");
}
BENCHMARK(BM_CliSharpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same file through the bare libraries, the "Sharpen" kernel (-1 around 12,
// divided by 4) by cv::filter2D.
void BM_BareSharpenJpeg(benchmark::State& state) {
  const std::filesystem::path in = Photos()[0];
  const std::filesystem::path out = Folder() / "bare-out.jpg";
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 12, -1, -1, -1, -1) / 4.0f;
  for (auto _ : state) {
    const cv::Mat bgr = Decode(ReadFile(in));
    cv::Mat sharp;
    cv::filter2D(bgr, sharp, -1, kernel, cv::Point(1, 1), 0, cv::BORDER_REPLICATE);
    WriteFile(out, Encode(sharp));
  }
}
BENCHMARK(BM_BareSharpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight files side by side, on 1 and 2 workers.
void BM_CliBatch(benchmark::State& state) {
  std::vector<std::string> args{"--threads", std::to_string(state.range(0)), "apply", "-o",
                                (Folder() / "batch").string()};
  for (const auto& file : Photos()) args.push_back(file.string());
  args.insert(args.end(), {"--op", "Sharpen", "--set", "JPEG_Quality=" + std::to_string(kQuality)});
  for (auto _ : state)
    if (!RunCli(args)) state.SkipWithError("korvane-cli failed");
}
BENCHMARK(BM_CliBatch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
