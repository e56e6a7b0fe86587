/*
 * Gathers log records in memory and sends them to the web API in batches, from a routine that
 * wakes once per frame. Log::Send passes a record to the process-wide LogQueue, which appends it,
 * trims the queue and makes sure the routine runs; the routine calls Pump to move records into a
 * request. The answer either ends the wait or puts the records back and sets a longer one. The
 * activated-player counter bypasses the queue.
 */
#include "net/game_log.h"

#include "core/account.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <utility>

namespace game {

using moxa::WebAPI;
using RC = WebAPI::ResultCode;

// Held by shared_ptr so that an answer arriving after the LogQueue is gone finds an expired weak
// pointer instead of freed memory. A record is counted in queue or in inFlight, not in both.
struct LogQueue::State {
  WebAPI* api = nullptr;
  std::deque<Record> queue;
  std::size_t inFlight = 0;
  std::size_t dropped = 0;
  double backOff = 0;    // seconds of the current wait; 0 after an OK batch
  double waitUntil = 0;  // unscaled time before which nothing is sent
  engine::RoutineId pump = 0;

  // The front is the end that loses records. With 1950 waiting and a failed batch of 200 put back
  // before them, the size is 2150 and the first 150, all from that batch, are erased. dropped is
  // not reset, so the warning is logged at the first loss only.
  void Trim() {
    if (queue.size() <= kMaxRecords) return;
    std::size_t excess = queue.size() - kMaxRecords;
    if (dropped == 0) engine::Log::Warning("<Game.Log> The server takes no logs; the oldest records are dropped.");
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(excess));
    dropped += excess;
  }
};

namespace {

// The raw owner pointer is used only after the state is seen to be alive, because the LogQueue
// holds its state for as long as it exists.
engine::Routine PumpLoop(std::weak_ptr<LogQueue::State> weak, LogQueue* owner) {
  for (;;) {
    co_await engine::NextFrame{};
    if (weak.expired()) co_return;
    owner->Pump();
  }
}

}  // namespace

LogQueue::LogQueue(WebAPI& api) : st_(std::make_shared<State>()) { st_->api = &api; }

LogQueue::~LogQueue() { engine::StopRoutine(st_->pump); }

void LogQueue::EnsurePump() {
  if (engine::IsRoutineRunning(st_->pump)) return;
  st_->pump = engine::StartRoutine(nullptr, PumpLoop(st_, this), "Game.Log");
}

void LogQueue::Send(std::string logID, std::vector<WebAPI::LogValue> values) {
  st_->queue.push_back(Record{std::move(logID), std::move(values)});
  st_->Trim();
  EnsurePump();
}

