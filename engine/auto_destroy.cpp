/*
 * Schedules the destruction of the component's object when it starts, and registers its settings
 * for reflection.
 */
#include "engine/auto_destroy.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/type_registrations.h"
#include "engine/routine.h"

namespace engine {

void AutoDestroy::Start() {
  // A Ref, not a raw pointer, so the callback does nothing if the object went earlier.
  Ref<GameObject> target(gameObject());
  Invoke(
      gameObject(), delay,
      [target] {
        if (target) Destroy(target.Get());
      },
      ignoreTimeScale);
}

void RegisterLifetimeTypes(TypeRegistry& r) {
  r.Register<AutoDestroy>().Field("delay", &AutoDestroy::delay).Field("ignoreTimeScale", &AutoDestroy::ignoreTimeScale);
}

}  // namespace engine
