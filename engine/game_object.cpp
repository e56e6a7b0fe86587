/*
 * Keeps the tree of game objects and the components on each one. A parent owns its children
 * through `children_`, a scene owns its roots, and `scene_` is set on a root alone, so a child
 * finds its scene by walking up. Placing, activating and reparenting all end in `Lifecycle`, which
 * is told when an object starts or stops being active in the hierarchy. Cloning builds a detached
 * tree first, then fixes references through a map from old ids to new objects, and only then
 * places the result. Destroying goes through a queue in `Runtime` unless the immediate form is
 * used.
 */
#include "engine/game_object.h"

#include "engine/lifecycle.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/scene.h"

#include <algorithm>

namespace engine {

namespace {
// `GetName` returns a reference, so a component without an object needs a string that outlives the
// call.
const std::string kEmpty;
std::uint64_t g_structureVersion = 1;
}  // namespace

std::uint64_t GameObject::StructureVersion() { return g_structureVersion; }
// The counter is neither atomic nor locked, so the tree has to be changed from one thread.
void GameObject::NoteStructureChange() { ++g_structureVersion; }

// ---- Component ----

Component::~Component() {
  if (live_) Runtime::Get().UnregisterLive(this);
}

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::GetName() const { return gameObject_ ? gameObject_->name : kEmpty; }

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // On an inactive object only the flag changes; no lifecycle call is made here.
  if (!gameObject_ || !gameObject_->activeInHierarchy()) return;
  if (value) {
    if (!awakened_) {
      // Set before the call, so that a `SetEnabled` made from inside Awake can't start a second
      // Awake.
      awakened_ = true;
      Lifecycle::Awake(this);
    }
    Lifecycle::EnableComponent(this);
  } else {
    Lifecycle::DisableComponent(this);
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !IsDestroying() && gameObject_ && gameObject_->activeInHierarchy();
}

// ---- GameObject ----

GameObject::GameObject(std::string n, std::unique_ptr<Transform> t) : name(std::move(n)) {
  if (!t) t = std::make_unique<Transform>();
  t->gameObject_ = this;
  // Taken before the move below, which leaves `t` empty. The transform is always the first
  // component of a new object.
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Children and components go first; their destructors only release table slots.
  children_.clear();
  components_.clear();
}

std::unique_ptr<GameObject> GameObject::CreateDetached(std::string name, std::unique_ptr<Transform> transform) {
  return std::unique_ptr<GameObject>(new GameObject(std::move(name), std::move(transform)));
}

GameObject* GameObject::Create(std::string name, GameObject* parent, std::unique_ptr<Transform> transform) {
  return Place(CreateDetached(std::move(name), std::move(transform)), parent);
}

GameObject* GameObject::Place(std::unique_ptr<GameObject> obj, GameObject* parent) {
  if (!obj) return nullptr;
  // The caller gets this plain pointer; ownership moves into the parent or the scene.
  GameObject* raw = obj.get();
  if (parent) {
    obj->parent_ = parent;
    obj->scene_ = nullptr;
    parent->children_.push_back(std::move(obj));
    Lifecycle::Activate(raw);
    return raw;
  }
  // With no active scene the object becomes a root of the scene that survives loads, so it still
  // has an owner.
  Scene* scene = Runtime::Get().scenes().GetActiveScene();
  if (!scene) scene = &Runtime::Get().scenes().DontDestroyScene();
  return scene->AddRoot(std::move(obj));
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Errorf("<GameObject.layer> A layer must be in 0-31, got {}", layer);
    return;
  }
  layer_ = layer;
}

Scene* GameObject::scene() const {
  const GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g->scene_;
}

// Each object up to the root needs its own flag set, and the root must sit in a loaded scene. A
// detached tree therefore counts as inactive whatever its flags say, which is why `SetActive` on a
// template runs no callbacks.
bool GameObject::activeInHierarchy() const {
  const GameObject* g = this;
  while (g) {
    if (!g->activeSelf_) return false;
    if (!g->parent_) return g->scene_ && g->scene_->isLoaded();
    g = g->parent_;
  }
  return false;
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  // Compared before and after because the flag alone decides nothing: under an inactive parent
  // both values are false and no lifecycle call follows.
  bool was = activeInHierarchy();
  activeSelf_ = value;
  bool now = activeInHierarchy();
  if (!was && now)
    Lifecycle::Activate(this);
  else if (was && !now)
    Lifecycle::Deactivate(this);
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index].get();
}

int GameObject::GetSiblingIndex() const {
  if (parent_) {
    auto& v = parent_->children_;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].get() == this) return static_cast<int>(i);
  } else if (scene_) {
    auto& v = scene_->roots_;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].get() == this) return static_cast<int>(i);
  }
  // A detached root has no siblings and reports 0, the same as a first child.
  return 0;
}

