/*
 * Lets the player pick an elemental dungeon and edit its team, which lives in traits of the item
 * named by DungeonName, not in the screen's own fields. Choosing an element stores the mode in the
 * dungeon list before the team screen opens, because that screen's Start reads it back. A slot
 * button sets CurrentSelection and LoadType, then builds the candidate rows; each row reads
 * CurrentSelection in its own Start and hands its id to Use. Edits go through SetTeamValue and end
 * in Init, which redraws from the stored traits.
 */
#include "battle/team_selection.h"

#include "battle/dungeon_list.h"
#include "battle/game_start.h"
#include "battle/mission_link.h"
#include "battle/screen_parts.h"
#include "core/ui_extensions.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "shell/common_widgets.h"

#include <algorithm>

namespace {

constexpr const char* kHero = "hero";
constexpr const char* kWeapon = "weapon";
constexpr const char* kGuardian = "guardian";
constexpr const char* kTower = "tower";
constexpr const char* kWeaponTable = "tbl_weapon_base";
constexpr const char* kGuardianTable = "tbl_guardian_base";
constexpr const char* kTowerTable = "tbl_tower_base";
constexpr const char* kWeaponType = "weapon_type";
constexpr const char* kElemental = "elemental";
constexpr const char* kUpgradeToken = "upgrade_token";

// Ties an elemental mode to its ticket and marker sprites. The word is compared exactly with the
// elemental column of the hero and guardian tables, so the spelling and case must agree.
struct Element {
  GameMode mode;
  const char* word;
  const char* ticket;
  const char* heroMarker;
  const char* guardianMarker;
};
// ElementalSelection::Init pairs entry i with button i and text i, so the order here must stay
// fire, water, wind.
constexpr Element kElements[] = {
    {GameMode::dungeon_element_fire, "fire", "TokenDungeonTicketElementalFire", "TokenElementalFire",
     "TokenGuardianFire"},
    {GameMode::dungeon_element_water, "water", "TokenDungeonTicketElementalWater", "TokenElementalWater",
     "TokenGuardianWater"},
    {GameMode::dungeon_element_wind, "wind", "TokenDungeonTicketElementalWind", "TokenElementalWind",
     "TokenGuardianWind"},
};

// A nullptr result means the mode is not elemental; callers use it to refuse a start or to leave
// the markers without a sprite.
const Element* ElementOf(GameMode mode) {
  for (const auto& e : kElements)
    if (e.mode == mode) return &e;
  return nullptr;
}

// The selection in the dungeon list wins while a list exists; otherwise the global game mode
// decides.
GameMode CurrentMode() {
  DungeonList* list = DungeonList::Instance.Get();
  return list ? list->CurrentSelectGameMode : Global::State().CurrentGameMode;
}

// An empty id skips the lookup, and a lookup without a value also ends as "", so callers need only
// one test for empty.
std::string TableValue(const char* table, std::string_view id, const char* column) {
  if (id.empty()) return {};
  return GameData::GetTableKeyValue(table, id, column).value_or("");
}

// A rarity that does not parse ranks 0. Auto equip accepts only ranks above 0, so such heroes and
// weapons are passed over.
int Rank(std::string_view rarity) {
  auto grade = ParseNormalRarity(rarity);
  return grade ? static_cast<int>(*grade) : 0;
}

// {"id", "identifier"} rows of the owned items of that "TYPE", in account order.
moxa::JSONNode Owned(const char* type) {
  // A result that is not an array becomes an empty one, so callers can loop over it or take its
  // first row without a type check.
  moxa::JSONNode rows = GameData::GetTraitKeywordMatchVal("TYPE", type);
  return rows.is_array() ? rows : moxa::JSONNode::array();
}

std::string IdOf(const moxa::JSONNode& row) { return battle::Cell(row, "id"); }

// An id without an identifier gives an empty text rather than a bare "Lv ".
std::string LevelText(std::string_view id) {
  auto identifier = id.empty() ? std::nullopt : GameData::GetIdentifierFromId(id);
  if (!identifier) return "";
  return "Lv " + GameData::GetTraitValue(*identifier, "LV").value_or("");
}

// Here k counts from 0. A list with fewer than k + 1 entries gives nullptr instead of a read past
// its end.
template <class T>
T* At(const std::vector<engine::Ref<T>>& list, int k) {
  return k >= 0 && k < static_cast<int>(list.size()) ? list[k].Get() : nullptr;
}

void SetRarity(engine::ui::Text* text, const std::string& rarity) {
  battle::SetText(text, rarity);
  // The gradient needs a rarity to choose its colours, so an empty slot only has its text
  // replaced.
  if (text && !rarity.empty()) GameData::SetTextRairtyGradient(text, rarity);
}

// The marker is switched through the Selectable on the image's own object; an image without one
// keeps its look.
void SetMarker(engine::ui::Image* image, bool on) {
  if (!image) return;
  if (auto* button = image->gameObject()->GetComponent<engine::ui::Selectable>())
    Global::SetBtnState(button, on ? BtnState::Enable : BtnState::Disable);
}

bool Contains(const std::vector<std::string>& classes, const std::string& value) {
  return std::find(classes.begin(), classes.end(), value) != classes.end();
}

}  // namespace

