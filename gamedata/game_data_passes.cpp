// The pass, the arena and star reward tracks, and the claim rules of the stage and level passes.
#include "engine/log.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "gamedata/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

using moxa::JSONNode;

namespace {

// Decides whether the pass is in force and which rewards of the arena, star, stage and level
// tracks are due. Progress and claimed lists are read from the profile on each call, and Track
// turns script tables into maps by threshold, which Next, Prev and the red dot checks walk. Claims
// are added through AppendToProfileList. The level check and the red dots treat a list that could
// not be read completely as nothing due, because what was already paid is then unknown.
constexpr const char* kVipChestDate = "DailyVipChestCollectedDate";
constexpr const char* kArenaNormal = "ArenaRewardNormalCollected";
constexpr const char* kArenaPass = "ArenaRewardPassCollected";
constexpr const char* kStarCollected = "StarRewardCollected";
constexpr const char* kPassLevelCollected = "PassLevelCollected";
constexpr const char* kNoStagePassed = "1-0";
constexpr const char* kEmptyPassDate = "2000-01-01 00:00:00";

// The "BattlePass" date: nothing when absent, empty or no date (the last logged).
std::optional<gamedata::DateTime> PassDate() {
  std::string text = GameData::GetProfile<std::string>(GameData::kPassKey);
  if (gamedata::Trim(text).empty()) return std::nullopt;
  return gamedata::ParseDate(text, {"Profile", GameData::kPassKey});
}

// A collected list of the profile; an absent or empty one reads as "0".
gamedata::IntList Collected(std::string_view key) {
  std::string text = GameData::GetProfile<std::string>(key);
  if (gamedata::Trim(text).empty()) text = "0";
  return gamedata::ParseIntList(text, {"Profile", key});
}

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Each row's whole-number "key" to what `make` builds of the row under that key's text, in
// ascending order; a repeated threshold keeps the row that came first (logged).
template <class T, class Make>
std::map<int, T> Track(const char* table, Make make) {
  // The int keys sort by number, so 20 comes before 100 whatever the order of the rows. Next and
  // Prev depend on that.
  std::map<int, T> out;
  JSONNode rows = GameData::GetTableAll(table);
  if (!rows.is_object()) return out;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (!it.value().is_object()) continue;
    auto key =
        gamedata::ParseInt(gamedata::CellText(it.value().value("key", JSONNode())).value_or(""), {table, it.key()});
    if (!key) continue;
    if (out.contains(*key)) {
      engine::Log::Errorf("{} Key重複: {}", table, *key);
      continue;
    }
    // The builder gets the parsed number turned back into text and uses it to look the row's
    // columns up again.
    out.emplace(*key, make(std::to_string(*key)));
  }
  return out;
}

std::string Cell(const char* table, const std::string& key, const char* column) {
  return GameData::GetTableKeyValue(table, key, column).value_or("");
}

// Gives the first threshold strictly above the value, or 0 when none is left. With 10, 20 and 30,
// a value of 20 gives 30 and a value of 30 gives 0.
template <class Map>
int Next(const Map& track, std::int64_t value) {
  for (const auto& [threshold, payload] : track) {
    // Decided at compile time because a std::string payload has no dump(); an ordinary if would
    // not compile for the star track.
    if constexpr (std::is_same_v<typename Map::mapped_type, std::string>)
      engine::Log::Infof("key={}, value={}", threshold, payload);
    else
      engine::Log::Infof("key={}, value={}", threshold, payload.dump());
    if (threshold > value) return threshold;
  }
  return 0;
}

// Gives the last threshold strictly below the value, or 0. With 10 and 20, a value of 20 gives 10
// and a value of 10 gives 0. The last match is the largest only because the map ascends.
template <class Map>
int Prev(const Map& track, std::int64_t value) {
  int best = 0;
  for (const auto& entry : track)
    if (entry.first < value) best = entry.first;
  return best;
}

}  // namespace

bool GameData::HasPass() { return PassDate().has_value(); }

// A missing or unreadable date counts as expired, and the pass still holds at exactly its end
// time. HasPass, in contrast, stays true for a date that has gone by.
bool GameData::IsPassExpired() {
  auto end = PassDate();
  return !end || *end < Global::GetTodayDate();
}

gamedata::DateTime GameData::PassExpireDateTime() {
  // Read as an optional to tell an absent entry from an empty one: absent or unreadable gives
  // ZeroDate, present but empty gives the kEmptyPassDate value.
  auto text = GetProfile<std::optional<std::string>>(kPassKey);
  if (!text) return gamedata::ZeroDate();
  if (gamedata::Trim(*text).empty()) return *gamedata::TryParseDate(kEmptyPassDate);
  return gamedata::ParseDate(*text, {"Profile", kPassKey}).value_or(gamedata::ZeroDate());
}

bool GameData::VipChestCheck() {
  std::string text = GetProfile<std::string>(kVipChestDate);
  gamedata::DateTime last = gamedata::ZeroDate();  // never collected
  if (!gamedata::Trim(text).empty()) {
    auto parsed = gamedata::ParseDate(text, {"Profile", kVipChestDate});
    // With an unreadable date it is unknown whether today's chest was taken, so it is refused.
    if (!parsed) return false;
    last = *parsed;
  }
  using std::chrono::floor, std::chrono::days;
  // Whole days are compared, not 24 hours: a chest taken at 23:59 is due again at 00:01, provided
  // the pass still runs.
  return floor<days>(last) < floor<days>(Global::GetTodayDate()) && !IsPassExpired();
}

