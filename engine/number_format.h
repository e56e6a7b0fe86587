#pragma once
// Numbers as the interface writes them.
#include <cstdint>
#include <string>

namespace engine {

// Whole number with thousands separators, invariant culture ("N0"): 1234567 -> "1,234,567".
std::string FormatN0(std::int64_t value);

}  // namespace engine
