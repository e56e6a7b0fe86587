#pragma once
#include "engine/event.h"
#include "engine/game_object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  explicit Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }

  std::vector<GameObject*> GetRootGameObjects() const;
  int rootCount() const { return static_cast<int>(roots_.size()); }
  // A new active root object of this scene.
  GameObject* CreateRoot(std::string name = "GameObject", std::unique_ptr<Transform> transform = nullptr);
  // Places a detached object as a root; lifecycle callbacks run when the scene is loaded.
  GameObject* AddRoot(std::unique_ptr<GameObject> obj);
  // Root by name, or a path below it ("Canvas/Panel/Button").
  GameObject* Find(std::string_view path) const;

 private:
  friend class GameObject;
  friend class SceneManager;
  friend class Lifecycle;
  std::unique_ptr<GameObject> TakeRoot(GameObject* obj);
  std::string name_;
  int handle_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// Completion of an asynchronous scene operation.
class AsyncOperation {
 public:
  bool isDone = false;
  bool failed = false;
  float progress = 0;
  std::string sceneName;
  Event<AsyncOperation&> completed{"AsyncOperation.completed"};
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  // Fallback for names without a builder (scenes read from archives); false when unknown.
  using Provider = std::function<bool(const std::string& name, Scene&)>;

  SceneManager();
  ~SceneManager();

  void Register(const std::string& name, Builder builder);
  void SetProvider(Provider provider) { provider_ = std::move(provider); }
  bool IsRegistered(const std::string& name) const;

  // Both complete on a later frame (at the end of the frame they were asked in, or the next
  // when asked while scene operations run), then raise sceneLoaded / sceneUnloaded.
  std::shared_ptr<AsyncOperation> LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<AsyncOperation> UnloadScene(const std::string& name);

  Scene* GetActiveScene() const { return active_; }
  bool SetActiveScene(Scene* scene);
  Scene* GetSceneByName(std::string_view name) const;
  int sceneCount() const { return static_cast<int>(scenes_.size()); }
  Scene* GetSceneAt(int index) const;
  // Loaded scenes in load order, then the scene of objects kept across loads.
  std::vector<Scene*> LoadedScenes() const;
  Scene& DontDestroyScene() { return *dontDestroy_; }

  Event<Scene*, LoadSceneMode> sceneLoaded{"SceneManager.sceneLoaded"};
  Event<Scene*> sceneUnloaded{"SceneManager.sceneUnloaded"};
  Event<Scene*, Scene*> activeSceneChanged{"SceneManager.activeSceneChanged"};

  // Runs the queued operations; called by the runtime at the end of each frame.
  void ProcessPending();
  bool HasPending() const { return !pending_.empty(); }
  // Unloads everything, the kept-object scene included (runtime reset).
  void Clear();

 private:
  struct Op {
    bool load;
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> op;
  };
  void DoLoad(Op& op);
  void DoUnload(Scene* scene);
  std::map<std::string, Builder> builders_;
  Provider provider_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> dontDestroy_;
  Scene* active_ = nullptr;
  std::vector<Op> pending_;
  bool processing_ = false;
  int nextHandle_ = 1;
};

}  // namespace engine
