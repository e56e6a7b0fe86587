/*
 * Builds the rows of one weapon class, fills the detail panel for the selected hero and carries
 * out the changes made there. Start picks the class, HeroListInit creates the rows, and each row's
 * Init may select itself, which leads through _BtnClick to HeroSelectClick on the list. List and
 * rows meet through two statics, Instance and CurrentSelectedId; the selection outlives a rebuild
 * of the rows, so a change can redraw the list and return to the same hero. The use and upgrade
 * handlers look up the owned identifier again before they write anything.
 */
#include "heroes/hero_list.h"

#include "core/msgbox.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "core/ui_extensions.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/parse.h"
#include "heroes/hero_common.h"
#include "heroes/purchase.h"
#include "shell/common_widgets.h"
#include "shell/script_calls.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kMainChange = "main";
constexpr const char* kHeroType = "hero";
constexpr float kFocusSpeed = 10;
constexpr HeroType kClasses[] = {HeroType::Sword, HeroType::Axe, HeroType::Gun,
                                 HeroType::Spear, HeroType::Bow, HeroType::Staff};

// The copy-token cost of the hero's next level in the wallet rule; nothing when the table has
// no such row or cell (the level then counts as the maximum).
std::optional<std::int64_t> LevelCost(int level) {
  // The table is keyed by the level to be reached, not the current one: a hero at level 4 pays the
  // "Token" of row 5.
  std::string cell = GameData::GetTableKeyValue(HeroList::kLevelTable, static_cast<std::int64_t>(level + 1), "Token");
  if (cell.empty()) {
    engine::Log::Errorf("<HeroList> {} has no \"Token\" for level {}; the level counts as the maximum",
                        HeroList::kLevelTable, level + 1);
    return std::nullopt;
  }
  return gamedata::ParseInt64(cell, {HeroList::kLevelTable, std::to_string(level + 1)});
}

}  // namespace

void HeroList::Awake() { Instance = engine::Ref<HeroList>(this); }

void HeroList::OnDestroy() {
  // Clears the reference just when it still points here, so a list that registered later keeps its
  // own.
  if (Instance.Get() == this) Instance = {};
}

void HeroList::Start() {
  if (!heroes::DeveloperMode() && BtnHeroBuyNow) {
    engine::Destroy(BtnHeroBuyNow.Get());
    BtnHeroBuyNow = {};
  }
  // The selection is static and would otherwise carry over from an earlier opening of the screen,
  // keeping the hero in use from being selected.
  CurrentSelectedId.clear();
  Global* global = Global::State().Instance.Get();
  int slot = global ? global->defaultHeroTypeSelected : 0;
  std::optional<HeroType> requested;
  // A slot from 1 to 3 asks for the class of the hero standing at that position: slot 2 finds the
  // hero trait whose "POS" is 2 and takes its weapon class. Other values, an empty position or an
  // unknown class fall through to the default below.
  if (slot >= 1 && slot <= 3) {
    moxa::JSONNode rows = GameData::GetTraitKeywordMatchVal("TYPE", kHeroType, "POS", slot);
    if (rows.is_array() && !rows.empty()) {
      std::string id = heroes::Cell(rows[0], "id");
      std::string weapon = GameData::GetTableKeyValue(GameData::kHeroTable, id, "weapon_type").value_or("");
      requested = ParseHeroType(weapon);
      if (!requested) engine::Log::Errorf("<HeroList> hero {} has no known weapon class \"{}\"", id, weapon);
    }
  }
  if (requested && ClassToggle(*requested)) {
    HeroType type = *requested;
    // The switch is delayed, so the list is held by reference and looked up again when the call
    // arrives. Turning the toggle on reaches ShowClass through its handler; one that is on already
    // has nothing to switch, so ShowClass is called directly.
    engine::Tweens::DelayedCall(gameObject(), kClassToggleDelay, [self = engine::Ref<HeroList>(this), type] {
      HeroList* list = self.Get();
      if (!list) return;
      engine::ui::Toggle* toggle = list->ClassToggle(type);
      if (toggle->isOn())
        list->ShowClass(type);
      else
        toggle->SetIsOn(true);
    });
  } else {
    // The toggle is set without notifying because HeroListInit is called right here; a
    // notification would build the rows a second time.
    if (Btn_Sword) Btn_Sword->SetIsOnWithoutNotify(true);
    if (ShowheroTypeFilter == HeroType::None) ShowheroTypeFilter = HeroType::Sword;
    HeroListInit();
  }
  // The request is used up, so the next opening falls back to the default class unless a new slot
  // is set.
  if (global) global->defaultHeroTypeSelected = 0;
}