std::map<int, JSONNode> GameData::GetScoreTable() {
  return Track<JSONNode>(kArenaTrackTable, [](const std::string& key) {
    return JSONNode{{"value", Cell(kArenaTrackTable, key, "value")},
                    {"BattlePass", Cell(kArenaTrackTable, key, "BattlePass")}};
  });
}

int GameData::GetScoreNext() { return Next(GetScoreTable(), GetProfile<std::int64_t>(kScoreKey)); }
int GameData::GetScorePrev() { return Prev(GetScoreTable(), GetProfile<std::int64_t>(kScoreKey)); }

// The getters pass on only the values, without the complete flag. Code that decides whether
// something is due should test that flag too, as the red dot checks do.
std::vector<int> GameData::GetArenaRewardNormalCollected() { return Collected(kArenaNormal).values; }
std::vector<int> GameData::GetArenaRewardPassCollected() { return Collected(kArenaPass).values; }
void GameData::SetArenaRewardNormalCollected(int threshold) { AppendToProfileList(kArenaNormal, threshold); }
void GameData::SetArenaRewardPassCollected(int threshold) { AppendToProfileList(kArenaPass, threshold); }

std::map<int, std::string> GameData::GetStarTable() {
  return Track<std::string>(kStarTrackTable,
                            [](const std::string& key) { return Cell(kStarTrackTable, key, "value"); });
}

int GameData::GetStarNext() { return Next(GetStarTable(), GetProfile<std::int64_t>("STAR")); }
int GameData::GetStarPrev() { return Prev(GetStarTable(), GetProfile<std::int64_t>("STAR")); }
std::vector<int> GameData::GetAccountStarCollected() { return Collected(kStarCollected).values; }
void GameData::SetAccountStarCollected(int threshold) { AppendToProfileList(kStarCollected, threshold); }

bool GameData::PassStageCanGetReward(std::string_view laneKey) {
  std::string text = GetProfile<std::string>(laneKey);
  if (gamedata::Trim(text).empty()) text = kNoStagePassed;
  std::vector<std::string_view> lane;
  for (std::string_view part : gamedata::Split(text, ',')) lane.push_back(gamedata::Trim(part));
  const std::string current = GetProfile<std::string>(kStageKey);
  // Milestones are tried in the order 1-5, 1-10, 2-5 and so on. The first one the current stage
  // does not satisfy ends the search; the first satisfied one absent from the lane is due. With a
  // lane of "1-5" and 1-10 satisfied, the answer is true at the second step.
  for (int chapter = 1; chapter <= kLastPassChapter; ++chapter) {
    for (int stage : {5, 10}) {
      const std::string milestone = fmt::format("{}-{}", chapter, stage);
      if (!Global::StageCompare(current, milestone)) return false;
      if (std::find(lane.begin(), lane.end(), milestone) == lane.end()) return true;
    }
  }
  return false;
}

bool GameData::PassLevelCanGetReward() {
  gamedata::IntList collected = Collected(kPassLevelCollected);
  if (!collected.complete) return false;  // which levels were paid is unknown
  // Integer division rounds down to a multiple of 5: level 23 gives 20, so 5, 10, 15 and 20 are
  // checked. Below level 5 the top is 0 and the loop does not run.
  const std::int64_t top = GetProfile<std::int64_t>("LV") / 5 * 5;
  for (std::int64_t level = 5; level <= top; level += 5)
    if (!Contains(collected.values, static_cast<int>(level))) return true;
  return false;
}

// The dots of the two tracks live here beside their lists.
void GameData::StarRewardRedDot() {
  bool due = false;
  gamedata::IntList collected = Collected(kStarCollected);
  const std::int64_t stars = GetProfile<std::int64_t>("STAR");
  if (collected.complete)
    for (const auto& entry : GetStarTable())
      if (entry.first <= stars && !Contains(collected.values, entry.first)) due = true;
  // Set in both cases, so the dot also goes out once the last due reward is claimed.
  SetRedDot(RedDot::StarReward, due);
}

void GameData::ArenaRewardRedDot() {
  bool due = false;
  gamedata::IntList normal = Collected(kArenaNormal), pass = Collected(kArenaPass);
  const bool withPass = HasPass();
  const std::int64_t score = GetProfile<std::int64_t>(kScoreKey);
  // The pass list matters only to a player with a pass; without one, an unreadable pass list must
  // not hide due normal rewards. At score 120 with threshold 100 claimed only on the normal track,
  // the dot lights with a pass and stays off without.
  if (normal.complete && (!withPass || pass.complete))
    for (const auto& entry : GetScoreTable()) {
      if (entry.first > score) continue;
      if (!Contains(normal.values, entry.first) || (withPass && !Contains(pass.values, entry.first))) due = true;
    }
  SetRedDot(RedDot::ArenaReward, due);
}
