#pragma once
// Game.Log: game-analytics records (account statistics, currency transactions) batched to the
// server's log endpoint, at most one batch per frame, and the server-wide counter of
// activated players.
//
// A LogQueue batches for one web API client; Game.Log is the process's queue over
// WebAPI::Instance(). A batch holds at most kMaxBatchRecords records, so a backlog is never
// refused as too large. A failed batch goes back in front of what was queued since, and the
// queue waits before sending again, longer after each failure in a row (1 s doubling to
// 60 s); an OK batch ends the wait. The queue holds at most kMaxRecords records: when a
// failing server lets it grow past that, the oldest records go first.
#include "net/web_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {

class LogQueue {
 public:
  using Record = moxa::WebAPI::LogEntry;
  static constexpr std::size_t kMaxRecords = 2000;
  // Records per batch; the rest wait for the next frames.
  static constexpr std::size_t kMaxBatchRecords = 200;
  static constexpr double kFirstBackOffSeconds = 1;
  static constexpr double kMaxBackOffSeconds = 60;

  explicit LogQueue(moxa::WebAPI& api);
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Appends a record; the pump starts with the first one (again after a runtime reset).
  void Send(std::string logID, std::vector<moxa::WebAPI::LogValue> values);
  // One pass of the pump (it runs once per frame): sends what is queued as one batch, unless
  // the queue is empty or waiting after a failure.
  void Pump();

  std::size_t Queued() const;
  std::size_t InFlight() const;
  // Records dropped because the queue was full.
  std::size_t Dropped() const;

  struct State;

 private:
  void EnsurePump();
  std::shared_ptr<State> st_;
};

class Log {
 public:
  static constexpr const char* kAccountStatsID = "1";
  static constexpr const char* kTransactionID = "2";
  static constexpr const char* kActivatedPlayers = "ActivatedPlayers";
  static constexpr const char* kCurrentStage = "GameStartCurrentStage";

  // The process's queue (over WebAPI::Instance()), made on first use.
  static LogQueue& Queue();

  static void Send(std::string logID, std::vector<moxa::WebAPI::LogValue> values);
  // Log "1": account level, stage score, "DIA", "GLD", own play time.
  static void SendAccountStats();
  // Log "2"; a missing type or source goes as 0.
  static void SendTransactionLog(std::optional<std::string> type, double quantity, double balance,
                                 std::optional<std::string> source);
  // Raises "ActivatedPlayers" by 1: true when the server said OK.
  static void ActivatePlayer(std::function<void(bool)> callback);
  // Reads "ActivatedPlayers": its value, or -1 when the request failed.
  static void GetActivatedPlayers(std::function<void(double)> callback);

  // The play time of the player's own public profile, from the cache of public profiles
  // that the game-data service keeps; until it registers itself the play time is 0.
  using PlayTimeSource = std::function<std::int64_t()>;
  static void SetPlayTimeSource(PlayTimeSource source);

  // The five values of log "1" for the given level, stage text and balances.
  static std::vector<moxa::WebAPI::LogValue> AccountStats(double level, const std::string& stage, double diamonds,
                                                          double gold, std::int64_t playTime);
  // "c-s" as c x 100 + s; 0 for text that is not a stage.
  static std::int64_t StageScore(const std::string& stage);
};

}  // namespace game
