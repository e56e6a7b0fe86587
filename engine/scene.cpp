/*
 * Holds the root objects of scenes and carries out scene loads and unloads. LoadScene and
 * UnloadScene only queue an operation; ProcessPending runs the queue and reports through the
 * AsyncOperation handed out earlier. A load builds its scene apart from the loaded ones and joins
 * it to them only after the build succeeded, so a failed build does not unload the present scenes.
 * An unload tears the roots down, then hands their memory to the Runtime. The kept-object scene
 * lives outside the list, which is why a Single load leaves it alone.
 */
#include "engine/scene.h"

#include "engine/lifecycle.h"
#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {

namespace {
constexpr const char* kDontDestroyName = "DontDestroyOnLoad";
constexpr const char* kInitialName = "Untitled";
}  // namespace

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  // Roots already marked for destruction are left out, so the result can be shorter than
  // rootCount().
  std::vector<GameObject*> out;
  out.reserve(roots_.size());
  for (auto& r : roots_)
    if (!r->IsDestroying()) out.push_back(r.get());
  return out;
}

GameObject* Scene::CreateRoot(std::string name, std::unique_ptr<Transform> transform) {
  return AddRoot(GameObject::CreateDetached(std::move(name), std::move(transform)));
}

GameObject* Scene::AddRoot(std::unique_ptr<GameObject> obj) {
  if (!obj) return nullptr;
  GameObject* raw = obj.get();
  raw->scene_ = this;
  raw->parent_ = nullptr;
  roots_.push_back(std::move(obj));
  // Roots added while a scene is still being built get no callbacks here; DoLoad activates them
  // once the scene is complete.
  if (loaded_) Lifecycle::Activate(raw);
  return raw;
}

GameObject* Scene::Find(std::string_view path) const {
  // "Canvas/Panel/Button" splits into the root name "Canvas" and the rest "Panel/Button". Without
  // a slash the whole path is the root name.
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->name != head || r->IsDestroying()) continue;
    if (slash == std::string_view::npos) return r.get();
    // A miss moves on to the next root, since several roots may share a name.
    if (auto* g = r->Find(path.substr(slash + 1))) return g;
  }
  return nullptr;
}

// Passes ownership to the caller without running any callback here; null when the object is not a
// root of this scene.
std::unique_ptr<GameObject> Scene::TakeRoot(GameObject* obj) {
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    if (it->get() == obj) {
      auto owned = std::move(*it);
      roots_.erase(it);
      owned->scene_ = nullptr;
      return owned;
    }
  }
  return nullptr;
}

// ---- SceneManager ----

SceneManager::SceneManager() {
  // The handle -1 sets this scene apart from the others, whose handles count up from 1.
  dontDestroy_ = std::make_unique<Scene>(kDontDestroyName, -1);
  dontDestroy_->loaded_ = true;
  auto initial = std::make_unique<Scene>(kInitialName, nextHandle_++);
  initial->loaded_ = true;
  active_ = initial.get();
  scenes_.push_back(std::move(initial));
}

SceneManager::~SceneManager() { Clear(); }

void SceneManager::Register(const std::string& name, Builder builder) { builders_[name] = std::move(builder); }

bool SceneManager::IsRegistered(const std::string& name) const { return builders_.count(name) > 0; }

// The name is not checked here; an unknown one fails when the queue runs. As nothing runs before
// the return, the caller has time to subscribe to completed.
std::shared_ptr<AsyncOperation> SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName = name;
  pending_.push_back({true, name, mode, op});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadScene(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName = name;
  pending_.push_back({false, name, LoadSceneMode::Additive, op});
  return op;
}

bool SceneManager::SetActiveScene(Scene* scene) {
  if (!scene || !scene->isLoaded() || scene == dontDestroy_.get()) return false;
  if (scene == active_) return true;
  Scene* previous = active_;
  active_ = scene;
  // active_ is already switched, so handlers that ask for the active scene get the new one.
  activeSceneChanged.Invoke(previous, scene);
  return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
  // Additive loads can give several scenes the same name. The earliest loaded one wins, and so it
  // is also the one UnloadScene removes.
  for (auto& s : scenes_)
    if (s->name() == name) return s.get();
  return nullptr;
}

Scene* SceneManager::GetSceneAt(int index) const {
  if (index < 0 || index >= sceneCount()) return nullptr;
  return scenes_[index].get();
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_) out.push_back(s.get());
  out.push_back(dontDestroy_.get());
  return out;
}

