/*
 * Takes components through awake, enabled, disabled, destroyed and retired, running each callback
 * inside a guard that logs exceptions, so one failing component does not stop the others.
 * Activation goes from parent to children; destruction disables the subtree, runs OnDestroy,
 * retires the objects and passes their memory to the runtime. The awakened_ and live_ flags are
 * changed before the callback they govern, so a nested call does not run it twice.
 */
#include "engine/lifecycle.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene.h"

#include <exception>

namespace engine {

void Lifecycle::Call(Component* c, const char* op, void (Component::*fn)()) {
  try {
    (c->*fn)();
  } catch (const std::exception& e) {
    Log::Errorf("<{}.{}> on '{}': {}", c->TypeName(), op, c->gameObject() ? c->gameObject()->GetPath() : "?", e.what());
  } catch (...) {
    Log::Errorf("<{}.{}> on '{}': unknown exception", c->TypeName(), op,
                c->gameObject() ? c->gameObject()->GetPath() : "?");
  }
}

void Lifecycle::Awake(Component* c) { Call(c, "Awake", &Component::Awake); }
void Lifecycle::Start(Component* c) { Call(c, "Start", &Component::Start); }
void Lifecycle::Update(Component* c) { Call(c, "Update", &Component::Update); }
void Lifecycle::FixedUpdate(Component* c) { Call(c, "FixedUpdate", &Component::FixedUpdate); }
void Lifecycle::LateUpdate(Component* c) { Call(c, "LateUpdate", &Component::LateUpdate); }

void Lifecycle::EnableComponent(Component* c) {
  GameObject::NoteStructureChange();
  if (c->live_ || c->IsDestroying() || !c->enabled_) return;
  GameObject* g = c->gameObject_;
  if (!g || !g->activeInHierarchy()) return;
  c->live_ = true;
  if (c->WantsUpdate()) Runtime::Get().RegisterLive(c);
  Call(c, "OnEnable", &Component::OnEnable);
  // OnEnable may have disabled the component again, so live_ is read a second time; a component
  // that has already started is not queued on later enables.
  if (!c->started_ && c->live_) Runtime::Get().QueueStart(c);
}

void Lifecycle::DisableComponent(Component* c) {
  GameObject::NoteStructureChange();
  if (!c->live_) return;
  c->live_ = false;
  Runtime::Get().UnregisterLive(c);
  Call(c, "OnDisable", &Component::OnDisable);
}

void Lifecycle::Activate(GameObject* root) {
  GameObject::NoteStructureChange();
  if (!root->activeInHierarchy() || root->IsDestroying()) return;
  // Index loops: callbacks may add components or children as we go.
  for (size_t i = 0; i < root->components_.size(); ++i) {
    Component* c = root->components_[i].get();
    // A callback may have deactivated the object. The components not reached keep awakened_ false,
    // so a later Activate still wakes them.
    if (!root->activeInHierarchy()) return;
    if (!c->awakened_ && !c->IsDestroying()) {
      c->awakened_ = true;
      Awake(c);
    }
    // Awake may have removed this component and shifted the list, so it is enabled only if its
    // slot still holds it.
    if (i < root->components_.size() && root->components_[i].get() == c) EnableComponent(c);
  }
  for (size_t i = 0; i < root->children_.size(); ++i) {
    if (!root->activeInHierarchy()) return;
    GameObject* child = root->children_[i].get();
    if (child->activeSelf_) Activate(child);
  }
}

void Lifecycle::Deactivate(GameObject* root) {
  GameObject::NoteStructureChange();
  for (size_t i = 0; i < root->components_.size(); ++i) DisableComponent(root->components_[i].get());
  for (size_t i = 0; i < root->children_.size(); ++i) Deactivate(root->children_[i].get());
}

void Lifecycle::DestroyCallbacks(GameObject* obj) {
  obj->MarkDestroying();
  // This covers the whole subtree, so live children get OnDisable before the parent's OnDestroy.
  // The recursion below calls it again for each child and passes over what is already disabled.
  Deactivate(obj);
  for (size_t i = 0; i < obj->components_.size(); ++i) {
    Component* c = obj->components_[i].get();
    c->MarkDestroying();
    // A component that never woke gets no OnDestroy, and clearing the flag keeps it from running
    // twice.
    if (c->awakened_) {
      c->awakened_ = false;
      Call(c, "OnDestroy", &Component::OnDestroy);
    }
  }
  for (size_t i = 0; i < obj->children_.size(); ++i) DestroyCallbacks(obj->children_[i].get());
}

void Lifecycle::Retire(GameObject* obj) {
  for (auto& c : obj->components_) {
    // A component still live here is unregistered without OnDisable, before it is retired.
    if (c->live_) {
      c->live_ = false;
      Runtime::Get().UnregisterLive(c.get());
    }
    c->Retire();
  }
  for (auto& child : obj->children_) Retire(child.get());
  obj->Retire();
}

void Lifecycle::TearDown(GameObject* obj) {
  DestroyCallbacks(obj);
  Retire(obj);
}

void Lifecycle::DestroyObjectNow(GameObject* obj) {
  if (!obj || obj->retired()) return;
  DestroyCallbacks(obj);
  Retire(obj);
  // Ownership is taken from the parent, or from the scene for a root. With neither, nothing is
  // buried here.
  std::unique_ptr<GameObject> owned;
  if (obj->parent_) {
    owned = obj->parent_->TakeChild(obj);
  } else if (Scene* s = obj->scene_) {
    owned = s->TakeRoot(obj);
  }
  if (owned) Runtime::Get().Bury(std::move(owned));
}

void Lifecycle::DestroyComponentNow(Component* c) {
  if (!c || c->retired()) return;
  GameObject* g = c->gameObject_;
  // Tested before anything is marked, so a refused destroy leaves the transform as it was.
  if (g && c == g->transform_) {
    Log::Error("<Object.Destroy> A transform can't be destroyed without its game object");
    return;
  }
  c->MarkDestroying();
  DisableComponent(c);
  if (c->awakened_) {
    c->awakened_ = false;
    Call(c, "OnDestroy", &Component::OnDestroy);
  }
  c->Retire();
  if (!g) return;
  // The search comes after the callbacks, which may have moved entries in the list. Ownership
  // leaves the slot before the erase, so the component outlives its removal and goes to the
  // runtime.
  for (auto it = g->components_.begin(); it != g->components_.end(); ++it) {
    if (it->get() == c) {
      std::unique_ptr<Object> owned = std::move(*it);
      g->components_.erase(it);
      ++g->componentsVersion_;
      Runtime::Get().Bury(std::move(owned));
      return;
    }
  }
}

}  // namespace engine
