/*
 * Shows the player's current mission, follows its progress and pays its reward. Init loads the
 * mission that the profile names by table, index and round; Update then polls CheckCompleted until
 * the goal is met, and a tap on _BtnClickMe claims the payload, writes the next index to the
 * profile and calls Init again. Missions of the single table come once each, after which the
 * repeat table runs in rounds with rising goals. Kills arrive from the battle through MissionLink
 * and are gathered in memory between stores. The side bar at the end opens its popups on the lobby
 * canvas.
 */
#include "meta/mission.h"

#include "battle/mission_link.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/tween/tween_animation.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"
#include "meta/quest_main.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <regex>
#include <sstream>

using moxa::JSONNode;

// What the battle reaches while the panel exists.
class MissionLinkHandle : public MissionLink::Presenter {
 public:
  explicit MissionLinkHandle(Mission* m) : mission_(m) {}
  void UpdateKillEnemy(int amount) override {
    if (auto* m = mission_.Get()) m->UpdateKillEnemy(amount);
  }
  void SaveKillEnemyToServer() override {
    if (auto* m = mission_.Get()) m->SaveKillEnemyToServer();
  }

 private:
  // Tested before each call, so a battle that still holds the handle does nothing once this is
  // empty.
  engine::Ref<Mission> mission_;
};

namespace {

void SetText(const engine::Ref<engine::ui::Text>& t, const std::string& text) {
  if (auto* p = t.Get()) p->SetText(text);
}
void SetActive(const engine::Ref<engine::GameObject>& g, bool on) {
  if (auto* p = g.Get()) p->SetActive(on);
}

// Gives text for a cell of any type: a string as it is, a number as its JSON text (5 becomes "5"),
// and "" when the row or column is missing.
std::string CellString(const JSONNode& row, const char* column) {
  if (!row.is_object() || !row.contains(column)) return "";
  const JSONNode& v = row[column];
  return v.is_string() ? v.get<std::string>() : v.dump();
}

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

constexpr std::array<std::pair<const char*, const char*>, 3> kSummonCounts = {
    {{"mission_accumulate_summon_hero", "SummonCount_Hero"},
     {"mission_accumulate_summon_gear", "SummonCount_Gear"},
     {"mission_accumulate_summon_fairy", "SummonCount_Fairy"}}};
constexpr std::array<const char*, 6> kDungeonKinds = {"mission_dungeon_dia",           "mission_dungeon_gld",
                                                      "mission_dungeon_skill",         "mission_dungeon_element_fire",
                                                      "mission_dungeon_element_water", "mission_dungeon_element_wind"};
constexpr const char* kTrainPrefix = "mission_train_";

// Only the colour names inside colour tags turn white: <color=red>, <color="yellow">.
std::string Whiten(const std::string& title) {
  static const std::regex tag(R"((<color=["']?)(red|yellow)(["']?>))", std::regex::icase);
  // Groups 1 and 3 put back the tag's start and quotes, so <color="red"> becomes <color="white">.
  return std::regex_replace(title, tag, "$1white$3");
}

}  // namespace

engine::Ref<Mission>& Mission::Instance() {
  static engine::Ref<Mission> instance;
  return instance;
}

void Mission::Awake() {
  Instance() = engine::Ref<Mission>(this);
  // Init comes after a delay; until then the panel shows blanks, not the texts of its template.
  for (auto* t : {&AmountTxt, &TitleTxt, &CurrentValueTxt, &IndexTxt}) SetText(*t, "");
  link_ = std::make_shared<MissionLinkHandle>(this);
  MissionLink::Register(link_);
}

void Mission::Start() {
  engine::Invoke(
      this, kInitDelay, [this] { Init(); }, false);
}

void Mission::OnDestroy() {
  // None of the kills since the last store are lost with the panel.
  SaveKillEnemyToServer();
  // Another panel may have registered its own handle by now; that one must stay.
  if (MissionLink::IsRegistered(link_.get())) MissionLink::Register(nullptr);
  link_.reset();
}

void Mission::Update() {
  // A null json means no mission has loaded yet. A completed one needs no polling until Init
  // clears isCompleted.
  if (isCompleted || json.is_null()) return;
  if (engine::Time::frameCount() % kCheckFrames == 0) CheckCompleted();
}