void LogQueue::Pump() {
  State& st = *st_;
  if (st.queue.empty() || engine::Time::unscaledTime() < st.waitUntil) return;
  // A backlog goes out in pieces the server takes in one request.
  auto end = st.queue.begin() + static_cast<std::ptrdiff_t>(std::min(st.queue.size(), kMaxBatchRecords));
  // The records move to shared storage because the completion needs them again after a failure.
  // Pump does not wait for earlier answers: 450 records leave as 200, 200 and 50 in three passes.
  auto batch =
      std::make_shared<std::vector<Record>>(std::make_move_iterator(st.queue.begin()), std::make_move_iterator(end));
  st.queue.erase(st.queue.begin(), end);
  // Counted before the call, so the completion subtracts from a total that already includes this
  // batch, even if it runs inside SendLog.
  st.inFlight += batch->size();
  std::weak_ptr<State> weak = st_;
  st.api->SendLog(*batch, [weak, batch](RC code) {
    auto s = weak.lock();
    if (!s) return;
    s->inFlight -= batch->size();
    if (code == RC::OK) {
      s->backOff = 0;
      s->waitUntil = 0;
      return;
    }
    // The failed records go out again ahead of the newer ones.
    s->queue.insert(s->queue.begin(), std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
    s->Trim();
    // Failures in a row wait 1, 2, 4, 8, 16, 32 and then 60 seconds, since 64 is capped.
    s->backOff = s->backOff > 0 ? std::min(s->backOff * 2, kMaxBackOffSeconds) : kFirstBackOffSeconds;
    s->waitUntil = engine::Time::unscaledTime() + s->backOff;
  });
}

std::size_t LogQueue::Queued() const { return st_->queue.size(); }
std::size_t LogQueue::InFlight() const { return st_->inFlight; }
std::size_t LogQueue::Dropped() const { return st_->dropped; }

// ---- Game.Log ----

namespace {
Log::PlayTimeSource& PlayTime() {
  static Log::PlayTimeSource source;
  return source;
}
}  // namespace

LogQueue& Log::Queue() {
  static LogQueue queue(WebAPI::Instance());
  return queue;
}

void Log::Send(std::string logID, std::vector<WebAPI::LogValue> values) {
  Queue().Send(std::move(logID), std::move(values));
}

void Log::SendAccountStats() {
  auto account = moxa::Sandbox::Instance()->PlayerAccount();
  if (!account) {
    engine::Log::Warning("<Game.Log.SendAccountStats> No account is loaded.");
    return;
  }
  auto profile = account->Profile();
  auto wallet = account->Wallet();
  double level = profile->Level();
  std::string stage = profile->GetProperty<std::string>(kCurrentStage);
  double diamonds = wallet->GetProperty<double>("DIA");
  double gold = wallet->GetProperty<double>("GLD");
  // Calling an empty std::function throws, so an unset source is tested first.
  std::int64_t playTime = PlayTime() ? PlayTime()() : 0;
  Send(kAccountStatsID, AccountStats(level, stage, diamonds, gold, playTime));
}

void Log::SendTransactionLog(std::optional<std::string> type, double quantity, double balance,
                             std::optional<std::string> source) {
  auto text = [](std::optional<std::string>& s) -> WebAPI::LogValue {
    if (!s) return std::monostate{};
    return std::move(*s);
  };
  Send(kTransactionID, {text(type), quantity, balance, text(source)});
}

void Log::ActivatePlayer(std::function<void(bool)> callback) {
  WebAPI::Instance().UpdateGlobalKeyValue(kActivatedPlayers, 1, [callback = std::move(callback)](RC code, double) {
    if (callback) callback(code == RC::OK);
  });
}

void Log::GetActivatedPlayers(std::function<void(double)> callback) {
  // Adding 0 leaves the counter as it is, so the update call serves as a read.
  WebAPI::Instance().UpdateGlobalKeyValue(kActivatedPlayers, 0,
                                          [callback = std::move(callback)](RC code, double value) {
                                            if (callback) callback(code == RC::OK ? value : -1);
                                          });
}

void Log::SetPlayTimeSource(PlayTimeSource source) { PlayTime() = std::move(source); }

std::vector<WebAPI::LogValue> Log::AccountStats(double level, const std::string& stage, double diamonds, double gold,
                                                std::int64_t playTime) {
  return {level, StageScore(stage), diamonds, gold, playTime};
}

std::int64_t Log::StageScore(const std::string& stage) {
  auto dash = stage.find('-');
  if (dash == std::string::npos) return 0;
  std::int64_t chapter = 0, number = 0;
  const char* b = stage.data();
  const char* e = b + stage.size();
  auto r1 = std::from_chars(b, b + dash, chapter);
  auto r2 = std::from_chars(b + dash + 1, e, number);
  // Both numbers must parse and end exactly where their part ends. "3-12" gives 3 * 100 + 12 =
  // 312, while "3-", "-5" and "1-2-3" give 0.
  if (r1.ec != std::errc() || r1.ptr != b + dash || r2.ec != std::errc() || r2.ptr != e) return 0;
  return chapter * 100 + number;
}

}  // namespace game
