/*
 * Shows what is equipped by reading the account's traits, and can write a new best set into them.
 * For heroes and weapons POS holds the battle slot, 1 to 3, with 0 for none; USE is 1 on an item
 * in use. CalcMaxEqu changes the traits without touching the widgets, so _BtnAutoEqup calls Fill
 * after it to show the result. The slot buttons store a default selection in Global and then
 * switch tabs through HeroMain's live instance.
 */
#include "heroes/hero_overview.h"

#include "battle/game_start.h"

#include "core/msgbox.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lobby_link.h"
#include "heroes/hero_common.h"
#include "heroes/hero_main.h"
#include "shell/script_calls.h"

#include <array>
#include <utility>

namespace {

// The row is the battle slot minus 1. Order within a pair matters: CalcMaxEqu keeps the first
// class when weapons and heroes both tie.
constexpr HeroType kSlotClasses[3][2] = {
    {HeroType::Sword, HeroType::Axe}, {HeroType::Gun, HeroType::Spear}, {HeroType::Bow, HeroType::Staff}};

// A widget list shorter than the number of slots gives null here instead of a read past its end.
template <class T>
T* At(const std::vector<engine::Ref<T>>& list, std::size_t i) {
  return i < list.size() ? list[i].Get() : nullptr;
}

// The rank of the template's rarity in "tbl_<kind>_base"; 0 for an empty id.
int RankOf(std::string_view kind, const std::string& id) {
  if (id.empty()) return 0;
  std::string table = "tbl_" + std::string(kind) + "_base";
  return heroes::RarityRank(GameData::GetTableKeyValue(table, id, "rarity").value_or(""), id);
}

// Traits belong to an identifier, so the id is resolved first. An empty id, or one without an
// identifier, changes nothing.
void SetIdentifierValue(const std::string& id, const std::string& key, std::int64_t value) {
  if (id.empty()) return;
  if (auto identifier = GameData::GetIdentifierFromId(id)) GameData::UpdateTrait(*identifier, key, value);
}

// The first owned item of the kind whose property has the value: its row {"id", "identifier"}.
std::optional<std::pair<std::string, std::string>> FirstWith(std::string_view kind, std::string_view key, int value) {
  moxa::JSONNode rows = GameData::GetTraitKeywordMatchVal("TYPE", kind, key, value);
  if (!rows.is_array() || rows.empty()) return std::nullopt;
  return std::pair{heroes::Cell(rows[0], "id"), heroes::Cell(rows[0], "identifier")};
}

// Rarity and level texts of one filled slot; both hidden when the slot is empty.
void FillSlot(std::string_view kind, const std::optional<std::pair<std::string, std::string>>& item,
              engine::ui::Text* rarity, engine::ui::Text* level) {
  heroes::Show(rarity ? rarity->gameObject() : nullptr, item.has_value());
  heroes::Show(level ? level->gameObject() : nullptr, item.has_value());
  if (!item) return;
  std::string table = "tbl_" + std::string(kind) + "_base";
  // Rarity belongs to the template and is looked up by id; the level belongs to the owned copy and
  // is looked up by identifier.
  std::string r = GameData::GetTableKeyValue(table, item->first, "rarity").value_or("");
  heroes::SetText(rarity, r);
  GameData::SetTextRairtyGradient(rarity, r);
  heroes::SetText(level, "Lv " + GameData::GetTraitValue(item->second, "LV").value_or(""));
}

// Takes a pointer to member because the toggle can be read only after the live screen has been
// found.
void OpenTab(engine::Ref<engine::ui::Toggle> HeroMain::*tab) {
  HeroMain* main = HeroMain::Instance.Get();
  if (!main) {
    engine::Log::Warning("<HeroOverview> no hero screen is open");
    return;
  }
  HeroMain::OpenTab((main->*tab).Get());
}

void SetDefault(int Global::*field, int value) {
  if (Global* g = Global::State().Instance.Get()) g->*field = value;
}

}  // namespace

void HeroOverview::Awake() { heroes::SetText(TotalAllAtkValueTxt.Get(), ""); }

