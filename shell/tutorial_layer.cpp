/*
 * Runs a tutorial overlay from creation to removal and keeps lobby controls locked by stage. Awake
 * sets up the touch handling, Start arms a timer, and TakeEffect slows the game and marks the
 * overlay as ready to end; DestroyMe, or else OnDestroy, undoes this. These steps share the timer
 * id and the time scale hold, where 0 means none. UnlockByStage works apart from them and polls
 * the stage in the profile.
 */
#include "shell/tutorial_layer.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/time_scale.h"
#include "gamedata/tutorial_link.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

void SetActive(const engine::Ref<engine::GameObject>& obj, bool active) {
  if (obj) obj->SetActive(active);
}

// Text of blanks only gives an empty string; "  3-1 " has its first character at 2 and its last at
// 4, so 3 characters from 2 give "3-1".
std::string Trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Lets callers that hold only the overlay's game object reach its TutorialLayer; an object that is
// null or has none gives no flags and ignores the other calls.
class LayersLink : public TutorialLayers::Presenter {
 public:
  std::optional<TutorialLayers::Flags> FlagsOf(engine::GameObject* overlay) override {
    auto* layer = overlay ? overlay->GetComponent<TutorialLayer>() : nullptr;
    if (!layer) return std::nullopt;
    return TutorialLayers::Flags{layer->CanDestroy, layer->TapToClose, layer->MarkDestroy};
  }
  void DestroyMe(engine::GameObject* overlay) override {
    if (auto* layer = overlay ? overlay->GetComponent<TutorialLayer>() : nullptr) layer->DestroyMe();
  }
  void SetIndexId(engine::GameObject* overlay, const std::string& indexId) override {
    auto* layer = overlay ? overlay->GetComponent<TutorialLayer>() : nullptr;
    if (!layer) return;
    layer->IndexId = indexId;
    // An empty id clears IndexId but leaves the object its name.
    if (!indexId.empty()) overlay->name = indexId;
  }
};

}  // namespace

// True means the overlay takes the touch, so a cut-out without a hole blocks the whole screen.
bool TutorialCutout::IsRaycastLocationValid(engine::Vector2 screen) const {
  if (!isActiveAndEnabled()) return true;
  const engine::RectTransform* hole = Hole.Get();
  return !hole || !hole->ContainsScreenPoint(screen);
}

// The timer, the hold and both state flags keep their defaults, or two layers would cancel one
// timer and release one hold. A new template field must be added to this list by hand.
TutorialLayer::TutorialLayer(const TutorialLayer& o)
    : Component(o),
      IndexId(o.IndexId),
      MaskStart(o.MaskStart),
      SpawnPrefabAfterDestroy(o.SpawnPrefabAfterDestroy),
      DelayShowThisTimed(o.DelayShowThisTimed),
      TapToClose(o.TapToClose),
      TapClick(o.TapClick),
      button(o.button) {}

void TutorialLayer::RegisterLink() { TutorialLayers::Register(std::make_shared<LayersLink>()); }

void TutorialLayer::Awake() {
  if (!IndexId.empty()) gameObject()->name = IndexId;
  Global::State().IsToturialShowing = true;
  CanDestroy = false;
  // A template delay of 0 becomes 0.5 here, so the mask stays hidden until TakeEffect shows it.
  DelayShowThisTimed += kAddedDelay;
  auto* cutout = gameObject()->GetComponent<TutorialCutout>();
  if (TapToClose) {
    SetActive(TapClick, true);
    if (button) button->SetInteractable(true);
    if (cutout) cutout->SetEnabled(false);
  } else {
    if (cutout) cutout->SetEnabled(true);
    SetActive(TapClick, false);
    if (button) button->SetInteractable(false);
  }
  SetActive(MaskStart, DelayShowThisTimed == 0);
}

