/*
 * Shows one hero, previews how its stats grow and applies the player's changes to the account.
 * HeroId has to be set before Start, which calls Fill; Fill reads the account, builds the stat
 * rows and sets the buttons, then InitProfileValue passes the preview levels to the rows. The
 * preview buttons change only the panel's counters and repeat that last step. _BtnUpgrade and a
 * completed _BtnBuy change what the account holds, so they return to Fill through AfterChange.
 */
#include "heroes/hero_profile.h"

#include "core/msgbox.h"
#include "engine/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "heroes/hero_common.h"
#include "heroes/purchase.h"
#include "net/web_api.h"
#include "shell/common_widgets.h"
#include "shell/script_calls.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The shortest decimal text that reads back as the value.
template <class T>
std::string Shortest(T value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminating null, so the string is built from both ends of the written
  // range. A failed conversion gives an empty string.
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

void SetInteractable(engine::GameObject* button, bool interactable) {
  if (!button) return;
  if (auto* b = button->GetComponent<engine::ui::Selectable>()) b->SetInteractable(interactable);
}

void DestroyButton(engine::Ref<engine::GameObject>& button) {
  if (button) engine::Destroy(button.Get());
  // The reference is reset at once, so the Show call for BuyBtn in Fill no longer reaches the
  // destroyed button.
  button = {};
}

}  // namespace

// ---- the panel ----

void HeroProfile::Awake() {
  // During the tutorial the panel is there at once, without its show animation.
  if (!GameData::IsTutorailComplete() && UiViewLayer)
    if (auto* view = UiViewLayer->GetComponent<engine::ui::UIView>()) view->instantOnStart = true;
  // Free grants are a development shortcut.
  if (!heroes::DeveloperMode()) {
    DestroyButton(DevBuy);
    DestroyButton(BuyBtn);
  }
}

void HeroProfile::Start() {
  // _BtnSetPortrait prefers this stored id to the panel's own HeroId.
  Global::State().LastSelectHeroId = HeroId;
  Fill();
}

