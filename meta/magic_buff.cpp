/*
 * Runs the timed buffs of the magic popup on stored traits: EXPIRE holds a buff's end as text, QTY
 * the unspent activations, LV the level. A tap on a row goes through the rewarded-ad flow to
 * CompleteMethod, which activates the buff, lets Magic::Check105 start the bonus buff, tells the
 * rule scripts and redraws the row. UpdateAdCountdown follows the clock and sets IsEnabling, while
 * Init draws level and price and sets IsQtyUpgradeable. Each reads the other's flag to choose
 * between the activate and upgrade buttons, so an activation must run both.
 */
#include "meta/magic_buff.h"

#include "core/msgbox.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "meta/popup_common.h"
#include "shell/script_calls.h"

#include <chrono>
#include <string>

namespace {

constexpr auto kBuffTime = std::chrono::minutes(30);
constexpr const char* kAdvertFree = "shopitem_magic_remove_ad";
constexpr const char* kRemoveAd = "shopitem_remove_ad";

std::string Identifier(std::string_view id) { return GameData::GetIdentifierFromId(id).value_or(std::string(id)); }

// A trait that is missing or is no number counts as 0.
int IntValue(std::string_view identifier, const char* key) {
  return gamedata::TryParseInt(GameData::GetTraitValue(identifier, key).value_or("")).value_or(0);
}

// The end of the buff; the date of nothing yet when it has none or it does not read (logged).
gamedata::DateTime Expiry(std::string_view identifier) {
  std::string text = GameData::GetTraitValue(identifier, "EXPIRE").value_or("");
  // Leaves before the parse, so a buff that was never started logs nothing.
  if (text.empty()) return gamedata::ZeroDate();
  return gamedata::ParseDate(text, {identifier, "EXPIRE"}).value_or(gamedata::ZeroDate());
}

bool Running(std::string_view identifier) { return Expiry(identifier) > meta::NowUtc(); }

// 30 minutes from now and one more activation; the new expiry text.
std::string Activate(std::string_view identifier) {
  std::string until = gamedata::FormatDateTime(meta::NowUtc() + kBuffTime);
  GameData::UpdateTrait(identifier, "EXPIRE", std::string_view(until));
  GameData::UpdateTrait(identifier, "QTY", std::int64_t{IntValue(identifier, "QTY") + 1});
  return until;
}

int Int(const std::optional<std::string>& text) { return gamedata::TryParseInt(text.value_or("")).value_or(0); }

}  // namespace

// ---- Magic ----

void Magic::Check105() {
  IsChanged = false;
  // The advert-free item's renewals follow the lobby's one rule.
  GameData::CheckMagic();
  int active = 0;
  // The bound stops one short of the end, which keeps the last entry of kMagicBuffs out of the
  // count.
  for (std::size_t i = 0; i + 1 < GameData::kMagicBuffs.size(); ++i)
    if (Running(Identifier(GameData::kMagicBuffs[i]))) ++active;
  const std::string bonus = Identifier(MagicItem::kBonus);
  if (active == 4 && !Running(bonus)) {
    tmp = Activate(bonus);
    if (auto* row = Magic105.Get() ? Magic105->GetComponent<MagicItem>() : nullptr) row->Init();
    IsChanged = true;
  }
  // Scripts hear from here just when the bonus buff started; CompleteMethod sends its own call for
  // the tapped row.
  if (IsChanged) ScriptCalls::ingame_change("magic");
}

void Magic::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

// ---- MagicItem ----

void MagicItem::Start() {
  // The leading :: picks the helper above, which the member of the same name hides. It must run
  // first, as the trait reads below use its result.
  Identifier = ::Identifier(ItemName);
  std::string attribute = GameData::GetTableKeyValue(kBaseTable, ItemName, "attribute").value_or("");
  if (auto* t = MagicName.Get()) t->SetText(GameData::GetTrans(attribute, GameData::kSystemTexts));
  Global::UpdateSprite(attribute, Icon.Get(), meta::UiAtlasName());
  // Before Init, which needs IsEnabling to decide whether ActivateBtn may show.
  UpdateAdCountdown();
  Init();
}

void MagicItem::Update() {
  if (engine::Time::frameCount() % kCountdownFrames == 0) UpdateAdCountdown();
}

