/*
 * Shows the levels of the dungeon chosen in the menu and starts or sweeps one of them. Init reads
 * the cleared tier from the profile, puts tier and chosen level into Global::State and makes the
 * rows. Each row locks and selects itself from that state in its own Start, so Init has to set it
 * first. A tap on a row writes the chosen level back and has the screen recheck the sweep button
 * and scroll. A sweep wins through GameData::Win and rebuilds the screen, while a start sets the
 * mode and reloads the battle scene.
 */
#include "battle/dungeon_level.h"

#include "battle/dungeon_list.h"
#include "battle/game_start.h"
#include "battle/mission_link.h"
#include "battle/screen_parts.h"
#include "battle/team_selection.h"
#include "core/ui_extensions.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "shell/common_widgets.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

// Names the second reward, which DungeonLevelBar::Start asks for only when the mode is elemental.
const char* GuardianToken(GameMode mode) {
  switch (mode) {
    case GameMode::dungeon_element_fire: return "TokenGuardianFire";
    case GameMode::dungeon_element_water: return "TokenGuardianWater";
    case GameMode::dungeon_element_wind: return "TokenGuardianWind";
    default: return "";
  }
}

// Counts the entries of an object or array; any other result counts as 0 rows, which leaves the
// list empty.
int TableRows(const std::string& table) {
  moxa::JSONNode all = GameData::GetTableAll(table);
  return all.is_object() || all.is_array() ? static_cast<int>(all.size()) : 0;
}

}  // namespace

GameMode DungeonLevel::Mode() {
  DungeonList* list = DungeonList::Instance.Get();
  return list ? list->CurrentSelectGameMode : GameMode::Normal;
}

void DungeonLevel::Awake() { Instance = engine::Ref<DungeonLevel>(this); }

void DungeonLevel::Start() { Init(); }

void DungeonLevel::OnDestroy() {
  // A newer screen may have registered itself already; only the own entry is cleared.
  if (Instance.Get() == this) Instance = {};
}

// Runs at the start, after a sweep and from RefreshDungeonScreens, so it has to work on a screen
// that is already filled. Each run sets the chosen level anew from the tier, which discards a
// level the player had picked.
void DungeonLevel::Init() {
  auto& state = Global::State();
  GameMode mode = Mode();
  std::string name(Name(mode));
  // Rows of an earlier run go first; otherwise the list would hold each level twice and the search
  // by name could meet an old row.
  if (ContentLayer) TransformEx::Clear(ContentLayer->transform());
  battle::SetText(BuyAtShop.Get(), "");
  battle::SetText(Title.Get(), GameData::GetTrans(name, GameData::kSystemTexts));
  battle::SetArchiveSprite(ArtImage.Get(), name + battle::kArtSuffix);

  std::string tierKey = name + kTierSuffix;
  // A dungeon not played yet gets a stored tier of 0, so the read below finds a number.
  if (!GameData::GetProfile<std::optional<std::string>>(tierKey)) GameData::SetProfile(tierKey, std::int64_t{0});
  int tier = GameData::GetProfile<int>(tierKey);
  // Tiers 0 and 1 both choose level 1; tier 7 chooses 7, the highest cleared level, which can be
  // swept as well as played.
  state.CurrentDungeonSelectLevel = tier >= 2 ? tier : 1;
  state.CurrentDungeonFinishedTier = tier;

  std::string table = fmt::format("tbl_{}_base", name);
  // With tier 7 the list goes up to level 27, or ends earlier if the table has fewer rows.
  int rows = std::min(TableRows(table), state.CurrentDungeonSelectLevel + kRowsAhead);
  std::string reward = GameData::GetGameModeRewardType(mode);
  for (int i = 1; i <= rows && DungeonLevelBar && ContentLayer; ++i) {
    engine::GameObject* made = Global::LoadPrefab(DungeonLevelBar.Get(), ContentLayer.Get());
    // The leading :: reaches the class, as the member DungeonLevelBar, the row template, hides its
    // name here.
    auto* row = made ? made->GetComponent<::DungeonLevelBar>() : nullptr;
    if (!row) continue;
    // ScrollToLevel finds a row by this name.
    made->name = std::to_string(i);
    row->Level = i;
    std::string cell = GameData::GetTableKeyValue(table, static_cast<std::int64_t>(i), kTokenReward);
    row->TokenReward = gamedata::ParseInt(cell, {table, kTokenReward}).value_or(0);
    row->RewardImgName1 = reward;
  }
  if (!DungeonLevelBar || !ContentLayer) engine::Log::Error("<DungeonLevel.Init> no row template or rows layer");

  tokenString = GameData::GetGameModeRequiredTicket(mode);
  battle::SetUiSprite(TokenImg.Get(), tokenString);
  UpdateTicket();
  engine::Ref<DungeonLevel> self(this);
  // The level is read when the timer fires, so a row tapped during the delay is the one scrolled
  // to. The reference covers a screen closed before that.
  engine::Invoke(this, kScrollDelay, [self] {
    if (DungeonLevel* level = self.Get()) level->ScrollToLevel(Global::State().CurrentDungeonSelectLevel, 0);
  });
}

