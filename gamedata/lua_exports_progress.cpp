// What the scripts see of the player's progress: quest counts, the daily calendar, the free
// gifts, the advert count, the magic buffs, the level curve, the notification dots, the pass
// and its tracks, and the tutorial.
#include "core/lua/bind.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "engine/game_object.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"

namespace gamedata::exports {

namespace {

using Class = lua::EngineClass<GameData>;

// Binds the player's progress to Lua: quests, daily rewards, notification dots, passes and the
// tutorial. RegisterProgress opens the GameData class and passes it by reference to RegisterDots,
// RegisterPasses and RegisterTutorial, which each add one group of statics. Maps from a threshold
// or a day to a payload are rebuilt as script tables on each call, and results with several parts
// come back as a table with Item1, Item2 and so on. No order is needed between the groups, since
// the names they add do not overlap.
void RegisterDots(Class& c) {
  c.Static("RedDotCheck", &GameData::RedDotCheck)
      .Static("StarRewardRedDot", &GameData::StarRewardRedDot)
      .Static("ArenaRewardRedDot", &GameData::ArenaRewardRedDot)
      .Static("CheckUnReadMail", &GameData::CheckUnReadMail)
      .Static("DailyRewardRedDot", &GameData::DailyRewardRedDot)
      .Static("QuestRedDot", &GameData::QuestRedDot)
      .Static("AdCollectRedDot", &GameData::AdCollectRedDot)
      .Static("CanAlbumTypeUpgradeRedDot", &GameData::CanAlbumTypeUpgradeRedDot)
      .Static("FreeGiftRedDot", &GameData::FreeGiftRedDot)
      .Static("PassStageRedDot", &GameData::PassStageRedDot)
      .Static("PassLevelRedDot", &GameData::PassLevelRedDot)
      .Static("QuestDailyRedDot", &GameData::QuestDailyRedDot)
      .Static("QuestRepeatRedDot", &GameData::QuestRepeatRedDot)
      .Static("QuestNewbieRedDot", &GameData::QuestNewbieRedDot)
      .Static("AlbumCanUpgrade", [](const Text& id) { return GameData::AlbumCanUpgrade(Str(id)); });
}

// Adds the pass, score track and star track functions. The expiry lambda relies on a time point
// that counts milliseconds: it casts to double before dividing by 1000.0, so a count of 1500 gives
// 1.5 where integer division would give 1. If the clock's unit changes, the divisor has to change
// with it.
void RegisterPasses(Class& c) {
  c.Static("HasPass", &GameData::HasPass)
      .Static("IsPassExpired", &GameData::IsPassExpired)
      // Unix seconds, to the millisecond.
      .Static("PassExpireDateTime",
              [] { return static_cast<double>(GameData::PassExpireDateTime().time_since_epoch().count()) / 1000.0; })
      .Static("VipChestCheck", &GameData::VipChestCheck)
      // Threshold to {value = free-lane payload text, BattlePass = pass-lane payload text}.
      .Static("GetScoreTable",
              [] {
                // The keys are thresholds and normally leave gaps, so ipairs and the # operator
                // are no use on this table. Scripts have to walk it with pairs, which promises no
                // order, and sort the keys themselves if order matters.
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                // The two lanes of a threshold are converted together into one value, so a script
                // gets both from a single lookup.
                for (const auto& [threshold, lanes] : GameData::GetScoreTable())
                  out.Set(threshold, gamedata::ToScript(lanes));
                return out;
              })
      .Static("GetScoreNext", &GameData::GetScoreNext)
      .Static("GetScorePrev", &GameData::GetScorePrev)
      .Static("GetArenaRewardNormalCollected", &GameData::GetArenaRewardNormalCollected)
      .Static("GetArenaRewardPassCollected", &GameData::GetArenaRewardPassCollected)
      .Static("SetArenaRewardNormalCollected", &GameData::SetArenaRewardNormalCollected)
      .Static("SetArenaRewardPassCollected", &GameData::SetArenaRewardPassCollected)
      // Threshold to payload text.
      .Static("GetStarTable",
              [] {
                // Keyed by threshold like the score table, with the same need for pairs instead of
                // ipairs.
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                // The payload is stored as it is, without ToScript, so a script that wants its
                // parts has to parse the text first.
                for (const auto& [threshold, payload] : GameData::GetStarTable()) out.Set(threshold, payload);
                return out;
              })
      .Static("GetStarNext", &GameData::GetStarNext)
      .Static("GetStarPrev", &GameData::GetStarPrev)
      .Static("GetAccountStarCollected", &GameData::GetAccountStarCollected)
      .Static("SetAccountStarCollected", &GameData::SetAccountStarCollected)
      .Static("PassStageCanGetReward", [](const Text& key) { return GameData::PassStageCanGetReward(Str(key)); })
      .Static("PassLevelCanGetReward", &GameData::PassLevelCanGetReward);
}

// Adds the tutorial functions. The overlay calls take a GameObject pointer plus a step number, and
// the binding passes both on unchecked, so the script must supply the overlay that belongs to the
// step.
void RegisterTutorial(Class& c) {
  c.Static("IsTutorailComplete", &GameData::IsTutorailComplete)
      .Static("SetTutorailStep", &GameData::SetTutorailStep)
      .Static("GetToturialStepTotal", &GameData::GetToturialStepTotal)
      .Static("InitTutorialStep", &GameData::InitTutorialStep)
      .Static("ShowTutorial", [](const Text& index) { return GameData::ShowTutorial(Str(index)); })
      .Static("MoveTutorialToTop",
              [](engine::GameObject* overlay, int step) { GameData::MoveTutorialToTop(overlay, step); })
      .Static("SetTutorialPos", [](engine::GameObject* overlay, int step) { GameData::SetTutorialPos(overlay, step); })
      // {Item1 = centre, Item2 = width and height}, both Engine.Vector2; nil when the step has no area.
      .Static("GetTutorialPosWidthHeight",
              [](int step) -> lua::Value {
                // The result is optional and the step number is passed on without a range check,
                // so whether a step has an area is decided by GameData alone.
                auto area = GameData::GetTutorialPosWidthHeight(step);
                // Returns an empty script value, which is why the lambda spells out its return
                // type: this branch yields a Value and the other starts from a Table. Scripts must
                // check for nil before reading Item1.
                if (!area) return lua::Value();
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                // Set as a vector, not as separate numbers, so a script reads the coordinates as
                // Item1.x and Item1.y.
                out.Set("Item1", area->position);
                out.Set("Item2", area->size);
                return lua::Value(out);
              })
      .Static("DestroyTutorial", &GameData::DestroyTutorial);
}

}  // namespace

// Entry point for the progress bindings. AddQuestAmount takes a double so that a fractional Lua
// number is accepted, then casts it, which cuts towards zero: 2.9 adds 2 and 0.4 adds 0. Scripts
// that gather fractions should sum them up before calling.
void RegisterProgress() {
  lua::EngineClass<GameData> c("GameData");
  c.Static(
       "AddQuestAmount",
       [](const Text& name, double amount) { GameData::AddQuestAmount(Str(name), static_cast<std::int64_t>(amount)); })
      .Static("GetQuestValue", [](const Text& name) { return GameData::GetQuestValue(Str(name)); })
      .Static("QuestReset", &GameData::QuestReset)
      .Static("QuestDailyCanGetReward", &GameData::QuestDailyCanGetReward)
      .Static("QuestRepeatCanGetReward", &GameData::QuestRepeatCanGetReward)
      .Static("QuestNewbieCanGetReward", &GameData::QuestNewbieCanGetReward)
      .Static("GetQuestList", &GameData::GetQuestList)
      // Threshold to payload.
      .Static("GetQuestListByName",
              [](const Text& name) {
                // Keys are the thresholds of the named quest and need not start at 1 or be
                // consecutive, so this is a lookup table and not a list.
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                // The payload here is converted with ToScript, unlike those in GetStarTable and
                // GetDailyRewardTable, which are set directly.
                for (const auto& [threshold, payload] : GameData::GetQuestListByName(Str(name)))
                  out.Set(threshold, gamedata::ToScript(payload));
                return out;
              })
      .Static("QuestRewardClaim",
              [](const Text& name, int threshold) { return GameData::QuestRewardClaim(Str(name), threshold); })
      // {Item1 = previous threshold, Item2 = current threshold, Item3 = payload, Item4 = claimable}.
      .Static("GetQuestSegmentData",
              [](const Text& name, double count) {
                // The count is cut to a whole number before the segment is looked up, so 9.99
                // still counts as 9 and does not reach a threshold of 10. It has to be finite and
                // fit into 64 bits for the cast to be defined.
                GameData::QuestSegment s = GameData::GetQuestSegmentData(Str(name), static_cast<std::int64_t>(count));
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                // Scripts read these parts by their ItemN names, so the numbering is fixed: a new
                // part has to go in as Item5, and reordering would break existing callers.
                out.Set("Item1", s.previous);
                out.Set("Item2", s.current);
                out.Set("Item3", gamedata::ToScript(s.payload));
                out.Set("Item4", s.claimable);
                return out;
              })
      // Day (a whole number) to payload text.
      .Static("GetDailyRewardTable",
              [] {
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                // The day is used directly as the key, so t[3] is the entry for day 3 whether or
                // not days 1 and 2 are present.
                for (const auto& [day, payload] : GameData::GetDailyRewardTable()) out.Set(day, payload);
                return out;
              })
      .Static("GetDailyRewardCollected", &GameData::GetDailyRewardCollected)
      .Static("SetDailyRewardCollected", &GameData::SetDailyRewardCollected)
      .Static("CanGetReward", &GameData::CanGetReward)
      .Static("FreeGiftCanGetReward", &GameData::FreeGiftCanGetReward)
      .Static("AdCollectAdd", &GameData::AdCollectAdd)
      .Static("CheckMagic", &GameData::CheckMagic)
      .Static("GetAccountLvExp", &GameData::GetAccountLvExp);
  // The helpers work on the same class object, so a name used in one of them must not be used
  // again in another or in the chain above with the same parameters.
  RegisterDots(c);
  RegisterPasses(c);
  RegisterTutorial(c);
}

}  // namespace gamedata::exports