// Gives the goal stage of a round: two rounds to a chapter, ending at 5 and then at 10. From
// "3-5", rounds 1 to 4 give 3-5, 3-10, 4-5 and 4-10. The part after the dash must be a number but
// does not affect the result.
std::optional<std::string> Mission::CalculateStage(const std::string& stage, int repeat) {
  std::size_t dash = stage.find('-');
  auto chapter = dash == std::string::npos ? std::nullopt : gamedata::TryParseInt(stage.substr(0, dash));
  auto part = dash == std::string::npos ? std::nullopt : gamedata::TryParseInt(stage.substr(dash + 1));
  if (!chapter || !part) {
    engine::Log::Errorf("<Mission.CalculateStage> {} is no stage", stage);
    return std::nullopt;
  }
  return fmt::format("{}-{}", *chapter + (repeat - 1) / 2, repeat % 2 == 1 ? 5 : 10);
}

void Mission::Init() {
  std::string table = GameData::GetProfile<std::string>(kTableKey);
  // Anything but the two known tables, such as an empty profile value, starts on the single
  // missions.
  if (table != kSingleTable && table != kRepeatTable) table = kSingleTable;
  // Asked for as optional text first, to tell a missing entry, which means 1, from a stored
  // number.
  int index = GameData::GetProfile<std::optional<std::string>>(kIndexKey) ? GameData::GetProfile<int>(kIndexKey) : 1;
  int repeat = GameData::GetProfile<std::optional<std::string>>(kRepeatKey) ? GameData::GetProfile<int>(kRepeatKey) : 1;
  int finish = GameData::GetProfile<int>(kFinishKey);
  for (auto* a : {&GrowArrow, &DungeonArrow, &SummonArrow}) SetActive(*a, false);

  JSONNode row = GameData::SelectRowWhereColIsKey(table, "key", std::to_string(index));
  if (!row.is_object()) {
    engine::Log::Errorf("<Mission.Init> {} has no row {}; the panel keeps what it showed", table, index);
    return;
  }
  std::string kind = CellString(row, "keystr");
  std::int64_t required = 0;
  std::string stage, indexText;
  if (table == kSingleTable) {
    if (kind == kStageClear) {
      stage = CellString(row, "value");
    } else if (auto v = meta::IntCell(row.value("value", JSONNode()))) {
      required = *v;
    } else {
      engine::Log::Errorf("<Mission.Init> {} {}: \"value\" is no whole number", table, index);
      return;
    }
    indexText = std::to_string(index);
  } else {
    if (kind == kStageClear) {
      auto s = CalculateStage(CellString(row, "base_value"), repeat);
      if (!s) return;
      stage = *s;
    } else {
      auto base = meta::IntCell(row.value("base_value", JSONNode()));
      auto step = meta::IntCell(row.value("value", JSONNode()));
      if (!base || !step) {
        engine::Log::Errorf("<Mission.Init> {} {}: \"base_value\" or \"value\" is no whole number", table, index);
        return;
      }
      // Round 1 already adds one step: with base 100 and step 50, rounds 1, 2 and 3 ask for 150,
      // 200 and 250.
      required = *base + repeat * *step;
    }
    indexText = fmt::format("R{}-{}", repeat, index);
  }

  // The mission's fields are set from here on, after the last early return, so a row that cannot
  // be read leaves the previous mission whole.
  CurrentMissionTable = table;
  CurrentMissionIndex = index;
  CurrentMissionRepeatCount = repeat;
  CurrentMissionFinishCount = finish;
  json = row;
  const JSONNode list = row.value("payload", JSONNode());
  // The panel shows the first entry as icon and amount; a claim grants the whole list from json.
  payload = list.is_array() && !list.empty() ? list[0] : JSONNode();
  keystr = kind;
  SetActive(BgReady, false);
  isCompleted = false;
  RequiredStage = stage;
  // CurrentValue answers a stage mission with 0 or 1, so 1 is the goal and the stage itself
  // appears in the title.
  RequiredValue = kind == kStageClear ? 1 : required;
  CurrentMissionIndexTxt = indexText;

  std::string title = GameData::GetTrans(kind, GameData::kSystemTexts);
  std::string goal = kind == kStageClear ? stage : std::to_string(required);
  // Each search starts at the front again, so the goal must not contain the placeholder, or the
  // loop would not end.
  for (std::size_t at; (at = title.find(kPlaceholder)) != std::string::npos;)
    title.replace(at, std::string_view(kPlaceholder).size(), goal);
  SetText(TitleTxt, title);
  if (auto* icon = Icon.Get()) Global::UpdateSprite(meta::EntryIcon(payload), icon, meta::UiAtlasName());
  SetText(AmountTxt, payload.is_object() ? CellString(payload, "Amount") : "");
  SetText(IndexTxt, indexText);

  // The old value marks what the profile holds; the difference between the two is the kills not
  // yet stored.
  CurrentMissionKillEnemy = OldCurrentMissionKillEnemy = GameData::GetProfile<std::int64_t>(kKillKey);
  // Last, since it compares against the fields set above; a goal that is already met shows as
  // ready at once.
  CheckCompleted();
}

