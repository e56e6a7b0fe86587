/*
 * Stands in for an analytics service by writing down the calls made to it. Each reporting method
 * formats its name and arguments into one line and passes it to Record, which appends it to a log
 * file and to a list in memory. The dependency check is recorded too, and its answer goes back
 * through the main thread's queue.
 */
#include "engine/platform/analytics.h"

#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/main_thread.h"

#include <fmt/format.h>

#include <fstream>

namespace engine::platform {

namespace {
std::shared_ptr<Analytics>& Slot() {
  static auto* slot = new std::shared_ptr<Analytics>();  // lives for the whole process
  return *slot;
}
}  // namespace

Analytics& Analytics::Instance() {
  auto& slot = Slot();
  if (!slot) slot = std::make_shared<LocalAnalytics>();
  return *slot;
}

void Analytics::SetInstance(std::shared_ptr<Analytics> analytics) { Slot() = std::move(analytics); }

void LocalAnalytics::CheckAndFixDependencies(std::function<void(bool available)> callback) {
  Record("CheckAndFixDependencies");
  MainThread::Install();
  // Read now, so the callback gets the setting as it was at the call, not when the queue runs.
  bool available = available_;
  MainThread::Post([callback = std::move(callback), available] {
    if (callback) callback(available);
  });
}

void LocalAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
  Record(fmt::format("SetAnalyticsCollectionEnabled {}", enabled));
}
void LocalAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
  Record(fmt::format("SetUserProperty {} {}", name, value));
}
void LocalAnalytics::SetUserId(std::string_view id) { Record(fmt::format("SetUserId {}", id)); }
void LocalAnalytics::SetSessionTimeoutDuration(int seconds) {
  Record(fmt::format("SetSessionTimeoutDuration {}", seconds));
}
void LocalAnalytics::LogEvent(std::string_view name) { Record(fmt::format("LogEvent {}", name)); }

// An empty data path skips the file, and a failed open only logs a warning; the call is kept in
// calls_ either way.
void LocalAnalytics::Record(std::string line) {
  auto folder = Application::persistentDataPath();
  if (!folder.empty()) {
    std::ofstream out(folder / kLogFileName, std::ios::app);
    if (out)
      out << line << '\n';
    else
      Log::Warningf("<Analytics> can't write {}", (folder / kLogFileName).string());
  }
  // Comes last because the move gives up the text the file write needs.
  calls_.push_back(std::move(line));
}

}  // namespace engine::platform
