// Quests: counts and flags in the profile, the daily reset, and the claim rules of listed and
// segmented quests.
#include "core/lua/env.h"
#include "core/lua/lua_api.h"
#include "engine/log.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

using moxa::JSONNode;

namespace {

// need is the number of collected quests that unlocks the tier; flag is the profile key that holds
// 1 once its reward has been taken.
struct Tier {
  int need;
  const char* flag;
};
constexpr std::array<Tier, 3> kDailyTiers = {{{4, "quest_accumulated_101_collected"},
                                              {7, "quest_accumulated_102_collected"},
                                              {10, "quest_accumulated_103_collected"}}};
// Kept out of kDailyTiers, so QuestReset leaves this flag alone and the newbie reward is not
// renewed each day.
constexpr Tier kNewbieTier = {7, "quest_accumulated_newbie_101_collected"};

// Only a stored 1 counts as set; 0 or any other number reads as not set.
bool IsSet(const std::string& key) { return GameData::GetProfile<std::int64_t>(key) == 1; }

struct Listed {
  std::string id;
  // Empty when the "max" cell is no whole number; AtTarget then stays false for the quest.
  std::optional<int> max;
};

// The listed quests of the kind, in the table filter's order.
std::vector<Listed> ListedQuests(std::string_view kind) {
  std::vector<Listed> out;
  JSONNode rows = GameData::GetTableMatchString(GameData::kQuestTable, "daily", kind);
  if (!rows.is_object()) return out;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    Listed q;
    q.id = gamedata::CellText(row.value("id", JSONNode())).value_or("");
    // The id doubles as the profile key of the quest's count and the stem of its "_collected"
    // flag, so a row without one cannot be tracked.
    if (q.id.empty()) continue;
    q.max = gamedata::ParseInt(gamedata::CellText(row.value("max", JSONNode())).value_or(""),
                               {GameData::kQuestTable, q.id});
    out.push_back(std::move(q));
  }
  return out;
}

// The test of q.max must come first, since reading an empty optional is undefined. A count equal
// to the target is enough: max 5 with count 5 is true.
bool AtTarget(const Listed& q) { return q.max && GameData::GetProfile<std::int64_t>(q.id) >= *q.max; }

// Step one of the daily and newbie checks: a quest at its target and not collected; counts
// the collected ones.
bool ListedClaimable(std::string_view kind, int& collected) {
  collected = 0;
  for (const Listed& q : ListedQuests(kind)) {
    bool done = IsSet(q.id + "_collected");
    // This early return leaves collected at a partial count, so callers may use it only after a
    // false result.
    if (AtTarget(q) && !done) {
      engine::Log::Infof("===任務完成可領取獎勵: {}", q.id);
      return true;
    }
    collected += done ? 1 : 0;
  }
  return false;
}

// With 7 collected and the tier of 4 already taken, the tier of 4 is refused by its flag, the tier
// of 7 is due and the tier of 10 is not reached.
bool TierDue(const Tier& tier, int collected) {
  if (IsSet(tier.flag) || collected < tier.need) return false;
  engine::Log::Infof("===累積任務完成可領取獎勵: {}", tier.flag);
  return true;
}

struct Segment {
  std::string name;
  lua_Integer key = 0;
  std::optional<int> max;
  // Filled only when Segments is called with withValues; otherwise it stays null and the
  // conversion is saved.
  JSONNode value;
};

// The whole-number-keyed entries of the quest table by key, read from the script table
// itself (its JSON form keeps only the text keys).
std::vector<Segment> Segments(bool withValues) {
  std::vector<Segment> out;
  lua_State* L = gamedata::ScriptState();
  lua::detail::StackGuard guard(L);
  if (!gamedata::PushTable(L, GameData::kQuestTable)) return out;
  // An absolute index, because the keys and values pushed below would shift a relative one.
  int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // Tests the key's real type without converting it. Turning a number key into text in place
    // would confuse the next lua_next.
    if (lua_isinteger(L, -2) && lua_istable(L, -1)) {
      Segment s;
      s.key = lua_tointeger(L, -2);
      lua_getfield(L, -1, "name");
      s.name = gamedata::CellText(L, -1).value_or("");
      lua_pop(L, 1);
      lua_getfield(L, -1, "max");
      s.max =
          gamedata::ParseInt(gamedata::CellText(L, -1).value_or(""), {GameData::kQuestTable, std::to_string(s.key)});
      lua_pop(L, 1);
      if (withValues) {
        lua_getfield(L, -1, "value");
        s.value = gamedata::ToJSONAt(L, -1, fmt::format("{} {} value", GameData::kQuestTable, s.key));
        lua_pop(L, 1);
      }
      if (!s.name.empty()) out.push_back(std::move(s));
    }
    // Drops the value but leaves the key, which lua_next needs to find the following entry.
    lua_pop(L, 1);
  }
  // Ascending keys: the table's own walk leaves keys outside its array part in hash order.
  std::stable_sort(out.begin(), out.end(), [](const Segment& a, const Segment& b) { return a.key < b.key; });
  return out;
}

}  // namespace

