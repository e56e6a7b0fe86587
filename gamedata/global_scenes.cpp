// Global's scene, popup and tutorial-overlay operations.
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "gamedata/time_scale.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/tutorial_link.h"

#include <memory>

namespace {

engine::SceneManager& Scenes() { return engine::Runtime::Get().scenes(); }

// The lobby's top canvas, or null with a line saying what was skipped.
engine::GameObject* LobbyCanvas(const char* operation) {
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!top) engine::Log::Warningf("<Global.{}> the lobby has no top canvas; skipped", operation);
  return top;
}

void SetActiveIfNeeded(engine::GameObject* obj, bool active) {
  if (!obj) return;
  if (active ? !obj->activeInHierarchy() : obj->activeSelf()) obj->SetActive(active);
}

}  // namespace

// ---- scenes ----

void Global::LoadSceneSingle(const std::string& sceneName) {
  if (sceneName.empty()) return;
  engine::StartRoutine(nullptr, _loadScene(sceneName));
  State().LastOpenScene = sceneName;
}

engine::Routine Global::_loadScene(std::string sceneName) {
  // Real time: a load asked for while the game is paused still happens.
  co_await engine::RealSeconds(kLoadSceneDelay);
  // A loop, not a condition holding the operation: a capture inside the awaited temporary is
  // destroyed twice by this compiler's coroutines.
  auto op = Scenes().LoadScene(sceneName, engine::LoadSceneMode::Single);
  while (!op->isDone) co_await engine::NextFrame();
}

void Global::LoadSceneAdditive(const std::string& sceneName) {
  if (sceneName.empty()) return;
  State().LastOpenScene = sceneName;
  Scenes().LoadScene(sceneName, engine::LoadSceneMode::Additive);
}

void Global::UnLoadScene(const std::string& sceneName) {
  if (sceneName.empty()) return;
  engine::Scene* scene = Scenes().GetSceneByName(sceneName);
  if (scene && scene->isLoaded()) Scenes().UnloadScene(sceneName);
}

void Global::RemoveSceneByView(const std::string& sceneName) {
  if (sceneName.empty()) return;
  engine::Scene* scene = Scenes().GetSceneByName(sceneName);
  if (!scene || !scene->isLoaded()) return;
  for (engine::GameObject* root : scene->GetRootGameObjects()) {
    auto* view = root->GetComponentInChildren<engine::ui::UIView>();
    if (!view) continue;
    // A view that never showed has no hide to wait for.
    if (view->IsHidden()) return UnLoadScene(sceneName);
    view->OnHidden.Subscribe([sceneName] { UnLoadScene(sceneName); });
    view->Hide();
    return;
  }
}

void Global::ReloadGameStart() {
  // One battle scene at a time: a trigger while a reload waits or loads is the same reload.
  if (State().ReloadPending) {
    engine::Log::Info("<Global.ReloadGameStart> a reload is already under way; dropped");
    return;
  }
  State().ReloadPending = true;
  TimeScaleHolds::Apply();
  UnLoadScene(kGameStartScene);
  // Without a lobby there is no dungeon-level panel to close; the battle reloads all the same.
  if (engine::GameObject* top = LobbyCanvas("ReloadGameStart")) {
    for (int i = 0; i < top->childCount(); ++i) {
      engine::GameObject* child = top->GetChild(i);
      if (child->name != kDungeonLevel) continue;
      engine::Log::Infof("<Global.ReloadGameStart> closing {}", child->name);
      engine::DestroyImmediate(child);
      break;
    }
  }
  engine::Invoke(
      nullptr, kReloadDelay,
      [] {
        float now = static_cast<float>(engine::Time::realtimeSinceStartup());
        if (now - State().LastUnloadUnusedAssetsTime > kSweepInterval) {
          engine::Resources::UnloadUnusedAssets();
          State().LastUnloadUnusedAssetsTime = now;
        }
        LoadSceneAdditive(kGameStartScene);
        // The scene loads at the end of this frame; from the next one a trigger reloads again.
        engine::Invoke(
            nullptr, 0, [] { State().ReloadPending = false; }, true);
      },
      true);
}

bool Global::checkLaunchSaveSceneName(engine::GameObject*) {
  if (State().isLandingLoaded) return true;
  Scenes().LoadScene(kLaunchScene, engine::LoadSceneMode::Single);
  return false;
}

// ---- lobby canvases and popups ----