// Gives null for None and All as well as for a toggle that is not assigned; Start relies on this
// to choose its default path.
engine::ui::Toggle* HeroList::ClassToggle(HeroType type) const {
  switch (type) {
    case HeroType::Sword: return Btn_Sword.Get();
    case HeroType::Axe: return Btn_Axe.Get();
    case HeroType::Gun: return Btn_Gun.Get();
    case HeroType::Spear: return Btn_Spear.Get();
    case HeroType::Bow: return Btn_Bow.Get();
    case HeroType::Staff: return Btn_Staff.Get();
    default: return nullptr;
  }
}

// Keeps the current selection, unlike ShowClass, which clears it first. Handlers that redraw after
// a change call this one so that the same hero stays selected.
void HeroList::ShowHeroType(HeroType type) {
  Global::ButtonClick();
  ShowheroTypeFilter = type;
  HeroListInit();
}

void HeroList::HeroListInit() {
  if (!HeroListObjContentLayer || !HeroListObj) {
    engine::Log::Error("<HeroList.HeroListInit> no row template or rows layer");
    return;
  }
  TransformEx::Clear(HeroListObjContentLayer->transform());
  // The rule is renewed before any row is made, because each row's Init reads it through SkillRule
  // to decide on its arrow.
  skill_ = CopyToken::HeroSkill();
  moxa::JSONNode table = GameData::GetTableAll(GameData::kHeroTable);
  if (!table.is_object()) return;
  // The pairs point into `table`, which must stay alive and unchanged until the loop below has
  // finished.
  std::vector<std::pair<int, const moxa::JSONNode*>> rows;
  for (auto it = table.begin(); it != table.end(); ++it)
    rows.emplace_back(heroes::RarityRank(heroes::Cell(*it, "rarity"), it.key()), &*it);
  // Sorting by rank alone, stably, keeps heroes of equal rarity in table order. An unknown rarity
  // ranks 0 and so comes first.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string_view shown = Name(ShowheroTypeFilter);
  for (const auto& [rank, row] : rows) {
    std::string weapon = heroes::Cell(*row, "weapon_type");
    if (ShowheroTypeFilter == HeroType::All) {
      // Every class; a row of no known class is left out.
      if (!ParseHeroType(weapon)) {
        engine::Log::Errorf("<HeroList> hero {} has no known weapon class \"{}\"", heroes::Cell(*row, "id"), weapon);
        continue;
      }
    } else if (weapon != shown) {
      continue;
    }
    engine::GameObject* made = Global::LoadPrefab(HeroListObj.Get(), HeroListObjContentLayer.Get());
    auto* obj = made ? made->GetComponent<::HeroListObj>() : nullptr;
    if (!obj) continue;
    made->name = heroes::Cell(*row, "id");  // rows are found by their hero
    // Json must be set before Init, which reads the hero's id and all its cells from it. Init also
    // marks the row as filled, so its Start does not repeat the work.
    obj->Json = *row;
    obj->Init();
  }
  // By now a row may have selected itself. The panel is filled once more from the id, which also
  // covers a selected hero that has no row in the class shown.
  if (!CurrentSelectedId.empty()) HeroSelectClick(CurrentSelectedId);
}

std::string HeroList::SelectedIdentifier() const {
  if (CurrentSelectedId.empty() || !HeroData::CheckHeroOwned(CurrentSelectedId)) return {};
  return HeroData::GetHeroInfo(CurrentSelectedId).Identifier;
}

// Needs CurrentSelectedId to be set, since the hero's row names the currency. That one name serves
// as wallet key and as sprite name; a hero without it has a total of 0.
void HeroList::UpdateTokenValue() {
  heroes::SetText(TokenTotalFireTxt.Get(), std::to_string(GameData::GetWallet(std::string_view("TokenElementalFire"))));
  heroes::SetText(TokenTotalWaterTxt.Get(),
                  std::to_string(GameData::GetWallet(std::string_view("TokenElementalWater"))));
  heroes::SetText(TokenTotalWindTxt.Get(), std::to_string(GameData::GetWallet(std::string_view("TokenElementalWind"))));
  UpgradeToken = GameData::GetTableKeyValue(GameData::kHeroTable, CurrentSelectedId, kUpgradeTokenColumn).value_or("");
  CurrentTokenTotal = UpgradeToken.empty() ? 0 : GameData::GetWallet(std::string_view(UpgradeToken));
  heroes::SetUiSprite(UpgradeTokenImg.Get(), UpgradeToken);
}

