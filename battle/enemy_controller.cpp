/*
 * Sends enemies to the top and down sides in waves and brings a boss to each. CreateEnemyWave
 * loads the wave and schedules entry 1, CreateEnemy makes an entry on both sides and schedules the
 * next, and BossComingOut breaks that chain and schedules the bosses. They build records with
 * NewRecord and pass them to ShowEnemy, which files them by side and calls the Lua create
 * function. Delayed steps carry the generation they were scheduled in; a new wave or the boss time
 * raises it, so older steps do nothing when they fire.
 */
#include "battle/enemy_controller.h"

#include "battle/lua_exports.h"
#include "battle/stage_controller.h"
#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "shell/common_widgets.h"

#include <exception>

using moxa::JSONNode;

namespace {

// Takes a number, cut to its whole part (2.9 gives 2), or a text that parses as an integer.
// Anything else, a missing key included, is 0.
int IntOf(const JSONNode& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end()) return 0;
  if (it->is_number()) return static_cast<int>(it->get<double>());
  if (it->is_string()) return gamedata::TryParseInt(it->get_ref<const std::string&>()).value_or(0);
  return 0;
}

std::string NewUid() { return Global::GenerateString(EnemyController::kUidLength).value_or(""); }

// Without a stage controller the battle does not count as over.
bool Over() {
  StageController* stage = StageController::Instance.Get();
  return stage && stage->IsOver();
}

}  // namespace

void EnemyController::Awake() {
  // A controller that wakes before the landing is loaded does not become the Instance.
  if (Global::State().isLandingLoaded) Instance = this;
}

void EnemyController::Start() {
  RegisterBattleLuaExports();
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
}

void EnemyController::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

// Starts from the enemy's data and overwrites the fields set here. An id without data still gives
// a record, holding only these fields.
JSONNode EnemyController::NewRecord(const std::string& enemyId, bool isTop, bool isReborn, int lv, int mana) {
  JSONNode record = GameData::GetEnemyDataJson(enemyId);
  if (!record.is_object()) record = JSONNode::object();
  record["isTop"] = isTop;
  record["isReborn"] = isReborn;
  record["UID"] = NewUid();
  record["LV"] = lv;
  record["Mana"] = mana;
  return record;
}

void EnemyController::ShowEnemy(JSONNode record) {
  auto uid = record.find("UID");
  if (!record.is_object() || uid == record.end() || !uid->is_string()) {
    engine::Log::Error("<EnemyController.ShowEnemy> an enemy without a UID is not made");
    return;
  }
  std::string key = uid->get<std::string>();
  bool isTop = record.value("isTop", false);
  if (StageController* stage = StageController::Instance.Get()) stage->EnemySmallIcon(isTop, 1);
  // Layer is a plain layer, while the four fields below are masks. Own and opposite depend on the
  // side: for a top enemy the opposite layers are the down ones.
  record["Layer"] = isTop ? kTopEnemyLayer : kDownEnemyLayer;
  record["OwnHeroLayer"] = Mask(isTop ? kTopHeroLayer : kDownHeroLayer);
  record["OwnEnemyLayer"] = Mask(isTop ? kTopEnemyLayer : kDownEnemyLayer);
  record["OppositeHeroLayer"] = Mask(isTop ? kDownHeroLayer : kTopHeroLayer);
  record["OppositeEnemyLayer"] = Mask(isTop ? kDownEnemyLayer : kTopEnemyLayer);
  // Filed before the script runs, so the record stays in its dictionary even when the call throws.
  Side(isTop)[key] = record;
  try {
    auto& lua = moxa::Lua::Instance();
    lua.env.CallPath(kCreateFunction, lua.FromJSON(record));
  } catch (const std::exception& e) {
    engine::Log::Errorf("<EnemyController.ShowEnemy> {}: {}", kCreateFunction, e.what());
  }
}

void EnemyController::CreateEnemyFromLua(const lua::Table& table) {
  JSONNode asked = table ? moxa::Lua::Instance().ToJSON(table) : JSONNode();
  auto id = asked.is_object() ? asked.find("enemy_id") : asked.end();
  // Unlike NewRecord, this refuses an id without enemy data, as the table comes from a script.
  if (id == asked.end() || !id->is_string() || GameData::GetEnemyDataJson(id->get<std::string>()).is_null()) {
    engine::Log::Errorf("<EnemyController.CreateEnemyFromLua> no enemy of the table {} to make", asked.dump());
    return;
  }
  JSONNode record = NewRecord(id->get<std::string>(), asked.value("isTop", false), asked.value("isReborn", false),
                              IntOf(asked, "lv"), IntOf(asked, "mana"));
  record["Scale"] = IntOf(asked, "scale");
  ShowEnemy(std::move(record));
}