void HeroOverview::Fill() {
  // The stage battle's total attack comes with its scene; until one runs there is none.
  GameStart* battle = GameStart::Instance.Get();
  heroes::SetText(TotalAllAtkValueTxt.Get(), battle ? std::to_string(battle->TotalAtk) : std::string(kNoTotal));
  // POS counts from 1 and the widget lists from 0, so the hero with POS 2 goes to HeroIconPos[1].
  for (int s = 1; s <= 3; ++s) {
    auto hero = FirstWith("hero", "POS", s);
    if (hero) heroes::SetHeroArt(At(HeroIconPos, s - 1), hero->first);
    FillSlot("hero", hero, At(HeroRairty, s - 1), At(HeroLv, s - 1));
    auto weapon = FirstWith("weapon", "POS", s);
    if (weapon) heroes::SetUiSprite(At(WeaponIcon, s - 1), weapon->first);
    FillSlot("weapon", weapon, At(WeaponRairty, s - 1), At(WeaponLv, s - 1));
  }
  // Gear has no slot number: its widget index is the kind's place in kGearKinds, so armor uses
  // index 1.
  for (std::size_t k = 0; k < std::size(kGearKinds); ++k) {
    auto gear = FirstWith(kGearKinds[k], "USE", 1);
    if (gear) heroes::SetUiSprite(At(GearIcon, k), gear->first);
    FillSlot(kGearKinds[k], gear, At(GearRairty, k), At(GearLv, k));
  }
  auto tower = FirstWith("tower", "USE", 1);
  if (tower) heroes::SetUiSprite(TowerIcon.Get(), tower->first);
  FillSlot("tower", tower, TowerRairty.Get(), TowerLv.Get());
}

// The kind is ignored; the item is found by its id alone.
void HeroOverview::UseId(std::string_view, std::string_view id) {
  if (id.empty()) return;
  SetIdentifierValue(std::string(id), "USE", 1);
}

// Works in two passes over the slots: the first equips a weapon and records its class, the second
// looks for a hero of that same class, so that the two match. Tower and gear follow without regard
// to the slots.
void HeroOverview::CalcMaxEqu() {
  HeroType chosen[3];
  for (int s = 0; s < 3; ++s) {
    auto [a, b] = std::pair{kSlotClasses[s][0], kSlotClasses[s][1]};
    std::string wA = GameData::GetMaxRarityId("weapon", "weapon_type", Name(a));
    std::string wB = GameData::GetMaxRarityId("weapon", "weapon_type", Name(b));
    int rA = RankOf("weapon", wA), rB = RankOf("weapon", wB);
    // Both classes are cleared, not only the winner, so that no weapon of the losing class stays
    // equipped in this slot.
    for (HeroType c : {a, b}) GameData::SetAllItemWith("weapon", "USE", 0, "weapon_type", Name(c));
    for (HeroType c : {a, b}) GameData::SetAllItemWith("weapon", "POS", 0, "weapon_type", Name(c));
    // Weapon rank decides, hero rank breaks a tie, and the first class wins a full tie. In slot 1
    // with both weapons at rank 3, hero ranks 2 and 4 pick Axe, while 4 and 4 keep Sword.
    HeroType pick = a;
    if (rA < rB) {
      pick = b;
    } else if (rA == rB) {
      int hA = RankOf("hero", GameData::GetMaxRarityId("hero", "weapon_type", Name(a)));
      int hB = RankOf("hero", GameData::GetMaxRarityId("hero", "weapon_type", Name(b)));
      if (hB > hA) pick = b;
    }
    chosen[s] = pick;
    const std::string& w = pick == a ? wA : wB;
    // With no weapon in either class both ranks are 0 and the heroes decide; the slot then gets no
    // weapon but can still get a hero.
    if (!w.empty()) {
      UseId("weapon", w);
      SetIdentifierValue(w, "POS", s + 1);
    }
  }
  for (int s = 0; s < 3; ++s) {
    std::string h = GameData::GetMaxRarityId("hero", "weapon_type", Name(chosen[s]));
    // Fill shows the first hero it finds with the slot's POS, so a hero of the other class must
    // not keep that number.
    for (HeroType c : kSlotClasses[s]) GameData::SetAllItemWith("hero", "POS", 0, "weapon_type", Name(c));
    GameData::SetAllItemWith("hero", "USE", 0, "weapon_type", Name(chosen[s]));
    if (!h.empty()) {
      SetIdentifierValue(h, "POS", s + 1);
      SetIdentifierValue(h, "USE", 1);
    }
  }
  std::string t = GameData::GetMaxLvId("tower", "", "");
  // The clear comes before UseId, or it would wipe the mark just set.
  GameData::SetAllItemWith("tower", "USE", 0, "", "");
  UseId("tower", t);
  for (std::string_view kind : kGearKinds) {
    std::string g = GameData::GetMaxRarityId(kind, "", "");
    GameData::SetAllItemWith(kind, "USE", 0, "", "");
    UseId(kind, g);
  }
  ScriptCalls::ingame_change("main");
  GameData::UpdateInfo();
}

