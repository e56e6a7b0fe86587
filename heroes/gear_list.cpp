/*
 * Fills one or two columns with gear rows and drives the detail panel and buttons of the selected
 * piece. GearListInit clears the columns and SendDataJsonToLayer hands table rows to an ObjCreate,
 * which clones a prefab for each and clicks the selected or in-use one; that click returns through
 * GearListObj::_BtnClick to GearList::SelectClick. The static CurrentSelectedId carries the
 * selection across rebuilds, and the use, upgrade and buy buttons act on it. isOneColType chooses
 * the layout's data, so it must agree with the type filters before a rebuild.
 */
#include "heroes/gear_list.h"

#include "engine/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "heroes/hero_common.h"
#include "shell/common_widgets.h"
#include "shell/script_calls.h"

namespace {
constexpr const char* kMainChange = "main";
constexpr const char* kWeaponClassColumn = "weapon_type";
constexpr float kFocusSpeed = 10;

// The first class of the weapon pair the class belongs to (Sword, Gun or Bow); None for none.
HeroType PairOf(HeroType type) {
  // Values 1 to 6 form pairs with an odd first and an even second member: 3 stays 3 and 4 becomes
  // 3, while 0 and 7 give None.
  int n = static_cast<int>(type);
  if (n < 1 || n > 6) return HeroType::None;
  return static_cast<HeroType>(n % 2 == 1 ? n : n - 1);
}
// Expects the first class of a pair, as PairOf returns it: 1 gives 2. A second class would lead
// into the next pair.
HeroType Next(HeroType first) { return static_cast<HeroType>(static_cast<int>(first) + 1); }

std::string Lower(std::string_view name) {
  std::string s(name);
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<HeroType> WeaponClass(std::string_view id) {
  // A failed table lookup becomes "", and a class that cannot be parsed is logged here, so callers
  // handle just the empty optional.
  std::string weapon = GameData::GetTableKeyValue(GearList::kWeaponTable, id, kWeaponClassColumn).value_or("");
  auto type = ParseHeroType(weapon);
  if (!type) engine::Log::Errorf("<GearList> weapon {} has no known class \"{}\"", id, weapon);
  return type;
}
}  // namespace

std::string_view Name(GearType type) {
  switch (type) {
    case GearType::Weapon: return "Weapon";
    case GearType::Helmet: return "Helmet";
    case GearType::Armor: return "Armor";
    case GearType::Accessory: return "Accessory";
    default: return "None";
  }
}

int GearList::SlotOf(HeroType type) {
  switch (PairOf(type)) {
    case HeroType::Sword: return 1;
    case HeroType::Gun: return 2;
    case HeroType::Bow: return 3;
    default: return 0;
  }
}

void GearList::Awake() { Instance = engine::Ref<GearList>(this); }

void GearList::OnDestroy() {
  // Another GearList may have taken Instance in its Awake before this one is destroyed; the
  // comparison keeps that newer reference.
  if (Instance.Get() == this) Instance = {};
}

engine::ui::Toggle* GearList::Requested(int weaponSlot, int gearKind) const {
  // A weapon slot takes precedence over a gear kind. The toggle follows the class of the first
  // weapon whose "POS" is that slot, and an empty slot gives nullptr without trying gearKind. With
  // slot 0, kind 2 gives the armor toggle.
  if (weaponSlot > 0) {
    moxa::JSONNode rows = GameData::GetTraitKeywordMatchVal("TYPE", kWeaponType, "POS", weaponSlot);
    if (!rows.is_array() || rows.empty()) return nullptr;
    auto type = WeaponClass(heroes::Cell(rows[0], "id"));
    switch (type ? PairOf(*type) : HeroType::None) {
      case HeroType::Sword: return Btn_Sword.Get();
      case HeroType::Gun: return Btn_Gun.Get();
      case HeroType::Bow: return Btn_Bow.Get();
      default: return nullptr;
    }
  }
  switch (gearKind) {
    case 1: return Btn_Helmet.Get();
    case 2: return Btn_Armor.Get();
    case 3: return Btn_Accessory.Get();
    default: return nullptr;
  }
}

void GearList::Start() {
  if (!heroes::DeveloperMode() && BtnBuyNow) heroes::Show(BtnBuyNow.Get(), false);
  Global* global = Global::State().Instance.Get();
  engine::ui::Toggle* picked =
      global ? Requested(global->defaultWeaponTypeSelected, global->defaultGearTypeSelected) : nullptr;
  if (picked) {
    for (auto& parent : {OneCol, TwoColLeftContent, TwoColRightContent})
      if (parent) TransformEx::Clear(parent->transform());
    // The toggle's handler does the filling. One that is already on has its event invoked by hand,
    // because setting it on again would be no change.
    if (picked->isOn())
      picked->onValueChanged.Invoke(true);
    else
      picked->SetIsOn(true);
  } else {
    // Marked without notifying, so the handler does not build the list as well; GearListInit below
    // builds it once.
    if (Btn_Sword) Btn_Sword->SetIsOnWithoutNotify(true);
    if (ShowThreeWeaponTypeFilter == HeroType::None) {
      ShowThreeWeaponTypeFilter = HeroType::Sword;
      isOneColType = false;
    }
    ShowCol(isOneColType ? 1 : 2);
    GearListInit();
  }
  if (global) {
    // The request is used up here, so the next opening without a new one takes the default branch.
    global->defaultWeaponTypeSelected = 0;
    global->defaultGearTypeSelected = 0;
  }
}

// Leaves isOneColType alone: ShowWeapons sets it before calling, and GearListInit reads it.
// Clearing the other filter keeps one kind of filter active at a time.
void GearList::ShowType(HeroType type) {
  Global::ButtonClick();
  ShowCol(2);
  ShowThreeWeaponTypeFilter = type;
  ShowGearTypeFilter = GearType::None;
  GearListInit();
}

void GearList::ShowType(GearType type) {
  Global::ButtonClick();
  ShowCol(1);
  ShowThreeWeaponTypeFilter = HeroType::None;
  ShowGearTypeFilter = type;
  GearListInit();
}

void GearList::ShowCol(int columns) {
  heroes::Show(OneCol.Get(), columns == 1);
  heroes::Show(TitleOneBar.Get(), columns == 1);
  heroes::Show(TwoCol.Get(), columns == 2);
  heroes::Show(TitleTwoBar.Get(), columns == 2);
  if (GearListObjContentLayer) engine::ui::RebuildLayout(engine::ui::RectOf(GearListObjContentLayer.Get()));
}

std::string GearList::ShownKind() const {
  // The lower-case word serves as part of a table name, as the "slottype" value and as the item
  // kind, so the spelling in Name matters beyond display.
  return isOneColType ? Lower(Name(ShowGearTypeFilter)) : std::string(kWeaponType);
}

void GearList::GearListInit() {
  for (auto& parent : {OneCol, TwoColLeftContent, TwoColRightContent})
    if (parent) TransformEx::Clear(parent->transform());
  // The object it refers to is among the rows just cleared; ObjCreate::Init sets it again when it
  // meets a piece in use.
  UsedObj = {};
  if (isOneColType) {
    if (ShowGearTypeFilter == GearType::Helmet || ShowGearTypeFilter == GearType::Armor ||
        ShowGearTypeFilter == GearType::Accessory) {
      // Helmet, for example, reads "tbl_helmet_base" where "slottype" is "helmet".
      std::string kind = ShownKind();
      SendDataJsonToLayer("tbl_" + kind + "_base", "slottype", OneCol.Get(), kind, 1);
      heroes::SetUiSprite(TitleOneIcon.Get(), Name(ShowGearTypeFilter));
    }
  } else if (PairOf(ShowThreeWeaponTypeFilter) == ShowThreeWeaponTypeFilter &&
             ShowThreeWeaponTypeFilter != HeroType::None) {
    // The condition above lets only the first class of a pair through, since Next is right for
    // those alone. A filter holding a second class leaves both columns empty.
    HeroType left = ShowThreeWeaponTypeFilter, right = Next(left);
    SendDataJsonToLayer(kWeaponTable, kWeaponClassColumn, TwoColLeftContent.Get(), ::Name(left), 2);
    SendDataJsonToLayer(kWeaponTable, kWeaponClassColumn, TwoColRightContent.Get(), ::Name(right), 2);
    heroes::SetUiSprite(TitleTwoLeftIcon.Get(), ::Name(left));
    heroes::SetUiSprite(TitleTwoRightIcon.Get(), ::Name(right));
  }
  // The layout is switched off while the rows settle, and on again a moment later.
  auto* layout =
      GearListObjContentLayer ? GearListObjContentLayer->GetComponent<engine::ui::VerticalLayoutGroup>() : nullptr;
  if (layout) {
    layout->SetEnabled(false);
    // The callback keeps a Ref instead of the raw pointer, because the screen can close within the
    // 0.3 second delay and the layout must then read as null.
    engine::Tweens::DelayedCall(gameObject(), kLayoutDelay,
                                [ref = engine::Ref<engine::ui::VerticalLayoutGroup>(layout)] {
                                  if (auto* l = ref.Get()) l->SetEnabled(true);
                                });
  }
}

void GearList::SendDataJsonToLayer(std::string_view table, std::string_view column, engine::GameObject* parent,
                                   std::string_view value, int columns) {
  auto* create = parent ? parent->GetComponent<ObjCreate>() : nullptr;
  if (!create) {
    engine::Log::Errorf("<GearList.SendDataJsonToLayer> no column for {}", value);
    return;
  }
  // Both fields are set before Init, which reads them: DataJson supplies the rows, and a ColAmount
  // of 2 turns off its fallback to the first row.
  create->DataJson = GameData::GetTableMatchString(table, column, value);
  create->ColAmount = columns;
  create->Init();
}

void GearList::SelectClick(const std::string& id) {
  CurrentSelectedId = id;
  heroes::SetText(NameTxt.Get(), GameData::GetTrans(id, kNames));
  std::string identifier = OwnedIdentifier(id);
  // The level text's parent is shown and hidden, so whatever sits beside the number goes with it.
  engine::GameObject* levelGroup = LvTxt ? LvTxt->gameObject()->parent() : nullptr;
  if (!identifier.empty()) {
    heroes::SetText(LvTxt.Get(), std::to_string(heroes::TraitInt(identifier, CopySliderRow::kLevelKey, 1)));
    heroes::Show(levelGroup, true);
    heroes::Show(BtnUse.Get(), heroes::TraitInt(identifier, CopySliderRow::kUseKey, 0) != 1);
    heroes::Show(BtnUpgrade.Get(), true);
    if (!isOneColType)
      CurrentSelectedWeaponType = GameData::GetTableKeyValue(kWeaponTable, id, kWeaponClassColumn).value_or("");
    Global::SetBtnState(BtnUpgrade ? BtnUpgrade->GetComponent<engine::ui::Button>() : nullptr,
                        Rule().CanRise(identifier) ? BtnState::Enable : BtnState::Disable);
  } else {
    heroes::Show(BtnUse.Get(), false);
    heroes::Show(BtnUpgrade.Get(), false);
    heroes::Show(levelGroup, false);
  }
  // Runs for owned and unowned pieces alike. Each dictionary gets one title and one value, so only
  // its first key is displayed.
  auto [inUse, held] = GameData::GetItemTwoValueDict(ShownKind(), id);
  ShowBonuses(inUse, {Title1.Get()}, {Value1.Get()});
  ShowBonuses(held, {Title2.Get()}, {Value2.Get()});
  heroes::SetUiSprite(Portrait.Get(), id);
}

void GearList::ClearUsed() {
  // The kind comes from the owned instance's "TYPE" trait, not from the tab on display. An unowned
  // selection or an unknown weapon class returns before any flag is cleared.
  std::string identifier = OwnedIdentifier(CurrentSelectedId);
  std::string kind = identifier.empty() ? "" : GameData::GetTraitValue(identifier, "TYPE").value_or("");
  if (kind.empty()) return;
  if (kind != kWeaponType) {
    GameData::SetAllItemWith(kind, CopySliderRow::kUseKey, 0, "", "");
    return;
  }
  auto type = WeaponClass(CurrentSelectedId);
  HeroType first = type ? PairOf(*type) : HeroType::None;
  if (first == HeroType::None) return;
  // One call matches one class, hence two calls for the pair. Equipping a piece of the second
  // class thus also releases one of the first, while the other pairs keep theirs.
  GameData::SetAllItemWith(kind, CopySliderRow::kUseKey, 0, kWeaponClassColumn, ::Name(first));
  GameData::SetAllItemWith(kind, CopySliderRow::kUseKey, 0, kWeaponClassColumn, ::Name(Next(first)));
}

void GearList::UpdateHeroPos(const std::string& id) {
  std::string identifier = OwnedIdentifier(id);
  if (identifier.empty() || GameData::GetTraitValue(identifier, "TYPE").value_or("") != kWeaponType) return;
  auto type = WeaponClass(id);
  int slot = type ? SlotOf(*type) : 0;
  if (slot == 0) return;
  HeroType first = PairOf(*type);
  // Both classes lose their position before the new one is written below, so a single weapon of
  // the pair holds the slot.
  GameData::SetAllItemWith(kWeaponType, "POS", 0, kWeaponClassColumn, ::Name(first));
  GameData::SetAllItemWith(kWeaponType, "POS", 0, kWeaponClassColumn, ::Name(Next(first)));
  HeroData::RebuildHeroPos();
  GameData::UpdateTrait(identifier, "POS", std::int64_t{slot});
}

void GearList::_BtnUse() {
  std::string identifier = OwnedIdentifier(CurrentSelectedId);
  if (identifier.empty()) {
    engine::Log::Warningf("<GearList._BtnUse> piece \"{}\" is not owned", CurrentSelectedId);
    return;
  }
  // Must come before "USE" is set: it clears the flag on the whole kind or pair, the chosen piece
  // included, and would wipe a flag written earlier.
  ClearUsed();
  GameData::UpdateTrait(identifier, CopySliderRow::kUseKey, std::int64_t{1});
  UpdateHeroPos(CurrentSelectedId);
  ScriptCalls::ingame_change(kMainChange);
  GameData::UpdateInfo();
  GearListInit();
}

void GearList::_BtnUpgrade() {
  Global::ButtonClick();
  if (RiseOwned(Rule(), CurrentSelectedId)) GearListInit();
}

void GearList::_BtnBuyNow() {
  Global::ButtonClick();
  // The Ref lets the callback arrive after this screen has been destroyed; the rebuild is then
  // skipped.
  heroes::GrantItemFree("GearList._BtnBuyNow", CurrentSelectedId, ShownKind(), [self = engine::Ref<GearList>(this)] {
    if (GearList* list = self.Get()) list->GearListInit();
  });
}

void GearList::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- a column ----

void ObjCreate::Init() {
  GearList* list = GearList::Instance.Get();
  GearListObj* first = nullptr;
  if (!objPrefab || !DataJson.is_object()) return;
  for (auto& row : DataJson) {
    std::string id = heroes::Cell(row, "id");
    std::string identifier = OwnedIdentifier(id);
    // Written into the row before the copy to obj->Json below, so the clone's own data carries the
    // flag too.
    row["Owned"] = !identifier.empty();
    int use = identifier.empty() ? 0 : heroes::TraitInt(identifier, CopySliderRow::kUseKey, 0);
    engine::GameObject* made = Global::LoadPrefab(objPrefab.Get(), gameObject());
    auto* obj = made ? made->GetComponent<GearListObj>() : nullptr;
    if (!obj) continue;
    made->name = id;
    obj->Json = row;
    // Called by hand because the click further down needs Id at once. It also sets initialized_,
    // so the component's Start does not fill the row a second time.
    obj->Init();
    if (!first) first = obj;
    if (use == 1) {
      Used = true;
      if (list) list->UsedObj = engine::Ref<engine::GameObject>(made);
      // With nothing selected yet, the piece in use becomes the selection. The click can set
      // CurrentSelectedId to this very id, so without the continue the test below would click the
      // row again.
      if (GearList::CurrentSelectedId.empty()) {
        obj->_ToggleClick();
        continue;
      }
    }
    if (!id.empty() && GearList::CurrentSelectedId == id) obj->_ToggleClick();
  }
  // Only a single column falls back to its first row, and only when no piece is in use and nothing
  // was selected.
  if (ColAmount == 1 && !Used && GearList::CurrentSelectedId.empty() && first) first->_ToggleClick();
}

// ---- a row ----

void GearListObj::Init() {
  initialized_ = true;
  FillRow(GearList::Rule(), "");
  Owned = !OwnedIdentifier(Id).empty();
  if (GearList* list = GearList::Instance.Get()) JoinGroup(list->uIToggleGroup.Get());
}

void GearListObj::_ToggleClick() {
  // Capturing `this` is enough, since ToggleOn runs the function before it returns and does not
  // keep it.
  ToggleOn([this] { _BtnClick(); });
}

void GearListObj::_BtnClick() {
  Global::ButtonClick();
  GearList* list = GearList::Instance.Get();
  if (!list) return;
  list->SelectClick(Id);
  FocusRow(list, list->scrollRect.Get(), gameObject(), kFocusSpeed);
}
