#pragma once
// The lobby's main-line mission: one goal at a time, the rows of "tbl_mission_single" once and
// then "tbl_mission_repeat" forever with goals growing by repeat. A met goal is collected with
// the panel's button; an unmet one points with an arrow to where it is advanced. The panel
// counts the idle battle's kills for kill missions (through battle/mission_link.h) and stores
// them at every 10, when a dungeon is entered and when the panel goes.
//
// SideBar is the lobby's small popup of shortcuts.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MissionLinkHandle;

class Mission : public engine::Component {
  ENGINE_COMPONENT(Mission)
 public:
  static constexpr const char* kSingleTable = "tbl_mission_single";
  static constexpr const char* kRepeatTable = "tbl_mission_repeat";
  static constexpr const char* kTableKey = "CurrentMissionTable";
  static constexpr const char* kIndexKey = "CurrentMissionIndex";
  static constexpr const char* kRepeatKey = "CurrentMissionRepeatCount";
  static constexpr const char* kFinishKey = "CurrentMissionFinishCount";
  static constexpr const char* kKillKey = "CurrentMissionKillEnemy";
  static constexpr const char* kTutorialIndex = "TutorialIndex";
  static constexpr const char* kPlaceholder = "[[[value1]]]";
  static constexpr const char* kStageClear = "mission_stage_clear";
  static constexpr const char* kKillEnemy = "mission_kill_enemy";
  static constexpr float kInitDelay = 0.5f;
  static constexpr int kCheckFrames = 5;
  static constexpr int kKillStoreStep = 10;

  static engine::Ref<Mission>& Instance();

  Mission() = default;
  Mission(const Mission& o)
      : Component(o),
        Icon(o.Icon),
        AmountTxt(o.AmountTxt),
        TitleTxt(o.TitleTxt),
        CurrentValueTxt(o.CurrentValueTxt),
        IndexTxt(o.IndexTxt),
        BgReady(o.BgReady),
        GrowArrow(o.GrowArrow),
        DungeonArrow(o.DungeonArrow),
        SummonArrow(o.SummonArrow) {}

  // ---- set in the lobby ----
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> AmountTxt, TitleTxt, CurrentValueTxt, IndexTxt;
  engine::Ref<engine::GameObject> BgReady, GrowArrow, DungeonArrow, SummonArrow;

  // ---- state ----
  std::string CurrentMissionTable = kSingleTable;
  int CurrentMissionIndex = 1, CurrentMissionRepeatCount = 1, CurrentMissionFinishCount = 0;
  moxa::JSONNode json, payload;
  bool isCompleted = false;
  std::string keystr;
  std::int64_t CurrentMissionKillEnemy = 0, OldCurrentMissionKillEnemy = 0;
  std::int64_t RequiredValue = 0;
  std::string RequiredStage;
  std::string CurrentMissionIndexTxt;

  void Init();
  void UpdateKillEnemy(int Amount);
  void SaveKillEnemyToServer();
  void _BtnClickMe();
  void CheckCompleted();
  bool CheckTutorial(int index);
  // The stage a repeat asks for from a base "c-s": chapter c + (repeat - 1) / 2, stage 5 on odd
  // repeats and 10 on even ones; nothing (logged) for a base that is no "c-s".
  static std::optional<std::string> CalculateStage(const std::string& stage, int repeat);
  // The mission's current value, by its kind.
  std::int64_t CurrentValue();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<MissionLinkHandle> link_;
};

class SideBar : public engine::Component {
  ENGINE_COMPONENT(SideBar)
 public:
  SideBar() = default;
  SideBar(const SideBar& o)
      : Component(o),
        MailPrefab(o.MailPrefab),
        ConfigPrefab(o.ConfigPrefab),
        NoticePrefab(o.NoticePrefab),
        DevTestPrefab(o.DevTestPrefab),
        DevTestBtn(o.DevTestBtn) {}
  engine::Ref<engine::GameObject> MailPrefab, ConfigPrefab, NoticePrefab, DevTestPrefab, DevTestBtn;

  void _BtnMail();
  void _BtnConfig();
  void _BtnNotice();
  void _BtnDevTest();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 private:
  void Open(const engine::Ref<engine::GameObject>& prefab, const char* what);
};