// Runs again after each change, so it removes the tile and rows of the previous run and resets the
// preview counters.
void HeroProfile::Fill() {
  if (HeroIconLayer) {
    TransformEx::Clear(HeroIconLayer->transform());
    // The tile is only a picture here, so its button is disabled.
    if (engine::GameObject* tile = HeroData::AddHeroIcon(HeroId, HeroIconLayer.Get()))
      if (auto* button = tile->GetComponentInChildren<engine::ui::Button>(true)) button->SetInteractable(false);
  }
  heroInfo = HeroData::GetHeroInfo(HeroId);
  Identifier = heroInfo.Identifier;
  bool owned = HeroData::CheckHeroOwned(HeroId);
  heroes::SetText(HeroName.Get(), GameData::GetHeroName(HeroId));
  // The description comes from the same lookup as the name, with a prefix before the id.
  heroes::SetText(HeroDesc.Get(), GameData::GetHeroName("brief_" + HeroId));

  HeroDataJson = GameData::GetHeroDataJson(HeroId);
  std::string rarity = heroes::Cell(HeroDataJson, "rarity");
  // A rarity that ranks 0 is blanked, which leaves bare prefixes such as "hero_" as the keys
  // below.
  if (heroes::RarityRank(rarity, HeroId) == 0) rarity.clear();
  heroes::SetUiSprite(RarityTxtBg.Get(), "textbg_" + rarity);
  heroes::SetUiSprite(HeroPortraitBg.Get(), "heroinfo_" + rarity);
  heroes::SetHeroArt(HeroPortrait.Get(), HeroId);
  heroes::SetText(RarityTxt.Get(), GameData::GetTrans("hero_" + rarity, GameData::kSystemTexts));

  // The preview starts at the hero's real level, with the in-battle level and merges at 1.
  CurrentHeroLv = CurrentLvOutGame = heroInfo.LV;
  CurrentMergeGame = CurrentLvInGame = 1;
  heroes::SetText(LvOutGameTxt.Get(), std::to_string(CurrentLvOutGame));
  heroes::SetText(MergeGameTxt.Get(), "1");
  heroes::SetText(LvInGameTxt.Get(), "1");

  for (auto& row : HeroProfileValuePrefabs)
    if (row) engine::DestroyImmediate(row.Get());
  // The old rows are destroyed immediately, before new ones join the same container. Clearing the
  // list keeps InitProfileValue to the current rows.
  HeroProfileValuePrefabs.clear();
  const moxa::JSONNode* show =
      HeroDataJson.is_object() && HeroDataJson.contains("show") ? &HeroDataJson["show"] : nullptr;
  if (!show || !show->is_array()) {
    engine::Log::Errorf("<HeroProfile> {} has no \"show\" array; no stat rows", HeroId);
  } else if (HeroProfileValuePrefab && HeroProfileValueContainer) {
    // Each string in "show" names a stat and makes one row, in array order: ["ATK", "target"]
    // gives two rows. Other entries are skipped.
    for (const auto& key : *show) {
      if (!key.is_string()) continue;
      engine::GameObject* made = Global::LoadPrefab(HeroProfileValuePrefab.Get(), HeroProfileValueContainer.Get());
      if (!made) continue;
      made->name = key.get<std::string>();
      if (auto* value = made->GetComponent<HeroProfileValue>()) {
        // The row carries its own stat name, because InitProfileValue later hands ValueName back
        // to Init.
        value->ValueName = made->name;
        value->HeroLv = CurrentHeroLv;
      }
      // Recorded even without a HeroProfileValue component, so that the next Fill destroys it too.
      HeroProfileValuePrefabs.emplace_back(made);
    }
  }

  heroes::Show(UpgradeBtn.Get(), Global::State().LastOpenScene == kRosterScene);
  upgradeCost = HeroData::GetHeroRarityCoin(HeroId, CurrentHeroLv);
  heroes::SetText(UpgradeCost.Get(), std::to_string(upgradeCost));
  if (CanRise(CurrentHeroLv)) {
    // Gold is priced at the current level but copies at the next: rising from 3 to 4 takes the
    // coin entry of level 3 and the part entry of level 4.
    requiredPart = HeroData::GetHeroRarityPart(HeroId, CurrentHeroLv + 1);
    heroes::Show(NotEnough.Get(), false);
    // Missing ownership or copies only disables the button; the NotEnough notice is for gold, once
    // the copies suffice.
    if (!owned || heroInfo.QTY < requiredPart) {
      SetInteractable(UpgradeBtn.Get(), false);
    } else if (GameData::GetWallet(std::string_view(kGold)) < upgradeCost) {
      heroes::Show(NotEnough.Get(), true);
      SetInteractable(UpgradeBtn.Get(), false);
    } else {
      SetInteractable(UpgradeBtn.Get(), true);
    }
  } else {
    // Overrides the roster check above: a hero that cannot rise has no upgrade button in any
    // scene.
    heroes::Show(UpgradeBtn.Get(), false);
  }

  heroes::Show(BuyBtn.Get(), !owned);
  heroes::Show(UseBtn.Get(), owned && !HeroData::isHeroInCurrentTeam(HeroId));
  // Comes last because the rows need heroInfo, HeroDataJson and the reset counters.
  InitProfileValue();
}

void HeroProfile::InitProfileValue() {
  for (auto& row : HeroProfileValuePrefabs) {
    auto* value = row ? row->GetComponent<HeroProfileValue>() : nullptr;
    if (value)
      value->Init(heroInfo, HeroDataJson, CurrentLvOutGame, CurrentLvInGame, CurrentMergeGame, value->ValueName);
  }
}