// ---- the elemental selection ----

void ElementalSelection::Awake() { Instance = engine::Ref<ElementalSelection>(this); }

void ElementalSelection::Start() {
  engine::Ref<ElementalSelection> self(this);
  // The callback holds a Ref and tests it, so a tick that comes after the component is gone does
  // nothing.
  refresh_ = engine::InvokeRepeating(this, kFirstRefresh, kRefreshInterval, [self] {
    if (ElementalSelection* s = self.Get()) s->Init();
  });
}

void ElementalSelection::OnDestroy() {
  engine::CancelInvoke(refresh_);
  // Cleared only while it still names this object; a newer screen that registered itself in Awake
  // must keep its entry.
  if (Instance.Get() == this) Instance = {};
}

void ElementalSelection::Init() {
  engine::ui::Button* buttons[3] = {BtnElementFire.Get(), BtnElementWater.Get(), BtnElementWind.Get()};
  engine::ui::Text* texts[3] = {TokenDungeonTicketElementalFireTxt.Get(), TokenDungeonTicketElementalWaterTxt.Get(),
                                TokenDungeonTicketElementalWindTxt.Get()};
  for (int i = 0; i < 3; ++i) {
    // These two members serve as scratch values for the loop: after each pass they hold the wind
    // ticket and its count.
    tokenString = kElements[i].ticket;
    TotalToken = EnsuredTicketCount(tokenString);
    battle::SetText(texts[i], std::to_string(TotalToken));
    // Tickets that come back enable the element again.
    if (buttons[i]) Global::SetBtnState(buttons[i], TotalToken <= 0 ? BtnState::Disable : BtnState::Enable);
  }
}

void ElementalSelection::Choose(GameMode mode) {
  const Element* element = ElementOf(mode);
  // The wallet is read again at the click because the button state can be as old as one refresh
  // interval.
  if (!element || GameData::GetWallet(std::string_view(element->ticket)) <= 0) {
    engine::Log::Warningf("<ElementalSelection> no ticket for {}; nothing opens", Name(mode));
    return;
  }
  Global::ButtonClick();
  gameMode = mode;
  if (DungeonList* list = DungeonList::Instance.Get()) list->CurrentSelectGameMode = mode;
  battle::PlaceOnTop(TeamSelectionPrefab.Get(), "", "ElementalSelection");
}

void ElementalSelection::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- the elemental team screen ----

std::string TeamSelection::ElementWord(GameMode mode) {
  const Element* e = ElementOf(mode);
  return e ? e->word : "";
}

// Any slot outside 1..3 gives an empty list, which AddCandidates takes as "no filter" but Contains
// as "no match". Weapon callers therefore convert first: Weapon2 is 5, and 5 - 3 = 2 gives Gun and
// Spear.
std::vector<std::string> TeamSelection::SlotClasses(int slot) {
  switch (slot) {
    case 1: return {"Sword", "Axe"};
    case 2: return {"Gun", "Spear"};
    case 3: return {"Bow", "Staff"};
    default: return {};
  }
}

