/*
 * Moves backgrounds by adding speed times frame time to local positions or to a texture rectangle,
 * and holds one element to a stored rotation. The start methods cache the camera, images and sizes
 * that the updates read, so an update without its reference returns early. Sprite sizes come as
 * world bounds and are divided by the parent's scale before they are compared with or added to
 * local positions. The cloud and the sprite band each put what has left the view back at the far
 * end; the band borrows the cloud's viewport test.
 */
#include "shell/behaviours/scrolling.h"

#include "engine/game_object.h"
#include "engine/runtime.h"

#include <cmath>

namespace {

// The parent's x and y scale, which the sprite steps are measured against; 1 where there is
// no parent or the scale is 0.
engine::Vector2 ParentScale(const engine::Transform& t) {
  engine::Vector3 s = t.parent() ? t.parent()->localScale : engine::Vector3(1);
  return {s.x != 0 ? s.x : 1.0f, s.y != 0 ? s.y : 1.0f};
}

// Gives a point that can be compared with localPosition. Without a parent, local and world
// coordinates are the same, so the point passes through.
engine::Vector3 ToParentSpace(const engine::Transform& t, const engine::Vector3& world) {
  return t.parent() ? t.parent()->InverseTransformPoint(world) : world;
}

}  // namespace

// ---- CloudMover ----

bool CloudMover::IsOffScreen(const engine::SpriteRenderer& sprite, const engine::Camera& camera) {
  // The viewport runs from 0 to 1 on both axes, so a box is outside once it lies wholly past one
  // edge: x from 1.1 to 1.4 is off screen, 0.9 to 1.2 is not.
  engine::Bounds b = sprite.bounds();
  engine::Vector3 low = camera.WorldToViewportPoint(b.min());
  engine::Vector3 high = camera.WorldToViewportPoint(b.max());
  return high.x < 0 || low.x > 1 || high.y < 0 || low.y > 1;
}

void CloudMover::Start() {
  mainCamera = engine::Ref<engine::Camera>(engine::Camera::main());
  spriteRenderer = engine::Ref<engine::SpriteRenderer>(GetComponent<engine::SpriteRenderer>());
  // A sprite 6 world units wide under a parent scaled by 2 is stored as 3, the unit localPosition
  // uses.
  if (spriteRenderer) spriteWidth = spriteRenderer->bounds().size().x / ParentScale(*transform()).x;
}

void CloudMover::Update() {
  engine::Camera* camera = mainCamera.Get();
  if (!camera) return;
  engine::Transform* t = transform();
  t->localPosition.x += speedX * engine::Time::deltaTime();
  const engine::Transform* eye = camera->transform();
  float depth = std::fabs(t->position().z - eye->position().z);
  // Half the width the camera sees at the cloud's depth: at depth 10 with a 60 degree view and
  // aspect 2, 10 * tan(30°) * 2 is about 11.5.
  float halfWidth = depth * std::tan(glm::radians(camera->fieldOfView) * 0.5f) * camera->aspect();
  engine::Vector3 left = ToParentSpace(*t, eye->position() - eye->right() * halfWidth);
  engine::Vector3 right = ToParentSpace(*t, eye->position() + eye->right() * halfWidth);
  // With width 4 and edges at -10 and 10, the cloud jumps once x is below -15 and lands at 12, its
  // near side just touching the right edge, so it does not pop into view.
  if (left.x - t->localPosition.x > spriteWidth / 2 + kMargin) t->localPosition.x = right.x + spriteWidth / 2;
}

// ---- ScrollRawImage ----

void ScrollRawImage::Awake() {
  _image = engine::Ref<engine::ui::RawImage>(GetComponent<engine::ui::RawImage>());
  if (!_image) return;
  // The tiling set on the image replaces the default repeatCount. Update writes it back each
  // frame, so only the rectangle's origin moves and the texture is not stretched.
  repeatCount = {_image->uvRect.width, _image->uvRect.height};
  _image->uvRect = {offset.x, offset.y, repeatCount.x, repeatCount.y};
}

