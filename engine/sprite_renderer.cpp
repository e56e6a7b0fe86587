/*
 * Looks up a sprite's data by name and derives its world box from its transformed corners.
 */
#include "engine/sprite_renderer.h"

#include "engine/game_object.h"

#include <limits>

namespace engine {

std::shared_ptr<const Sprite> SpriteRenderer::spriteData() const {
  return sprite.empty() ? nullptr : Sprite::Find(sprite);
}

Bounds SpriteRenderer::bounds() const {
  const Transform* t = transform();
  auto data = spriteData();
  if (!t || !data) return {t ? t->position() : Vector3(0), Vector3(0)};
  Vector2 size = data->worldSize();
  // A sprite of 2 by 4 with pivot (0.5, 0) gives low (-1, 0) and high (1, 4).
  Vector2 low = -data->pivot() * size;
  Vector2 high = low + size;
  Vector3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  // Rotation can make any corner the extreme on an axis, so all four are measured.
  for (Vector2 corner : {low, Vector2(low.x, high.y), high, Vector2(high.x, low.y)}) {
    Vector3 w = t->TransformPoint({corner.x, corner.y, 0});
    lo = glm::min(lo, w);
    hi = glm::max(hi, w);
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace engine