void TeamSelection::Awake() { Instance = engine::Ref<TeamSelection>(this); }

void TeamSelection::OnDestroy() {
  if (Instance.Get() == this) Instance = {};
}

// The order matters: DungeonName must be set before FillMissingSlots, since team values are
// neither read nor written under an empty name, and CurrentElementalType before Init, which
// compares heroes and guardian with it.
void TeamSelection::Start() {
  battle::Show(SelectionLayer.Get(), false);
  if (SelectionContentLayer) TransformEx::Clear(SelectionContentLayer->transform());
  GameMode mode = CurrentMode();
  DungeonName = std::string(Name(mode));
  battle::SetText(Title.Get(), GameData::GetTrans(DungeonName, GameData::kSystemTexts));
  const Element* element = ElementOf(mode);
  CurrentElementalType = element ? element->word : "";
  battle::SetUiSprite(SameHeroElementalImg.Get(), element ? element->heroMarker : "");
  battle::SetUiSprite(SameGuardianElementalImg.Get(), element ? element->guardianMarker : "");
  FillMissingSlots();
  Init();
}

// An unset trait, an empty DungeonName and a team item that does not exist all read as "".
std::string TeamSelection::TeamValue(std::string_view key) const {
  if (DungeonName.empty() || !GameData::CheckExisting(DungeonName)) return {};
  return GameData::GetTraitValue(DungeonName, key).value_or("");
}

// Stores the value without redrawing, so a caller can write several slots and run Init once at the
// end.
void TeamSelection::SetTeamValue(const std::string& key, std::string_view value) {
  if (!DungeonName.empty()) GameData::UpdateTrait(DungeonName, key, value);
}

// Writes only values that are still empty, so an existing choice survives every opening of the
// screen. A slot for which nothing is owned stays empty.
void TeamSelection::FillMissingSlots() {
  if (!ElementOf(CurrentMode())) return;  // only the elemental dungeons have a team item
  auto first = [](const moxa::JSONNode& rows) { return rows.is_array() && !rows.empty() ? IdOf(rows[0]) : ""; };
  auto fill = [&](const std::string& key, const std::string& id) {
    if (TeamValue(key).empty() && !id.empty()) SetTeamValue(key, id);
  };
  fill("Tower", first(Owned(kTower)));
  fill("Guardian", first(Owned(kGuardian)));
  for (int k = 1; k <= 3; ++k) {
    // Heroes and weapons are matched by their POS trait: for k = 2, HeroPos2 receives the first
    // hero whose POS is 2.
    fill("HeroPos" + std::to_string(k), first(GameData::GetTraitKeywordMatchVal("TYPE", kHero, "POS", k)));
    fill("WeaponPos" + std::to_string(k), first(GameData::GetTraitKeywordMatchVal("TYPE", kWeapon, "POS", k)));
  }
  if (TeamValue(kMaxLevel).empty()) GameData::UpdateTrait(DungeonName, kMaxLevel, std::int64_t{1});
}

