/*
 * Connects shared widgets to game state, reward data and input. The red dot reads a global list
 * and re-reads it on a signal, with its subscription held only while enabled; the reward icon
 * turns its type and content into sprite names once; the others empty a container or pass on the
 * back key.
 */
#include "shell/common_widgets.h"

#include "engine/input.h"
#include "engine/transform.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"

#include <algorithm>

void RedDotCheck::RedDotCheck_() {
  const auto& list = Global::State().RedDotList;
  bool due = std::find(list.begin(), list.end(), redDot) != list.end();
  if (auto* dot = RedDotImage.Get()) dot->SetActive(due);
}

void RedDotCheck::Start() { RedDotCheck_(); }

void RedDotCheck::OnEnable() {
  if (signal_) return;
  // The callback holds a reference it can test, so a signal arriving after the component is gone
  // does nothing.
  engine::Ref<RedDotCheck> self(this);
  signal_ =
      engine::ui::Signals::Subscribe(GameData::kRedDotCategory, GameData::kRedDotSignal, [self](const std::string&) {
        if (self) self->RedDotCheck_();
      });
  // On the first enable Start does the check; on later ones this catches changes missed while
  // disabled.
  if (HasStarted()) RedDotCheck_();
}

void RedDotCheck::OnDisable() {
  if (signal_) engine::ui::Signals::Unsubscribe(signal_);
  signal_ = {};
}

void RewardIcon::Start() {
  // The atlases hold sprites by name; the image takes the name.
  auto set = [](engine::Ref<engine::ui::Image>& image, std::string name) {
    if (auto* i = image.Get()) i->SetSprite(std::move(name));
  };
  auto hide = [](engine::Ref<engine::ui::Image>& image) {
    if (auto* i = image.Get()) i->SetEnabled(false);
  };
  // An item whose rarity is 3 gets the frame "bg_3". An unknown type leaves both images untouched,
  // but the amount is still written.
  if (ItemType == kCurrency) {
    set(Icon, Content);
    hide(Rarity);
  } else if (ItemType == kItem) {
    set(Icon, Content);
    set(Rarity, "bg_" + GameData::GetTableKeyValue("tbl_hero_base", Content, "rarity").value_or(""));
  } else if (ItemType == kDrop) {
    set(Icon, GameData::GetTableKeyValue("tbl_chest_base", Content, "Icon").value_or(""));
    hide(Rarity);
    Amount = 1;
  }
  if (auto* text = AmountTxt.Get()) text->SetText("x" + std::to_string(Amount));
}

engine::Transform* TransformEx::Clear(engine::Transform* transform) {
  if (!transform) return transform;
  // Counting down keeps the remaining indices valid as children vanish.
  for (int i = transform->childCount() - 1; i >= 0; --i)
    if (auto* child = transform->GetChild(i)) engine::DestroyImmediate(child->gameObject());
  return transform;
}

void RemoveChild::Awake() { TransformEx::Clear(gameObject()->transform()); }

void BackKey::Update() {
  // fired_ is never reset here, so releasing and pressing the key again does nothing on this
  // instance.
  if (fired_ || !engine::Input::GetKey(engine::KeyCode::Escape)) return;
  fired_ = true;
  onBack.Invoke();
}