void TutorialLayer::Start() {
  Global::State().IsToturialShowing = true;
  // In scaled time, a game already slowed to 0.01 would stretch a 0.5 s delay to 50 s. Capturing
  // the bare pointer relies on DestroyMe and OnDestroy cancelling the timer.
  tween_ = engine::Invoke(
      this, DelayShowThisTimed, [this] { TakeEffect(); }, true);
}

void TutorialLayer::TakeEffect() {
  tween_ = 0;
  TimeScaleHolds::Release(hold_);
  hold_ = TimeScaleHolds::Take(kSlowTimeScale);
  if (auto* image = gameObject()->GetComponent<engine::ui::Image>()) image->SetEnabled(false);
  DelayShowThisTimed = 0;
  CanDestroy = true;
  SetActive(MaskStart, true);
  Global::State().IsToturialShowing = true;
  transform()->SetAsLastSibling();
}

// Also works during the delay: the pending timer is cancelled and no hold has been taken yet.
void TutorialLayer::DestroyMe() {
  if (MarkDestroy) return;
  if (tween_) engine::CancelInvoke(tween_);
  tween_ = 0;
  DelayShowThisTimed = 0;
  Global::State().IsToturialShowing = false;
  TimeScaleHolds::Release(std::exchange(hold_, 0));
  // Set before the object is destroyed, so that OnDestroy returns early. Otherwise it would clear
  // IsToturialShowing again after the follow-up overlay had set it.
  MarkDestroy = true;
  if (const engine::GameObject* next = SpawnPrefabAfterDestroy.Get()) {
    if (engine::GameObject* shown = Global::LoadPrefab(next, LobbyLink::CanvasTop())) {
      // The follow-up goes by its template's name, not by an index id.
      if (auto* layer = shown->GetComponent<TutorialLayer>()) layer->IndexId.clear();
      std::string name = engine::Templates::PrototypeName(*next);
      shown->name = name.empty() ? next->name : name;
    }
  }
  engine::DestroyImmediate(gameObject());
}

void TutorialLayer::OnDestroy() {
  if (MarkDestroy) return;
  // Gone with its scene or destroyed from outside: the game must not stay slowed.
  if (tween_) engine::CancelInvoke(tween_);
  tween_ = 0;
  Global::State().IsToturialShowing = false;
  // CanDestroy turns true only in TakeEffect, after the hold was taken; the exchange leaves 0
  // behind, so the hold is not released twice.
  if (CanDestroy) TimeScaleHolds::Release(std::exchange(hold_, 0));
}

void UnlockByStage::Start() {
  currentStage = GameData::GetProfile<std::string>(GameData::kStageKey);
  if (Trimmed(UnlockAfterStage).empty())
    engine::Log::Errorf("<UnlockByStage.Start> '{}' names no stage to unlock after", gameObject()->GetPath());
  if (auto* parent = transform()->parent()) {
    uIButton = engine::Ref<engine::ui::Button>(parent->gameObject()->GetComponent<engine::ui::Button>());
    uIToggle = engine::Ref<engine::ui::Toggle>(parent->gameObject()->GetComponent<engine::ui::Toggle>());
  }
  if (StageTxt) StageTxt->SetText(UnlockAfterStage);
  Check();
}

void UnlockByStage::Update() {
  // A new stage may take up to 60 frames to show, in return for fewer profile reads.
  if (engine::Time::frameCount() % kCheckFrames != 0) return;
  currentStage = GameData::GetProfile<std::string>(GameData::kStageKey);
  Check();
}

// Enables the controls before removing the lock, so they stay usable afterwards; Start and Update
// can both get here, hence the test for a destruction under way.
void UnlockByStage::Check() {
  bool open = Global::StageCompare(currentStage, UnlockAfterStage);
  if (auto* b = uIButton.Get()) b->SetInteractable(open);
  if (auto* t = uIToggle.Get()) t->SetInteractable(open);
  if (open && !gameObject()->IsDestroying()) engine::Destroy(gameObject());
}
