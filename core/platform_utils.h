#pragma once
// MOXA.Platform: process-wide utilities (entity serial numbers, Unix time, time spans,
// process-lived objects made from templates, comparable version codes).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}

namespace moxa {

// A signed length of time in ticks of 100 ns.
struct TimeSpan {
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;

  std::int64_t Ticks = 0;

  double TotalSeconds() const { return static_cast<double>(Ticks) / kTicksPerSecond; }
  double TotalMinutes() const { return TotalSeconds() / 60; }
  double TotalHours() const { return TotalSeconds() / 3600; }
  double TotalDays() const { return TotalSeconds() / 86400; }
  // The parts, each carrying the sign of the whole span.
  std::int64_t Days() const { return Ticks / (kTicksPerSecond * 86400); }
  int Hours() const { return static_cast<int>(Ticks / (kTicksPerSecond * 3600) % 24); }
  int Minutes() const { return static_cast<int>(Ticks / (kTicksPerSecond * 60) % 60); }
  int Seconds() const { return static_cast<int>(Ticks / kTicksPerSecond % 60); }
  int Milliseconds() const { return static_cast<int>(Ticks / 10'000 % 1000); }

  friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

class Platform {
 public:
  static constexpr std::int64_t SecondsToTicks = TimeSpan::kTicksPerSecond;

  // The next running number of the process: 1, 2, 3, ... wrapping past the largest 32-bit value.
  static std::int32_t SerialNumber();
  // Now (the engine's UTC clock) in whole seconds since 1970-01-01 00:00:00 UTC.
  static std::int64_t UnixTimeSeconds();
  // t1 - t0 as a span; negative when t1 lies before t0. Spans beyond what ticks can hold
  // are clamped to the largest one.
  static TimeSpan GetTimeSpan(std::int64_t t0, std::int64_t t1);
  // In a later frame: a copy of the template of that name at the top of the active scene,
  // kept across scene loads, handed to the callback; the callback gets null when no archive
  // holds the template or it cannot be built. A null callback is not called.
  static void InstantiateSingletonAsset(std::string templateName, std::function<void(engine::GameObject*)> callback);
  // "1.2.3" -> 1002003: the dot-separated parts from the last, each worth 1000 times the
  // next (32-bit, wrapping). Nothing for more than three parts or a part that is not digits
  // within 32 bits ("", "1..2", "1.2.3b", "+1", "1.2.3.4"). The version gate reads versions
  // with it too.
  static constexpr std::size_t kMaxVersionParts = 3;
  static std::optional<std::int32_t> VersionStringToVersionCode(std::string_view version);
};

}  // namespace moxa
