#pragma once
// Version texts and the codes they read as: one table for every place that reads versions
// (the scripts' Platform.VersionStringToVersionCode and the version gate).
#include <cstdint>
#include <optional>
#include <vector>

namespace moxa::test {

struct VersionCase {
  const char* text;
  std::optional<std::int32_t> code;
};

inline const std::vector<VersionCase>& VersionCases() {
  static const std::vector<VersionCase> cases = {
      {"1.2.3", 1002003},
      {"2.10", 2010},
      {"7", 7},
      {"1.10.0", 1010000},
      {"1.9.99", 1009099},
      {"0.0.1", 1},
      {"0.0.0", 0},
      {"01.002", 1002},
      {"2147483647", 2147483647},
      // Parts past 999 run into the next one, in wrapping 32-bit arithmetic.
      {"5000.0.0", static_cast<std::int32_t>(5000000000LL & 0xFFFFFFFF)},
      {"1.2.3.4", std::nullopt},
      {"5.0.0.0", std::nullopt},
      {"", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1", std::nullopt},
      {"1.x", std::nullopt},
      {"1.2.3b", std::nullopt},
      {"1.-2", std::nullopt},
      {"+1.-2", std::nullopt},
      {"+1.2", std::nullopt},
      {" 1.2", std::nullopt},
      {"1.2 ", std::nullopt},
      {"1. 2", std::nullopt},
      {"1.2147483648", std::nullopt},
      {"99999999999.1", std::nullopt},
  };
  return cases;
}

}  // namespace moxa::test
