/*
 * Shows album entries of one kind, works out which of them can rise, and raises an entry on
 * request. Album::Init builds one AlbumItem per table row, and each item builds an AlbumItemObj
 * per group member. The items report back through Album::Instance: a ready entry puts its id in
 * canUpgradeObjs, which the screen uses to scroll to the first one. An upgrade writes the new
 * level to the account's traits first, then runs AlbumItem::Init again so that the texts, the
 * button and canUpgradeObjs follow the stored level.
 */
#include "heroes/album.h"

#include "engine/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "heroes/copy_slider_row.h"
#include "heroes/hero_common.h"
#include "shell/common_widgets.h"
#include "shell/lobby.h"
#include "shell/script_calls.h"

#include <algorithm>
#include <charconv>

namespace {
constexpr const char* kAlbumChange = "album";
constexpr const char* kRequiredText = "album_required_lv";
// Rich text that puts a yellow ">" between the bonus at the current level and the bonus at the
// next.
constexpr const char* kArrow = "  <color=yellow>></color>  ";

std::string Shortest(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// The search resumes behind the inserted value, so a value that itself contains the marker is not
// replaced again. The marker must not be empty: it would match at every position and the loop
// would not end.
std::string Replace(std::string text, std::string_view marker, std::string_view value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
  return text;
}

void Remove(std::vector<std::string>& ids, const std::string& id) { std::erase(ids, id); }
}  // namespace

// An empty or unreadable number counts as 0. With "maxlv" 0 an entry is already at its maximum,
// because AlbumItem::Init finds 0 < 0 false and hides the button.
AlbumRule AlbumRule::Of(std::string_view id) {
  AlbumRule rule;
  moxa::JSONNode row = GameData::GetTableByKey(kTable, id);
  auto number = [&](const char* column) {
    std::string cell = heroes::Cell(row, column);
    return cell.empty() ? 0.0 : gamedata::ParseDecimal(cell, {kTable, id}).value_or(0.0);
  };
  rule.value = number("value");
  rule.valueUp = number("value_up");
  std::string max = heroes::Cell(row, "maxlv");
  rule.maxLevel = max.empty() ? 0 : gamedata::ParseInt(max, {kTable, id}).value_or(0);
  rule.attribute = heroes::Cell(row, "attribute");
  rule.group = GameData::AlbumGroup(id);
  return rule;
}

// With "value" 5 and "value_up" 2, level 3 gives 5 + 2 * 3, so the marker becomes "11".
std::string AlbumRule::BonusText(int level) const {
  return Replace(GameData::GetTrans(attribute, kProperties), "[[[value]]]", Shortest(Bonus(level)));
}

// ---- the screen ----

void Album::Awake() { Instance = engine::Ref<Album>(this); }

// Clears Instance only while it still points here; a newer Album that has set it in its own Awake
// keeps it.
void Album::OnDestroy() {
  if (Instance.Get() == this) Instance = {};
}

void Album::Show(AlbumType type) {
  Global::ButtonClick();
  CurrentSelectType = type;
  // A kind chosen while another is still being filled replaces it.
  if (filling_) engine::StopRoutine(filling_);
  // The old routine has to be stopped first: it may be paused in the middle of DataJson, which the
  // new Init replaces.
  filling_ = engine::StartRoutine(this, Init(type));
}

engine::Routine Album::Init(AlbumType type) {
  CurrentSelectType = type;
  canUpgradeObjs.clear();
  if (!ContentLayer || !ItemPrefab) {
    engine::Log::Error("<Album.Init> no entry template or entries layer");
    co_return;
  }
  TransformEx::Clear(ContentLayer->transform());
  DataJson = GameData::GetTableMatchString(AlbumRule::kTable, "type", Name(type));
  int index = 0;
  if (DataJson.is_object())
    for (const auto& row : DataJson) {
      // The object is named after the id because ScrollToCanUpgradeObj finds entries by name, and
      // Id must be set before item->Init(), which looks everything up by it.
      std::string id = heroes::Cell(row, "id");
      engine::GameObject* made = Global::LoadPrefab(ItemPrefab.Get(), ContentLayer.Get());
      if (auto* item = made ? made->GetComponent<AlbumItem>() : nullptr) {
        made->name = id;
        item->Id = id;
        item->Init();
      }
      // The index is compared before it is raised, so the pause comes once, after the entry with
      // index 10, the eleventh. The layer may be destroyed during the wait, hence the check that
      // follows.
      if (index++ == kPauseAfter) co_await engine::Seconds(kPause);
      if (!ContentLayer) co_return;
    }
  if (ScrollView) ScrollView->SetNormalizedPosition({0, 1});
  // The weak reference turns the delayed call into a no-op when the screen has gone by then.
  engine::Tweens::DelayedCall(gameObject(), kScrollDelay, [self = engine::Ref<Album>(this)] {
    if (Album* album = self.Get()) album->ScrollToCanUpgradeObj();
  });
  RedDots();
  filling_ = 0;
}

// Takes the front of canUpgradeObjs. An entry that was just raised and is still ready has been
// moved to the back by AlbumItem::Init, so the focus passes to another ready entry first.
void Album::ScrollToCanUpgradeObj() {
  if (canUpgradeObjs.empty() || !ContentLayer) return;
  for (int i = 0; i < ContentLayer->childCount(); ++i)
    if (ContentLayer->GetChild(i)->name == canUpgradeObjs.front()) {
      FocusRow(this, ScrollView.Get(), ContentLayer->GetChild(i), kFocusSpeed);
      return;
    }
}

void Album::RedDots() {
  // Recomputed before the signal goes out, so that receivers find the new state.
  GameData::CanAlbumTypeUpgradeRedDot();
  engine::ui::Signals::Send(GameData::kRedDotCategory, GameData::kRedDotSignal, "");
}

void Album::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- an entry ----

void AlbumItem::Init() {
  if (ContentLayer) TransformEx::Clear(ContentLayer->transform());
  heroes::SetText(Title.Get(), GameData::GetTrans(Id, "loca_album_name"));
  AlbumIdentifier = OwnedIdentifier(Id);
  CurrentAlbumLv = AlbumIdentifier.empty() ? 0 : heroes::TraitInt(AlbumIdentifier, CopySliderRow::kLevelKey, 0);
  heroes::SetText(Lv.Get(), std::to_string(CurrentAlbumLv));
  // Members are measured against the next level, not the current one: an entry at level 2 needs
  // each member at 3 or above.
  RequiredLv = CurrentAlbumLv + 1;
  heroes::SetText(RequiredLvTxt.Get(), Replace(GameData::GetTrans(kRequiredText, GameData::kSystemTexts),
                                               "[[[value1]]]", std::to_string(RequiredLv)));
  AlbumRule rule = AlbumRule::Of(Id);
  std::string current = rule.BonusText(CurrentAlbumLv), next = rule.BonusText(RequiredLv);

  std::size_t met = 0;
  for (const std::string& member : rule.group) {
    engine::GameObject* made =
        AlbumItemObj && ContentLayer ? Global::LoadPrefab(AlbumItemObj.Get(), ContentLayer.Get()) : nullptr;
    auto* obj = made ? made->GetComponent<::AlbumItemObj>() : nullptr;
    std::string identifier = OwnedIdentifier(member);
    int level = identifier.empty() ? 0 : heroes::TraitInt(identifier, CopySliderRow::kLevelKey, 0);
    // Counted before the check for a row object, so a row that could not be made does not change
    // whether the entry is ready. With RequiredLv 3 and members at 3, 5 and 2, met is 2 of 3 and
    // the button is disabled.
    if (!identifier.empty() && level >= RequiredLv) ++met;
    if (!obj) continue;
    obj->Id = member;
    heroes::Show(obj->Locked.Get(), identifier.empty());
    if (!identifier.empty()) heroes::SetText(obj->Lv.Get(), std::to_string(level));
    heroes::Show(obj->Disabled.Get(), !identifier.empty() && level < RequiredLv);
  }

  Album* album = Album::Instance.Get();
  bool ready = met == rule.group.size();
  Global::SetBtnState(uIButton.Get(), ready ? BtnState::Enable : BtnState::Disable);
  if (album) {
    // Init runs again after an upgrade; removing the id first keeps it in the list at most once.
    Remove(album->canUpgradeObjs, Id);
    if (ready) album->canUpgradeObjs.push_back(Id);
  }
  if (CurrentAlbumLv < rule.maxLevel) {
    heroes::Show(uIButton ? uIButton->gameObject() : nullptr, true);
    heroes::SetText(ResultDesc.Get(), current + kArrow + next);
  } else {
    heroes::Show(uIButton ? uIButton->gameObject() : nullptr, false);
    // At the maximum the members may still satisfy the count above, so the id added there is taken
    // out again.
    if (album) Remove(album->canUpgradeObjs, Id);
    heroes::SetText(ResultDesc.Get(), current);
    heroes::SetText(RequiredLvTxt.Get(), "");
  }
}

void AlbumItem::_BtnUpgrade() {
  Global::ButtonClick();
  // The button may show a state that no longer holds: the members and the maximum are
  // checked again.
  if (!GameData::AlbumCanUpgrade(Id)) {
    engine::Log::Infof("<AlbumItem._BtnUpgrade> {} cannot rise", Id);
    return;
  }
  if (OwnedIdentifier(Id).empty()) {
    // A first upgrade creates the record at level 0, so that it goes through the same +1 below and
    // ends at level 1. The identifier is then looked up again, since there was none before.
    moxa::JSONNode created = moxa::JSONNode::object();
    created["TYPE"] = AlbumRule::kType;
    created["LV"] = 0;
    GameData::UpdateTrait(Id, created);
  }
  std::string identifier = OwnedIdentifier(Id);
  if (identifier.empty()) {
    engine::Log::Errorf("<AlbumItem._BtnUpgrade> {} could not be made", Id);
    return;
  }
  int level = heroes::TraitInt(identifier, CopySliderRow::kLevelKey, 0);
  GameData::UpdateTrait(identifier, CopySliderRow::kLevelKey, static_cast<std::int64_t>(level + 1));
  GameData::State().albumCollection = GameData::GetCollection(AlbumRule::kType);
  // Must follow the level write and precede the scroll, which reads the canUpgradeObjs that Init
  // updates.
  Init();
  Lobby* lobby = Lobby::Instance.Get();
  if (lobby && lobby->UiFxUpgrade && Lv) Global::LoadPrefab(lobby->UiFxUpgrade.Get(), Lv->gameObject());
  Album* album = Album::Instance.Get();
  if (album) album->ScrollToCanUpgradeObj();
  Album::RedDots();
  ScriptCalls::ingame_change(kAlbumChange);
}

// ---- a member ----

void AlbumItemObj::Awake() {
  // AlbumItem::Init writes a level only for an owned member, so one that is not owned keeps this
  // blank.
  if (Lv) heroes::SetText(Lv.Get(), "");
}

// Relies on the Id that AlbumItem::Init assigns after loading the template. The part before the
// first underscore picks the table: "weapon_7" leads to "tbl_weapon_base"; without an underscore
// the whole Id is used.
void AlbumItemObj::Start() {
  gameObject()->name = Id;
  heroes::SetUiSprite(Icon.Get(), Id);
  std::string kind = Id.substr(0, Id.find('_'));
  std::string table = "tbl_" + kind + "_base";
  std::string rarity;  // a member of no known table has none (the table lookup logs it)
  if (GameData::GetTableAll(table).is_object())
    rarity = GameData::SelectValWhereColIsKey(table, "rarity", "id", Id).value_or("");
  heroes::SetText(Rarity.Get(), rarity);
  if (!rarity.empty()) GameData::SetTextRairtyGradient(Rarity.Get(), rarity);
}
