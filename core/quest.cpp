/*
 * Turns script-defined quests into typed values, tracks their collected state in the player's
 * journal and registers them by id. The typed reads share four helpers that check the Lua type and
 * fall back to an empty value. Both collected and collectible start from the quest's id and the
 * journal, and collectible then asks the requirement evaluator. The hub keeps the quests in one
 * map and derives a category index from it on demand, dropping that index whenever a quest is
 * added.
 */
#include "core/quest.h"

#include "core/account.h"
#include "core/lua/env.h"
#include "core/requirement.h"
#include "core/sandbox.h"
#include "engine/log.h"

#include <cmath>
#include <limits>

namespace moxa {
namespace {

// Null when there is no account as well as when the account has no journal; callers treat both
// alike.
std::shared_ptr<Trait> PlayerJournal() {
  std::shared_ptr<Account> account = Sandbox::Instance()->PlayerAccount();
  return account ? account->Journal() : nullptr;
}

}  // namespace

std::optional<std::string> Quest::Text(const char* key) const {
  if (!_definition) return std::nullopt;
  lua::Value v = _definition.Get(key);
  if (v.IsString()) return v.AsString();
  return std::nullopt;
}

std::int32_t Quest::Int(const char* key) const {
  if (!_definition) return 0;
  lua::Value v = _definition.Get(key);
  double d = 0;
  if (v.IsInteger())
    d = static_cast<double>(v.AsInteger());
  else if (v.IsFloat())
    d = std::nearbyint(v.AsNumber());
  else
    return 0;
  // NaN fails this range test as well, so it reads as 0 instead of reaching an undefined cast.
  // Under the default rounding mode, halves go to the even number: 2.5 reads as 2 and 3.5 as 4.
  if (!(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max())) return 0;
  return static_cast<std::int32_t>(d);
}

bool Quest::Flag(const char* key) const {
  if (!_definition) return false;
  lua::Value v = _definition.Get(key);
  // Lua's own truthiness does not apply: a 1 or a "true" text reads as false.
  return v.IsBoolean() && v.AsBoolean();
}

lua::Table Quest::TableAt(const char* key) const {
  if (!_definition) return {};
  lua::Value v = _definition.Get(key);
  return v.IsTable() ? v.AsTable() : lua::Table();
}

bool Quest::Collected() const {
  std::optional<std::string> id = ID();
  if (!id) return false;
  std::shared_ptr<Trait> journal = PlayerJournal();
  // Any amount above 0 counts here, while Collectible tests for 1, so an entry of 0.5 satisfies
  // this and does not yet block collecting.
  return journal && journal->GetProperty<double>(*id) > 0;
}

void Quest::SetCollected(bool) {
  std::optional<std::string> id = ID();
  std::shared_ptr<Trait> journal = id ? PlayerJournal() : nullptr;
  if (!journal) {
    engine::Log::Error(id ? "<MOXA.Quest> no account to mark quest " + *id + " collected in"
                          : std::string("<MOXA.Quest> a quest without an id cannot be collected"));
    return;
  }
  journal->SetProperty(*id, std::int64_t{1});
  // Raised after the write, so listeners that ask Collected see the new state. Marking the quest
  // again raises it again.
  OnChanged.Invoke();
}

bool Quest::Collectible() const {
  std::optional<std::string> id = ID();
  if (!id) return false;
  std::shared_ptr<Trait> journal = PlayerJournal();
  if (!journal || journal->GetProperty<double>(*id) >= 1) return false;
  // Evaluated last, so a collected quest runs no requirement scripts. A quest without a
  // requirement passes, since an empty table has nothing to meet.
  return moxa::Requirement::Validate(Requirement());
}

const std::shared_ptr<QuestHub>& QuestHub::Instance() {
  static const std::shared_ptr<QuestHub> instance = std::make_shared<QuestHub>();
  return instance;
}

bool QuestHub::AddQuest(const std::shared_ptr<Quest>& quest) {
  if (!quest) return false;
  std::optional<std::string> id = quest->ID();
  if (!id) return false;
  // The emplace leaves an existing entry alone, so on a duplicate id the first quest stays and the
  // index remains valid.
  if (!_quests.emplace(*id, quest).second) return false;
  // Maps already handed out live on through their shared pointers, but they will not show the new
  // quest.
  _questsByCategory.reset();
  return true;
}

std::shared_ptr<const QuestHub::QuestMap> QuestHub::GetQuests(const std::optional<std::string>& category) {
  if (!category) return nullptr;
  if (!_questsByCategory) {
    std::map<std::string, std::shared_ptr<QuestMap>> index;
    for (const auto& [key, quest] : _quests) {
      std::optional<std::string> c = quest->Category();
      std::optional<std::string> id = quest->ID();
      // Category and id are read from the definition as it is now. A later change to either shows
      // up only after the index is rebuilt.
      if (!c || !id) continue;
      auto& map = index[*c];
      if (!map) map = std::make_shared<QuestMap>();
      map->emplace(*id, quest);
    }
    _questsByCategory.emplace();
    // Filled as mutable maps first, then moved in as const ones, so callers cannot alter the
    // index.
    for (auto& [c, map] : index) _questsByCategory->emplace(c, std::move(map));
  }
  auto it = _questsByCategory->find(*category);
  return it == _questsByCategory->end() ? nullptr : it->second;
}

}  // namespace moxa
