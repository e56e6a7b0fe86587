#pragma once
// Internal: runs component callbacks in the engine's order, each inside a guard.
#include "engine/game_object.h"

namespace engine {

class Lifecycle {
 public:
  // Awake (once) and OnEnable for every component that is now active in the subtree.
  static void Activate(GameObject* root);
  // OnDisable for every live component of the subtree.
  static void Deactivate(GameObject* root);
  static void EnableComponent(Component* c);
  static void DisableComponent(Component* c);
  // OnDisable, OnDestroy, then refs read null; the memory is handed to the runtime.
  static void DestroyObjectNow(GameObject* obj);
  static void DestroyComponentNow(Component* c);
  // Callbacks and retirement only, for trees that are freed by their owner (scene unload).
  static void TearDown(GameObject* obj);

  static void Awake(Component* c);
  static void Start(Component* c);
  static void Update(Component* c);
  static void FixedUpdate(Component* c);
  static void LateUpdate(Component* c);
  static void Call(Component* c, const char* op, void (Component::*fn)());

 private:
  static void DestroyCallbacks(GameObject* obj);
  static void Retire(GameObject* obj);
};

}  // namespace engine
