#pragma once
// The bundled package of this build, opened as a device without a patch server opens it.
#include "core/nexus.h"
#include "engine/application.h"
#include "engine/runtime.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace moxa::test {

inline ::testing::AssertionResult OpenPackage(Nexus& nexus) {
  engine::Application::SetPackagePath(BinaryDir() / "package");
  nexus.Initialize("", true);
  // Cache loads and package copies finish on worker threads: wait in real time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!nexus.Ready() && !nexus.Failed() && std::chrono::steady_clock::now() < deadline) {
    nexus.Update();
    engine::Runtime::Get().Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (nexus.Ready()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the package did not open: " << nexus.Error();
}

}  // namespace moxa::test