// Expects isBossTime to be false: it is not reset here, and CreateEnemy returns at once while it
// is set.
void EnemyController::CreateEnemyWave(int CurrentWave) {
  auto& state = Global::State();
  bool coop = StageController::IsCoop();
  // Co-op has its own wave table; other battles take one of the numbered sets at random, or the
  // tutorial's until the tutorial is complete.
  std::string key = coop                             ? GameData::kCoopSuffix
                    : GameData::IsTutorailComplete() ? std::to_string(engine::Random::Range(1, kArenaWaveSets + 1))
                                                     : kTutorialWaves;
  // Raised before the list is replaced, so steps still waiting from the last wave cannot spawn
  // from the new one.
  ++generation_;
  TopEnemyIdGameObjectDict.clear();
  DownEnemyIdGameObjectDict.clear();
  WaveEnemyList = GameData::GetWaveEnemy(key, CurrentWave);
  CurrentStageEnemyCount = static_cast<int>(WaveEnemyList.size());
  if (WaveEnemyList.empty()) {
    engine::Log::Warningf("<EnemyController.CreateEnemyWave> {}{} has no wave {}", GameData::kWaveTablePrefix, key,
                          CurrentWave);
    return;
  }
  float delay = kFirstDelay;
  if (coop) {
    if (state.CoopShowCountdown) delay = static_cast<float>(GameData::CoopWaitTime(CurrentWave));
  } else if (StageController* stage = StageController::Instance.Get(); stage && stage->BossNameTxt) {
    // The last entry of a wave is its boss, so its name can be shown from the start.
    stage->BossNameTxt->SetText(
        GameData::GetTrans(WaveEnemyList.rbegin()->second.value("enemy_id", ""), GameData::kSystemTexts));
  }
  std::uint64_t generation = generation_;
  engine::Ref<EnemyController> self(this);
  engine::Invoke(
      this, delay,
      [self, generation] {
        if (EnemyController* e = self.Get()) e->CreateEnemy(1, generation);
      },
      false);
}

void EnemyController::CreateEnemy(int currentEnemyCreate) { CreateEnemy(currentEnemyCreate, generation_); }

void EnemyController::CreateEnemy(int k, std::uint64_t generation) {
  if (generation != generation_ || isBossTime || Over()) return;
  auto it = WaveEnemyList.find(k);
  if (it == WaveEnemyList.end()) {
    engine::Log::Errorf("<EnemyController.CreateEnemy> the wave has no entry {}", k);
    return;
  }
  const JSONNode& entry = it->second;
  std::string enemyId = entry.value("enemy_id", "");
  // Counts entries, not enemies: the pair made below lowers it by one.
  --CurrentStageEnemyCount;
  int scale = gamedata::TryParseInt(GameData::GetTableKeyValue(kEnemyTable, enemyId, "scale").value_or("")).value_or(0);
  int n = static_cast<int>(WaveEnemyList.size());
  bool coop = StageController::IsCoop();
  int next = k + 1;
  // Outside co-op the last entry is kept for the boss and the others repeat: with 5 entries the
  // order is 1, 2, 3, 4, 1 and so on. Co-op makes entry 5 as well and then stops.
  if (!coop && next >= n) next = 1;
  for (bool isTop : {true, false}) {
    JSONNode record = NewRecord(enemyId, isTop, false, IntOf(entry, "lv"), IntOf(entry, "mana"));
    record["isBoss"] = false;
    record["Scale"] = scale;
    ShowEnemy(std::move(record));
  }
  // ShowEnemy runs a script, which may have begun the boss time or a new wave. The check comes
  // before the entry's wait is read, since the entry belongs to the list a new wave replaces.
  if (isBossTime || next > n || generation != generation_) return;
  // The wait stands between this entry and the next; without a number the next one is scheduled
  // with no delay.
  float wait = entry.contains("wait") && entry["wait"].is_number() ? entry["wait"].get<float>() : 0;
  engine::Ref<EnemyController> self(this);
  engine::Invoke(
      this, wait,
      [self, next, generation] {
        if (EnemyController* e = self.Get()) e->CreateEnemy(next, generation);
      },
      false);
}

void EnemyController::BossComingOut() {
  // Stops the spawn chain before the script clears the field.
  ++generation_;
  isBossTime = true;
  StageController* stage = StageController::Instance.Get();
  // Both bosses count as alive from now on: a report before they come starts no wave.
  if (stage) stage->TopBossAlive = stage->DownBossAlive = true;
  try {
    moxa::Lua::Instance().env.CallPath(kClearFunction);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<EnemyController.BossComingOut> {}: {}", kClearFunction, e.what());
  }
  if (stage && stage->WarningBannerPrefab) Global::LoadPrefab(stage->WarningBannerPrefab.Get(), stage->CanvasUI.Get());
  for (bool isTop : {true, false}) {
    int bonus = 0;
    // The boss inherits the recorded HP of the enemies filed on its side: records of 100 and 250
    // give a bonus of 350. The sum has to be taken before the dictionary is cleared.
    for (const auto& [uid, record] : Side(isTop)) bonus += IntOf(record, "HP");
    Side(isTop).clear();
    if (stage) {
      engine::GameObject* row = (isTop ? stage->TopTotalEnemyLayer : stage->DownTotalEnemyLayer).Get();
      if (row) TransformEx::Clear(row->transform());
    }
    CreateBoss(isTop, bonus);
  }
}

void EnemyController::CreateBoss(bool isTop, int HpPlus) {
  // BossComingOut has raised the counter by now, so both bosses carry the new generation and a
  // later wave cancels them.
  std::uint64_t generation = generation_;
  engine::Ref<EnemyController> self(this);
  engine::Invoke(
      this, BossDelayTime,
      [self, generation, isTop, HpPlus] {
        EnemyController* e = self.Get();
        if (!e || generation != e->generation_ || Over()) return;
        if (e->WaveEnemyList.empty()) {
          engine::Log::Error("<EnemyController.CreateBoss> the wave has no boss entry");
          return;
        }
        const JSONNode& entry = e->WaveEnemyList.rbegin()->second;
        JSONNode record =
            NewRecord(entry.value("enemy_id", ""), isTop, false, IntOf(entry, "lv"), IntOf(entry, "mana"));
        record["isBoss"] = true;
        // The bonus goes on top of the boss's own HP: 1000 with a bonus of 350 makes 1350.
        record["HP"] = IntOf(record, "HP") + HpPlus;
        e->ShowEnemy(std::move(record));
      },
      false);
}