void SceneManager::ProcessPending() {
  // A builder or handler that calls this again must not start a second batch in the middle of the
  // first.
  if (processing_ || pending_.empty()) return;
  processing_ = true;
  // Operations asked for while these run wait for the next frame.
  std::vector<Op> batch;
  batch.swap(pending_);
  for (auto& op : batch) {
    if (op.load) {
      DoLoad(op);
    } else {
      Scene* s = GetSceneByName(op.name);
      if (!s) {
        Log::Errorf("<SceneManager.UnloadScene> Scene '{}' is not loaded", op.name);
        op.op->failed = true;
      } else {
        DoUnload(s);
      }
      op.op->isDone = true;
      op.op->progress = 1;
      op.op->completed.Invoke(*op.op);
    }
  }
  processing_ = false;
}

void SceneManager::DoLoad(Op& op) {
  auto scene = std::make_unique<Scene>(op.name, nextHandle_);
  bool built = false;
  auto it = builders_.find(op.name);
  try {
    // A registered builder takes precedence; the provider is asked only for names without one.
    if (it != builders_.end()) {
      it->second(*scene);
      built = true;
    } else if (provider_) {
      built = provider_(op.name, *scene);
    }
  } catch (const std::exception& e) {
    Log::Errorf("<SceneManager.LoadScene> Scene '{}' failed to build: {}", op.name, e.what());
    built = false;
  }
  if (!built) {
    if (it == builders_.end())
      Log::Errorf("<SceneManager.LoadScene> Scene '{}' couldn't be loaded: it is not registered", op.name);
    // Objects made before the failure never ran callbacks; freeing them is enough.
    for (auto& r : scene->roots_) Lifecycle::TearDown(r.get());
    op.op->failed = true;
    op.op->isDone = true;
    op.op->progress = 1;
    op.op->completed.Invoke(*op.op);
    return;
  }
  // Advanced only after a successful build, so a failed load uses up no handle.
  ++nextHandle_;
  // The old scenes go only now that the new one exists. The loop takes the front each time because
  // DoUnload erases that entry.
  if (op.mode == LoadSceneMode::Single) {
    while (!scenes_.empty()) DoUnload(scenes_.front().get());
    Runtime::Get().clock().MarkLevelLoaded();
  }
  Scene* raw = scene.get();
  scenes_.push_back(std::move(scene));
  raw->loaded_ = true;
  // Comes before activation, so callbacks of the new objects already see their scene as active.
  // After a Single load scenes_ was emptied and active_ is null, so activeSceneChanged reports
  // null as the previous scene.
  if (op.mode == LoadSceneMode::Single || !active_) SetActiveScene(raw);
  // Callbacks may add roots and reallocate the vector, which would break iterators.
  for (size_t i = 0; i < raw->roots_.size(); ++i) Lifecycle::Activate(raw->roots_[i].get());
  sceneLoaded.Invoke(raw, op.mode);
  op.op->isDone = true;
  op.op->progress = 1;
  op.op->completed.Invoke(*op.op);
}

void SceneManager::DoUnload(Scene* scene) {
  for (size_t i = 0; i < scene->roots_.size(); ++i) Lifecycle::TearDown(scene->roots_[i].get());
  scene->loaded_ = false;
  // Keeps the Scene alive until this method returns, so the pointer given to sceneUnloaded is
  // still valid in its handlers.
  std::unique_ptr<Scene> owned;
  for (auto it = scenes_.begin(); it != scenes_.end(); ++it) {
    if (it->get() == scene) {
      owned = std::move(*it);
      scenes_.erase(it);
      break;
    }
  }
  // The first remaining scene takes over without raising activeSceneChanged.
  if (active_ == scene) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
  sceneUnloaded.Invoke(scene);
  // Objects of the scene may still be on the stack of the caller: free them at frame end.
  if (owned) {
    for (auto& r : owned->roots_) {
      // The Scene is freed on return while the object may last until the end of the frame, so its
      // back pointer must go.
      r->scene_ = nullptr;
      Runtime::Get().Bury(std::move(r));
    }
    owned->roots_.clear();
  }
}

void SceneManager::Clear() {
  // Dropped operations never complete: isDone stays false and completed is not raised.
  pending_.clear();
  while (!scenes_.empty()) DoUnload(scenes_.front().get());
  if (dontDestroy_) {
    // The kept scene itself stays, emptied; its roots are freed at once instead of being buried.
    for (auto& r : dontDestroy_->roots_) Lifecycle::TearDown(r.get());
    dontDestroy_->roots_.clear();
  }
  active_ = nullptr;
}

}  // namespace engine