bool HeroProfile::CanRise(int level) const {
  // The limit itself is excluded: with a maximum of 5, level 4 may rise and level 5 may not. It is
  // read from the configuration, not from the HeroMaxLevel member.
  if (level >= GameData::GetConfig<int>(kMaxLevelKey)) return false;
  // A level without a gold cost in the table counts as the maximum.
  if (HeroData::GetHeroRarityCoin(HeroId, level) <= 0) {
    engine::Log::Errorf("<HeroProfile> tbl_hero_rarity_coin has no cost of {} at level {}", HeroId, level);
    return false;
  }
  return true;
}

void HeroProfile::_BtnUpgrade() {
  Global::ButtonClick();
  // The button's state may be stale: ownership and the maximum are checked again.
  if (!HeroData::CheckHeroOwned(HeroId)) {
    engine::Log::Warningf("<HeroProfile._BtnUpgrade> {} is not owned", HeroId);
    return;
  }
  // Level, copies and prices are read afresh, not taken from what the last Fill stored.
  HeroInfo info = HeroData::GetHeroInfo(HeroId);
  int level = heroes::TraitInt(info.Identifier, "LV", 1);
  if (!CanRise(level)) {
    engine::Log::Infof("<HeroProfile._BtnUpgrade> {} is at its maximum level", HeroId);
    return;
  }
  int cost = HeroData::GetHeroRarityCoin(HeroId, level);
  int parts = HeroData::GetHeroRarityPart(HeroId, level + 1);
  int qty = heroes::TraitInt(info.Identifier, "QTY", 0);
  // Copies are checked first, so a shortage never reaches Purchase. With 12 copies and 10 needed,
  // the callback leaves QTY at 2 and raises LV by one. It captures locals by reference, so it must
  // not outlive this call.
  bool paid = qty >= parts && Purchase(kGold, cost, [&] {
                GameData::UpdateTrait(info.Identifier, "QTY", static_cast<std::int64_t>(qty - parts));
                GameData::UpdateTrait(info.Identifier, "LV", static_cast<std::int64_t>(level + 1));
              });
  if (!paid) {
    // The same message covers too few copies and a purchase that did not go through.
    Msgbox::Show(GameData::GetTrans(kShortText, GameData::kSystemTexts));
    return;
  }
  GameData::UpdateInfo();
  ScriptCalls::ingame_change("main");
  GameData::SetTutorailStep(kTutorialStep);
  Msgbox::Show(GameData::GetTrans(heroes::kSucceededText, GameData::kSystemTexts));
  GameData::AddQuestAmount(kLevelQuest, 1);
  // Runs after the traits are written, so that Fill shows the new level and the next price.
  AfterChange();
}

void HeroProfile::AfterChange() {
  if (Global::State().LastOpenScene == kRosterScene)
    engine::Log::Warningf("<HeroProfile> there is no scene \"{}\" to reload yet", kRosterScene);
  Fill();
}

void HeroProfile::_BtnUse() {
  Global::ButtonClick();
  if (!HeroReplacePrefab) {
    engine::Log::Warning("<HeroProfile._BtnUse> there is no team-swap screen yet");
    return;
  }
  Global::LoadPrefab(HeroReplacePrefab.Get(), LobbyLink::CanvasTop());
}

void HeroProfile::_BtnSetPortrait() {
  Global::ButtonClick();
  std::string hero = Global::State().LastSelectHeroId.value_or(HeroId);
  GameData::SetProfile(kPortraitKey, hero);
  const auto& pid = moxa::WebAPI::Instance().PID();
  auto& cached = GameData::AccountProfiles();
  // Without a player id or a cached profile the icon update and the export are skipped; the
  // portrait is still set and the lobby still loads.
  auto it = pid ? cached.find(*pid) : cached.end();
  if (it != cached.end()) {
    moxa::JSONNode icon = moxa::JSONNode::parse(it->second.Icon.value_or(""), nullptr, false);
    // Parsing does not throw here, so one check covers empty text, broken text and JSON of another
    // type.
    if (!icon.is_object()) {
      engine::Log::Warning("<HeroProfile._BtnSetPortrait> the cached icon is not a JSON object; it starts again");
      icon = moxa::JSONNode::object();
    }
    // Only this key is replaced; other keys in the cached icon survive.
    icon["Icon"] = hero;
    it->second.Icon = icon.dump();
    // The server keeps the icon others see: the profile goes out again.
    GameData::Export(nullptr);
  }
  Global::LoadSceneSingle(kLobbyScene);
}

