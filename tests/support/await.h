#pragma once
// Waiting for answers that arrive inside frames (the HTTP client, platform services).
#include "engine/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <type_traits>

namespace moxa::test {

// Steps frames until `done` or ten seconds of real time pass; true when it held.
inline bool DriveUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine::Runtime::Get().Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Starts one call that answers through callback(code, values...) and waits for it: what it
// gave. Fails the test unless it answers exactly once, and not inside the call.
template <typename Code, typename... Values>
std::tuple<Code, std::decay_t<Values>...> AwaitOnce(
    const std::type_identity_t<std::function<void(std::function<void(Code, Values...)>)>>& start) {
  int calls = 0;
  std::tuple<Code, std::decay_t<Values>...> got{};
  start([&](Code code, Values... values) {
    ++calls;
    got = {code, std::move(values)...};
  });
  EXPECT_EQ(calls, 0) << "answered inside the call";
  EXPECT_TRUE(DriveUntil([&] { return calls > 0; }));
  engine::Runtime::Get().RunFrames(2);  // a second answer would show up here
  EXPECT_EQ(calls, 1);
  return got;
}

}  // namespace moxa::test