// Fills the whole detail panel from the hero's table row and, when owned, its traits. A hero not
// owned counts as level 0 for the skill description, and its level, use, upgrade and copy controls
// are hidden. It may be called repeatedly for the same hero, as the handlers do after a change.
void HeroList::HeroSelectClick(const std::string& heroId) {
  CurrentSelectedId = heroId;
  heroes::SetText(HeroName.Get(), GameData::GetTrans(heroId, GameData::kHeroNames));
  bool owned = HeroData::CheckHeroOwned(heroId);
  HeroInfo info = HeroData::GetHeroInfo(heroId);
  int level = owned ? heroes::TraitInt(info.Identifier, "LV", 1) : 0;
  moxa::JSONNode row = GameData::GetHeroDataJson(heroId);

  std::string skill = heroes::Cell(row, "active_skill");
  // The active skill takes precedence; the passive one is described when there is no active skill.
  if (skill.empty()) skill = heroes::Cell(row, "passive_skill");
  if (skill.empty()) {
    heroes::SetText(SkillDesc.Get(), "");
  } else {
    heroes::SetText(SkillDesc.Get(),
                    GameData::GetMultipleDesc(kSkillTable, GameData::GetTrans(skill, kSkillTexts), skill, level));
    heroes::SetUiSprite(SkillIcon.Get(), skill);
  }

  // Must come before the upgrade button is set, which compares CurrentTokenTotal with the price.
  UpdateTokenValue();

  // The level text's parent is shown and hidden, so whatever surrounds the number goes with it.
  engine::GameObject* levelGroup = HeroLv ? HeroLv->gameObject()->parent() : nullptr;
  if (owned) {
    heroes::Show(BtnUse.Get(), info.USE != 1);
    heroes::SetText(HeroLv.Get(), std::to_string(level));
    heroes::Show(levelGroup, true);
    heroes::Show(BtnUpgrade.Get(), true);
    heroes::Show(BtnUpgradeRequiredToken.Get(), true);
    auto* upgrade = BtnUpgrade ? BtnUpgrade->GetComponent<engine::ui::Button>() : nullptr;
    std::optional<std::int64_t> cost;
    // The price is looked up below the maximum level alone, so a hero at the cap does not log a
    // missing row. At the cap, or without a price, the button is disabled and the maximum text
    // replaces the number.
    if (level < GameData::GetConfig<int>(kMaxLevelKey)) cost = LevelCost(level);
    if (cost) {
      RequiredToken = *cost;
      heroes::SetText(UpgradeTokenRequiredTxt.Get(), std::to_string(RequiredToken));
      Global::SetBtnState(upgrade, CurrentTokenTotal < RequiredToken ? BtnState::Disable : BtnState::Enable);
    } else {
      RequiredToken = 0;
      heroes::SetText(UpgradeTokenRequiredTxt.Get(), CopyToken::kMaxText);
      Global::SetBtnState(upgrade, BtnState::Disable);
    }

    heroes::Show(QtySliderLayer.Get(), true);
    const CopyToken& rule = skill_;
    // An owned hero without a skill level yet gets level 1 stored before the rule reads its state,
    // so merely selecting a hero can write a trait.
    if (!GameData::GetTraitValue(info.Identifier, rule.levelKey()).has_value())
      GameData::UpdateTrait(info.Identifier, rule.levelKey(), std::int64_t{1});
    auto state = rule.Read(info.Identifier);
    heroes::SetText(QtyLv.Get(), std::to_string(state ? state->level : 1));
    // The slider runs from 0 to the copies the next skill level costs. With 3 copies of 5 the text
    // is "3/5" and the arrow is hidden; from 5 copies on the arrow shows. At the maximum, or
    // without a state or cost, the maximum text takes their place.
    if (state && !state->AtMax() && state->token) {
      if (QtySlider) {
        QtySlider->SetMinValue(0);
        QtySlider->SetMaxValue(static_cast<float>(*state->token));
        QtySlider->SetValueWithoutNotify(static_cast<float>(state->qty));
      }
      heroes::SetText(QtyCount.Get(), std::to_string(state->qty) + "/" + std::to_string(*state->token));
      heroes::Show(QtyUpArrow.Get(), state->qty >= *state->token);
    } else {
      if (QtySlider) QtySlider->SetValueWithoutNotify(0);
      heroes::SetText(QtyCount.Get(), CopyToken::kMaxText);
      heroes::Show(QtyUpArrow.Get(), false);
    }
  } else {
    heroes::Show(QtySliderLayer.Get(), false);
    heroes::Show(BtnUse.Get(), false);
    heroes::Show(BtnUpgrade.Get(), false);
    heroes::Show(BtnUpgradeRequiredToken.Get(), false);
    heroes::Show(levelGroup, false);
  }

  auto [inUse, held] = GameData::GetItemTwoValueDict(kHeroType, heroId);
  // Shows the first entry of a bonus dictionary and ignores further ones. A missing or empty
  // dictionary blanks both texts, so nothing remains from the hero selected before.
  auto fill = [](const GameData::ValueDict& dict, engine::ui::Text* title, engine::ui::Text* value) {
    if (dict && !dict->empty()) {
      heroes::SetText(title, GameData::GetTrans(dict->begin()->first, GameData::kSystemTexts));
      heroes::SetText(value, "+" + dict->begin()->second);
    } else {
      heroes::SetText(title, "");
      heroes::SetText(value, "");
    }
  };
  fill(inUse, Title1.Get(), Value1.Get());
  fill(held, Title2.Get(), Value2.Get());

  heroes::SetHeroArt(HeroPortrait.Get(), heroId);
  std::string rarity = heroes::Cell(row, "rarity");
  heroes::SetText(Rairty.Get(), rarity);
  GameData::SetTextRairtyGradient(Rairty.Get(), rarity);
}