void HeroOverview::_BtnHeroClick(int slot) {
  Global::ButtonClick();
  // Stored before the tab opens, so the choice is already in place when the tab's template is
  // instantiated.
  SetDefault(&Global::defaultHeroTypeSelected, slot);
  OpenTab(&HeroMain::Hero);
}

void HeroOverview::_BtnWeaponClick(int slot) {
  Global::ButtonClick();
  // Weapons and gear share the Gear tab but keep their selections in separate fields.
  SetDefault(&Global::defaultWeaponTypeSelected, slot);
  OpenTab(&HeroMain::Gear);
}

void HeroOverview::_BtnGearClick(int kind) {
  Global::ButtonClick();
  SetDefault(&Global::defaultGearTypeSelected, kind);
  OpenTab(&HeroMain::Gear);
}

void HeroOverview::_BtnTowerClick() {
  Global::ButtonClick();
  OpenTab(&HeroMain::Tower);
}

void HeroOverview::_BtnAutoUpgrade() {
  Global::ButtonClick();
  if (!AutoUpgrade) {
    engine::Log::Warning("<HeroOverview._BtnAutoUpgrade> there is no automatic upgrade screen yet");
    return;
  }
  Global::LoadPrefab(AutoUpgrade.Get(), LobbyLink::CanvasTop());
}

void HeroOverview::_BtnAutoEqup() {
  Global::ButtonClick();
  CalcMaxEqu();
  Fill();
  Msgbox::Show(GameData::GetTrans(heroes::kSucceededText, GameData::kSystemTexts));
}

// ---- a stat row ----

void StatBar::Awake() {
  heroes::SetText(TitleText.Get(), GameData::GetTrans(Name(trainType), GameData::kSystemTexts));
  heroes::SetText(ValueText.Get(), "");
}

void StatBar::Start() {
  std::optional<std::string> level = GameData::GetTraitValue(kTrainItem, Name(trainType));
  // A stat without a stored level keeps the empty text from Awake, and Lv stays 0.
  if (!level || level->empty()) return;
  Lv = heroes::TraitInt(kTrainItem, Name(trainType), 0);
  std::string value = Global::ConvertToCustomFormat(GameData::TrainCurrentLvValue(Lv, trainType));
  // Every stat after the regeneration is a rate.
  if (static_cast<int>(trainType) > static_cast<int>(TrainType::RHP)) value += "%";
  heroes::SetText(ValueText.Get(), value);
}

// ---- the info button and its popup ----

void Info::_BtnClickMe() {
  Global::ButtonClick();
  if (KeyStr.empty()) {
    Msgbox::Show(kNoKey);
    return;
  }
  engine::GameObject* popup = Global::LoadPrefab(InfoPrefab.Get(), LobbyLink::CanvasTop());
  // The leading :: is needed: inside Info the plain name means the template member, not the
  // component class.
  auto* panel = popup ? popup->GetComponent<::InfoPrefab>() : nullptr;
  if (!panel) {
    engine::Log::Error("<Info._BtnClickMe> no InfoPrefab");
    return;
  }
  heroes::SetText(panel->Content.Get(), GameData::GetTrans(KeyStr, Table));
}

void InfoPrefab::Awake() { heroes::SetText(Content.Get(), ""); }

void InfoPrefab::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}