void GameObject::SetSiblingIndex(int index) {
  NoteStructureChange();
  std::vector<std::unique_ptr<GameObject>>* v = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
  if (!v) return;
  int from = GetSiblingIndex();
  // The list holds at least this object, so the upper bound is never below 0. The index is the
  // final position: in A B C D, moving A to 2 erases it, giving B C D, and inserts at 2, giving B
  // C A D. An index of 99 is clamped to 3, which is the end of the shortened list.
  int to = std::clamp(index, 0, static_cast<int>(v->size()) - 1);
  if (from == to) return;
  auto item = std::move((*v)[from]);
  v->erase(v->begin() + from);
  v->insert(v->begin() + to, std::move(item));
}

// An object counts as its own descendant, and `SetParent` relies on that to refuse an object as
// its own parent.
bool GameObject::IsDescendantOf(const GameObject* other) const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (g == other) return true;
  return false;
}

std::unique_ptr<GameObject> GameObject::TakeChild(GameObject* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == child) {
      // Ownership is moved out before the erase, which would otherwise destroy the child.
      auto owned = std::move(*it);
      children_.erase(it);
      owned->parent_ = nullptr;
      return owned;
    }
  }
  return nullptr;
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
  // Nothing to do under the same parent, or for a root that is already in a scene.
  if (newParent == parent_ && (newParent || scene_)) return;
  if (newParent && newParent->IsDescendantOf(this)) {
    Log::Errorf("<GameObject.SetParent> '{}' can't become a child of its own descendant '{}'", name, newParent->name);
    return;
  }
  // Read while the object is still attached, since a child learns its scene from its parents.
  Scene* targetScene = newParent ? nullptr : scene();
  if (!newParent && !targetScene) return;  // detached root: nowhere to go
  NoteStructureChange();
  // The world pose depends on the old parents, so it has to be saved before the object leaves
  // them.
  Vector3 wp = transform_->position();
  Quaternion wr = transform_->rotation();
  Vector3 ws = transform_->lossyScale();
  bool wasActive = activeInHierarchy();

  std::unique_ptr<GameObject> self;
  if (parent_)
    self = parent_->TakeChild(this);
  else if (scene_)
    self = scene_->TakeRoot(this);
  if (!self) return;

  if (newParent) {
    parent_ = newParent;
    scene_ = nullptr;
    newParent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    scene_ = targetScene;
    targetScene->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    transform_->SetPosition(wp);
    transform_->SetRotation(wr);
    // The local scale is the saved world scale divided by the parent's, axis by axis: world 6
    // under a parent of 2 gives 3. A parent axis of 0 can't be divided by, so that axis takes the
    // world value as it is.
    Vector3 ps = newParent ? newParent->transform_->lossyScale() : Vector3(1);
    transform_->localScale =
        Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  // Checked after the pose is restored, so callbacks see the final position. A move between two
  // active parents changes nothing here and runs neither call.
  bool nowActive = activeInHierarchy();
  if (!wasActive && nowActive)
    Lifecycle::Activate(this);
  else if (wasActive && !nowActive)
    Lifecycle::Deactivate(this);
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "/A//B" means "A/B" and an empty path returns the object itself.
    if (part.empty()) continue;
    const GameObject* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name == part) {
        // The first child with the name is taken for good: if it lacks the next part, a later
        // sibling of the same name is not tried.
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<GameObject*>(cur);
}

GameObject* GameObject::FindDeep(std::string_view n) const {
  // A child's whole subtree is searched before its next sibling; the object itself is not tested.
  for (auto& c : children_) {
    if (c->name == n) return c.get();
    if (auto* g = c->FindDeep(n)) return g;
  }
  return nullptr;
}

std::string GameObject::GetPath() const {
  if (!parent_) return name;
  return parent_->GetPath() + "/" + name;
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  Component* raw = component.get();
  if (dynamic_cast<Transform*>(raw)) {
    Log::Errorf("<GameObject.AddComponent> '{}' already has a transform", name);
    return transform_;
  }
  raw->gameObject_ = this;
  components_.push_back(std::move(component));
  // Makes `CachedComponent` look again, which matters because it also remembers a lookup that
  // found nothing.
  ++componentsVersion_;
  if (activeInHierarchy()) {
    raw->awakened_ = true;
    Lifecycle::Awake(raw);
    // Awake may destroy the component it runs on, so it is enabled only if it survived.
    if (!raw->IsDestroying()) Lifecycle::EnableComponent(raw);
  }
  return raw;
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
  for (auto& c : components_)
    if (c->TypeName() == typeName) return c.get();
  return nullptr;
}

namespace {
GameObject* FindActiveIn(GameObject* g, std::string_view name) {
  // Nothing below an inactive object can be active, so the whole branch is skipped.
  if (!g->activeSelf() || g->IsDestroying()) return nullptr;
  if (g->name == name) return g;
  for (auto& c : g->children())
    if (auto* f = FindActiveIn(c.get(), name)) return f;
  return nullptr;
}
void CollectTag(GameObject* g, std::string_view tag, std::vector<GameObject*>& out) {
  if (!g->activeSelf() || g->IsDestroying()) return;
  if (g->tag == tag) out.push_back(g);
  for (auto& c : g->children()) CollectTag(c.get(), tag, out);
}
}  // namespace

