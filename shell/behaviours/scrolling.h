#pragma once
// Scrolling backgrounds and camera facing: clouds that drift across the camera and come back
// on the other side, a raw image whose texture scrolls, a band of sprites that runs past the
// camera without end, and an element turned once towards the camera.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/rendering.h"
#include "engine/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <string>
#include <vector>

// Drifts along x; once the camera's left edge has passed it by half its width and 3 units,
// it jumps to just beyond the camera's right edge.
class CloudMover : public engine::Component {
  ENGINE_COMPONENT(CloudMover)
 public:
  static constexpr float kMargin = 3;
  float speedX = -1;
  engine::Ref<engine::Camera> mainCamera;
  float spriteWidth = 0;
  engine::Ref<engine::SpriteRenderer> spriteRenderer;

  // Whether the sprite's bounds lie wholly outside the camera's viewport.
  static bool IsOffScreen(const engine::SpriteRenderer& sprite, const engine::Camera& camera);

 protected:
  void Start() override;
  void Update() override;
};

class ScrollRawImage : public engine::Component {
  ENGINE_COMPONENT(ScrollRawImage)
 public:
  engine::Vector2 scrollSpeed{0, 0};
  engine::Vector2 repeatCount{1, 1};
  engine::Vector2 offset{0, 0};
  engine::Ref<engine::ui::RawImage> _image;

 protected:
  void Awake() override;
  void Update() override;
};

// One child per sprite in a row (or a column when it moves vertically), moving together; the
// first child of the list, once wholly off screen, moves right by the band's width to the
// end of the list, so a band moving left never runs out. Bands moving right or vertically
// do not wrap.
class ScrollSpriteRender : public engine::Component {
  ENGINE_COMPONENT(ScrollSpriteRender)
 public:
  std::vector<std::string> sprites;  // sprite asset names
  float speedX = 1;
  float speedY = 0;
  int sortingOrder = 1;
  std::vector<engine::Ref<engine::SpriteRenderer>> spriteRenderers;
  engine::Ref<engine::Camera> mainCamera;
  float cameraLeftEdgePosition = 0;
  engine::Vector3 parentScale{1};

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Vector2 SpriteStep() const;
};

// Turned once, when it starts, to face along the camera's position seen from the world
// origin; with KeepFacingCamera that rotation is put back whenever something turns it.
class FaceCamera : public engine::Component {
  ENGINE_COMPONENT(FaceCamera)
 public:
  bool KeepFacingCamera = false;
  engine::Ref<engine::Transform> rectTransform;
  engine::Ref<engine::Transform> cameraTransform;
  engine::Quaternion cameraQuaternion{1, 0, 0, 0};
  engine::Quaternion oldQuaternion{1, 0, 0, 0};

 protected:
  void Start() override;
  void Update() override;
};
