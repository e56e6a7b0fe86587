#pragma once
// EnemyController of the merge-defense battle: the record of every enemy alive on each side,
// handed to the battle script (`enemy_create`), and the spawning of the waves: the wave list,
// the spawn chain of its entries on both sides and the arena's boss phase.
//
// Spawn steps wait in game time (a paused battle spawns nothing) and carry the generation of
// the wave or phase that started them: a new wave or the boss phase drops the steps still
// pending from before.
#include "core/json.h"
#include "core/lua/value.h"
#include "engine/component.h"

#include <cstdint>
#include <map>
#include <string>

class EnemyController : public engine::Component {
  ENGINE_COMPONENT(EnemyController)
 public:
  static constexpr const char* kScriptGlobal = "EnemyController";
  static constexpr const char* kCreateFunction = "enemy_create";
  static constexpr const char* kClearFunction = "enemylist_clear";
  static constexpr const char* kEnemyTable = "tbl_enemy_base";
  static constexpr const char* kTutorialWaves = "11";
  static constexpr int kArenaWaveSets = 10;
  static constexpr int kUidLength = 10;
  static constexpr float kFirstDelay = 2;  // game seconds
  // Layers of the two sides' heroes and enemies.
  static constexpr int kTopHeroLayer = 23, kTopEnemyLayer = 24, kDownHeroLayer = 25, kDownEnemyLayer = 26;

  using Records = std::map<std::string, moxa::JSONNode>;

  static inline engine::Ref<EnemyController> Instance;

  // ---- for the scripts only ----
  lua::Value TopEnemyIdDistDict, DownEnemyIdDistDict, TopEnemyGameObjectDict, DownEnemyGameObjectList, EnemyIdAttr;

  // ---- state ----
  Records TopEnemyIdGameObjectDict, DownEnemyIdGameObjectDict;
  std::map<int, moxa::JSONNode> WaveEnemyList;
  bool isBossTime = false;
  float BossDelayTime = 3;  // game seconds
  int CurrentStageEnemyCount = 0;

  Records& Side(bool isTop) { return isTop ? TopEnemyIdGameObjectDict : DownEnemyIdGameObjectDict; }

  // Registers the enemy on its side and asks the script to make it.
  void ShowEnemy(moxa::JSONNode record);
  void CreateEnemyFromLua(const lua::Table& table);

  void CreateEnemyWave(int CurrentWave);
  // Spawns entry k of the running wave on both sides and schedules the next.
  void CreateEnemy(int currentEnemyCreate);
  void BossComingOut();
  // The boss of the wave (its last entry) on one side, BossDelayTime later.
  void CreateBoss(bool isTop, int HpPlus);

  // Mask of one layer.
  static constexpr std::int64_t Mask(int layer) { return std::int64_t{1} << layer; }
  std::uint64_t generation() const { return generation_; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  void CreateEnemy(int k, std::uint64_t generation);
  // A row of the enemy table with the record keys every spawn sets.
  static moxa::JSONNode NewRecord(const std::string& enemyId, bool isTop, bool isReborn, int lv, int mana);
  std::uint64_t generation_ = 0;
};