// Redraws every slot from the stored traits and keeps nothing from the previous draw, so it can
// follow any change. Empty slots pass empty strings on to the widgets.
void TeamSelection::Init() {
  int heroMatches = 0;
  for (int k = 0; k < 3; ++k) {
    // The widget lists count from 0 and the trait keys from 1, so k = 0 draws HeroPos1.
    std::string hero = TeamValue("HeroPos" + std::to_string(k + 1));
    battle::SetArchiveSprite(At(HeroIconPos, k), hero.empty() ? "" : hero + battle::kArtSuffix);
    SetRarity(At(HeroRairty, k), TableValue(GameData::kHeroTable, hero, "rarity"));
    battle::SetText(At(HeroLv, k), LevelText(hero));
    battle::SetUiSprite(At(HeroElementalIcon, k), TableValue(GameData::kHeroTable, hero, kUpgradeToken));
    // The test for an empty hero keeps unfilled slots from matching when the mode has no element
    // and CurrentElementalType is empty too.
    if (!hero.empty() && TableValue(GameData::kHeroTable, hero, kElemental) == CurrentElementalType) ++heroMatches;

    std::string weapon = TeamValue("WeaponPos" + std::to_string(k + 1));
    battle::SetUiSprite(At(WeaponIcon, k), weapon);
    SetRarity(At(WeaponRairty, k), TableValue(kWeaponTable, weapon, "rarity"));
    battle::SetText(At(WeaponLv, k), LevelText(weapon));
  }
  std::string guardian = TeamValue("Guardian");
  battle::SetArchiveSprite(GuardianImg.Get(), guardian.empty() ? "" : guardian + battle::kArtSuffix);
  battle::SetUiSprite(GuardianElementalImg.Get(), TableValue(kGuardianTable, guardian, kUpgradeToken));
  std::string tower = TeamValue("Tower");
  battle::SetArchiveSprite(TowerImg.Get(), tower.empty() ? "" : tower + battle::kArtSuffix);
  battle::SetText(TowerLv.Get(), LevelText(tower));
  SetMarker(SameGuardianElementalImg.Get(),
            !guardian.empty() && TableValue(kGuardianTable, guardian, kElemental) == CurrentElementalType);
  // All three heroes must match: in the fire dungeon, two fire heroes and one water hero give
  // heroMatches 2 and the marker stays disabled.
  SetMarker(SameHeroElementalImg.Get(), !CurrentElementalType.empty() && heroMatches == 3);
}

void TeamSelection::_BtnHero(int Pos) {
  if (Pos >= 1 && Pos <= 3) CurrentSelection = static_cast<SelectionType>(Pos);
  LoadType = kHero;
  ShowSelectionLayer();
}

void TeamSelection::_BtnWeapon(int Pos) {
  // Weapon selections follow the three heroes in the enum, so Pos 2 becomes 5, Weapon2.
  if (Pos >= 1 && Pos <= 3) CurrentSelection = static_cast<SelectionType>(Pos + 3);
  LoadType = kWeapon;
  ShowSelectionLayer();
}

void TeamSelection::_BtnGuardian() {
  CurrentSelection = SelectionType::Guardian;
  LoadType = kGuardian;
  ShowSelectionLayer();
}

void TeamSelection::_BtnTower() {
  CurrentSelection = SelectionType::Tower;
  LoadType = kTower;
  ShowSelectionLayer();
}

// Expects CurrentSelection and LoadType to be set already. Old rows are cleared before new ones
// are added, and the layer is shown first, so it opens empty when nothing qualifies.
void TeamSelection::ShowSelectionLayer() {
  engine::Log::Infof("<TeamSelection> list {} for {}", LoadType, static_cast<int>(CurrentSelection));
  battle::Show(SelectionLayer.Get(), true);
  if (SelectionContentLayer) TransformEx::Clear(SelectionContentLayer->transform());
  if (LoadType.empty()) {
    engine::Log::Error(kEmptyLoadType);
    return;
  }
  int slot = static_cast<int>(CurrentSelection);
  switch (CurrentSelection) {
    case SelectionType::Hero1:
    case SelectionType::Hero2:
    case SelectionType::Hero3: {
      std::string hero = TeamValue("HeroPos" + std::to_string(slot));
      // Only heroes of the current hero's weapon class are offered: a Sword hero in slot 1 lists
      // Sword heroes. Moving to Axe goes through the weapon button, where Use brings a matching
      // hero along. An empty hero slot lists nothing.
      WeaponType = TableValue(GameData::kHeroTable, hero, kWeaponType);
      if (!WeaponType.empty()) AddCandidates(Owned(kHero), GameData::kHeroTable, {WeaponType});
      break;
    }
    case SelectionType::Weapon1:
    case SelectionType::Weapon2:
    case SelectionType::Weapon3: AddCandidates(Owned(kWeapon), kWeaponTable, SlotClasses(slot - 3)); break;
    // The empty class list turns the weapon class filter off, for guardians as for towers below.
    case SelectionType::Guardian: AddCandidates(Owned(kGuardian), kGuardianTable, {}); break;
    case SelectionType::Tower: AddCandidates(Owned(kTower), kTowerTable, {}); break;
    default: break;
  }
}

