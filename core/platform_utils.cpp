/*
 * Supplies process-wide helpers: a running number, time arithmetic, objects built from templates,
 * and comparable version codes. The running number is the one piece of state kept here; the clock
 * and the asset source are looked up at the moment of use. Time spans clamp on overflow and
 * version codes wrap, while template loading reports its outcome through a callback in a later
 * frame.
 */
#include "core/platform_utils.h"

#include "core/asset_source.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scheduler.h"
#include "engine/template.h"

#include <limits>
#include <vector>

namespace moxa {

namespace {
std::uint32_t g_serialNumber = 0;
}

// Counting in unsigned keeps the wrap well defined: after 2147483647 the returned numbers turn
// negative, and 0 comes up once all 32 bits are used.
std::int32_t Platform::SerialNumber() { return static_cast<std::int32_t>(++g_serialNumber); }

std::int64_t Platform::UnixTimeSeconds() { return engine::Runtime::Get().clock().UnixSeconds(); }

TimeSpan Platform::GetTimeSpan(std::int64_t t0, std::int64_t t1) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t seconds = 0, ticks = 0;
  // On overflow the stored difference has wrapped and its sign means nothing, so the inputs decide
  // which end to clamp to.
  if (__builtin_sub_overflow(t1, t0, &seconds)) return TimeSpan{t1 > t0 ? kMax : kMin};
  // From 100 to 103 gives 3 seconds and 30000000 ticks. Here the seconds are still exact, so their
  // sign picks the end.
  if (__builtin_mul_overflow(seconds, SecondsToTicks, &ticks)) return TimeSpan{seconds > 0 ? kMax : kMin};
  return TimeSpan{ticks};
}

void Platform::InstantiateSingletonAsset(std::string templateName, std::function<void(engine::GameObject*)> callback) {
  // Answers in a later frame, like an archive load would; real time, so a paused game
  // still gets its object.
  engine::Invoke(
      nullptr, 0,
      [name = std::move(templateName), callback = std::move(callback)] {
        // Looked up when the call runs, so a source set after the request still counts.
        AssetSource* source = AssetSource::Current();
        std::optional<std::string> text = source ? source->LoadBytes(name, asset_type::kPrefab) : std::nullopt;
        engine::GameObject* copy = nullptr;
        if (text) {
          std::vector<engine::DocumentError> errors;
          std::unique_ptr<engine::GameObject> built = engine::Templates::Build(name, *text, &errors);
          if (built) {
            copy = engine::GameObject::Place(std::move(built), nullptr);
            copy->DontDestroyOnLoad();
          } else {
            for (const auto& e : errors)
              engine::Log::Errorf("<MOXA.Platform.InstantiateSingletonAsset> {}", e.ToString());
          }
        }
        if (callback) callback(copy);
      },
      true);
}

std::optional<std::int32_t> Platform::VersionStringToVersionCode(std::string_view version) {
  std::vector<std::string_view> parts;
  for (std::size_t begin = 0;;) {
    std::size_t dot = version.find('.', begin);
    parts.push_back(version.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin));
    if (dot == std::string_view::npos) break;
    if (parts.size() == kMaxVersionParts) return std::nullopt;
    begin = dot + 1;
  }
  std::uint32_t sum = 0, factor = 1;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    // Digits only: no sign, no white space.
    if (it->empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : *it) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      // Checked after each digit, so a long run of digits is refused before the 64-bit value can
      // overflow.
      if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    // "1.2.3" adds 3, then 2000, then 1000000. Missing parts are not filled in: "1.2" gives 1002.
    sum += static_cast<std::uint32_t>(value) * factor;
    factor *= 1000u;
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace moxa
