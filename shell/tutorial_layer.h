#pragma once
// The tutorial overlay and the stage lock of lobby controls.
//
// TutorialLayer darkens the lobby and points at one control through a cut-out; it takes effect
// after its delay (real time, so the game it slows to 0.01 cannot hold it back) and ends at
// the first button press after that (a pointing overlay, through
// Global::DestroyCompletedTutorialLayer) or at a tap on itself (a tap-to-close overlay). When
// it ends the player's speed comes back and the follow-up overlay, if any, is shown. An overlay
// that goes any other way (its scene unloads) gives the speed back too.
//
// UnlockByStage keeps its parent's button and toggle (tabs are toggles) disabled until the
// player's stage is later than UnlockAfterStage, then removes itself; the stage is read again
// every 60th frame.
#include "engine/component.h"
#include "engine/scheduler.h"
#include "engine/ui/graphic.h"

#include <cstdint>
#include <string>

namespace engine {
class RectTransform;
namespace ui {
class Button;
class Text;
class Toggle;
}  // namespace ui
}  // namespace engine

// On the overlay's root: while enabled, only the hole lets a touch through to what lies beneath;
// disabled, the overlay takes every touch.
class TutorialCutout : public engine::Component, public engine::ui::IRaycastFilter {
  ENGINE_COMPONENT(TutorialCutout)
 public:
  engine::Ref<engine::RectTransform> Hole;
  bool WantsUpdate() const override { return false; }
  bool IsRaycastLocationValid(engine::Vector2 screen) const override;
};

class TutorialLayer : public engine::Component {
  ENGINE_COMPONENT(TutorialLayer)
 public:
  static constexpr float kAddedDelay = 0.5f;
  static constexpr float kSlowTimeScale = 0.01f;

  TutorialLayer() = default;
  // A copy has the template's fields, not the running state.
  TutorialLayer(const TutorialLayer& o);

  // ---- set in the template ----
  std::string IndexId;
  engine::Ref<engine::GameObject> MaskStart;
  engine::Ref<engine::GameObject> SpawnPrefabAfterDestroy;
  float DelayShowThisTimed = 0;
  bool TapToClose = false;
  engine::Ref<engine::GameObject> TapClick;
  engine::Ref<engine::ui::Button> button;

  // ---- state ----
  bool CanDestroy = false;
  bool MarkDestroy = false;

  void DestroyMe();
  bool StartPending() const { return tween_ != 0; }

  // Registers the overlays' link for the game data (process start).
  static void RegisterLink();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void TakeEffect();
  engine::TimerId tween_ = 0;
  std::uint64_t hold_ = 0;  // the slow time scale, held while the overlay takes effect
};

class UnlockByStage : public engine::Component {
  ENGINE_COMPONENT(UnlockByStage)
 public:
  static constexpr int kCheckFrames = 60;

  UnlockByStage() = default;
  UnlockByStage(const UnlockByStage& o) : Component(o), UnlockAfterStage(o.UnlockAfterStage), StageTxt(o.StageTxt) {}

  // ---- set in the scene ----
  std::string UnlockAfterStage;
  engine::Ref<engine::ui::Text> StageTxt;

  engine::Ref<engine::ui::Button> uIButton;
  engine::Ref<engine::ui::Toggle> uIToggle;
  std::string currentStage;

  void Check();

 protected:
  void Start() override;
  void Update() override;
};
