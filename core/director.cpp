/*
 * Moves between additively loaded scenes, shows the waiting overlay and creates UI on the popup
 * canvas. Start loads a scene, optionally behind a transition scene; OnTransition and OnScene
 * carry on when the loads complete, and the finished scene lands on a stack that Pop unwinds. All
 * of this lives in one shared State, which holds scenes by handle and looks them up again at each
 * use. The load handlers are one-shot: each drops its own subscription once its scene has arrived.
 */
#include "core/director.h"

#include "core/behaviours.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/template.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"

#include <fmt/format.h>

#include <algorithm>

namespace moxa {

namespace {

struct State {
  int baseScene = 0;  // scene handles: a scene that went reads as null
  std::vector<int> sceneStack;
  std::string targetScene;
  std::string transitionName;  // the transition scene being waited for
  std::string awaitedScene;    // the scene being waited for
  int transitionScene = 0;
  int lightingScene = 0;
  // Open BeginWait calls per requestor. Entries are erased at zero, so an empty map means nobody
  // is waiting.
  std::map<Director::Requestor, int> waitRequests;
  engine::Ref<engine::GameObject> waitOverlay;
  engine::EventToken transitionToken = 0;
  engine::EventToken sceneToken = 0;
  engine::EventToken lightingToken = 0;
  engine::SceneManager* listeningOn = nullptr;  // tokens belong to this manager
};

State& S() {
  // Never deleted, so it can still be used while other statics are being destroyed at exit.
  static State* s = new State();
  return *s;
}

engine::SceneManager& Scenes() { return engine::Runtime::Get().scenes(); }

// Handle 0 means no scene. A handle whose scene has been unloaded finds no match and gives null,
// where a stored pointer would dangle.
engine::Scene* ByHandle(int handle) {
  if (handle == 0) return nullptr;
  for (engine::Scene* s : Scenes().LoadedScenes())
    if (s->handle() == handle) return s;
  return nullptr;
}

void Unsubscribe(engine::EventToken& token) {
  // A token means something only to the manager that issued it. If the runtime now has another
  // manager, the token is just dropped, since the same number there could belong to someone else's
  // handler.
  if (token && S().listeningOn == &Scenes()) Scenes().sceneLoaded.Unsubscribe(token);
  token = 0;
}

template <typename F>
engine::EventToken Listen(F handler) {
  // Recorded with each subscription so that Unsubscribe can tell whether the tokens still apply.
  S().listeningOn = &Scenes();
  return Scenes().sceneLoaded.Subscribe(std::move(handler));
}

void OnScene(engine::Scene* scene, engine::LoadSceneMode);

void OnTransition(engine::Scene* scene, engine::LoadSceneMode) {
  auto& s = S();
  if (!scene || scene->name() != s.transitionName) return;  // some other load
  Unsubscribe(s.transitionToken);
  s.transitionName.clear();
  // The base scene is switched off only now, once the transition scene is there to take its place.
  Director::DeactivateScene(ByHandle(s.baseScene));
  s.transitionScene = scene->handle();
  if (!s.targetScene.empty()) {
    // The awaited name and the handler are set before LoadScene, so a load that completes inside
    // the call is still caught.
    s.awaitedScene = s.targetScene;
    s.sceneToken = Listen(OnScene);
    Scenes().LoadScene(s.targetScene, engine::LoadSceneMode::Additive);
    s.targetScene.clear();
  }
}

void OnScene(engine::Scene* scene, engine::LoadSceneMode) {
  auto& s = S();
  if (!scene || scene->name() != s.awaitedScene) return;  // some other load
  Unsubscribe(s.sceneToken);
  s.awaitedScene.clear();
  // The transition scene goes only after the target has loaded. After a start without one the
  // handle is 0 and this is skipped.
  if (engine::Scene* transition = ByHandle(s.transitionScene)) {
    Director::DeactivateScene(transition);
    Scenes().UnloadScene(transition->name());
  }
  s.transitionScene = 0;
  // The back of the stack is the scene on top, the one Pop removes next.
  s.sceneStack.push_back(scene->handle());
}

}  // namespace

// The id is the object's address as text: the same object gives the same id each time, and two
// objects alive together at different addresses never share one.
Director::Requestor Director::RequestorOf(const void* object) { return fmt::format("{}", object); }

engine::ui::Canvas* Director::GetCanvas(CanvasTypes type) {
  int i = static_cast<int>(type);
  // The enum value indexes kCanvasNames, so the order of the names must match CanvasTypes, and a
  // new type needs this bound raised.
  if (i < 0 || i > 2) return nullptr;
  engine::GameObject* g = engine::GameObject::FindActive(kCanvasNames[i]);
  return g ? g->GetComponent<engine::ui::Canvas>() : nullptr;
}

// A canvas that can't be found counts as empty, and so does one whose children are all inactive.
bool Director::IsCanvasEmpty(CanvasTypes type) {
  engine::ui::Canvas* canvas = GetCanvas(type);
  if (!canvas) return true;
  for (auto& child : canvas->gameObject()->children())
    if (child->activeSelf()) return false;
  return true;
}

void Director::BeginWait(const Requestor& requestor) {
  auto& s = S();
  // Returns before counting, so the matching EndWait finds no entry and does nothing.
  if (!WaitingOverlayTemplate) {
    engine::Log::Error(std::string(kNoOverlay));
    return;
  }
  // Counted per requestor: if A begins twice and B once, the counts are 2 and 1, and the overlay
  // goes only after the third matching EndWait.
  ++s.waitRequests[requestor];
  // All requestors share one overlay. If it was destroyed elsewhere, the reference reads as null
  // and the next call makes a new one.
  if (!s.waitOverlay) {
    engine::ui::Canvas* overlay = GetCanvas(CanvasTypes::Overlay);
    s.waitOverlay = engine::Ref<engine::GameObject>(
        engine::Instantiate(*WaitingOverlayTemplate, overlay ? overlay->gameObject() : nullptr));
  }
}

void Director::EndWait(const Requestor& requestor) {
  auto& s = S();
  auto it = s.waitRequests.find(requestor);
  // An EndWait without a BeginWait is ignored, so one requestor can't use up another's count.
  if (it == s.waitRequests.end()) return;
  if (--it->second > 0) return;
  s.waitRequests.erase(it);
  if (s.waitRequests.empty() && s.waitOverlay) {
    engine::Destroy(s.waitOverlay.Get());
    s.waitOverlay = {};
  }
}

void Director::Start(const std::optional<std::string>& transitionScene, const std::string& sceneName) {
  auto& s = S();
  // The base is the scene active at the first start. Later starts keep it for as long as it stays
  // loaded.
  if (!ByHandle(s.baseScene)) {
    if (engine::Scene* active = Scenes().GetActiveScene()) s.baseScene = active->handle();
  }
  if (transitionScene && !transitionScene->empty()) {
    s.targetScene = sceneName;
    s.transitionName = *transitionScene;
    // Starting again before the transition scene has arrived replaces the earlier listener, so the
    // handler runs once and uses the newest names.
    Unsubscribe(s.transitionToken);
    s.transitionToken = Listen(OnTransition);
    Scenes().LoadScene(*transitionScene, engine::LoadSceneMode::Additive);
  } else {
    s.awaitedScene = sceneName;
    Unsubscribe(s.sceneToken);
    s.sceneToken = Listen(OnScene);
    Scenes().LoadScene(sceneName, engine::LoadSceneMode::Additive);
  }
}

void Director::Pop() {
  auto& s = S();
  if (!s.sceneStack.empty()) {
    // If the scene was already unloaded elsewhere, its entry is still popped and the one below
    // still comes back.
    engine::Scene* top = ByHandle(s.sceneStack.back());
    s.sceneStack.pop_back();
    if (top) {
      DeactivateScene(top);
      Scenes().UnloadScene(top->name());
    }
    // With A and B stacked, the first Pop brings back A and the second the base scene.
    engine::Scene* below = s.sceneStack.empty() ? ByHandle(s.baseScene) : ByHandle(s.sceneStack.back());
    ActivateScene(below);
  }
  // Runs even when the stack is empty, so each Pop ends with no lighting scene recorded.
  UnloadLightingScene();
}

void Director::UnloadLightingScene() {
  auto& s = S();
  if (engine::Scene* lighting = ByHandle(s.lightingScene)) Scenes().UnloadScene(lighting->name());
  s.lightingScene = 0;
}

// Call this just before loading the lighting scene: the handler doesn't check names and takes the
// next scene that loads, whichever it is.
void Director::ListenForLightingScene() {
  auto& s = S();
  Unsubscribe(s.lightingToken);
  s.lightingToken = Listen(OnLightingSceneLoaded);
}

void Director::OnLightingSceneLoaded(engine::Scene* scene, engine::LoadSceneMode) {
  auto& s = S();
  Unsubscribe(s.lightingToken);
  // Unloads the previous lighting scene while lightingScene still holds its handle; the new handle
  // is stored only afterwards.
  UnloadLightingScene();
  s.lightingScene = scene ? scene->handle() : 0;
}

void Director::ActivateScene(engine::Scene* scene) {
  if (!scene) return;
  for (engine::GameObject* root : scene->GetRootGameObjects()) root->SetActive(true);
}

void Director::DeactivateScene(engine::Scene* scene) {
  if (!scene) return;
  for (engine::GameObject* root : scene->GetRootGameObjects()) root->SetActive(false);
}

engine::GameObject* Director::InstantiateUI(const std::string& templateName) {
  engine::ui::Canvas* popup = GetCanvas(CanvasTypes::Popup);
  if (!popup) return nullptr;
  engine::GameObject* proto = engine::Templates::Load(templateName);
  if (!proto) return nullptr;
  return engine::Instantiate(*proto, popup->gameObject());
}

HelpPanel* Director::InstantiateHelpPanel(const std::string& templateName) {
  engine::GameObject* copy = InstantiateUI(templateName);
  return copy ? copy->GetComponent<HelpPanel>() : nullptr;
}

// Goes by the overlay object and not the counts, so it turns false if the overlay is destroyed
// elsewhere.
bool Director::IsWaiting() { return static_cast<bool>(S().waitOverlay); }

engine::Scene* Director::BaseScene() { return ByHandle(S().baseScene); }

std::vector<engine::Scene*> Director::SceneStack() {
  std::vector<engine::Scene*> out;
  // Scenes unloaded in the meantime are left out, so the result can be shorter than the stored
  // stack.
  for (int h : S().sceneStack)
    if (engine::Scene* s = ByHandle(h)) out.push_back(s);
  return out;
}

engine::Scene* Director::TransitionScene() { return ByHandle(S().transitionScene); }
engine::Scene* Director::LightingScene() { return ByHandle(S().lightingScene); }

void Director::Reset() {
  auto& s = S();
  // Must come before the state is replaced: the tokens and listeningOn are lost with it, and the
  // handlers would stay subscribed. Loaded scenes are left loaded; only the record of them goes.
  Unsubscribe(s.transitionToken);
  Unsubscribe(s.sceneToken);
  Unsubscribe(s.lightingToken);
  if (s.waitOverlay) engine::Destroy(s.waitOverlay.Get());
  s = State();
  WaitingOverlayTemplate = {};
}

void Director::Start() {
  if (!Dummy) return;
  auto* image = Dummy->GetComponent<engine::ui::RawImage>();
  if (!image) return;
  // The tween callbacks can run after the image is destroyed, so they hold a checked reference and
  // not the raw pointer.
  engine::Ref<engine::ui::RawImage> img(image);
  auto get = [img] { return img ? img->color : engine::Color(); };
  auto set = [img](const engine::Color& c) {
    if (img) img->color = c;
  };
  auto seq = engine::Tweens::NewSequence(Dummy.Get());
  // Half a second to alpha 0 and half a second back to 1, so one blink takes a second and ends
  // where the next begins.
  seq.Append(engine::Tweens::ToAlpha(Dummy.Get(), get, set, 0, 0.5f).SetEase(engine::Ease::InCirc))
      .Append(engine::Tweens::ToAlpha(Dummy.Get(), get, set, 1, 0.5f).SetEase(engine::Ease::OutCirc))
      .SetLoops(-1);
}

void Director::Update() { engine::Log::Info(std::string(kWaiting)); }

}  // namespace moxa