void HeroList::_BtnHeroUse() {
  std::string identifier = SelectedIdentifier();
  if (identifier.empty()) {
    engine::Log::Warning("<HeroList._BtnHeroUse> the selected hero is not owned");
    return;
  }
  std::string weapon = GameData::GetTableKeyValue(GameData::kHeroTable, CurrentSelectedId, "weapon_type").value_or("");
  moxa::JSONNode same = HeroData::GetHeroByWeapon(weapon);
  // Every owned hero of the class is taken out of use, the selected one included, so the "USE" 1
  // below must be written after this loop. Their positions are cleared too and are left to
  // RebuildHeroPos.
  for (auto it = same.begin(); it != same.end(); ++it) {
    std::string id = it->is_string() ? it->get<std::string>() : "";
    if (id.empty() || !HeroData::CheckHeroOwned(id)) continue;
    std::string other = HeroData::GetHeroInfo(id).Identifier;
    GameData::UpdateTrait(other, "USE", std::int64_t{0});
    GameData::UpdateTrait(other, "POS", std::int64_t{0});
  }
  GameData::UpdateTrait(identifier, "USE", std::int64_t{1});
  HeroData::GetOwnedHero();
  ShowHeroType(ShowheroTypeFilter);
  HeroData::RebuildHeroPos();
  HeroData::GetOwnedHero();
  // Announced last, once the use marks are written and the positions rebuilt.
  ScriptCalls::ingame_change(kMainChange);
}

void HeroList::_BtnHeroUpgrade() {
  std::string identifier = SelectedIdentifier();
  if (identifier.empty()) {
    engine::Log::Warning("<HeroList._BtnHeroUpgrade> the selected hero is not owned");
    return;
  }
  // The button may show a state that no longer holds: ownership, the maximum and the price
  // are checked again here.
  int level = heroes::TraitInt(identifier, "LV", 1);
  if (level >= GameData::GetConfig<int>(kMaxLevelKey)) {
    engine::Log::Info("<HeroList._BtnHeroUpgrade> the hero is at its maximum level");
    return;
  }
  std::optional<std::int64_t> cost = LevelCost(level);
  std::string token =
      GameData::GetTableKeyValue(GameData::kHeroTable, CurrentSelectedId, kUpgradeTokenColumn).value_or("");
  if (!cost) return;
  // The level write is handed to Purchase as a callback instead of being done here. At level 4 it
  // asks the price of row 5 and writes "LV" 5. When Purchase returns false, the handler ends with
  // no announcement and no redraw.
  bool paid =
      Purchase(token, *cost, [&] { GameData::UpdateTrait(identifier, "LV", static_cast<std::int64_t>(level + 1)); });
  if (!paid) return;
  HeroData::GetOwnedHero();
  ScriptCalls::ingame_change(kMainChange);
  HeroSelectClick(CurrentSelectedId);
}

