/*
 * Gives the harnesses a way to stop on a broken property, a splitter for inputs that carry several
 * texts, and one temporary folder per process.
 */
#include "engine/application.h"
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace moxa::fuzz {

void Broken(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: broken property: %s\n", file, line, what);
  std::abort();
}

std::vector<std::string_view> Parts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  // Stops one short of count, leaving the remainder whole: "a NUL b NUL c" with count 2 gives "a"
  // and "b NUL c".
  while (parts.size() + 1 < count) {
    auto nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

const char* ScratchDir() {
  // Never destroyed, so the removal at exit still finds it.
  static const std::string* dir = [] {
    auto* pattern = new std::string((std::filesystem::temp_directory_path() / "moxa-fuzz-XXXXXX").string());
    // mkdtemp replaces the X's in this buffer, so the string then holds the real path.
    if (!mkdtemp(pattern->data())) std::abort();
    engine::Application::SetPersistentDataPath(*pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return pattern;
  }();
  return dir->c_str();
}

}  // namespace moxa::fuzz
