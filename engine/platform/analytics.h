#pragma once
// The analytics service. On this platform LocalAnalytics stands in for it: it records every
// call (tests and scripted runs read them back) and appends one line per call to a log file
// in the persistent data folder. Whether its dependency check passes is a setting.
//
//   auto& analytics = engine::platform::Analytics::Instance();
//   analytics.CheckAndFixDependencies([&](bool available) { if (available) analytics.LogEvent("login"); });
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

class Analytics {
 public:
  static constexpr const char* kEventLogin = "login";
  static constexpr const char* kUserPropertySignUpMethod = "sign_up_method";

  virtual ~Analytics() = default;
  // The callback runs on the main thread at the start of a later frame.
  virtual void CheckAndFixDependencies(std::function<void(bool available)> callback) = 0;
  virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
  virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
  virtual void SetUserId(std::string_view id) = 0;
  virtual void SetSessionTimeoutDuration(int seconds) = 0;
  virtual void LogEvent(std::string_view name) = 0;

  // The one set with SetInstance, else a LocalAnalytics made on first use.
  static Analytics& Instance();
  // nullptr goes back to the local one. Main thread only.
  static void SetInstance(std::shared_ptr<Analytics> analytics);
};

class LocalAnalytics final : public Analytics {
 public:
  static constexpr const char* kLogFileName = "analytics.log";

  void CheckAndFixDependencies(std::function<void(bool available)> callback) override;
  void SetAnalyticsCollectionEnabled(bool enabled) override;
  void SetUserProperty(std::string_view name, std::string_view value) override;
  void SetUserId(std::string_view id) override;
  void SetSessionTimeoutDuration(int seconds) override;
  void LogEvent(std::string_view name) override;

  // What the next dependency checks report (available at first).
  void SetDependenciesAvailable(bool available) { available_ = available; }
  // Every call so far, oldest first, as "SetUserId <id>", "LogEvent login" and so on.
  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  void Record(std::string line);
  bool available_ = true;
  std::vector<std::string> calls_;
};

}  // namespace engine::platform
