// libFuzzer's entry points for one harness, built once per harness with MOXA_FUZZ_HARNESS naming
// its function (fuzz/CMakeLists.txt).
#include "engine/log.h"
#include "fuzz/harness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refusals log a line each; at fuzzing speed that is most of the time spent.
  engine::Log::SetLevel(engine::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  moxa::fuzz::MOXA_FUZZ_HARNESS(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