void Mission::UpdateKillEnemy(int Amount) {
  if (keystr == kKillEnemy) CurrentMissionKillEnemy += Amount;
}

void Mission::SaveKillEnemyToServer() {
  // Under another kind of mission the counter is not kept up, so it must not overwrite the
  // profile.
  if (keystr != kKillEnemy) return;
  GameData::SetProfile(kKillKey, CurrentMissionKillEnemy);
  OldCurrentMissionKillEnemy = CurrentMissionKillEnemy;
}

// Reads the progress for the current kind, and may write as well: it stores kills once enough have
// gathered and creates a missing dungeon tier as 0. An unknown kind gives 0.
std::int64_t Mission::CurrentValue() {
  if (keystr == kStageClear)
    return Global::StageCompare(GameData::GetProfile<std::string>("GameStartCurrentStage"), RequiredStage) ? 1 : 0;
  if (keystr == kKillEnemy) {
    if (CurrentMissionKillEnemy - OldCurrentMissionKillEnemy >= kKillStoreStep) SaveKillEnemyToServer();
    return CurrentMissionKillEnemy;
  }
  for (const auto& [kind, key] : kSummonCounts)
    if (keystr == kind) return GameData::GetProfile<std::int64_t>(key);
  if (keystr == "mission_accumulate_talent") return GameData::GetProfile<std::int64_t>("accumulate_talent");
  if (std::find_if(kDungeonKinds.begin(), kDungeonKinds.end(), [&](const char* k) { return keystr == k; }) !=
      kDungeonKinds.end()) {
    // "mission_dungeon_dia" reads the profile entry "dungeon_dia_tier".
    std::string key = keystr.substr(std::string_view("mission_").size()) + "_tier";
    if (!GameData::GetProfile<std::optional<std::string>>(key)) GameData::SetProfile(key, std::int64_t{0});
    return gamedata::TryParseInt64(GameData::GetProfile<std::string>(key)).value_or(0);
  }
  if (keystr.rfind(kTrainPrefix, 0) == 0) {
    auto v = GameData::GetTraitValue("train", keystr.substr(std::string_view(kTrainPrefix).size()));
    return v ? gamedata::TryParseInt64(*v).value_or(0) : 0;
  }
  return 0;
}

void Mission::CheckCompleted() {
  std::int64_t value = CurrentValue();
  auto& dots = Global::State().RedDotList;
  // Read before the erase below, as it is compared with the new state to decide on the signal.
  // Erasing first also keeps the dot from being listed twice.
  const bool shown = std::find(dots.begin(), dots.end(), RedDot::Mission) != dots.end();
  dots.erase(std::remove(dots.begin(), dots.end(), RedDot::Mission), dots.end());
  bool done = value >= RequiredValue;
  if (done) {
    // Capped for display: 63 kills of 50 show as 50 of 50.
    value = RequiredValue;
    isCompleted = true;
    SetActive(BgReady, true);
    if (auto* t = TitleTxt.Get()) t->SetText(Whiten(t->text()));
    dots.push_back(RedDot::Mission);
  }
  // The dot's signal only when it changes: this runs every fifth frame.
  if (shown != done) engine::ui::Signals::Send(GameData::kRedDotCategory, GameData::kRedDotSignal, "");
  SetText(CurrentValueTxt, Global::ConvertToCustomFormat(static_cast<double>(value)) + "/" +
                               Global::ConvertToCustomFormat(static_cast<double>(RequiredValue)));
}

// Shows the tutorial tied to a finished single mission, if the comma-separated config lists its
// index: "3,8" matches 3 and 8. Entries that are no number match nothing. True tells the caller to
// leave out the reward page.
bool Mission::CheckTutorial(int index) {
  if (CurrentMissionTable != kSingleTable) return false;
  auto listed = GameData::GetConfig(kTutorialIndex);
  if (!listed) return false;
  std::stringstream parts(*listed);
  for (std::string part; std::getline(parts, part, ',');) {
    if (gamedata::TryParseInt(part) == index) {
      GameData::ShowTutorial(std::to_string(index));
      return true;
    }
  }
  return false;
}