void GameData::AddQuestAmount(std::string_view name, std::int64_t amount) {
  SetProfile(name, GetProfile<std::int64_t>(name) + amount);
}

// Reading has a side effect: a name the profile does not hold yet is stored as 0.
std::int64_t GameData::GetQuestValue(std::string_view name) {
  if (!GetProfile<std::optional<std::string>>(name)) {
    SetProfile(name, std::int64_t{0});
    return 0;
  }
  return GetProfile<std::int64_t>(name);
}

void GameData::QuestReset() {
  SetProfile("QuestDailyDate", gamedata::FormatDate(Global::GetTodayDate()) + " 00:00:00");
  // Clears the count and both flags of each daily quest. Quests listed as "newbie" or "no" keep
  // theirs.
  for (const Listed& q : ListedQuests("yes"))
    for (const std::string& key : {q.id, q.id + "_collected", q.id + "_collected_ad"}) SetProfile(key, std::int64_t{0});
  for (const Tier& tier : kDailyTiers) SetProfile(tier.flag, std::int64_t{0});
}

bool GameData::QuestDailyCanGetReward() {
  int collected = 0;
  if (ListedClaimable("yes", collected)) return true;
  for (const Tier& tier : kDailyTiers)
    if (TierDue(tier, collected)) return true;
  return false;
}

bool GameData::QuestNewbieCanGetReward() {
  int collected = 0;
  // The left side of || is complete before the right side starts, so TierDue sees the final
  // collected count.
  return ListedClaimable("newbie", collected) || TierDue(kNewbieTier, collected);
}

// No collected flag is consulted here: a repeat quest is claimable whenever its count is at the
// target.
bool GameData::QuestRepeatCanGetReward() {
  for (const Listed& q : ListedQuests("no"))
    if (AtTarget(q)) return true;
  return false;
}

std::vector<std::string> GameData::GetQuestList() {
  std::vector<std::string> names;
  // Names keep the order in which they first appear by ascending key.
  for (const Segment& s : Segments(false))
    if (std::find(names.begin(), names.end(), s.name) == names.end()) names.push_back(s.name);
  return names;
}

std::map<int, JSONNode> GameData::GetQuestListByName(std::string_view name) {
  std::map<int, JSONNode> out;
  for (Segment& s : Segments(true)) {
    // A segment without a threshold has no place in the map, which is ordered by threshold and not
    // by table key.
    if (s.name != name || !s.max) continue;
    if (!out.emplace(*s.max, std::move(s.value)).second)
      engine::Log::Errorf("<GameData.GetQuestListByName> {}: {} repeats threshold {}; the first row stays", kQuestTable,
                          name, *s.max);
  }
  return out;
}

bool GameData::QuestRewardClaim(std::string_view name, int threshold) {
  return IsSet(fmt::format("{}_{}", name, threshold));
}

// The map ascends, so the first segment not yet reached or not yet claimed ends the walk. With
// thresholds 10, 20, 30, count 25 and 10 claimed, the result is previous 10, threshold 20,
// claimable. Once 20 is claimed too, it is previous 20, threshold 30, not claimable. When every
// segment is claimed, only previous is filled.
GameData::QuestSegment GameData::GetQuestSegmentData(std::string_view name, std::int64_t count) {
  QuestSegment out;
  for (auto& [threshold, payload] : GetQuestListByName(name)) {
    if (threshold > count) return {out.previous, threshold, payload, false};
    if (!QuestRewardClaim(name, threshold)) return {out.previous, threshold, payload, true};
    out.previous = threshold;
  }
  return out;
}
