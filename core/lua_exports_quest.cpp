/*
 * Binds requirements, quests and the quest hub to script classes, turning script values into the
 * types the C++ side takes. Script tables pass through TableOrNone, which lets nil stand for none
 * and throws on other types. Quest lists go the other way: the hub's map is copied into a script
 * table, and ScriptMap remembers that table so that repeated calls hand out the same one. The
 * remembered list is a function-level static with no lock, so calls that reach it must not
 * overlap.
 */
#include "core/lua_exports_quest.h"

#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "core/quest.h"
#include "core/requirement.h"

#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace moxa {
namespace {

// A requirement or definition from a script: a table, or nil for none.
lua::Table TableOrNone(const lua::Value& v, const char* what) {
  if (v.IsNil()) return {};
  if (v.IsTable()) return v.AsTable();
  throw std::invalid_argument(std::string(what) + " must be a table or nil, not " + lua::Value::TypeName(v.type()));
}

// Tracker overrides: a table of names and numbers, or nil.
std::optional<Requirement::Parameters> ParametersOf(const lua::Value& v) {
  // Nil and an empty table differ: nil gives nullopt, which Validate receives as a null pointer,
  // while {} gives an empty set of overrides.
  if (v.IsNil()) return std::nullopt;
  Requirement::Parameters out;
  for (const auto& [key, value] : TableOrNone(v, "the parameters").Pairs()) {
    // One bad pair rejects the whole table: {hp = 3} passes, but {3} has the integer key 1 and
    // throws.
    if (!key.IsString() || !value.IsNumber()) throw std::invalid_argument("the parameters must map names to numbers");
    out[key.AsString()] = value.AsNumber();
  }
  return out;
}

void RegisterRequirement() {
  lua::StaticClass<Requirement>("MOXA.Requirement")
      .Static("Validate", [](const lua::Value& r) { return Requirement::Validate(TableOrNone(r, "a requirement")); })
      .Static("Validate",
              [](const lua::Value& r, const lua::Value& parameters) {
                // Kept in a local because Validate gets a pointer into it, which has to stay valid
                // for the whole call.
                std::optional<Requirement::Parameters> p = ParametersOf(parameters);
                return Requirement::Validate(TableOrNone(r, "a requirement"), p ? &*p : nullptr);
              })
      // local ok, text, progress = CS.MOXA.Requirement.ToProgressTuple(nil, requirement)
      .Static("ToProgressTuple",
              [](std::optional<std::string> format, const lua::Value& r, std::string& text, double& progress) {
                return Requirement::ToProgressTuple(format, TableOrNone(r, "a requirement"), text, progress);
              })
      .Static("ToLimitString",
              [](const lua::Value& r) { return Requirement::ToLimitString(TableOrNone(r, "a requirement")); })
      .Static("IsPinned", [](const lua::Value& r) { return Requirement::IsPinned(TableOrNone(r, "a requirement")); })
      .Static("RegisterStatusQuery", [](const std::string& name, Requirement::StatusQueryFn query) {
        if (!query) throw std::invalid_argument("a status query is a function");
        Requirement::RegisterStatusQuery(name, std::move(query));
      });
}

// The script table of a map the hub handed out, the same table for as long as the hub keeps
// that map (it drops its maps when a quest is added).
lua::Table ScriptMap(const std::shared_ptr<const QuestHub::QuestMap>& map) {
  static std::vector<std::pair<std::weak_ptr<const QuestHub::QuestMap>, lua::Table>> made;
  // Weak pointers keep this list from prolonging a map's life. Entries whose map is gone, or whose
  // table is no longer valid, are dropped before the search so that neither can be returned.
  std::erase_if(made, [](const auto& e) { return e.first.expired() || !e.second.IsValid(); });
  if (!map) return {};
  for (const auto& [held, table] : made)
    if (held.lock() == map) return table;
  lua::Table table = Lua::Instance().env.NewTable();
  // Filled once, when the table is made; a later hit returns it as it stands, with whatever a
  // script has changed in it.
  for (const auto& [id, quest] : *map) table.Set(id, quest);
  made.emplace_back(map, table);
  return table;
}

void RegisterQuest() {
  lua::SharedClass<Quest>("MOXA.Quest")
      .Constructor<>()
      .Property(
          "Definition", [](const Quest& q) { return q.Definition(); },
          [](Quest& q, const lua::Value& d) { q.SetDefinition(TableOrNone(d, "a quest definition")); })
      .ReadOnly("ID", &Quest::ID)
      .ReadOnly("Order", &Quest::Order)
      .ReadOnly("Category", &Quest::Category)
      .ReadOnly("Group", &Quest::Group)
      .ReadOnly("Prefab", &Quest::Prefab)
      .ReadOnly("Title", &Quest::Title)
      .ReadOnly("Description", &Quest::Description)
      .ReadOnly("Auto", &Quest::Auto)
      .ReadOnly("Pin", &Quest::Pin)
      .ReadOnly("Prerequisite", &Quest::Prerequisite)
      .ReadOnly("Requirement", &Quest::Requirement)
      .ReadOnly("Payload", &Quest::Payload)
      // Any value written marks the quest collected.
      .Property(
          "Collected", [](const Quest& q) { return q.Collected(); },
          [](Quest& q, const lua::Value& v) { q.SetCollected(v.Truthy()); })
      .ReadOnly("Collectible", &Quest::Collectible)
      .Event("OnChanged", &Quest::OnChanged);

  lua::SharedClass<QuestHub>("MOXA.QuestHub")
      .Constructor<>()
      .StaticReadOnly("Instance", [] { return QuestHub::Instance(); })
      .Method("AddQuest", [](QuestHub& hub, std::shared_ptr<Quest> quest) { return hub.AddQuest(quest); })
      .Method("GetQuests",
              [](QuestHub& hub, std::optional<std::string> category) { return ScriptMap(hub.GetQuests(category)); });
}

}  // namespace

void RegisterQuestLuaExports() {
  static std::once_flag once;
  // If a registration throws, call_once leaves the flag unset and the next call runs both again
  // from the start.
  std::call_once(once, [] {
    RegisterRequirement();
    RegisterQuest();
  });
}

}  // namespace moxa