GameObject* GameObject::FindActive(std::string_view name) {
  auto scenes = Runtime::Get().scenes().LoadedScenes();
  // A slash makes the name a path. Each scene offers one match, and if that one is inactive the
  // search moves on to the next scene.
  if (name.find('/') != std::string_view::npos) {
    for (Scene* s : scenes) {
      GameObject* g = s->Find(name);
      if (g && g->activeInHierarchy()) return g;
    }
    return nullptr;
  }
  for (Scene* s : scenes)
    for (GameObject* r : s->GetRootGameObjects())
      if (auto* g = FindActiveIn(r, name)) return g;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (Scene* s : Runtime::Get().scenes().LoadedScenes())
    for (GameObject* r : s->GetRootGameObjects()) CollectTag(r, tag, out);
  return out;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

void GameObject::DontDestroyOnLoad() {
  if (parent_) {
    Log::Warningf("<Object.DontDestroyOnLoad> only works for root objects ('{}' has a parent)", name);
    return;
  }
  Scene& keep = Runtime::Get().scenes().DontDestroyScene();
  if (scene_ == &keep || !scene_) return;
  // Has to come before `scene_` is overwritten, because that field names the list to take the
  // object from.
  auto self = scene_->TakeRoot(this);
  scene_ = &keep;
  keep.roots_.push_back(std::move(self));
}

std::unique_ptr<GameObject> GameObject::CloneTree(CloneMap& map) const {
  auto copy = std::unique_ptr<GameObject>(new GameObject(name, nullptr));
  // The constructor adds a default transform. It is dropped so that the cloned components,
  // transform included, keep the original's order and types.
  copy->components_.clear();
  copy->transform_ = nullptr;
  copy->tag = tag;
  copy->layer_ = layer_;
  copy->activeSelf_ = activeSelf_;
  // Old ids lead to the new objects, so references within the tree can later be pointed at the
  // copies.
  map[InstanceId()] = copy.get();
  for (auto& c : components_) {
    auto cc = c->Clone();
    cc->gameObject_ = copy.get();
    map[c->InstanceId()] = cc.get();
    if (!copy->transform_) copy->transform_ = dynamic_cast<Transform*>(cc.get());
    copy->components_.push_back(std::move(cc));
  }
  for (auto& child : children_) {
    auto cc = child->CloneTree(map);
    cc->parent_ = copy.get();
    copy->children_.push_back(std::move(cc));
  }
  return copy;
}

// ---- Instantiate / Destroy ----

namespace {
// Runs after the whole tree is cloned, since a component may refer to an object that is copied
// later than itself.
void NotifyCloned(GameObject* g, const CloneMap& map) {
  for (auto& c : g->components()) {
    TypeRegistry::RemapRefs(*c, map);  // registered ref fields; OnCloned covers the rest
    c->OnCloned(map);
  }
  for (auto& child : g->children()) NotifyCloned(child.get(), map);
}
}  // namespace

GameObject* Instantiate(const GameObject& original, GameObject* parent, bool worldPositionStays) {
  CloneMap map;
  auto copy = original.CloneTree(map);
  NotifyCloned(copy.get(), map);
  if (worldPositionStays && parent) {
    // Place inactive first so the pose is set before any callback runs.
    bool active = copy->activeSelf();
    copy->SetActive(false);
    GameObject* raw = GameObject::Place(std::move(copy), parent);
    // Position and rotation come from the original's world pose; the scale keeps its local value.
    raw->transform()->SetPosition(original.transform()->position());
    raw->transform()->SetRotation(original.transform()->rotation());
    raw->SetActive(active);
    return raw;
  }
  return GameObject::Place(std::move(copy), parent);
}

GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        GameObject* parent) {
  CloneMap map;
  auto copy = original.CloneTree(map);
  NotifyCloned(copy.get(), map);
  bool active = copy->activeSelf();
  // The copy is still detached, so this clears the flag without callbacks; the last `SetActive`
  // then activates it at the given pose.
  copy->SetActive(false);
  GameObject* raw = GameObject::Place(std::move(copy), parent);
  raw->transform()->SetPosition(position);
  raw->transform()->SetRotation(rotation);
  raw->SetActive(active);
  return raw;
}

void Destroy(GameObject* obj, float delay) {
  if (!obj || obj->retired()) return;
  if (delay > 0) {
    // The object may be gone before the delay ends. The lambda holds a `Ref`, not a raw pointer,
    // and does nothing once it reads null.
    Ref<GameObject> ref(obj);
    Invoke(nullptr, delay, [ref] {
      if (auto* g = ref.Get()) Destroy(g);
    });
    return;
  }
  Runtime::Get().QueueDestroy(obj);
}

void Destroy(Component* component, float delay) {
  if (!component || component->retired()) return;
  if (delay > 0) {
    Ref<Component> ref(component);
    // The inner call uses the default delay of 0, so the component goes straight to the destroy
    // queue.
    Invoke(nullptr, delay, [ref] {
      if (auto* c = ref.Get()) Destroy(c);
    });
    return;
  }
  Runtime::Get().QueueDestroy(component);
}

void DestroyImmediate(GameObject* obj) { Lifecycle::DestroyObjectNow(obj); }
void DestroyImmediate(Component* component) { Lifecycle::DestroyComponentNow(component); }

}  // namespace engine