void HeroProfile::_BtnBuy() {
  Global::ButtonClick();
  // The callback holds a reference instead of a bare pointer, and does nothing if the panel is
  // gone when it runs.
  heroes::GrantFree("HeroProfile._BtnBuy", HeroId, 1, [self = engine::Ref<HeroProfile>(this)] {
    if (HeroProfile* panel = self.Get()) panel->AfterChange();
  });
}

void HeroProfile::_BtnLvOutGame() {
  Global::ButtonClick();
  // Past the maximum the preview returns to the hero's real level, not to 1: at level 3 with a
  // maximum of 5, clicks show 4, 5, then 3.
  if (++CurrentLvOutGame > GameData::GetConfig<int>(kMaxLevelKey)) CurrentLvOutGame = CurrentHeroLv;
  heroes::SetText(LvOutGameTxt.Get(), std::to_string(CurrentLvOutGame));
  InitProfileValue();
}

void HeroProfile::_BtnLvInGame() {
  Global::ButtonClick();
  // Cycles from 1 to 5 and back to 1.
  if (++CurrentLvInGame > kInGameLevels) CurrentLvInGame = 1;
  heroes::SetText(LvInGameTxt.Get(), std::to_string(CurrentLvInGame));
  InitProfileValue();
}

void HeroProfile::_BtnMerge() {
  Global::ButtonClick();
  if (++CurrentMergeGame > kInGameLevels) CurrentMergeGame = 1;
  heroes::SetText(MergeGameTxt.Get(), std::to_string(CurrentMergeGame));
  InitProfileValue();
}

void HeroProfile::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- a stat row ----

std::string HeroProfileValue::ExtraText(double extra) {
  // Rounding goes through text and back so that Shortest can drop trailing zeros: 1.5 becomes
  // "1.50" and then "+1.5". Both 0.004 and -0.004 round to zero and give no text. A minus sign
  // comes from the number itself.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", extra);
  double rounded = std::strtod(buf, nullptr);
  if (rounded == 0) return {};
  return (rounded > 0 ? "+" : "") + Shortest(rounded);
}

void HeroProfileValue::Init(const HeroInfo& info, const moxa::JSONNode& row, int outGame, int inGame, int merge,
                            const std::string& valueName) {
  IconList = {{"target", target}, {"ATK", atk}, {"ATKSPD", atkinterval}, {"MORALE", morale}, {"CRITACC", critical}};
  heroes::SetText(ValueNameTxt.Get(), GameData::GetTrans(valueName, GameData::kSystemTexts));
  auto icon = IconList.find(valueName);
  // A stat without an entry in IconList keeps the icon its template came with.
  if (Icon && icon != IconList.end()) Icon->SetSprite(icon->second.name);
  if (valueName == kTargetKey) {
    moxa::JSONNode texts =
        moxa::JSONNode::parse(GameData::GetTrans(kTargetTexts, GameData::kSystemTexts), nullptr, false);
    std::string value;
    if (!texts.is_object()) {
      engine::Log::Errorf("<HeroProfileValue> the text \"{}\" is no JSON object", kTargetTexts);
    } else if (row.is_object() && row.contains(kTargetKey)) {
      const auto& t = row[kTargetKey];
      // The target may be stored as a string or a number; the number 2 becomes the key "2" for the
      // text lookup.
      std::string key = t.is_string() ? t.get<std::string>() : t.dump();
      if (texts.contains(key) && texts[key].is_string()) value = texts[key].get<std::string>();
    }
    heroes::SetText(Value1.Get(), value);
    heroes::SetText(Value2.Get(), "");
    // A target is a word, not an amount, so the numeric steps below do not apply.
    return;
  }
  auto base = gamedata::TryParseDecimal(heroes::Cell(row, valueName));
  // Text that is not a number leaves the base value empty; the extra value is still worked out.
  heroes::SetText(Value1.Get(), base ? Shortest(static_cast<float>(*base)) : "");
  double extra = HeroData::GetExtraValue(info.HeroId, outGame, inGame, merge, valueName);
  heroes::SetText(Value2.Get(), ExtraText(extra));
}

