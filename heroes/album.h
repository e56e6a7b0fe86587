#pragma once
// The collection album: entries of "tbl_album_base" of one kind (weapons, gear, fairies), each
// a group of items and a bonus that grows with the entry's level. An entry rises one level
// (free) when every member is owned at the entry's next level or above, up to "maxlv"; the
// battle script hears of it as ingame_change("album").
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "gamedata/enums.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {
class Button;
class Image;
class ScrollRect;
class Text;
}  // namespace engine::ui

// The album rule of one entry.
struct AlbumRule {
  static constexpr const char* kTable = "tbl_album_base";
  static constexpr const char* kProperties = "loca_properties_name";
  static constexpr const char* kType = "album";

  double value = 0, valueUp = 0;
  int maxLevel = 0;
  std::string attribute;
  std::vector<std::string> group;

  static AlbumRule Of(std::string_view id);
  // The bonus at level k: "value" + "value_up" * k.
  double Bonus(int level) const { return value + valueUp * level; }
  // The "loca_properties_name" text of the attribute with "[[[value]]]" the bonus at that level.
  std::string BonusText(int level) const;
};

class Album : public engine::Component {
  ENGINE_COMPONENT(Album)
 public:
  static constexpr int kPauseAfter = 10;  // the entry after which the screen pauses
  static constexpr float kPause = 0.5f;
  static constexpr float kScrollDelay = 1.0f;
  static constexpr float kFocusSpeed = 5;
  static inline engine::Ref<Album> Instance;

  engine::Ref<engine::GameObject> ContentLayer, ItemPrefab;
  engine::Ref<engine::ui::ScrollRect> ScrollView;
  moxa::JSONNode DataJson;
  AlbumType CurrentSelectType = AlbumType::Weapon;
  std::vector<std::string> canUpgradeObjs;

  void _BtnWeapon() { Show(AlbumType::Weapon); }
  void _BtnGear() { Show(AlbumType::Gear); }
  void _BtnFairy() { Show(AlbumType::Fairy); }
  // The kind toggles: turning one on runs its kind button.
  void _ToggleWeapon(bool on) {
    if (on) _BtnWeapon();
  }
  void _ToggleGear(bool on) {
    if (on) _BtnGear();
  }
  void _ToggleFairy(bool on) {
    if (on) _BtnFairy();
  }
  engine::Routine Init(AlbumType type);
  void ScrollToCanUpgradeObj();
  void _BtnCloseMe();
  // The album dots recomputed and "UI"/"RedDot" sent.
  static void RedDots();

 protected:
  void Awake() override;
  // The screen opens on its default kind.
  void Start() override { Show(CurrentSelectType); }
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  void Show(AlbumType type);
  engine::RoutineId filling_ = 0;
};

class AlbumItem : public engine::Component {
  ENGINE_COMPONENT(AlbumItem)
 public:
  std::string Id;
  engine::Ref<engine::ui::Text> Lv, Title, ResultDesc, RequiredLvTxt;
  engine::Ref<engine::ui::Button> uIButton;
  engine::Ref<engine::GameObject> ContentLayer, AlbumItemObj;
  int RequiredLv = 1;
  int CurrentAlbumLv = 0;
  std::string AlbumIdentifier;

  void Init();
  void _BtnUpgrade();

 protected:
  bool WantsUpdate() const override { return false; }
};

class AlbumItemObj : public engine::Component {
  ENGINE_COMPONENT(AlbumItemObj)
 public:
  std::string Id;
  engine::Ref<engine::GameObject> Locked, Disabled;
  engine::Ref<engine::ui::Text> Lv, Rarity;
  engine::Ref<engine::ui::Image> Icon;

 protected:
  void Awake() override;
  void Start() override;
  bool WantsUpdate() const override { return false; }
};
