/*
 * Shows an item's copies against the cost of its next level and raises the item when the copies
 * pay. FillRow reads the row's Json, turns the template id into an owned instance with
 * OwnedIdentifier and passes that instance to ShowCopies. An empty identifier means "not owned"
 * throughout, and RiseOwned looks the instance up again instead of relying on what a row last
 * displayed.
 */
#include "heroes/copy_slider_row.h"

#include "core/ui_extensions.h"
#include "engine/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "core/msgbox.h"
#include "heroes/hero_common.h"
#include "shell/script_calls.h"

std::string OwnedIdentifier(std::string_view id) {
  if (id.empty()) return {};
  return GameData::GetIdentifierFromId(id).value_or("");
}

void ShowCopies(const CopyToken& rule, std::string_view identifier, std::string_view levelPrefix,
                engine::ui::Slider* slider, engine::ui::Text* count, engine::ui::Text* level,
                engine::GameObject* arrow) {
  // Drawing can write data: an owned item with no level trait gets level 1 stored first, so the
  // Read below already sees it. A stored level is left alone.
  if (!identifier.empty() && !GameData::GetTraitValue(identifier, rule.levelKey()).has_value())
    GameData::UpdateTrait(identifier, rule.levelKey(), std::int64_t{1});
  auto state = rule.Read(identifier);
  heroes::SetText(level, std::string(levelPrefix) + std::to_string(state ? state->level : 1));
  // With 3 copies and a cost of 5 the slider runs from 0 to 5 and stands at 3, the text is "3/5"
  // and the arrow is hidden; from 5 copies on the arrow shows. An unreadable state, the maximum
  // level and a level without a cost all take the other branch.
  if (state && !state->AtMax() && state->token) {
    if (slider) {
      slider->SetMinValue(0);
      slider->SetMaxValue(static_cast<float>(*state->token));
      slider->SetValueWithoutNotify(static_cast<float>(state->qty));
    }
    heroes::SetText(count, std::to_string(state->qty) + "/" + std::to_string(*state->token));
    heroes::Show(arrow, state->qty >= *state->token);
  } else {
    if (slider) slider->SetValueWithoutNotify(0);
    heroes::SetText(count, CopyToken::kMaxText);
    heroes::Show(arrow, false);
  }
}

int CopySliderRow::FillRow(const CopyToken& rule, std::string_view levelPrefix) {
  Id = heroes::Cell(Json, "id");
  heroes::SetUiSprite(Icon.Get(), Id);
  std::string rarity = heroes::Cell(Json, "rarity");
  heroes::SetText(Rarity.Get(), rarity);
  GameData::SetTextRairtyGradient(Rarity.Get(), rarity);
  heroes::SetText(Name.Get(), Id);
  std::string identifier = OwnedIdentifier(Id);
  // Both outcomes set Locked, Use and QtySliderLayer, so a row filled again after its ownership
  // changed keeps no marker from before.
  if (identifier.empty()) {
    heroes::Show(QtySliderLayer.Get(), false);
    heroes::Show(Use.Get(), false);
    heroes::Show(Locked.Get(), true);
    return 0;
  }
  heroes::Show(Locked.Get(), false);
  int use = heroes::TraitInt(identifier, kUseKey, 0);
  heroes::Show(Use.Get(), use > 0);
  heroes::Show(QtySliderLayer.Get(), true);
  ShowCopies(rule, identifier, levelPrefix, QtySlider.Get(), QtyCount.Get(), QtyLv.Get(), QtyUpArrow.Get());
  return use;
}

void CopySliderRow::JoinGroup(engine::ui::ToggleGroup* group) {
  if (group && uIButton && uIButton->group() != group) uIButton->SetGroup(group);
}

void CopySliderRow::ToggleOn(const std::function<void()>& tap) {
  // Turning on a toggle that is already on changes nothing, so `tap` is called directly; otherwise
  // the toggle's own change handler has to do the work. A row without a toggle also taps directly.
  if (!uIButton || uIButton->isOn())
    tap();
  else
    uIButton->SetIsOn(true);
}

void ShowBonuses(const std::optional<std::map<std::string, std::string>>& dict,
                 std::initializer_list<engine::ui::Text*> titles, std::initializer_list<engine::ui::Text*> values) {
  for (auto* t : titles) heroes::SetText(t, "");
  for (auto* v : values) heroes::SetText(v, "");
  if (!dict) return;
  auto entry = dict->begin();
  auto title = titles.begin();
  auto value = values.begin();
  // Entries come in key order, as std::map sorts them. One title and three entries show the first
  // key only; when values run out before titles, the remaining titles stand alone.
  for (; entry != dict->end() && title != titles.end(); ++entry, ++title) {
    heroes::SetText(*title, GameData::GetTrans(entry->first, GameData::kSystemTexts));
    if (value != values.end()) heroes::SetText(*value++, "+" + entry->second);
  }
}

void FocusRow(engine::Object* owner, engine::ui::ScrollRect* view, engine::GameObject* row, float speed) {
  engine::RectTransform* rect = row ? engine::ui::RectOf(row) : nullptr;
  if (owner && view && rect)
    engine::StartRoutine(owner, moxa::ScrollRectExtension::FocusOnItemRoutine(*view, *rect, speed));
}

bool RiseOwned(const CopyToken& rule, std::string_view id) {
  std::string identifier = OwnedIdentifier(id);
  // The empty check comes first, so Rise gets owned identifiers only, and the announcements below
  // follow a successful rise only.
  if (identifier.empty() || !rule.Rise(identifier)) return false;
  ScriptCalls::ingame_change("main");
  Msgbox::Show(GameData::GetTrans("upgrade_succeeded", GameData::kSystemTexts));
  GameData::UpdateInfo();
  return true;
}
