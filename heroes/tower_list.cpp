/*
 * Shows the tower rows and the selected tower's details, and handles using, raising and granting a
 * tower. TowerListInit rebuilds the rows from the base table; the row that matches
 * CurrentSelectedId then runs its own click path, which ends in SelectClick and fills the details.
 * That is why the buttons change the account first and then call TowerListInit: rows and details
 * are redrawn together. CurrentSelectedId is static, so the selection outlives the screen.
 */
#include "heroes/tower_list.h"

#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "heroes/hero_common.h"
#include "shell/common_widgets.h"
#include "shell/script_calls.h"

namespace {
constexpr const char* kMainChange = "main";
constexpr const char* kSlotType = "slottype";
constexpr float kFocusSpeed = 10;
}  // namespace

void TowerList::Awake() { Instance = engine::Ref<TowerList>(this); }

void TowerList::OnDestroy() {
  // Leaves Instance alone when another list has already taken it in its Awake.
  if (Instance.Get() == this) Instance = {};
}

void TowerList::Start() {
  // This button leads to GrantItemFree, so it is hidden outside developer mode.
  if (!heroes::DeveloperMode() && BtnBuyNow) heroes::Show(BtnBuyNow.Get(), false);
  TowerListInit();
}

void TowerList::TowerListInit() {
  if (!TowerListObjContentLayer || !TowerListObj) {
    engine::Log::Error("<TowerList.TowerListInit> no row template or rows layer");
    return;
  }
  TransformEx::Clear(TowerListObjContentLayer->transform());
  moxa::JSONNode rows = GameData::GetTableMatchString(kTable, kSlotType, kType);
  if (rows.is_object())
    for (const auto& row : rows) {
      engine::GameObject* made = Global::LoadPrefab(TowerListObj.Get(), TowerListObjContentLayer.Get());
      // The leading :: is needed: inside TowerList the plain name means the template field, not
      // the row class.
      auto* obj = made ? made->GetComponent<::TowerListObj>() : nullptr;
      if (!obj) continue;
      made->name = heroes::Cell(row, "id");
      obj->Json = row;
      // Called here so that the rows are filled before the layout is rebuilt below. It sets
      // initialized_, so the row's Start does not run it again.
      obj->Init();
    }
  engine::ui::RebuildLayout(engine::ui::RectOf(TowerListObjContentLayer.Get()));
}

void TowerList::SelectClick(const std::string& id) {
  CurrentSelectedId = id;
  heroes::SetText(NameTxt.Get(), GameData::GetTrans(id, kNames));
  std::string identifier = OwnedIdentifier(id);
  engine::GameObject* levelGroup = LvTxt ? LvTxt->gameObject()->parent() : nullptr;
  if (!identifier.empty()) {
    heroes::SetText(LvTxt.Get(), std::to_string(heroes::TraitInt(identifier, CopySliderRow::kLevelKey, 1)));
    heroes::Show(levelGroup, true);
    heroes::Show(BtnUse.Get(), heroes::TraitInt(identifier, CopySliderRow::kUseKey, 0) != 1);
    heroes::Show(BtnUpgrade.Get(), true);
    // An owned tower keeps its upgrade button in view, but disabled while the level is at its
    // maximum, the cost is missing or the copies fall short.
    Global::SetBtnState(BtnUpgrade ? BtnUpgrade->GetComponent<engine::ui::Button>() : nullptr,
                        Rule().CanRise(identifier) ? BtnState::Enable : BtnState::Disable);
  } else {
    heroes::Show(BtnUse.Get(), false);
    heroes::Show(BtnUpgrade.Get(), false);
    heroes::Show(levelGroup, false);
  }
  // The pair comes with the in-use bonuses first and the held ones second; swapping the names
  // would swap the two blocks on screen.
  auto [inUse, held] = GameData::GetItemTwoValueDict(kType, id);
  ShowBonuses(held, {OwnTitle1.Get(), OwnTitle2.Get(), OwnTitle3.Get()},
              {OwnValue1.Get(), OwnValue2.Get(), OwnValue3.Get()});
  ShowBonuses(inUse, {UseTitle1.Get(), UseTitle2.Get(), UseTitle3.Get()},
              {UseValue1.Get(), UseValue2.Get(), UseValue3.Get()});
  heroes::SetHeroArt(Portrait.Get(), id);
}

void TowerList::ClearUsed() { GameData::SetAllItemWith(kType, CopySliderRow::kUseKey, 0, "", ""); }

void TowerList::_BtnUse() {
  Global::ButtonClick();
  std::string identifier = OwnedIdentifier(CurrentSelectedId);
  // Checked before ClearUsed, or a tower that is not owned would leave the account with none in
  // use.
  if (identifier.empty()) {
    engine::Log::Warningf("<TowerList._BtnUse> tower \"{}\" is not owned", CurrentSelectedId);
    return;
  }
  // Clearing the flag on all towers before setting one keeps a single tower in use; the other way
  // round would clear the new one too.
  ClearUsed();
  GameData::UpdateTrait(identifier, CopySliderRow::kUseKey, std::int64_t{1});
  GameData::UpdateInfo();
  TowerListInit();
  ScriptCalls::ingame_change(kMainChange);
  LobbyLink::UpdateHeaderNumber();
}

void TowerList::_BtnUpgrade() {
  Global::ButtonClick();
  if (RiseOwned(Rule(), CurrentSelectedId)) TowerListInit();
}

void TowerList::_BtnBuyNow() {
  Global::ButtonClick();
  // Holds a Ref, so the list is rebuilt only if it still exists when the grant calls back.
  heroes::GrantItemFree("TowerList._BtnBuyNow", CurrentSelectedId, kType, [self = engine::Ref<TowerList>(this)] {
    if (TowerList* list = self.Get()) list->TowerListInit();
  });
}

void TowerList::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- a row ----

void TowerListObj::Init() {
  initialized_ = true;
  int use = FillRow(TowerList::Rule(), "Lv ");
  // With nothing selected yet, the tower in use becomes the selection. If none is in use, the
  // details wait for a click.
  if (use > 0 && TowerList::CurrentSelectedId.empty()) TowerList::CurrentSelectedId = Id;
  TowerList* list = TowerList::Instance.Get();
  if (list && list->TowerListObjContentLayer)
    JoinGroup(list->TowerListObjContentLayer->GetComponent<engine::ui::ToggleGroup>());
  // Follows JoinGroup, so the row is already a member of the toggle group when it switches on.
  if (!Id.empty() && TowerList::CurrentSelectedId == Id) _ToggleClick();
}

void TowerListObj::_ToggleClick() {
  ToggleOn([this] { _BtnClick(); });
}

void TowerListObj::_BtnClick() {
  Global::ButtonClick();
  TowerList* list = TowerList::Instance.Get();
  if (!list) return;
  list->SelectClick(Id);
  FocusRow(list, list->scrollRect.Get(), gameObject(), kFocusSpeed);
}
