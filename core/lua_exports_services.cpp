// The scripts' face of the framework services: the localizer, the platform utilities and the
// named event bus.
#include "core/account.h"
#include "core/kortex.h"
#include "core/localizer.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "core/lua_exports_services.h"
#include "core/platform_utils.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "engine/game_object.h"

#include <optional>
#include <string>

namespace moxa {

namespace {

using lua::Value;
using Key = std::optional<std::string>;

// Keeps the script's type where there is a matching kind: integers and floating numbers stay
// separate, and nil becomes an empty argument. Tables, functions and objects fall to the default
// branch and are passed as their ToString text.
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
  // Only the nils at the end are gone by now. A nil in the middle stays, so later arguments keep
  // their positions: ("a", nil, 3, nil, nil, nil) gives three arguments, the second empty.
  FormatArgs out;
  // A table counts as the argument list only when it is the sole argument; beside another value it
  // is formatted as text.
  if (values.size() == 1 && values[0].IsTable()) {
    const lua::Table& t = values[0].AsTable();
    // Script arrays start at 1. The length is read once, and a nil within it still produces an
    // empty argument to hold its place.
    for (std::int64_t k = 1, n = t.Length(); k <= n; ++k) out.push_back(ToFormatArg(t.Get(k)));
    return out;
  }
  for (const Value& v : values) out.push_back(ToFormatArg(v));
  return out;
}

// The view borrows key's characters, so key must outlive the use of the result; the bindings below
// pass their own parameter, which lasts for the call. A missing key stays nullopt instead of
// turning into empty text.
std::optional<std::string_view> KeyView(const Key& key) {
  return key ? std::optional<std::string_view>(*key) : std::nullopt;
}

void RegisterLocalizer() {
  // Scripts hand scene objects to the localizer and get them back from the platform.
  lua::EngineClass<engine::GameObject>("Engine.GameObject");
  // Each binding lists its format values as separate parameters and gathers them for ToFormatArgs:
  // six for GetLocalizedString, four for Attach.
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
  // Unregister wraps the function in a new Handler instead of receiving the one given to Register,
  // so removal has to recognise the function by comparison, not by the Handler object.
  lua::SingletonClass<Kortex::Event>("MOXA.Kortex.Event")
      .Method("Register", [](Kortex::Event& e, lua::Function fn) { e.Register(Kortex::Handler(std::move(fn))); })
      .Method("Unregister", [](Kortex::Event& e, lua::Function fn) { e.Unregister(Kortex::Handler(std::move(fn))); })
      .Method("Invoke", [](Kortex::Event& e) { e.Invoke({}); })
      .Method("Invoke", [](Kortex::Event& e, Value p) { e.Invoke(p); });
  // The return types are written out because a lambda without one returns by value. With them,
  // Instance and the indexer yield references, so a handler registered on an event looked up by
  // name reaches the bus itself and not a copy.
  lua::SingletonClass<Kortex>("MOXA.Kortex")
      .StaticReadOnly("Instance", []() -> Kortex& { return Kortex::Instance(); })
      .Indexer([](Kortex& k, const std::string& name) -> Kortex::Event& { return k[name]; })
      .Method("Register", [](Kortex& k, const std::string& name,
                             lua::Function fn) { k.Register(name, Kortex::Handler(std::move(fn))); })
      .Method("Unregister", [](Kortex& k, const std::string& name,
                               lua::Function fn) { k.Unregister(name, Kortex::Handler(std::move(fn))); })
      .Method("Invoke", [](Kortex& k, const std::string& name) { k.Invoke(name); })
      .Method("Invoke", [](Kortex& k, const std::string& name, Value p) { k.Invoke(name, p); });
  lua::SingletonClass<Helpdesk>("MOXA.Helpdesk")
      .StaticReadOnly("Instance", []() -> Helpdesk& { return Helpdesk::Instance(); })
      .Method("Initialize", &Helpdesk::Initialize);
}

// The item given to ConsumeItem: its identifier, or the trait itself.
bool ConsumeFromScript(Account& account, const Value& item, double amount) {
  if (item.IsString()) return AccountExtension::ConsumeItem(account, item.AsString(), amount);
  // A value that is neither text nor an object answers false instead of raising an error in the
  // script, and nothing is consumed.
  if (!item.IsObject()) return false;
  // Declared outside the try so that only the conversion is guarded; a lua::Error raised by
  // ConsumeItem itself still reaches the caller.
  std::shared_ptr<Trait> trait;
  try {
    trait = item.As<std::shared_ptr<Trait>>();
  } catch (const lua::Error&) {
    return false;  // an object of another class
  }
  return AccountExtension::ConsumeItem(account, trait, amount);
}

void RegisterAccount() {
  // Get takes an optional identifier, so a missing one is passed on as nullopt, while FindExisting
  // declares a plain string.
  lua::SharedClass<Account>("MOXA.Account")
      .Base<Collection>()
      .Constructor<>()
      .ReadOnly("Count", &Account::Count)
      .Indexer([](const Account& a, int index) { return a.Item(index); })
      .ReadOnly("Journal", &Account::Journal)
      .ReadOnly("Wallet", &Account::Wallet)
      .ReadOnly("Teams", &Account::Teams)
      .ReadOnly("Profile", &Account::Profile)
      .Property("Persisted", &Account::Persisted, &Account::SetPersisted)
      .Method("Get", [](const Account& a, const Key& id) { return a.Get(id); })
      .Method("Insert", [](Account& a, KernelPtr o) { return a.Insert(std::move(o)); })
      .Method("Delete", [](Account& a, KernelPtr o) { return a.Delete(o); })
      .Method("FindExisting", [](const Account& a, const std::string& id) { return a.FindExisting(id); });
  lua::StaticClass<AccountExtension>("MOXA.AccountExtension")
      .Extension("ConsumeItem",
                 [](Account& a, Value item, double amount) { return ConsumeFromScript(a, item, amount); })
      .Extension("GetItemCount",
                 [](Account& a, const std::string& id) { return AccountExtension::GetItemCount(a, id); })
      .Extension("IsItemStackable",
                 [](Account& a, const std::string& id) { return AccountExtension::IsItemStackable(a, id); });
}

void RegisterSandbox() {
  // Scripts can use the shared Instance or construct a sandbox of their own. The two Insert
  // overloads differ in whether the script names the identifier or gives only the object.
  lua::SharedClass<Sandbox>("MOXA.Sandbox")
      .StaticReadOnly("Instance", [] { return Sandbox::Instance(); })
      .Constructor<>()
      .Method("Get", [](const Sandbox& s, const Key& id) { return s.Get(id); })
      .Method("Insert", [](Sandbox& s, KernelPtr o) { return s.Insert(std::move(o)); })
      .Method("Insert", [](Sandbox& s, const std::string& id, KernelPtr o) { return s.Insert(id, std::move(o)); })
      .Method("Delete", [](Sandbox& s, KernelPtr o) { return s.Delete(o); })
      .Method("ScheduleFunction",
              [](Sandbox& s, lua::Function fn, float delay) { s.ScheduleFunction(std::move(fn), delay); })
      .Method("Update", [](Sandbox& s) { s.Update(); });
}

void RegisterProfile() {
  // PID's setter takes an optional string, so a missing value can be written. FetchRemoteProfile
  // without a callback is a separate overload that passes nullptr in its place.
  lua::SharedClass<Profile>("MOXA.Profile")
      .Base<Trait>()
      .Constructor<>()
      .Property("Name", &Profile::Name, &Profile::SetName)
      .Property("Icon", &Profile::Icon, &Profile::SetIcon)
      .Property("Avatar", &Profile::Avatar, &Profile::SetAvatar)
      .Property("Laurel", &Profile::Laurel, &Profile::SetLaurel)
      .Property("Memoir", &Profile::Memoir, &Profile::SetMemoir)
      .Property("Level", &Profile::Level, &Profile::SetLevel)
      .Property("Server", &Profile::Server, &Profile::SetServer)
      .ReadOnly("Frame", &Profile::Frame)
      .Property("PID", &Profile::PID, [](Profile& p, const Key& pid) { p.SetPID(pid); })
      // The record as a table (nil before a successful fetch).
      .ReadOnly("RemoteProfile",
                [](const Profile& p) {
                  // Each read converts the record anew, so two reads give separate tables and
                  // edits to one do not reach the profile. A script that needs several members
                  // should read the property once and keep the table.
                  return p.RemoteProfileValid() ? Lua::Instance().FromJSON(p.RemoteProfile()) : lua::Table();
                })
      .ReadOnly("RemoteProfileValid", &Profile::RemoteProfileValid)
      .ReadOnly("AggregateIconDefinition", &Profile::AggregateIconDefinition)
      .ReadOnly("AggregateBrief", &Profile::AggregateBrief)
      .Method("FetchRemoteProfile",
              [](Profile& p, std::function<void(bool)> callback) { p.FetchRemoteProfile(std::move(callback)); })
      .Method("FetchRemoteProfile", [](Profile& p) { p.FetchRemoteProfile(nullptr); });

  // Registered ahead of Skill, whose TargetingMode field has this type.
  lua::Enum<Skill::TargetingModes>("MOXA.Skill.TargetingModes")
      .Value("Default", Skill::TargetingModes::Default)
      .Value("Projectile", Skill::TargetingModes::Projectile);
  // Bound as fields on the data members themselves, so a script's write runs no setter, unlike the
  // properties of Profile above.
  lua::SharedClass<Skill>("MOXA.Skill")
      .Base<Kernel>()
      .Constructor<>()
      .Field("Invoke", &Skill::Invoke)
      .Field("CastTime", &Skill::CastTime)
      .Field("ParkTime", &Skill::ParkTime)
      .Field("CDT", &Skill::CDT)
      .Field("Dossier", &Skill::Dossier)
      .Field("Icon", &Skill::Icon)
      .Field("Range", &Skill::Range)
      .Field("TargetingMode", &Skill::TargetingMode);
}

}  // namespace

// Has no once-guard of its own, unlike RegisterQuestLuaExports, so it relies on being called a
// single time. RegisterAccountTypes runs before RegisterAccount and RegisterProfile, which name
// Collection, Trait and Kernel as base classes.
void RegisterServiceLuaExports() {
  RegisterLocalizer();
  RegisterPlatform();
  RegisterBus();
  RegisterAccountTypes();
  RegisterAccount();
  RegisterSandbox();
  RegisterProfile();
}

}  // namespace moxa
