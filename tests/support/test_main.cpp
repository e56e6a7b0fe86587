// Test entry point: quiet engine log by default (MOXA_TEST_LOG=info shows it).
#include "engine/log.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  engine::LogLevel level = engine::LogLevel::Off;
  if (const char* env = std::getenv("MOXA_TEST_LOG")) engine::Log::ParseLevel(env, level);
  engine::Log::SetLevel(level);
  return RUN_ALL_TESTS();
}
