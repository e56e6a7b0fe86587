#pragma once
// What the web API answer harness and the seed writer share: the client's identity in the
// harness, and the operations an input can pick (its first byte), each posting one request.
#include "net/web_api.h"

#include <functional>
#include <string_view>
#include <vector>

namespace moxa::fuzz::webapi_answer {

inline constexpr const char* kUid = "fuzz-uid-0123456789";
inline constexpr const char* kIkey = "fuzz-ikey-abcdef";
inline constexpr const char* kSession = "fuzz-session";

struct Operation {
  std::string_view name;
  // Starts the call; `done` is what its callback calls, once.
  std::function<void(WebAPI& api, std::function<void()> done)> start;
};
// Index = the input's first byte modulo the count.
const std::vector<Operation>& Operations();

}  // namespace moxa::fuzz::webapi_answer
