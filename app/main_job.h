#pragma once
// The client's default headless run: the road from start-up to a saved account, step by step,
// each step printed as one line. Later the boot and sign-in scenes take these steps over.
#include <chrono>
#include <cstdint>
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

// The idle stage battle behind the lobby while the run's frames go: a line per stage won
// ("stage 1-3 won: +120 GLD, +40 EXP") and per defeat, from the saved profile and wallet.
class BattleWatch {
 public:
  explicit BattleWatch(std::FILE* out);
  ~BattleWatch();
  BattleWatch(const BattleWatch&) = delete;
  BattleWatch& operator=(const BattleWatch&) = delete;
  // Stops watching, waits (at most that many seconds of wall time) until the server took the
  // account's save and prints the summary; false, with a line, when the save did not come.
  bool Finish(double realTimeout);

 private:
  struct Standing {
    std::string stage;
    std::int64_t gold = 0, exp = 0, deaths = 0;
    int level = 0;
  };
  static Standing Read();
  void Frame();
  std::FILE* out_;
  std::uint64_t hook_ = 0;
  Standing last_;
  int won_ = 0;
  bool started_ = false;
};

}  // namespace moxa::app
