#pragma once
// Reading JSON text that came from disk or the network. Parsing never recurses, but copying,
// writing or walking the tree it gives does: text nested deeper than a bound is refused before
// any tree exists. A raw NUL byte, which no JSON text holds, is refused too: the reader would
// take it for the end of the text and silently drop whatever follows it.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kDefaultJsonMaxDepth = 512;
// How deeply arrays and objects may nest in text read by ParseJson: a process-wide setting (main
// thread, at start-up); values below 1 are taken as 1.
int JsonMaxDepth();
void SetJsonMaxDepth(int depth);

// Why the text is refused before parsing ("nested deeper than 512 levels", "a NUL byte"), with
// the offset where that shows in `at`; empty when it may be parsed.
std::string JsonRefusal(std::string_view text, int maxDepth, std::size_t& at);

// J::parse(text, nullptr, allowExceptions) of text that passes the checks. Refused text gives
// a discarded value, or throws J::parse_error when exceptions are allowed.
template <class J>
J ParseJson(std::string_view text, bool allowExceptions = false, int maxDepth = JsonMaxDepth()) {
  std::size_t at = 0;
  std::string why = JsonRefusal(text, maxDepth, at);
  if (!why.empty()) {
    if (allowExceptions) throw J::parse_error::create(101, at, "refused JSON text: " + why, nullptr);
    return J(J::value_t::discarded);
  }
  return J::parse(text, nullptr, allowExceptions);
}

}  // namespace engine
