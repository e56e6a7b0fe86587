// Every harness over its committed seed corpus and its regressions (fuzz/corpus/NAME,
// fuzz/regressions/NAME): what CI runs instead of fuzzing. A fault aborts the program with the
// input's path printed just before.
#include "engine/files.h"
#include "fuzz/harness.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace moxa::fuzz {
namespace {

std::vector<std::filesystem::path> Inputs(const std::string& name) {
  std::vector<std::filesystem::path> out;
  for (const char* kind : {"corpus", "regressions"}) {
    auto dir = test::SourceDir() / "fuzz" / kind / name;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file()) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class Replay : public ::testing::TestWithParam<Entry> {};

TEST_P(Replay, CorpusAndRegressionsRunClean) {
  const Entry& harness = GetParam();
  auto inputs = Inputs(std::string(harness.name));
  EXPECT_FALSE(inputs.empty()) << "no seed corpus for " << harness.name;
  for (const auto& path : inputs) {
    auto bytes = engine::files::Read(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    harness.run(*bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, Replay, ::testing::ValuesIn(Harnesses()),
                         [](const ::testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace moxa::fuzz
