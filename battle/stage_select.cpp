/*
 * Turns the choice of a starting stage into the settings of the next co-op battle. The stage
 * buttons and the developer jump both end in StartCoop, which writes the choice to the global
 * state and the profile before it changes the scene; StagePVP later reads the mode and pays the
 * pending tokens from there. The buttons and the season text are built once in Start and do not
 * refresh while the screen is open. The hero card draws itself from its HeroId in the same
 * one-time way.
 */
#include "battle/stage_select.h"

#include "battle/screen_parts.h"
#include "engine/log.h"
#include "engine/sprite_renderer.h"
#include "engine/tween/tween_animation.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"

#include <fmt/format.h>

#include <chrono>

void StageSelect::Awake() {
  Instance = engine::Ref<StageSelect>(this);
  if (!battle::DeveloperMode()) battle::Show(DevLayer.Get(), false);
}

void StageSelect::OnDestroy() {
  if (Instance.Get() == this) Instance = {};
}

void StageSelect::Start() {
  int reached = GameData::GetProfile<int>(kMaxLevelKey);
  for (int stage : StageSelectNumber) {
    // With 8 as the highest stage reached, only stage 1 gets a button; with 9, stage 10 appears as
    // well because 9 + 1 is not below 10.
    if (reached + 1 < stage || !StageSelectBtnPrefab || !StageSelectBtnLayer) continue;
    engine::GameObject* made = Global::LoadPrefab(StageSelectBtnPrefab.Get(), StageSelectBtnLayer.Get());
    auto* button = made ? made->GetComponent<StageSelectBtn>() : nullptr;
    if (!button) continue;
    made->name = std::to_string(stage);
    // StageSelectBtn::Start prints this number, so it has to be set before that runs.
    button->StageIndex = stage;
    obj = made;
  }
  battle::SetText(CountdownTxt.Get(), CountdownText());
}

// Keeps fractions of an hour: 36 hours 30 minutes gives "36.50h". The zero date means no end is
// set.
std::string StageSelect::CountdownText() {
  const auto& next = Global::State().nextCycleTime;
  double hours = 0;
  if (next != gamedata::ZeroDate())
    hours = std::chrono::duration<double, std::ratio<3600>>(next - Global::GetTodayDate()).count();
  return fmt::format("{:.2f}h", hours > 0 ? hours : 0.0);
}

void StageSelect::StartCoop(int stage) {
  Global::ButtonClick();
  if (stage < 1) {
    engine::Log::Warningf("<StageSelect> stage {} cannot start; nothing happens", stage);
    return;
  }
  auto& state = Global::State();
  state.GameStartType = gameStartType::COOP;
  state.CoopShowCountdown = true;
  state.StartStage = stage;
  GameData::SetProfile(kLevelKey, std::int64_t{stage});
  // The stages before the start count as done once the co-op battle really starts.
  state.PendingCoopToken = stage - 1;
  Global::LoadSceneSingle(kSearchScene);
}

void StageSelect::_BtnJumpStage() {
  if (!battle::DeveloperMode()) {
    engine::Log::Warning("<StageSelect._BtnJumpStage> the jump exists only in developer mode");
    return;
  }
  std::string typed = inputField ? inputField->text() : "";
  // Empty or non-numeric input becomes 0, which StartCoop refuses with a warning.
  StartCoop(gamedata::TryParseInt(typed).value_or(0));
}

void StageSelect::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

void StageSelectBtn::Start() { battle::SetText(StageNumber.Get(), std::to_string(StageIndex)); }

// HeroId must be set before this runs; a later change does not redraw the card.
void StageHeroIcon::Start() {
  battle::SetHeroIcon(Icon.Get(), HeroId);
  ChangeRarityColor(battle::Cell(GameData::GetHeroDataJson(HeroId), "rarity"));
  battle::Show(HightlightIcon.Get(), false);
}

void StageHeroIcon::ChangeRarityColor(const std::string& rarity) { battle::SetUiSprite(Bg.Get(), "bg_" + rarity); }

// Restarts the tweens, so a repeated highlight begins from the start instead of continuing where
// it stopped.
void StageHeroIcon::HightlightPlay() {
  if (!HightlightIcon) return;
  for (auto* animation : HightlightIcon->GetComponents<engine::TweenAnimation>()) animation->Restart();
  HightlightIcon->SetActive(true);
}

void StageHeroIcon::HightlightStop() { battle::Show(HightlightIcon.Get(), false); }