// ---- the tile ----

void HeroIcon::Awake() { heroes::Show(InTeam.Get(), false); }

void HeroIcon::Init(const std::string& heroId) {
  // Start passes HeroId, so a tile whose hero is not set yet stays as its template made it until
  // Init is called with an id.
  if (heroId.empty()) return;
  HeroId = heroId;
  HeroInfo info = HeroData::GetHeroInfo(heroId);
  HeroLv = info.LV;
  ChangeRarityColor(info.Rarity);
  // Stays this high at the maximum level, so the arrow is hidden for any smaller count of copies.
  int next = kNoNextLevel;
  if (HeroLv < GameData::GetConfig<int>(HeroProfile::kMaxLevelKey)) {
    next = HeroData::GetHeroRarityPart(heroId, HeroLv + 1);
    heroes::SetText(QtyTxt.Get(), std::to_string(info.QTY) + "/" + std::to_string(next));
  } else {
    heroes::SetText(QtyTxt.Get(), CopyToken::kMaxText);
  }
  heroes::SetText(LvTxt.Get(), "LV " + std::to_string(HeroLv));
  heroes::SetHeroIcon(Icon.Get(), heroId);
  heroes::Show(Unowned.Get(), !info.Owned);
  // The arrow looks at copies only, not at gold or ownership.
  heroes::Show(UpArrow.Get(), info.QTY >= next);
  if (ProgressBar) {
    // The range is set before the value, so the count is placed against the new maximum: 4 copies
    // of 10 fill 40 percent.
    ProgressBar->SetMinValue(0);
    ProgressBar->SetMaxValue(static_cast<float>(next));
    ProgressBar->SetValueWithoutNotify(static_cast<float>(info.QTY));
  }
}

void HeroIcon::ChangeRarityColor(const std::string& rarity) { heroes::SetUiSprite(BG.Get(), "bg_" + rarity); }

void HeroIcon::TweenStart() {
  engine::Transform* t = gameObject()->transform();
  // Starting at -5 makes the swing to 5 and back even. The -1 repeats it without end, so TweenStop
  // has to end it.
  t->SetLocalEulerAngles({0, 0, -5});
  engine::Tweens::LocalRotate(t, {0, 0, 5}, 0.5f).SetLoops(-1, engine::LoopType::Yoyo);
}

void HeroIcon::TweenStop() { engine::Tweens::Kill(gameObject()->transform()); }

// ---- the link HeroData reaches the tiles and panels by ----

void HeroScreensPresenter::SetTileHero(engine::GameObject* tile, const std::string& heroId) {
  // Only stores the id; the tile draws itself when its own Start passes it to Init.
  if (auto* icon = tile ? tile->GetComponent<HeroIcon>() : nullptr) icon->HeroId = heroId;
}

void HeroScreensPresenter::SetPanelHero(engine::GameObject* panel, const std::string& heroId) {
  // Has to arrive before the panel's Start, which fills from HeroId and records it as the last
  // selected hero.
  if (auto* profile = panel ? panel->GetComponent<HeroProfile>() : nullptr) profile->HeroId = heroId;
}
