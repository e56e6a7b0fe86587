/*
 * Declares the popup and the mark it repeats. The popup makes one mark per step from
 * AdCollectPrefab under AdCollectLayer and hands each its isCompleted flag, which the mark turns
 * into a visible state in its own Start. Neither asks for updates, so what they show is set once
 * at the start.
 */
#pragma once
// The advert collection popup: the completed adverts not yet exchanged (profile
// "AdCollectTotal") as a bar of 20 marks; at 20 the claim grants "AdCollectBonus" of
// "tbl_config" and takes 20 off the counter.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

#include <cstdint>

class AdCollectItem : public engine::Component {
  ENGINE_COMPONENT(AdCollectItem)
 public:
  AdCollectItem() = default;
  AdCollectItem(const AdCollectItem& o) : Component(o), Completed(o.Completed), isCompleted(o.isCompleted) {}
  engine::Ref<engine::GameObject> Completed;
  bool isCompleted = false;
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

class AdCollect : public engine::Component {
  ENGINE_COMPONENT(AdCollect)
 public:
  static constexpr const char* kTotalKey = "AdCollectTotal";
  static constexpr const char* kBonusKey = "AdCollectBonus";
  static constexpr const char* kSignalCategory = "AdCollect";
  static constexpr const char* kCloseSignal = "Close";
  static constexpr int kMarks = 20;

  AdCollect() = default;
  // closeToken_ is left out on purpose of ownership: a copy starts with 0 and gets its own token
  // in Start, so destroying it cannot end the subscription of the popup it was copied from.
  AdCollect(const AdCollect& o)
      : Component(o),
        AdCollectLayer(o.AdCollectLayer),
        AdCollectPrefab(o.AdCollectPrefab),
        Progress(o.Progress),
        ProgressTxt(o.ProgressTxt),
        ClaimBtn(o.ClaimBtn),
        AdCollectTotal(o.AdCollectTotal) {}

  engine::Ref<engine::GameObject> AdCollectLayer;
  engine::Ref<engine::GameObject> AdCollectPrefab;
  engine::Ref<engine::ui::Slider> Progress;
  engine::Ref<engine::ui::Text> ProgressTxt;
  engine::Ref<engine::GameObject> ClaimBtn;
  // The counter as read at Start, for display; the claim reads the profile again.
  std::int64_t AdCollectTotal = 0;

  void _BtnCollect();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  // 0 means not subscribed, which OnDestroy tests before it unsubscribes.
  engine::EventToken closeToken_ = 0;
};
