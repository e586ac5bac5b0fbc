// Every entry point over its kept corpus: the small inputs that once crashed a reader or that
// reach its corners. Under the sanitizers of the test build, a regression aborts here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace korvane::fuzz {

// Test names and listings show the entry's name, not its bytes.
void PrintTo(const TFuzzEntry& entry, std::ostream* os) {
  *os << entry.name;
}

namespace {

class Replay : public ::testing::TestWithParam<TFuzzEntry> {};

TEST_P(Replay, KeptCorpusRunsClean) {
  const std::filesystem::path dir = std::filesystem::path(KORVANE_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().target(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, Replay,
                         ::testing::ValuesIn(FuzzEntries().begin(), FuzzEntries().end()),
                         [](const ::testing::TestParamInfo<TFuzzEntry>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace korvane::fuzz
