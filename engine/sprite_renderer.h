#pragma once
// Sprites drawn in the world: a sprite renderer shows a sprite (by asset name) at its object,
// sized by the sprite's pixels per unit and the object's scale, and reports the world box it
// covers, which is what cameras test to know whether it is on screen.
#include "engine/math.h"
#include "engine/rendering.h"
#include "engine/texture.h"

#include <memory>
#include <string>

namespace engine {

// An axis-aligned box in world space.
struct Bounds {
  Vector3 center{0};
  Vector3 extents{0};  // half the size
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  Vector3 size() const { return extents * 2.0f; }
};

class SpriteRenderer : public Renderer {
  ENGINE_COMPONENT(SpriteRenderer)
 public:
  std::string sprite;  // the sprite asset's name; empty for none
  Color color = Color::White();
  int sortingOrder = 0;

  // The sprite's data (Sprite::Find), or null when nobody knows the name.
  std::shared_ptr<const Sprite> spriteData() const;
  // The box around the sprite's four corners in the world (its rectangle about its pivot,
  // through the object's transform); of size 0 at the object's position without sprite data.
  Bounds bounds() const;
};

}  // namespace engine