// Does nothing for a level without a row. A speed of 0 or less jumps at once; a higher one scrolls
// in a routine owned by this screen.
void DungeonLevel::ScrollToLevel(int level, float speed) {
  if (!scrollRect || !ContentLayer) return;
  engine::GameObject* row = ContentLayer->Find(std::to_string(level));
  engine::RectTransform* rect = row ? engine::ui::RectOf(row) : nullptr;
  if (!rect) return;
  if (speed <= 0)
    moxa::ScrollRectExtension::FocusOnItem(*scrollRect, *rect);
  else
    engine::StartRoutine(this, moxa::ScrollRectExtension::FocusOnItemRoutine(*scrollRect, *rect, speed));
}

void DungeonLevel::UpdateTicket() {
  std::int64_t count = EnsuredTicketCount(tokenString);
  battle::SetText(TokenTotal.Get(), std::to_string(count));
  // Without tickets both buttons go off and CheckSweepBtn is not reached, so the sweep button's
  // visibility and the shop hint stay as they were.
  if (count <= 0) {
    battle::SetButton(StartBtn.Get(), BtnState::Disable);
    battle::SetButton(SweepBtn.Get(), BtnState::Disable);
    return;
  }
  battle::SetButton(StartBtn.Get(), BtnState::Enable);
  CheckSweepBtn();
}

// Decides by the chosen level: with tier 7, level 7 shows the sweep button and level 8 hides it. A
// cleared level without the sweep item keeps the button visible but off, with a hint to the shop.
void DungeonLevel::CheckSweepBtn() {
  const auto& state = Global::State();
  if (state.CurrentDungeonFinishedTier < state.CurrentDungeonSelectLevel) {
    // Hiding alone would not do: _BtnSweep goes by the enabled state.
    battle::SetButton(SweepBtn.Get(), BtnState::Disable);
    battle::Show(SweepBtn.Get(), false);
    battle::SetText(BuyAtShop.Get(), "");
    return;
  }
  battle::Show(SweepBtn.Get(), true);
  // A sweep spends a ticket like a won battle: without one it stays off.
  bool tickets = GameData::GetWallet(std::string_view(tokenString)) > 0;
  if (GameData::CheckExistingFromId(kSweepItem)) {
    battle::SetButton(SweepBtn.Get(), tickets ? BtnState::Enable : BtnState::Disable);
    battle::SetText(BuyAtShop.Get(), "");
  } else {
    battle::SetButton(SweepBtn.Get(), BtnState::Disable);
    battle::SetText(BuyAtShop.Get(), GameData::GetTrans(kBuyAtShop, GameData::kSystemTexts));
  }
}

void DungeonLevel::_BtnSweep() {
  // A disabled button takes no tap: a second tap in the same frame finds it off.
  if (!battle::ButtonEnabled(SweepBtn.Get())) return;
  Global::ButtonClick();
  GameStart* battle = GameStart::Instance.Get();
  if (!battle) {
    engine::Log::Warning("<DungeonLevel._BtnSweep> no stage battle runs; nothing is swept");
    return;
  }
  auto& state = Global::State();
  // The button shows the state of its last check; wallet, level and item are read again before
  // anything is won.
  if (GameData::GetWallet(std::string_view(tokenString)) <= 0 ||
      state.CurrentDungeonFinishedTier < state.CurrentDungeonSelectLevel ||
      !GameData::CheckExistingFromId(kSweepItem)) {
    engine::Log::Warning("<DungeonLevel._BtnSweep> no ticket, no sweep item or a level not cleared; nothing is swept");
    return;
  }
  battle::SetButton(SweepBtn.Get(), BtnState::Disable);
  // GameData::Win is given only the mode, so the battle has to hold the chosen level before the
  // call.
  battle->CurrentDungeonSelectLevel = state.CurrentDungeonSelectLevel;
  GameData::Win(Mode());
  engine::Ref<DungeonLevel> self(this);
  // The button stays off until something checks it again; Init does so after the delay, with the
  // new tier and ticket count.
  engine::Invoke(
      this, kRebuildDelay,
      [self] {
        if (DungeonLevel* level = self.Get()) level->Init();
      },
      true);
}