void HeroList::_BtnSkillUpgrade() {
  std::string identifier = SelectedIdentifier();
  // Rise both checks and makes the change; a false result ends the handler before the
  // announcement, the rebuild and the message.
  if (identifier.empty() || !CopyToken::HeroSkill().Rise(identifier)) return;
  ScriptCalls::ingame_change(kMainChange);
  // The rows are rebuilt a moment later, and the reference covers a screen closed in between.
  // ShowHeroType keeps the selection, so the panel shows the new skill level and copies.
  engine::Tweens::DelayedCall(
      gameObject(), kRebuildDelay,
      [self = engine::Ref<HeroList>(this)] {
        if (HeroList* list = self.Get()) list->ShowHeroType(list->ShowheroTypeFilter);
      },
      false);
  Msgbox::Show(GameData::GetTrans(kUpgradedText, GameData::kSystemTexts));
}

void HeroList::_BtnHeroBuyNow() {
  // Grants with 0 extra copies. The rows are rebuilt from the message box's callback, provided the
  // list still exists.
  heroes::GrantFree("HeroList._BtnHeroBuyNow", CurrentSelectedId, 0, [self = engine::Ref<HeroList>(this)] {
    if (HeroList* list = self.Get()) list->HeroListInit();
  });
}

void HeroList::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- a row ----

void HeroListObj::Init() {
  HeroId = heroes::Cell(Json, "id");
  heroes::SetHeroIcon(Icon.Get(), HeroId);
  heroes::SetUiSprite(JobIcon.Get(), heroes::Cell(Json, "weapon_type"));
  std::string rarity = heroes::Cell(Json, "rarity");
  heroes::SetText(Rarity.Get(), rarity);
  GameData::SetTextRairtyGradient(Rarity.Get(), rarity);
  heroes::SetText(Name.Get(), "");
  HeroList* list = HeroList::Instance.Get();
  if (HeroData::CheckHeroOwned(HeroId)) {
    heroes::Show(Locked.Get(), false);
    HeroInfo info = HeroData::GetHeroInfo(HeroId);
    int use = heroes::TraitInt(info.Identifier, "USE", 0);
    heroes::Show(Use.Get(), use > 0);
    // With nothing selected, the first row in use takes the selection; that sets
    // CurrentSelectedId, so later rows in use leave it alone. After a rebuild the second branch
    // selects the same hero again.
    if (use > 0 && HeroList::CurrentSelectedId.empty())
      _ToggleClick();
    else if (HeroList::CurrentSelectedId == HeroId)
      _ToggleClick();
    CopyToken fresh = CopyToken::HeroSkill();
    // The list's rule is shared by its rows; a row without a list falls back to one made here.
    heroes::Show(QtyUpArrow.Get(), (list ? list->SkillRule() : fresh).CanRise(info.Identifier));
  } else {
    heroes::Show(Locked.Get(), true);
    heroes::Show(Use.Get(), false);
    heroes::Show(QtyUpArrow.Get(), false);
  }
  // The toggle joins the group found on the rows' parent, and is left alone when it belongs to
  // that group already.
  if (list && uIButton && list->HeroListObjContentLayer)
    if (auto* group = list->HeroListObjContentLayer->GetComponent<engine::ui::ToggleGroup>())
      if (uIButton->group() != group) uIButton->SetGroup(group);
  initialized_ = true;
}

// A toggle that is off is turned on, and its change handler then calls _BtnClick. One that is on,
// or absent, would report no change, so the click is made directly.
void HeroListObj::_ToggleClick() {
  if (!uIButton || uIButton->isOn())
    _BtnClick();
  else
    uIButton->SetIsOn(true);
}

void HeroListObj::_BtnClick() {
  Global::ButtonClick();
  HeroList* list = HeroList::Instance.Get();
  if (!list) return;
  // The panel is filled first; scrolling to the row follows as a routine started on the list, and
  // is skipped when there is no scroll view or the row has no rectangle.
  list->HeroSelectClick(HeroId);
  engine::RectTransform* rect = engine::ui::RectOf(gameObject());
  if (list->scrollRect && rect)
    engine::StartRoutine(list, moxa::ScrollRectExtension::FocusOnItemRoutine(*list->scrollRect, *rect, kFocusSpeed));
}
