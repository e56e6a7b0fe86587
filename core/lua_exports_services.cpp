// The scripts' face of the framework services: the localizer, the platform utilities and the
// named event bus.
#include "core/kortex.h"
#include "core/localizer.h"
#include "core/lua/bind.h"
#include "core/lua_exports_services.h"
#include "core/platform_utils.h"
#include "engine/game_object.h"

#include <optional>
#include <string>

namespace moxa {

namespace {

using lua::Value;
using Key = std::optional<std::string>;

FormatArg ToFormatArg(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return {};
    case Value::Type::Boolean: return v.AsBoolean();
    case Value::Type::Integer: return static_cast<long long>(v.AsInteger());
    case Value::Type::Number: return v.AsNumber();
    case Value::Type::String: return v.AsString();
    default: return v.ToString();
  }
}

// Scripts pass the arguments one by one (up to six; trailing nils read as absent, which
// scripts cannot tell apart anyway), or as one array.
FormatArgs ToFormatArgs(std::vector<Value> values) {
  while (!values.empty() && values.back().IsNil()) values.pop_back();
  FormatArgs out;
  if (values.size() == 1 && values[0].IsTable()) {
    const lua::Table& t = values[0].AsTable();
    for (std::int64_t k = 1, n = t.Length(); k <= n; ++k) out.push_back(ToFormatArg(t.Get(k)));
    return out;
  }
  for (const Value& v : values) out.push_back(ToFormatArg(v));
  return out;
}

std::optional<std::string_view> KeyView(const Key& key) {
  return key ? std::optional<std::string_view>(*key) : std::nullopt;
}

void RegisterLocalizer() {
  // Scripts hand scene objects to the localizer and get them back from the platform.
  lua::EngineClass<engine::GameObject>("Engine.GameObject");
  lua::StaticClass<Localizer>("MOXA.Localizer")
      .Static("GetLocalizedString",
              [](const Key& k, Value a, Value b, Value c, Value d, Value e, Value f) {
                return Localizer::GetLocalizedString(KeyView(k), ToFormatArgs({a, b, c, d, e, f}));
              })
      .Static("Attach",
              [](engine::GameObject* o, const Key& k, Value a, Value b, Value c, Value d) {
                Localizer::Attach(o, KeyView(k), ToFormatArgs({a, b, c, d}));
              })
      .Static("Import", [](const std::string& name) { return Localizer::Import(name); })
      .Static("Refresh", [](engine::GameObject* o) { Localizer::Refresh(o); });
}

void RegisterPlatform() {
  lua::ValueClass<TimeSpan>("MOXA.TimeSpan")
      .ReadOnly("Ticks", [](const TimeSpan& t) { return t.Ticks; })
      .ReadOnly("TotalSeconds", &TimeSpan::TotalSeconds)
      .ReadOnly("TotalMinutes", &TimeSpan::TotalMinutes)
      .ReadOnly("TotalHours", &TimeSpan::TotalHours)
      .ReadOnly("TotalDays", &TimeSpan::TotalDays)
      .ReadOnly("Days", &TimeSpan::Days)
      .ReadOnly("Hours", &TimeSpan::Hours)
      .ReadOnly("Minutes", &TimeSpan::Minutes)
      .ReadOnly("Seconds", &TimeSpan::Seconds)
      .ReadOnly("Milliseconds", &TimeSpan::Milliseconds);
  lua::StaticClass<Platform>("MOXA.Platform")
      .StaticReadOnly("SecondsToTicks", [] { return Platform::SecondsToTicks; })
      .StaticReadOnly("SerialNumber", &Platform::SerialNumber)
      .StaticReadOnly("UnixTimeSeconds", &Platform::UnixTimeSeconds)
      .Static("GetTimeSpan", &Platform::GetTimeSpan)
      .Static("InstantiateSingletonAsset",
              [](const std::string& name, std::function<void(engine::GameObject*)> callback) {
                Platform::InstantiateSingletonAsset(name, std::move(callback));
              })
      // nil for text that is no version.
      .Static("VersionStringToVersionCode",
              [](const std::string& v) { return Platform::VersionStringToVersionCode(v); });
}

void RegisterBus() {
  lua::SingletonClass<Kortex::Event>("MOXA.Kortex.Event")
      .Method("Register", [](Kortex::Event& e, lua::Function fn) { e.Register(Kortex::Handler(std::move(fn))); })
      .Method("Unregister", [](Kortex::Event& e, lua::Function fn) { e.Unregister(Kortex::Handler(std::move(fn))); })
      .Method("Invoke", [](Kortex::Event& e) { e.Invoke({}); })
      .Method("Invoke", [](Kortex::Event& e, Value p) { e.Invoke(p); });
  lua::SingletonClass<Kortex>("MOXA.Kortex")
      .StaticReadOnly("Instance", []() -> Kortex& { return Kortex::Instance(); })
      .Indexer([](Kortex& k, const std::string& name) -> Kortex::Event& { return k[name]; })
      .Method("Register",
              [](Kortex& k, const std::string& name, lua::Function fn) { k.Register(name, Kortex::Handler(std::move(fn))); })
      .Method("Unregister",
              [](Kortex& k, const std::string& name, lua::Function fn) { k.Unregister(name, Kortex::Handler(std::move(fn))); })
      .Method("Invoke", [](Kortex& k, const std::string& name) { k.Invoke(name); })
      .Method("Invoke", [](Kortex& k, const std::string& name, Value p) { k.Invoke(name, p); });
  lua::SingletonClass<Helpdesk>("MOXA.Helpdesk")
      .StaticReadOnly("Instance", []() -> Helpdesk& { return Helpdesk::Instance(); })
      .Method("Initialize", &Helpdesk::Initialize);
}

}  // namespace

void RegisterServiceLuaExports() {
  RegisterLocalizer();
  RegisterPlatform();
  RegisterBus();
}

}  // namespace moxa