void DungeonLevel::LoadGameStart() {
  auto& state = Global::State();
  if (state.IsDungeonStart) return;  // a start is under way
  GameMode mode = Mode();
  // A ticket is required here but not taken.
  if (!battle::ButtonEnabled(StartBtn.Get()) || GameData::GetWallet(std::string_view(tokenString)) <= 0) {
    engine::Log::Warningf("<DungeonLevel.LoadGameStart> no ticket for {}; no battle starts", Name(mode));
    return;
  }
  Global::ButtonClick();
  // Set before the delayed steps, so further taps return at the top while the reload is pending.
  state.IsDungeonStart = true;
  if (auto* audio = LobbyLink::BgAudio()) audio->Stop();
  // Kills are saved before the running battle is stopped and reloaded.
  MissionLink::SaveKillEnemyToServer();
  state.CurrentGameMode = mode;
  engine::Log::Infof("<DungeonLevel.LoadGameStart> {} level {}", Name(mode), state.CurrentDungeonSelectLevel);
  battle::CallScriptFunction(GameStart::kStopFunction);
  // Tweens are completed and then killed, so none keeps running into the reload.
  engine::Tweens::CompleteAll();
  engine::Tweens::KillAll();
  // The loading screen is asked for 3 seconds, which spans both steps below: the reload at 0.5 and
  // the hiding of the lobby at 1.
  Global::ShowLoading(kLoadingSeconds);
  // Both steps outlive this screen: the reload removes it.
  engine::Invoke(
      nullptr, kReloadDelay,
      [] {
        Global::LoadSceneAdditive(GameStart::kBlankScene);
        Global::ReloadGameStart();
      },
      true);
  engine::Invoke(
      nullptr, kHideLobbyDelay, [] { Global::HideLobby(); }, true);
}

void DungeonLevel::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// With tier 7, level 8 is open and level 9 is locked.
bool DungeonLevelBar::Locked() const { return Global::State().CurrentDungeonFinishedTier + 1 < Level; }

void DungeonLevelBar::Start() {
  battle::SetText(LevelTxt.Get(), std::to_string(Level));
  battle::SetText(RewardTxt.Get(), std::to_string(TokenReward));
  auto* toggle = gameObject()->GetComponent<engine::ui::Toggle>();
  bool locked = Locked();
  battle::Show(Disabled.Get(), locked);
  if (toggle) toggle->SetInteractable(!locked);
  battle::SetUiSprite(RewardImg1.Get(), RewardImgName1);
  GameMode mode = DungeonLevel::Mode();
  if (battle::IsElemental(mode)) {
    RewardImgName2 = GuardianToken(mode);
    battle::SetUiSprite(RewardImg2.Get(), RewardImgName2);
  } else {
    battle::Show(RewardImg2, false);
  }
  engine::GameObject* parent = gameObject()->parent();
  // The row joins the group before it may switch itself on below, so the group already governs
  // that change.
  if (toggle && parent)
    if (auto* group = parent->GetComponent<engine::ui::ToggleGroup>()) toggle->SetGroup(group);
  // Selects the row Init chose. A toggle that is already on, or a missing one, would report no
  // change, so _BtnClick is called directly then.
  if (Level == Global::State().CurrentDungeonSelectLevel) {
    if (toggle && !toggle->isOn())
      toggle->SetIsOn(true);  // its handler chooses the level
    else
      _BtnClick();
  }
}

void DungeonLevelBar::_BtnClick() {
  if (Locked()) return;
  Global::ButtonClick();
  // CheckSweepBtn reads the chosen level from the state, so it is written first.
  Global::State().CurrentDungeonSelectLevel = Level;
  if (DungeonLevel* screen = DungeonLevel::Instance.Get()) {
    screen->CheckSweepBtn();
    screen->ScrollToLevel(Level, DungeonLevel::kFocusSpeed);
  }
}

void RefreshDungeonScreens() {
  if (DungeonLevel* level = DungeonLevel::Instance.Get()) level->Init();
  if (ElementalSelection* selection = ElementalSelection::Instance.Get()) selection->Init();
}
