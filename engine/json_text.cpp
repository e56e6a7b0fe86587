/*
 * Scans text once, building no tree, for nesting past a limit or a NUL byte, and holds the
 * process-wide default limit in an atomic.
 */
#include "engine/json_text.h"

#include <algorithm>
#include <atomic>

namespace engine {

namespace {
std::atomic<int> g_maxDepth{kDefaultJsonMaxDepth};
}  // namespace

int JsonMaxDepth() { return g_maxDepth.load(std::memory_order_relaxed); }

void SetJsonMaxDepth(int depth) { g_maxDepth.store(std::max(1, depth), std::memory_order_relaxed); }

std::string JsonRefusal(std::string_view text, int maxDepth, std::size_t& at) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') {
      at = i;
      return "a NUL byte";
    }
    // Brackets inside a string are text, so they never reach the depth count.
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        // With maxDepth 2, "[[[" is refused at offset 2, while "[[],[]]" passes because each
        // closing bracket lowers the depth again.
        if (++depth > maxDepth) {
          at = i;
          return "nested deeper than " + std::to_string(maxDepth) + " levels";
        }
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return {};
}

}  // namespace engine