void TeamSelection::AddCandidates(const moxa::JSONNode& owned, const char* table,
                                  const std::vector<std::string>& classes) {
  if (!TeamSelectionObjPrefab || !SelectionContentLayer) {
    engine::Log::Error("<TeamSelection> no row template or rows layer");
    return;
  }
  for (const auto& row : owned) {
    std::string id = IdOf(row);
    if (!classes.empty() && !Contains(classes, TableValue(table, id, kWeaponType))) continue;
    // The rarity comes from the base table and is added to a copy, leaving the owned rows as they
    // were; the row later shows it from its Json.
    moxa::JSONNode candidate = row;
    candidate["rarity"] = TableValue(table, id, "rarity");
    engine::GameObject* made = Global::LoadPrefab(TeamSelectionObjPrefab.Get(), SelectionContentLayer.Get());
    auto* obj = made ? made->GetComponent<TeamSelectionObj>() : nullptr;
    if (!obj) continue;
    made->name = id;
    // TeamSelectionObj::Start takes its id, identifier and rarity from Json, so this must be
    // filled in before that Start runs.
    obj->Json = std::move(candidate);
    obj->DungeonName = DungeonName;
  }
}

void TeamSelection::_BtnCloseSelectionLayer() {
  Global::ButtonClose();
  battle::Show(SelectionLayer.Get(), false);
}

// The id carries no slot; CurrentSelection must still be the one the rows were listed for. With
// None the layer closes and nothing is stored.
void TeamSelection::Use(const std::string& id) {
  battle::Show(SelectionLayer.Get(), false);
  int slot = static_cast<int>(CurrentSelection);
  switch (CurrentSelection) {
    case SelectionType::Hero1:
    case SelectionType::Hero2:
    case SelectionType::Hero3: SetTeamValue("HeroPos" + std::to_string(slot), id); break;
    case SelectionType::Weapon1:
    case SelectionType::Weapon2:
    case SelectionType::Weapon3: {
      // Weapon3 is 6, so k = 3, and both HeroPos3 and WeaponPos3 may be written below.
      int k = slot - 3;
      // The slot's hero follows the weapon: the first owned hero in use of that class.
      std::string weaponType = TableValue(kWeaponTable, id, kWeaponType);
      moxa::JSONNode heroes = GameData::GetTableMatchString(GameData::kHeroTable, kWeaponType, weaponType);
      if (!weaponType.empty() && heroes.is_object())
        for (const auto& hero : heroes) {
          std::string heroId = IdOf(hero);
          auto identifier = heroId.empty() ? std::nullopt : GameData::GetIdentifierFromId(heroId);
          // When no hero passes this test, the slot keeps its present hero and only the weapon
          // changes.
          if (identifier && battle::TraitInt(*identifier, "USE", 0) == 1) {
            SetTeamValue("HeroPos" + std::to_string(k), heroId);
            break;
          }
        }
      SetTeamValue("WeaponPos" + std::to_string(k), id);
      break;
    }
    case SelectionType::Guardian: SetTeamValue("Guardian", id); break;
    case SelectionType::Tower: SetTeamValue("Tower", id); break;
    default: return;
  }
  Init();
}