void ScrollRawImage::Update() {
  if (!_image) return;
  offset += scrollSpeed * engine::Time::deltaTime();
  _image->uvRect = {offset.x, offset.y, repeatCount.x, repeatCount.y};
}

// ---- ScrollSpriteRender ----

engine::Vector2 ScrollSpriteRender::SpriteStep() const {
  // The first sprite's size sets the spacing for the whole band. It reads parentScale, so Start
  // must fill that in first.
  engine::SpriteRenderer* first = spriteRenderers.empty() ? nullptr : spriteRenderers.front().Get();
  if (!first) return {0, 0};
  engine::Vector3 size = first->bounds().size();
  engine::Vector2 scale(parentScale.x != 0 ? parentScale.x : 1, parentScale.y != 0 ? parentScale.y : 1);
  return {size.x / scale.x, size.y / scale.y};
}

void ScrollSpriteRender::Start() {
  engine::GameObject* self = gameObject();
  // Children go from last to first, so a removal does not shift the indices still to be visited.
  for (int i = self->childCount() - 1; i >= 0; --i) engine::DestroyImmediate(self->GetChild(i));
  parentScale = transform()->parent() ? transform()->parent()->localScale : engine::Vector3(1);
  mainCamera = engine::Ref<engine::Camera>(engine::Camera::main());
  spriteRenderers.clear();
  for (const std::string& name : sprites) {
    engine::GameObject* child = engine::GameObject::Create(name, self);
    engine::Transform* t = child->transform();
    t->localPosition = engine::Vector3(0);
    t->localRotation = engine::math::Identity();
    t->localScale = engine::Vector3(1);
    auto* renderer = child->AddComponent<engine::SpriteRenderer>();
    renderer->sprite = name;
    renderer->sortingOrder = sortingOrder;
    spriteRenderers.emplace_back(renderer);
  }
  engine::Vector2 step = SpriteStep();
  for (std::size_t i = 0; i < spriteRenderers.size(); ++i) {
    engine::Transform* t = spriteRenderers[i]->transform();
    // Vertical speed wins when both are set. With a step of 8 the children sit at 0, 8 and 16.
    if (speedY != 0)
      t->localPosition.y = static_cast<float>(i) * step.y;
    else if (speedX != 0)
      t->localPosition.x = static_cast<float>(i) * step.x;
  }
}

void ScrollSpriteRender::Update() {
  engine::Camera* camera = mainCamera.Get();
  if (!camera || spriteRenderers.empty()) return;
  engine::Vector3 move(speedX * engine::Time::deltaTime(), speedY * engine::Time::deltaTime(), 0);
  for (auto& r : spriteRenderers)
    if (r) r->transform()->localPosition += move;
  engine::SpriteRenderer* first = spriteRenderers.front().Get();
  if (!first || !CloudMover::IsOffScreen(*first, *camera)) return;
  float width = first->bounds().size().x / (parentScale.x != 0 ? parentScale.x : 1);
  // Three sprites 8 wide at -9, -1 and 7: the first moves by 24 to 15, one width after the last.
  first->transform()->localPosition.x += static_cast<float>(spriteRenderers.size()) * width;
  // The list is rotated too, so its front stays the next sprite to leave. At most one sprite is
  // moved per frame.
  spriteRenderers.push_back(spriteRenderers.front());
  spriteRenderers.erase(spriteRenderers.begin());
}

// ---- FaceCamera ----

void FaceCamera::Start() {
  rectTransform = engine::Ref<engine::Transform>(transform());
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  cameraTransform = engine::Ref<engine::Transform>(camera->transform());
  cameraQuaternion = engine::math::LookRotation(cameraTransform->position(), engine::math::kUp);
  transform()->SetRotation(cameraQuaternion);
}

void FaceCamera::Update() {
  if (!KeepFacingCamera || !cameraTransform) return;
  oldQuaternion = transform()->rotation();
  // The dot product is 1 for equal rotations; the threshold ignores differences under about 0.16
  // degrees, so rounding alone does not cause a write.
  if (glm::dot(oldQuaternion, cameraQuaternion) <= 0.999999f) transform()->SetRotation(cameraQuaternion);
}