void Global::ShowLobby() {
  if (!LobbyCanvas("ShowLobby")) return;
  SetActiveIfNeeded(LobbyLink::CanvasTop(), true);
  SetActiveIfNeeded(LobbyLink::CanvasTopDownFixed(), true);
}

void Global::HideLobby() {
  if (!LobbyCanvas("HideLobby")) return;
  SetActiveIfNeeded(LobbyLink::CanvasTop(), false);
  SetActiveIfNeeded(LobbyLink::CanvasTopDownFixed(), false);
}

void Global::ShowLoading(float seconds) {
  engine::GameObject* top = LobbyCanvas("ShowLoading");
  Global* global = State().Instance.Get();
  if (!top || !global) {
    if (!global) engine::Log::Warning("<Global.ShowLoading> no Global holds the loading template; skipped");
    return;
  }
  engine::GameObject* loading = LoadPrefab(global->LoadingPrefab.Get(), top);
  if (loading && seconds > 0) engine::Destroy(loading, seconds);
}

engine::GameObject* Global::LoadPrefab(const engine::GameObject* prefab, engine::GameObject* parent) {
  if (!prefab) return nullptr;
  engine::GameObject* copy = engine::Instantiate(*prefab, parent, false);
  if (!copy) return nullptr;
  engine::Transform* t = copy->transform();
  t->localPosition = engine::Vector3(0);
  t->localScale = engine::Vector3(1);
  t->localRotation = engine::Quaternion(1, 0, 0, 0);
  return copy;
}

void Global::DestroyMe(engine::GameObject* popup) {
  if (!popup) return;
  // A closing popup takes no more taps: a second tap during its hide must not act again.
  auto* group = popup->GetComponent<engine::ui::CanvasGroup>();
  if (!group) group = popup->AddComponent<engine::ui::CanvasGroup>();
  group->interactable = false;
  auto* view = popup->GetComponentInChildren<engine::ui::UIView>();
  // Without a view that slides out (or one that never showed) there is nothing to wait for.
  if (!view || !view->hideAnimation.move.enabled || view->IsHidden()) {
    engine::Destroy(popup);
    return;
  }
  view->hideAnimation.move.duration = kPopupHideSeconds;
  view->hideAnimation.move.ease = engine::Ease::InExpo;
  view->ignoreTimeScale = true;  // a paused game still closes its popups
  engine::Ref<engine::GameObject> target(popup);
  view->OnHidden.Subscribe([target] {
    if (target) engine::Destroy(target.Get());
  });
  view->Hide();
}

void Global::DestroyGameObjectWithTag(std::string_view tag, std::string_view nameToSkip) {
  for (engine::GameObject* obj : engine::GameObject::FindGameObjectsWithTag(tag)) {
    if (obj->name == nameToSkip) continue;
    engine::Log::Infof("<Global.DestroyGameObjectWithTag> {}", obj->name);
    engine::Destroy(obj);
  }
}

void Global::ShowLayer(engine::GameObject* layer, bool resetPosition) {
  if (!layer) return;
  if (resetPosition) layer->transform()->localPosition = engine::Vector3(0);
  layer->SetActive(true);
}

void Global::HideLayer(engine::GameObject* layer) {
  if (layer) layer->SetActive(false);
}

// ---- buttons and tutorial overlays ----

void Global::ButtonClick() {
  if (Global* global = State().Instance.Get()) LoadPrefab(global->ClickAudioPrefab.Get(), nullptr);
  DestroyCompletedTutorialLayer();
}

void Global::ButtonClose() {
  if (Global* global = State().Instance.Get()) LoadPrefab(global->CloseAudioPrefab.Get(), nullptr);
  DestroyCompletedTutorialLayer();
}

void Global::DestroyCompletedTutorialLayer() {
  for (engine::GameObject* overlay : engine::GameObject::FindGameObjectsWithTag(kTutorialLayerTag)) {
    auto flags = TutorialLayers::FlagsOf(overlay);
    if (!flags || !flags->CanDestroy || flags->TapToClose || flags->MarkDestroy) continue;
    engine::Log::Infof("<Global.DestroyCompletedTutorialLayer> {}", overlay->name);
    TutorialLayers::DestroyMe(overlay);
  }
}

void Global::SetBtnState(engine::ui::Selectable* button, BtnState state) {
  if (!button) return;
  using S = engine::ui::Selectable::SelectionState;
  bool enable = state == BtnState::Enable;
  button->DoStateTransition(enable ? S::Normal : S::Disabled, true);
  button->SetInteractable(enable);
}
