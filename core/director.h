#pragma once
// MOXA.Director: the three UI canvases by name, a counted "please wait" overlay, a stack of
// scenes loaded on top of a base scene (optionally through a transition scene), the slot of
// a separately loaded lighting scene, and screen templates made under the popup canvas.
// The state is process-wide. The component itself only pulses its waiting indicator.
//
// A load the director waits for is recognised by its scene name: other scenes that finish
// loading meanwhile (a battle reloading in the background) are not taken for it.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace moxa {

class HelpPanel;

class Director : public engine::Component {
  ENGINE_COMPONENT(Director)
 public:
  enum class CanvasTypes { Default = 0, Popup = 1, Overlay = 2 };
  static constexpr const char* kCanvasNames[] = {"Default Canvas", "Popup Canvas", "Overlay Canvas"};
  static constexpr std::string_view kNoOverlay = "<Director.BeginWait> Nonexistent overlay.";
  static constexpr std::string_view kWaiting = "Waiting...";

  // A requestor of the wait overlay: any object, by identity.
  using Requestor = std::string;
  static Requestor RequestorOf(const void* object);

  engine::Ref<engine::GameObject> Dummy;  // carries the raw image that pulses

  static engine::ui::Canvas* GetCanvas(CanvasTypes type);
  // Also true for a canvas that isn't there.
  static bool IsCanvasEmpty(CanvasTypes type);

  static void BeginWait(const Requestor& requestor);
  static void EndWait(const Requestor& requestor);
  static bool IsWaiting();

  // Loads `sceneName` additively on top; through `transitionScene` first when one is named,
  // which hides the scenes below until Pop.
  static void Start(const std::optional<std::string>& transitionScene, const std::string& sceneName);
  static void Pop();
  static void UnloadLightingScene();
  // Takes the next loaded scene as the lighting scene (listening once).
  static void ListenForLightingScene();
  static void OnLightingSceneLoaded(engine::Scene* scene, engine::LoadSceneMode mode);
  static void ActivateScene(engine::Scene* scene);
  static void DeactivateScene(engine::Scene* scene);

  static engine::GameObject* InstantiateUI(const std::string& templateName);
  static HelpPanel* InstantiateHelpPanel(const std::string& templateName);

  template <typename T>
  static T* GetObject() {
    for (engine::Scene* s : engine::Runtime::Get().scenes().LoadedScenes())
      for (engine::GameObject* root : s->GetRootGameObjects())
        if (auto* c = root->GetComponentInChildren<T>(false); c && c->isActiveAndEnabled()) return c;
    return nullptr;
  }

  // The overlay's template; set by the scripts.
  static inline engine::Ref<engine::GameObject> WaitingOverlayTemplate;

  // Read-outs of the scene stack.
  static engine::Scene* BaseScene();
  static std::vector<engine::Scene*> SceneStack();
  static engine::Scene* TransitionScene();
  static engine::Scene* LightingScene();
  // Forgets everything (a fresh runtime in tests).
  static void Reset();

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace moxa
