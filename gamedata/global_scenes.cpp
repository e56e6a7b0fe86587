// Global's scene and template operations.
#include "engine/game_object.h"
#include "engine/transform.h"
#include "gamedata/global.h"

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
