#pragma once
// Source and build folders of this checkout, compiled in by CMake; the environment variables
// of the same names (set by ctest) take precedence.
#include <cstdlib>
#include <filesystem>

namespace moxa::test {

inline std::filesystem::path SourceDir() {
  const char* env = std::getenv("MOXA_SOURCE_DIR");
  return env ? env : MOXA_SOURCE_DIR;
}

inline std::filesystem::path BinaryDir() {
  const char* env = std::getenv("MOXA_BINARY_DIR");
  return env ? env : MOXA_BINARY_DIR;
}

}  // namespace moxa::test
