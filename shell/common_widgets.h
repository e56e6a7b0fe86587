#pragma once
// Small pieces many screens share: the red-dot marker, the reward icon, and emptying a row
// container (TransformEx.Clear, and RemoveChild, which empties its own object when made).
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "gamedata/enums.h"

#include <cstdint>
#include <string>

namespace engine {
class Transform;
}

// Shows RedDotImage while Global's RedDotList holds redDot: checked when it starts and, while
// enabled, on every "UI"/"RedDot" signal, so no template has to wire it.
class RedDotCheck : public engine::Component {
  ENGINE_COMPONENT(RedDotCheck)
 public:
  RedDotCheck() = default;
  RedDotCheck(const RedDotCheck& o) : Component(o), redDot(o.redDot), RedDotImage(o.RedDotImage) {}

  RedDot redDot = RedDot::None;
  engine::Ref<engine::GameObject> RedDotImage;

  void RedDotCheck_();

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::EventToken signal_;
};

// One entry of a reward payload: its icon, rarity frame and "x" amount, drawn once at start.
class RewardIcon : public engine::Component {
  ENGINE_COMPONENT(RewardIcon)
 public:
  static constexpr const char* kCurrency = "Currency";
  static constexpr const char* kItem = "Item";
  static constexpr const char* kDrop = "Drop";

  RewardIcon() = default;
  RewardIcon(const RewardIcon& o)
      : Component(o),
        Rarity(o.Rarity),
        Icon(o.Icon),
        AmountTxt(o.AmountTxt),
        ItemType(o.ItemType),
        Content(o.Content),
        Amount(o.Amount) {}

  engine::Ref<engine::ui::Image> Rarity;
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> AmountTxt;
  std::string ItemType;
  std::string Content;
  std::int32_t Amount = 1;

 protected:
  void Start() override;
};

struct TransformEx {
  // Destroys every child's object at once, last to first, and gives the transform back.
  static engine::Transform* Clear(engine::Transform* transform);
};

// Empties its own object when made: a template's placeholder rows go before the creator adds
// the real ones.
class RemoveChild : public engine::Component {
  ENGINE_COMPONENT(RemoveChild)
 protected:
  void Awake() override;
};

// The device's back key (Escape) on a screen: in the first frame the key is held, onBack runs
// (the screen's _BtnCloseMe), once, however long the key stays down.
class BackKey : public engine::Component {
  ENGINE_COMPONENT(BackKey)
 public:
  BackKey() = default;
  BackKey(const BackKey& o) : Component(o), onBack(o.onBack) {}
  engine::BoundEvent<> onBack;

 protected:
  void Update() override;

 private:
  bool fired_ = false;
};
