#pragma once
// The tower tab: every tower of "tbl_tower_base", the owned ones and the one in use marked
// (one tower in use for the whole account), the selected tower's bonuses, and its level raised
// with spare copies ("tbl_tower_lvup" up to "TowerMaxLevel"). Each change is announced to the
// battle script as ingame_change("main").
#include "engine/component.h"
#include "engine/game_object.h"
#include "heroes/copy_slider_row.h"
#include "heroes/purchase.h"

#include <string>

namespace engine::ui {
class Image;
class ScrollRect;
class Text;
}  // namespace engine::ui

class TowerList : public engine::Component {
  ENGINE_COMPONENT(TowerList)
 public:
  static constexpr const char* kType = "tower";
  static constexpr const char* kTable = "tbl_tower_base";
  static constexpr const char* kNames = "loca_tower_name";
  static CopyToken Rule() { return CopyToken("tbl_tower_lvup", "LV", "TowerMaxLevel"); }

  static inline engine::Ref<TowerList> Instance;
  static inline std::string CurrentSelectedId;

  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::GameObject> BtnUse, BtnUpgrade, BtnBuyNow;
  engine::Ref<engine::ui::Text> NameTxt, LvTxt, UseTitle1, UseTitle2, UseTitle3, UseValue1, UseValue2, UseValue3,
      OwnTitle1, OwnTitle2, OwnTitle3, OwnValue1, OwnValue2, OwnValue3;
  engine::Ref<engine::GameObject> TowerListObj, TowerListObjContentLayer;
  engine::Ref<engine::ui::Image> Portrait;

  void TowerListInit();
  void SelectClick(const std::string& id);
  static void ClearUsed();
  void _BtnUse();
  void _BtnUpgrade();
  void _BtnBuyNow();
  void _BtnCloseMe();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};

class TowerListObj : public engine::Component, public CopySliderRow {
  ENGINE_COMPONENT(TowerListObj)
 public:
  void Init();
  void _ToggleClick();
  void _BtnClick();
  void _ToggleChanged(bool on) {
    if (on) _BtnClick();
  }

 protected:
  void Start() override {
    if (!initialized_) Init();
  }
  bool WantsUpdate() const override { return false; }

 private:
  bool initialized_ = false;
};
