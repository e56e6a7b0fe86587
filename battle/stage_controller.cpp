/*
 * Runs the waves of a battle for both sides, versus or co-op, and keeps base HP, boss flags and
 * the result. StartWave creates the enemies and starts a countdown; TimesUP brings the boss or, in
 * co-op, looks for a cleared stage. The script's EnemyKilled and EnemyReachEnd reports update one
 * side and end in CaleNewWave, which decides whether StartNewWave may schedule StartNextWave.
 * nextWavePending_ and _stageState keep that loop from advancing twice, and after EnterGameOver
 * further waves and results are refused.
 */
#include "battle/stage_controller.h"

#include "battle/enemy_controller.h"
#include "battle/hero_controller.h"
#include "battle/lua_exports.h"
#include "battle/stage_pvp.h"
#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "net/web_api.h"
#include "shell/common_widgets.h"

#include <exception>

using moxa::JSONNode;

namespace {

void SetText(const engine::Ref<engine::ui::Text>& text, const std::string& value) {
  if (text) text->SetText(value);
}

void SetPeerText(const engine::Ref<engine::ui::Text>& text, const std::string& value) {
  if (!text) return;
  text->SetRichText(false);  // a peer's name is shown as written
  text->SetText(value);
}

// A missing key or another type reads as false, so a report without "isBoss" or "isReborn" counts
// as an ordinary enemy in its first life.
bool BoolOf(const JSONNode& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

int IntOf(const JSONNode& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  return static_cast<int>(it->get<double>());
}

engine::RectTransform* RectOf(engine::GameObject* object) {
  return object ? object->GetComponent<engine::RectTransform>() : nullptr;
}

}  // namespace

bool StageController::IsCoop() { return Global::State().GameStartType == gameStartType::COOP; }

void StageController::Awake() {
  Instance = this;
  auto& state = Global::State();
  TopHp = DownHp = kStartHp;
  isGameOver = isSurrender = false;
  WinAmount = 0;
  SetText(BossNameTxt, "");
  SetPeerText(TopUsername, state.LastOpponentName);
  SetPeerText(DownUsername, GameData::GetProfile<std::string>("Name"));
  SetPeerText(TopUserPID, state.LastOpponentPid);
  SetPeerText(DownUserPID, moxa::WebAPI::Instance().PID().value_or(""));
  TotalWin = GameData::GetProfile<int>("WIN");
  TotalLose = GameData::GetProfile<int>("LOSE");
  KeepTotalWin = GameData::GetProfile<int>("KeepTotalWin");
  KeepTotalLose = GameData::GetProfile<int>("KeepTotalLose");
  SetText(CurrentStageNumber, "");
  SetText(CurrentTokAmount, "");
  if (IsCoop()) {
    BattleType = 2;
    if (MidLayer) MidLayer->SetActive(false);
    CurrentWave = state.StartStage;
    // Tokens trail the stage by one: starting at stage 5 sets 4, and StageNumberAnimation first
    // shows "x4", then counts on to 5.
    CurrentTokTotal = state.StartStage - 1;
  } else {
    BattleType = 1;
    CurrentWave = 1;
  }
  RegisterBattleLuaExports();
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
  if (engine::GameObject* lobby = engine::GameObject::FindActive(kLobbyObject)) engine::Destroy(lobby);
}

void StageController::Start() {
  if (DevLayer) DevLayer->SetActive(false);  // no development editor here
  if (SurrenderBtn && !GameData::IsTutorailComplete()) SurrenderBtn->SetActive(false);
}

void StageController::OnDestroy() {
  // Another controller may have put itself in Instance meanwhile; only the own entry is cleared.
  if (Instance.Get() == this) Instance = nullptr;
}

void StageController::Update() {
  if (engine::Time::frameCount() % kCounterFrames != 0) return;
  EnemyController* enemies = EnemyController::Instance.Get();
  HeroController* heroes = HeroController::Instance.Get();
  std::size_t top = enemies ? enemies->TopEnemyIdGameObjectDict.size() : 0;
  std::size_t down = enemies ? enemies->DownEnemyIdGameObjectDict.size() : 0;
  int units = heroes ? heroes->TopTotalHero + heroes->DownTotalHero : 0;
  SetText(TotalActorsCount, kActorsLabel + std::to_string(units + static_cast<int>(top + down)));
  SetText(TopTotalEnemy, kTopEnemyLabel + std::to_string(top));
  SetText(DownTotalEnemy, kDownEnemyLabel + std::to_string(down));
}

// ---- waves ----

void StageController::StartWave(int wave) {
  SetText(CurrentWaveTxt, std::to_string(wave));
  // Set before the calls below, since the enemies, the stage label and the countdown length are
  // all taken from it.
  CurrentWave = wave;
  EnemyController* enemies = EnemyController::Instance.Get();
  if (enemies) enemies->CreateEnemyWave(CurrentWave);
  float length = 0;
  if (IsCoop()) {
    StageNumberAnimation();
    if (!Global::State().CoopShowCountdown) return TimesUP();
    length = static_cast<float>(GameData::CoopWaitTime(CurrentWave));
  } else {
    if (!enemies || enemies->WaveEnemyList.empty()) {
      engine::Log::Errorf("<StageController.StartWave> wave {} has no enemies; the next one follows", CurrentWave);
      return StartNewWave();
    }
    length = GameData::GetConfigWaveSecond(CurrentWave);
  }
  if (Countdown* countdown = Countdown::Instance.Get()) countdown->StartCountDown(length);
}

void StageController::TimesUP() {
  if (IsOver()) return;  // the end stays as declared
  // Leaving Waiting is what lets CaleNewWave count a co-op stage as cleared, so it has to come
  // before that call.
  _stageState = StageState::Invalid;
  if (!IsCoop()) {
    if (EnemyController* enemies = EnemyController::Instance.Get()) enemies->BossComingOut();
    return;
  }
  CaleNewWave();  // a co-op stage without enemies is cleared at once
}

void StageController::StartNextWave() {
  if (IsOver()) return;
  ++CurrentWave;
  if (IsCoop()) {
    if (GameData::isCoopAllStageCompleted(CurrentWave)) return EnterGameOver(true, false);
    // Waiting holds CaleNewWave back while the new stage has not put its enemies on the field;
    // TimesUP lifts it.
    _stageState = StageState::Waiting;
    GameData::SetProfile(kCoopLevel, CurrentWave);
  }
  StartWave(CurrentWave);
}

void StageController::StartNewWave() {
  // Further requests during the delay are dropped, so one cleared wave cannot raise CurrentWave
  // twice.
  if (IsOver() || nextWavePending_) return;
  if (!IsCoop() && WaveBannerPrefab) {
    // The banner announces the wave to come: CurrentWave is raised only after the delay, so the
    // end of wave 3 shows 4.
    engine::GameObject* banner = Global::LoadPrefab(WaveBannerPrefab.Get(), CanvasUI.Get());
    if (engine::GameObject* value = banner ? banner->Find(kBannerValue) : nullptr)
      if (auto* text = value->GetComponent<engine::ui::Text>())
        text->SetText(kWaveText + std::to_string(CurrentWave + 1));
  }
  nextWavePending_ = true;
  engine::Ref<StageController> self(this);
  engine::Invoke(
      this, kNextWaveDelay,
      [self] {
        StageController* s = self.Get();
        if (!s) return;
        // Cleared before the call, because a co-op stage that is already empty reaches
        // StartNewWave again from inside StartNextWave and would be refused.
        s->nextWavePending_ = false;
        s->StartNextWave();
      },
      false);
}

void StageController::StageNumberAnimation() {
  SetText(CurrentTokAmount, "x" + std::to_string(CurrentTokTotal));
  ++CurrentTokTotal;
  SetText(CurrentStageNumber,
          GameData::GetTrans(kStageKey, GameData::kSystemTexts) + " " + std::to_string(CurrentWave));
  engine::RectTransform* label = CurrentStageNumber ? RectOf(CurrentStageNumber->gameObject()) : nullptr;
  engine::RectTransform* tokens = CurrentTokAmount ? RectOf(CurrentTokAmount->gameObject()) : nullptr;
  if (!label) return;
  // The resting place is read before the label is moved, so the third tween can bring it back
  // there.
  engine::Vector2 home = label->anchoredPosition();
  label->SetAnchoredPosition({0, kStageLabelY});
  auto seq = engine::Tweens::NewSequence(this);
  seq.Append(engine::Tweens::Scale(label, 2.0f, 1.0f).SetEase(engine::Ease::OutBounce))
      .Append(engine::Tweens::Scale(label, 1.0f, 1.0f).SetEase(engine::Ease::InOutBack))
      .Append(engine::Tweens::To(
                  label, [label] { return label->anchoredPosition(); },
                  [label](const engine::Vector2& p) { label->SetAnchoredPosition(p); }, home, 0.5f)
                  .SetEase(engine::Ease::OutExpo));
  if (tokens)
    seq.Append(engine::Tweens::Scale(tokens, 2.0f, 1.0f).SetEase(engine::Ease::OutBounce))
        .Append(engine::Tweens::Scale(tokens, 1.0f, 0.5f).SetEase(engine::Ease::Linear));
}

// ---- the script's reports ----

std::optional<JSONNode> StageController::Report(const lua::Table& table, const char* operation) {
  // A report counts only with a boolean side, a string UID and an entry for that UID on that side.
  // RemoveEnemyDict erases the entry, so a second report for the same enemy is dropped and can
  // neither pay mana nor hurt the base again. The callers read "UID" without another check because
  // of this.
  JSONNode record = table ? moxa::Lua::Instance().ToJSON(table) : JSONNode();
  auto top = record.is_object() ? record.find("isTop") : record.end();
  auto uid = record.is_object() ? record.find("UID") : record.end();
  if (!record.is_object() || top == record.end() || !top->is_boolean() || uid == record.end() || !uid->is_string()) {
    engine::Log::Errorf("<StageController.{}> the report has no side or UID; it is ignored", operation);
    return std::nullopt;
  }
  EnemyController* enemies = EnemyController::Instance.Get();
  if (!enemies || !enemies->Side(top->get<bool>()).contains(uid->get<std::string>())) {
    engine::Log::Warningf("<StageController.{}> no enemy {} is alive on that side; the report is ignored", operation,
                          uid->get<std::string>());
    return std::nullopt;
  }
  return record;
}

void StageController::EnemyReachEnd(const lua::Table& table) {
  auto record = Report(table, "EnemyReachEnd");
  if (!record) return;
  bool isTop = BoolOf(*record, "isTop");
  RemoveEnemyDict(isTop, (*record)["UID"].get<std::string>(), *record);
  EnemySmallIcon(isTop, -1);
  // The hit comes before the wave check: if it ends the battle, CaleNewWave sees that and starts
  // nothing.
  EnemyHitBase(isTop, BoolOf(*record, "isBoss"));
  CaleNewWave();
}

void StageController::EnemyKilled(const lua::Table& table) {
  auto record = Report(table, "EnemyKilled");
  if (!record) return;
  bool isTop = BoolOf(*record, "isTop");
  bool isBoss = BoolOf(*record, "isBoss");
  EnemySmallIcon(isTop, -1);
  RemoveEnemyDict(isTop, (*record)["UID"].get<std::string>(), *record);
  EarnMana(isTop, IntOf(*record, "Mana"));
  // Outside co-op a killed enemy crosses to the other side once. The copy is marked isReborn, so
  // its own death sends nothing back, and its Mana is 0: an enemy worth 10 on the top side pays
  // Top 10, then pays Down nothing. Bosses do not cross.
  if (!IsCoop() && !IsOver() && !BoolOf(*record, "isReborn") && !isBoss) {
    JSONNode copy = *record;
    copy["isTop"] = !isTop;
    copy["isReborn"] = true;
    copy["Mana"] = 0;
    copy["isBoss"] = false;
    if (EnemyController* enemies = EnemyController::Instance.Get()) enemies->ShowEnemy(std::move(copy));
  }
  CaleNewWave();
}

void StageController::RemoveEnemyDict(bool isTop, const std::string& UID, const JSONNode& record) {
  try {
    // A script error is only logged and the entry is still erased below; a dead enemy left in the
    // list would keep a co-op stage from clearing.
    moxa::Lua::Instance().env.CallPath(kRemoveFunction, isTop, UID);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<StageController.RemoveEnemyDict> {}: {}", kRemoveFunction, e.what());
  }
  // The flag has to fall before the caller reaches CaleNewWave, which waits for both bosses to be
  // gone.
  if (BoolOf(record, "isBoss")) (isTop ? TopBossAlive : DownBossAlive) = false;
  if (EnemyController* enemies = EnemyController::Instance.Get()) enemies->Side(isTop).erase(UID);
}

void StageController::EnemyHitBase(bool isTop, bool isBoss) {
  // Co-op costs the same for a boss as for any other enemy.
  int damage = IsCoop() ? kCoopDamage : isBoss ? kBossDamage : kEnemyDamage;
  if (HurtRed) {
    engine::GameObject* flash = Global::LoadPrefab(HurtRed.Get(), CanvasUI.Get());
    const auto& pid = isTop ? TopUserPID : DownUserPID;
    engine::RectTransform* at = pid ? RectOf(pid->gameObject()) : nullptr;
    if (engine::RectTransform* rect = RectOf(flash)) rect->SetAnchoredPosition({0, at ? at->anchoredPosition().y : 0});
  }
  (isTop ? TopHp : DownHp) -= damage;
  if (UpdateBothHp* hp = UpdateBothHp::Instance.Get()) hp->UpdateHpIcon();
  if (TopHp >= 1 && DownHp >= 1) return;
  // The down side is the own one: top at 0 with down at 1 is a win, down at 0 a loss. In co-op the
  // fall of either base is a loss.
  EnterGameOver(DownHp > 0 && !IsCoop(), false);
}

void StageController::EnterGameOver(bool win, bool surrender) {
  if (IsOver()) {
    engine::Log::Info("<StageController> the battle is over already; its result stays");
    return;
  }
  isWin = win;
  isSurrender = surrender;
  // Set last, so isWin and isSurrender are already in place when the state reads GameOver.
  _stageState = StageState::GameOver;
}

void StageController::EarnMana(bool isTop, int Mana) {
  HeroController* heroes = HeroController::Instance.Get();
  if (!heroes) return;
  // Co-op pays both sides in full: 10 Mana from either side adds 10 to each total.
  if (IsCoop()) {
    heroes->TopCurrentTotalMana += Mana;
    heroes->DownCurrentTotalMana += Mana;
  } else {
    heroes->CurrentTotalMana(isTop) += Mana;
  }
  heroes->SetCurrentTotalManaText();
  heroes->CheckAllHeroRequiredMana(true);
  heroes->CheckAllHeroRequiredMana(false);
}

void StageController::CaleNewWave() {
  if (IsOver()) return;
  EnemyController* enemies = EnemyController::Instance.Get();
  if (!enemies) return;
  if (IsCoop()) {
    // A co-op stage is clear when both sides are empty, CurrentStageEnemyCount has run out, the
    // stage has left Waiting and no next wave is pending. Without the last two tests a stage could
    // be paid before it began, or paid again during the delay.
    if (!enemies->TopEnemyIdGameObjectDict.empty() || !enemies->DownEnemyIdGameObjectDict.empty() ||
        enemies->CurrentStageEnemyCount > 0 || _stageState == StageState::Waiting || nextWavePending_)
      return;
    enemies->isBossTime = false;
    StartNewWave();
    GameData::UpdateWallet(std::string_view(kToken), 1);
    ++WinAmount;
    // With the flag down, StartWave goes straight to TimesUP instead of counting down.
    Global::State().CoopShowCountdown = false;
    // CurrentWave is still the stage just cleared, as it rises only after the delay: clearing 7
    // with a best of 6 stores 7.
    if (GameData::GetProfile<int>(kCoopMaxLevel) < CurrentWave) GameData::SetProfile(kCoopMaxLevel, CurrentWave);
    return;
  }
  // One living boss keeps the wave open for both sides. Dropping isBossTime makes later kills in
  // the same wave find nothing to do here.
  if (enemies->isBossTime && !TopBossAlive && !DownBossAlive) {
    enemies->isBossTime = false;
    StartNewWave();
  }
}

void StageController::EnemySmallIcon(bool isTop, int Amount) {
  engine::GameObject* row = (isTop ? TopTotalEnemyLayer : DownTotalEnemyLayer).Get();
  if (!row) return;
  int icons = row->childCount();
  // Only the sign of Amount matters: 3 adds one icon, -1 removes one.
  if (Amount > 0) {
    if (icons >= kMaxIcons || !EnemyIconPrefab) return;
    engine::GameObject* icon = engine::Instantiate(*EnemyIconPrefab, row, false);
    icon->transform()->localScale = engine::Vector3(1);
  } else if (icons >= 1 && icons < kMaxIcons) {
    engine::DestroyImmediate(row->GetChild(0));
  }
}
