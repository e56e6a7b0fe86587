#pragma once
// The row every copy-token list shares (towers, gear, later fairies): the item's sprite,
// rarity, owned and in-use markers, and its copies against the next level's cost on a slider:
// "Q/T" below the maximum, "Max" at it, the up-arrow when the copies pay, the level ("LV" 1
// written when the owned item has none).
#include "core/json.h"
#include "engine/game_object.h"
#include "heroes/purchase.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine::ui {
class Image;
class ScrollRect;
class Slider;
class Text;
class Toggle;
class ToggleGroup;
}  // namespace engine::ui

struct CopySliderRow {
  static constexpr const char* kLevelKey = "LV";
  static constexpr const char* kUseKey = "USE";

  moxa::JSONNode Json;  // the table row
  std::string Id;
  engine::Ref<engine::ui::Toggle> uIButton;
  engine::Ref<engine::GameObject> Use, Locked, QtySliderLayer, QtyUpArrow;
  engine::Ref<engine::ui::Text> Name, Rarity, QtyCount, QtyLv;
  engine::Ref<engine::ui::Image> Icon, JobIcon;
  engine::Ref<engine::ui::Slider> QtySlider;

  // Fills the row from Json by the rule; `levelPrefix` goes before the level ("Lv " or "").
  // Returns the owned instance's "USE" (0 when not owned or unreadable).
  int FillRow(const CopyToken& rule, std::string_view levelPrefix);
  // Joins the group when it is not in it yet.
  void JoinGroup(engine::ui::ToggleGroup* group);
  // The row's toggle turns on; one already on runs `tap` again.
  void ToggleOn(const std::function<void()>& tap);
};

// The owned instance of the template id, "" when none.
std::string OwnedIdentifier(std::string_view id);
// The first titles.size() entries of the dictionary: the "loca_system" text of each key and
// "+" and its value; the rest (all when the script gave nothing) emptied.
void ShowBonuses(const std::optional<std::map<std::string, std::string>>& dict,
                 std::initializer_list<engine::ui::Text*> titles, std::initializer_list<engine::ui::Text*> values);
// The list's scroll view brings the row into view.
void FocusRow(engine::Object* owner, engine::ui::ScrollRect* view, engine::GameObject* row, float speed);
// The upgrade button of a copy-token list: the owned item of the template id rises one level
// (re-checked), then ingame_change("main"), the "upgrade_succeeded" box and GameData.UpdateInfo.
// False, changing nothing, when it cannot rise.
bool RiseOwned(const CopyToken& rule, std::string_view id);
// Writes the copy-token state of an owned item (or hides the slider group for none) into the
// slider, count, level and arrow.
void ShowCopies(const CopyToken& rule, std::string_view identifier, std::string_view levelPrefix,
                engine::ui::Slider* slider, engine::ui::Text* count, engine::ui::Text* level,
                engine::GameObject* arrow);

// The reflected fields of a row type T deriving from CopySliderRow.
template <class Builder>
Builder& CopySliderFields(Builder& b) {
  b.Field("uIButton", &CopySliderRow::uIButton)
      .Field("Use", &CopySliderRow::Use)
      .Field("Locked", &CopySliderRow::Locked)
      .Field("Name", &CopySliderRow::Name)
      .Field("Rarity", &CopySliderRow::Rarity)
      .Field("Icon", &CopySliderRow::Icon)
      .Field("JobIcon", &CopySliderRow::JobIcon)
      .Field("QtySliderLayer", &CopySliderRow::QtySliderLayer)
      .Field("QtySlider", &CopySliderRow::QtySlider)
      .Field("QtyCount", &CopySliderRow::QtyCount)
      .Field("QtyLv", &CopySliderRow::QtyLv)
      .Field("QtyUpArrow", &CopySliderRow::QtyUpArrow);
  return b;
}