void MagicItem::Init() {
  // The bonus row has no use for a button. It is moved far off instead of hidden, because the
  // SetShown calls in this class would turn it on again.
  if (ItemName == kBonus)
    if (auto* rect = ActivateBtn.Get() ? dynamic_cast<engine::RectTransform*>(ActivateBtn->transform()) : nullptr)
      rect->SetAnchoredPosition({9999999, 9999999});
  meta::SetShown(QtyUpArrow.Get(), false);
  LV = std::max(1, IntValue(Identifier, "LV"));
  QTY = IntValue(Identifier, "QTY");
  if (auto* t = LvTxt.Get()) t->SetText(std::to_string(LV));
  // Level 1 gives the plain value and each further level adds value_up: with value 10 and value_up
  // 2, level 4 shows 10 + 2 * 3 = 16%.
  Value = Int(GameData::GetTableKeyValue(kBaseTable, ItemName, "value")) +
          Int(GameData::GetTableKeyValue(kBaseTable, ItemName, "value_up")) * (LV - 1);
  if (auto* t = MagicValue.Get()) t->SetText(std::to_string(Value) + "%");
  const int maxLevel = GameData::GetConfig<int>(kMaxLevel);
  if (LV < maxLevel) {
    // The price of a level stands in the row of the level to be reached, so a row at level 3 reads
    // "Token" from row 4.
    int needed =
        gamedata::TryParseInt(GameData::GetTableKeyValue(kLevelTable, std::int64_t{LV + 1}, "Token")).value_or(0);
    if (auto* t = QtyTxt.Get()) t->SetText(std::to_string(QTY) + "/" + std::to_string(needed));
    if (auto* s = slider.Get()) {
      s->SetMinValue(0);
      s->SetMaxValue(static_cast<float>(needed));
      s->SetValueWithoutNotify(static_cast<float>(QTY));
    }
    IsQtyUpgradeable = GameData::IsQtyUpgradeable(kLevelTable, "LV", Identifier, maxLevel);
    meta::SetShown(QtyUpArrow.Get(), IsQtyUpgradeable);
    meta::SetShown(UpgradeBtn.Get(), IsQtyUpgradeable);
    meta::SetShown(ActivateBtn.Get(), !IsQtyUpgradeable && !IsEnabling);
  } else {
    // No next level exists, so there is no price to read; a fixed range of 1 to 2 with the value
    // at 2 draws the bar full.
    IsQtyUpgradeable = false;
    meta::SetShown(UpgradeBtn.Get(), false);
    if (auto* t = QtyTxt.Get()) t->SetText("Max");
    if (auto* s = slider.Get()) {
      s->SetMinValue(1);
      s->SetMaxValue(2);
      s->SetValueWithoutNotify(2);
    }
  }
  // The stored date stays on view until the next UpdateAdCountdown replaces it.
  if (auto* t = Expire.Get()) t->SetText(GameData::GetTraitValue(Identifier, "EXPIRE").value_or(""));
}

void MagicItem::UpdateAdCountdown() {
  gamedata::DateTime until = Expiry(Identifier);
  if (until < meta::NowUtc()) {
    if (auto* t = Expire.Get()) {
      t->SetText("");
      t->gameObject()->SetActive(false);
    }
    meta::SetShown(Enabling.Get(), true);
    IsEnabling = false;
    // An upgradeable row keeps the upgrade button that Init showed in this place.
    if (!IsQtyUpgradeable) meta::SetShown(ActivateBtn.Get(), true);
    return;
  }
  if (auto* t = Expire.Get()) {
    t->gameObject()->SetActive(true);
    t->SetText(GameData::GetCountDownString(meta::TimeUntil(until), true, false));
  }
  meta::SetShown(Enabling.Get(), false);
  IsEnabling = true;
  meta::SetShown(ActivateBtn.Get(), false);
}

void MagicItem::_BtnAdClick() {
  // magic_105 starts by itself; a running buff is not activated again.
  if (ItemName == kBonus || Running(Identifier)) return;
  flow_.Tap(
      gameObject(), nullptr,
      {.adFree = [] { return GameData::CheckExistingFromId(kAdvertFree) || GameData::CheckExistingFromId(kRemoveAd); },
       .onEnded = [this](bool completed) { CompleteMethod(completed); }});
}

void MagicItem::CompleteMethod(bool completed) {
  // Tested again because the buff may have started while the video ran; another activation would
  // restart the time and add to QTY.
  if (!completed || ItemName == kBonus || Running(Identifier)) return;
  tmp = Activate(Identifier);
  GameData::AddQuestAmount(kQuest, 1);
  // After Activate, so that the buff just started counts among the four.
  if (Magic* magic = Magic::Instance.Get()) magic->Check105();
  ScriptCalls::ingame_change("magic");
  UpdateAdCountdown();
  Init();
}

void MagicItem::_BtnUpgradeClick() {
  const int maxLevel = GameData::GetConfig<int>(kMaxLevel);
  // Judged on the stored traits, not on the flag from the last Init, which may be out of date.
  if (!GameData::IsQtyUpgradeable(kLevelTable, "LV", Identifier, maxLevel)) return;
  Global::ButtonClick();
  const int lv = std::max(1, IntValue(Identifier, "LV"));
  const int cost =
      gamedata::TryParseInt(GameData::GetTableKeyValue(kLevelTable, std::int64_t{lv + 1}, "Token")).value_or(0);
  GameData::UpdateTrait(Identifier, "LV", std::int64_t{lv + 1});
  // What is left over is kept: 12 activations at a price of 10 leave 2 towards the next level.
  GameData::UpdateTrait(Identifier, "QTY", std::int64_t{IntValue(Identifier, "QTY") - cost});
  ScriptCalls::ingame_change("main");
  Msgbox::Show(GameData::GetTrans("upgrade_succeeded", GameData::kSystemTexts));
  Init();
}
