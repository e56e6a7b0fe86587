/*
 * Points the engine at a new temporary folder before each test, reloads the preferences and resets
 * the runtime, then resets again and deletes the folder.
 */
#pragma once
// Fresh engine runtime per test, with a data folder of its own.
#include "engine/application.h"
#include "engine/preferences.h"
#include "engine/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace moxa::test {

inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::random_device rd;
  // Two random numbers keep folders of tests running at the same time apart.
  auto dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir_ = MakeTempDir("moxa-test");
    engine::Application::SetPersistentDataPath(dataDir_);
    engine::Preferences::Reload();
    engine::Runtime::Reset();
  }
  void TearDown() override {
    engine::Runtime::Reset();
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
  engine::Runtime& rt() { return engine::Runtime::Get(); }
  void Frames(int n) { rt().RunFrames(n); }
  std::filesystem::path dataDir_;
};

}  // namespace moxa::test
