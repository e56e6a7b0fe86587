/*
 * Keeps the first started registry; later ones return before being made persistent.
 */
#include "battle/ui_factory.h"

#include "engine/game_object.h"

void UIFactory::Start() {
  if (Instance) return;
  Instance = this;
  gameObject()->DontDestroyOnLoad();
}

void UIFactory::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}