// Replaces existing choices, unlike FillMissingSlots; a part of the team with no suitable item
// keeps its current value.
void TeamSelection::_BtnAutoEqu() {
  Global::ButtonClick();
  std::string element = ElementWord(CurrentMode());
  // Tower: the highest level, the first of equal levels.
  std::string tower;
  int towerLevel = 0;
  for (const auto& row : Owned(kTower)) {
    int level = battle::TraitInt(battle::Cell(row, "identifier"), "LV", 0);
    // With levels 3, 7, 7 the second tower wins, as an equal level does not replace it. The empty
    // test lets a first tower of level 0 be taken.
    if (tower.empty() || level > towerLevel) {
      tower = IdOf(row);
      towerLevel = level;
    }
  }
  if (!tower.empty()) SetTeamValue("Tower", tower);
  // Guardian: the last of the element.
  std::string guardian;
  // There is no break, so each later match replaces the earlier one.
  for (const auto& row : Owned(kGuardian))
    if (TableValue(kGuardianTable, IdOf(row), kElemental) == element) guardian = IdOf(row);
  if (!guardian.empty()) SetTeamValue("Guardian", guardian);
  // Heroes: per slot the rarest of the element and the slot's classes, the first of equal rarity.
  moxa::JSONNode heroes = Owned(kHero);
  for (int k = 1; k <= 3; ++k) {
    std::vector<std::string> classes = SlotClasses(k);
    std::string best;
    int bestRank = 0;
    for (const auto& row : heroes) {
      std::string id = IdOf(row);
      if (!GameData::CheckExistingFromId(id) || TableValue(GameData::kHeroTable, id, kElemental) != element ||
          !Contains(classes, TableValue(GameData::kHeroTable, id, kWeaponType)))
        continue;
      int rank = Rank(TableValue(GameData::kHeroTable, id, "rarity"));
      // Ranks 2, 4, 4 select the second hero. Since bestRank starts at 0, a hero of rank 0 is
      // never selected.
      if (rank > bestRank) {
        best = id;
        bestRank = rank;
      }
    }
    // Without a hero there is no weapon class to look for, so the slot's weapon is left alone as
    // well.
    if (best.empty()) {
      engine::Log::Info(kNoHeroLog);
      continue;
    }
    SetTeamValue("HeroPos" + std::to_string(k), best);
    // Its weapon: the last owned row of the hero's class in table order.
    std::string weaponType = TableValue(GameData::kHeroTable, best, kWeaponType);
    moxa::JSONNode weapons = GameData::GetTableMatchString(kWeaponTable, kWeaponType, weaponType);
    std::string weapon;
    if (weapons.is_object())
      for (const auto& w : weapons) {
        std::string id = IdOf(w);
        // These rows come from the base table, not the account, hence the check for each id. Rank
        // only has to exceed 0: of two matches ranked 5 and then 2, the second is kept.
        if (GameData::CheckExistingFromId(id) && Rank(battle::Cell(w, "rarity")) > 0) weapon = id;
      }
    if (!weapon.empty()) SetTeamValue("WeaponPos" + std::to_string(k), weapon);
  }
  Init();
}

void TeamSelection::_BtnStart() {
  auto& state = Global::State();
  if (state.IsDungeonStart) return;  // a start is under way
  GameMode mode = CurrentMode();
  const Element* element = ElementOf(mode);
  // Checked before IsDungeonStart is set, so a refused start does not block the next click.
  if (!element || GameData::GetWallet(std::string_view(element->ticket)) <= 0) {
    engine::Log::Warningf("<TeamSelection._BtnStart> no ticket for {}; no battle starts", Name(mode));
    return;
  }
  Global::ButtonClick();
  // Like the dungeon start: the running battle ends nothing until the new one exists.
  state.IsDungeonStart = true;
  // Saving the kills and stopping the script come before CurrentGameMode changes, while the global
  // state still describes the running battle.
  MissionLink::SaveKillEnemyToServer();
  battle::CallScriptFunction(GameStart::kStopFunction);
  state.CurrentGameMode = mode;
  int level = battle::TraitInt(DungeonName, kMaxLevel, 1);
  // A stored level of 0 or below starts level 1; a stored 12 starts level 12.
  state.CurrentDungeonSelectLevel = level < 1 ? 1 : level;
  engine::Log::Infof("<TeamSelection._BtnStart> {} level {}", DungeonName, state.CurrentDungeonSelectLevel);
  Global::ShowLoading(kLoadingSeconds);
  // Mode and level must be in the global state before this call, so that the reload finds the new
  // battle's values there.
  Global::ReloadGameStart();
  // The Ref lets the delayed callback notice a screen that was closed in the meantime and skip
  // destroying it; the lobby is hidden either way.
  engine::Ref<engine::GameObject> screen(gameObject());
  engine::Invoke(
      nullptr, kCloseDelay,
      [screen] {
        if (screen) engine::Destroy(screen.Get());
        Global::HideLobby();
      },
      true);
}

