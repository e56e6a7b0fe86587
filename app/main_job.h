#pragma once
// The client's default headless run: the road from start-up to a saved account, step by step,
// each step printed as one line. Later the boot and sign-in scenes take these steps over.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace moxa::app {

using StepClock = std::chrono::steady_clock;

// Logs a step of the run at info level with its time since `started`, on a monotonic clock.
void LogStep(StepClock::time_point started, std::string_view what);

struct MainJobOptions {
  StepClock::time_point started = StepClock::now();  // the process's start, for the step times
  std::string server;                                // the game server's address
  std::string site;                                  // the publisher's web site; empty: the game server's address
  double realTimeout = 60;                           // seconds of wall time any one step may take
  bool progressBar = true;                           // draw the patch progress on the terminal
  std::FILE* out = stdout;
};

// Returns the process exit code: 0 when every step went through.
int RunMainJob(const MainJobOptions& options);

}  // namespace moxa::app
