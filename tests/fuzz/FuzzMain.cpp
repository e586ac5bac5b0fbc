// One libFuzzer program per entry point; KORVANE_FUZZ_TARGET names it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return korvane::fuzz::KORVANE_FUZZ_TARGET(data, size);
}