void TeamSelection::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- a candidate row ----

void TeamSelectionObj::Start() {
  // Everything shown here follows from Json and the team screen's CurrentSelection. Without a
  // screen the selection is None, PosName stays empty and the row is not marked as used.
  battle::Show(UseBtn.Get(), false);
  Id = IdOf(Json);
  Identifier = battle::Cell(Json, "identifier");
  gameObject()->name = Id;
  TeamSelection* screen = TeamSelection::Instance.Get();
  SelectionType selection = screen ? screen->CurrentSelection : SelectionType::None;
  int slot = static_cast<int>(selection);
  // The range test relies on Hero1 to Hero3 being consecutive in the enum, as the weapon test
  // below does on its three values.
  bool hero = selection >= SelectionType::Hero1 && selection <= SelectionType::Hero3;
  if (hero)
    battle::SetHeroIcon(Icon.Get(), Id);
  else
    battle::SetUiSprite(Icon.Get(), Id);
  SetRarity(Rarity.Get(), battle::Cell(Json, "rarity"));
  battle::SetText(Lv.Get(), Identifier.empty() ? "" : "Lv " + GameData::GetTraitValue(Identifier, "LV").value_or(""));
  USE = Identifier.empty() ? "" : GameData::GetTraitValue(Identifier, "USE").value_or("");
  POS = Identifier.empty() ? "" : GameData::GetTraitValue(Identifier, "POS").value_or("");
  auto* toggle = gameObject()->GetComponent<engine::ui::Toggle>();
  engine::GameObject* parent = gameObject()->parent();
  // Rows under the same parent share its ToggleGroup; if the toggle, the parent or the group is
  // absent, the row stays ungrouped.
  if (toggle && parent)
    if (auto* group = parent->GetComponent<engine::ui::ToggleGroup>()) toggle->SetGroup(group);
  if (hero) {
    PosName = "HeroPos" + std::to_string(slot);
    battle::SetUiSprite(Elemental.Get(), TableValue(GameData::kHeroTable, Id, kUpgradeToken));
  } else if (selection >= SelectionType::Weapon1 && selection <= SelectionType::Weapon3) {
    PosName = "WeaponPos" + std::to_string(slot - 3);
    battle::Show(Elemental, false);
  } else if (selection == SelectionType::Guardian) {
    PosName = "Guardian";
    battle::SetUiSprite(Elemental.Get(), TableValue(kGuardianTable, Id, kUpgradeToken));
  } else if (selection == SelectionType::Tower) {
    PosName = "Tower";
    battle::Show(Elemental, false);
    // Towers show no rarity, so the text set above is emptied again.
    battle::SetText(Rarity.Get(), "");
  }
  // Computed once per row. That suffices because Use closes the layer and the next opening builds
  // new rows.
  battle::Show(Use.Get(), screen && !PosName.empty() && screen->TeamValue(PosName) == Id);
}

void TeamSelectionObj::_BtnToggleOn() {
  Global::ButtonClick();
  battle::Show(UseBtn.Get(), true);
  TeamSelection* screen = TeamSelection::Instance.Get();
  engine::RectTransform* rect = engine::ui::RectOf(gameObject());
  // Scrolling is optional: the use button is already visible when the screen, its scrollRect or
  // the row's rectangle is absent.
  if (screen && screen->scrollRect && rect)
    engine::StartRoutine(
        screen, moxa::ScrollRectExtension::FocusOnItemRoutine(*screen->scrollRect, *rect, TeamSelection::kFocusSpeed));
}

void TeamSelectionObj::_BtnToggleOff() {
  Global::ButtonClose();
  battle::Show(UseBtn.Get(), false);
}

void TeamSelectionObj::_BtnUse() {
  Global::ButtonClick();
  // Only the id is passed; the screen works out the slot and redraws the team itself.
  if (TeamSelection* screen = TeamSelection::Instance.Get()) screen->Use(Id);
}