void Mission::_BtnClickMe() {
  if (json.is_null()) return;
  // An unfinished mission points to the place where it can be advanced; kinds without an arrow,
  // such as kills, do nothing.
  if (!isCompleted) {
    engine::GameObject* arrow = nullptr;
    if (Contains(keystr, "mission_dungeon"))
      arrow = DungeonArrow.Get();
    else if (Contains(keystr, "mission_train") || Contains(keystr, "mission_accumulate_talent"))
      arrow = GrowArrow.Get();
    else if (Contains(keystr, "mission_accumulate_summon"))
      arrow = SummonArrow.Get();
    if (arrow) {
      arrow->SetActive(true);
      // The arrow may still be active from an earlier tap, so its animation is started afresh.
      if (auto* tween = arrow->GetComponent<engine::TweenAnimation>()) tween->Restart();
    }
    return;
  }
  // Both counts are kept for the undo, because the live one may be ahead of the profile.
  const std::int64_t kills = GameData::GetProfile<std::int64_t>(kKillKey);
  const std::int64_t live = CurrentMissionKillEnemy;
  const JSONNode whole = json.value("payload", JSONNode());
  // A collect that grants nothing keeps the mission (and its kills) and shows "failed".
  JSONNode granted = meta::Claim({
      .recheck = [this] { return isCompleted; },
      .record =
          [this] {
            // The next kill mission must count from zero, not from the kills that paid for this
            // one.
            GameData::SetProfile(kKillKey, std::int64_t{0});
            CurrentMissionKillEnemy = OldCurrentMissionKillEnemy = 0;
          },
      .undo =
          [this, kills, live] {
            // With 40 stored and 47 live, the profile gets 40 back and the 7 unsaved kills still
            // count towards the next store.
            GameData::SetProfile(kKillKey, kills);
            CurrentMissionKillEnemy = live;
            OldCurrentMissionKillEnemy = kills;
          },
      .grant = [whole] { return meta::GrantPayload(whole); },
  });
  if (granted.is_null()) return;
  if (!CheckTutorial(CurrentMissionIndex)) GameData::ShowRewardPage(granted, 0);

  // Indexes start at 1 and the table's size is taken as the last one, so the keys must run without
  // gaps. After row 20 of 20 single missions comes the repeat table at round 1, index 1; after the
  // last row of a repeat round, index 1 of the next round.
  int index = CurrentMissionIndex + 1;
  if (CurrentMissionTable == kSingleTable) {
    JSONNode all = GameData::GetTableAll(kSingleTable);
    if (index > static_cast<int>(all.size())) {
      GameData::SetProfile(kTableKey, std::string(kRepeatTable));
      GameData::SetProfile(kRepeatKey, std::int64_t{1});
      index = 1;
    }
  } else {
    JSONNode all = GameData::GetTableAll(kRepeatTable);
    if (index > static_cast<int>(all.size())) {
      index = 1;
      GameData::SetProfile(kRepeatKey, static_cast<std::int64_t>(CurrentMissionRepeatCount + 1));
    }
  }
  GameData::SetProfile(kIndexKey, static_cast<std::int64_t>(index));
  // Init reads the mission back from the profile, so the writes above must come first.
  Init();
}

// ---- the side bar ----

void SideBar::Open(const engine::Ref<engine::GameObject>& prefab, const char* what) {
  Global::ButtonClick();
  engine::GameObject* top = LobbyLink::CanvasTop();
  // The popup needs both its template and the lobby canvas as parent; "what" just names the button
  // in the log.
  if (!prefab || !top) {
    engine::Log::Warningf("<SideBar.{}> no template or no lobby canvas; nothing opens", what);
    return;
  }
  Global::LoadPrefab(prefab.Get(), top);
}

void SideBar::_BtnMail() { Open(MailPrefab, "_BtnMail"); }
void SideBar::_BtnConfig() { Open(ConfigPrefab, "_BtnConfig"); }
void SideBar::_BtnNotice() { Open(NoticePrefab, "_BtnNotice"); }
void SideBar::_BtnDevTest() { Open(DevTestPrefab, "_BtnDevTest"); }

void SideBar::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}
