/*
 * Gives cameras, lights, materials and render settings their behaviour without drawing anything.
 * Shaders live in one process-wide table keyed by name, and renderers start out sharing materials
 * and copy them when asked for their own. The camera conversions all rest on one helper that
 * measures how much of the world is seen at a given depth, so world-to-screen and screen-to-world
 * stay inverses of each other. Lights and the main camera are searched for anew on each call, so
 * nothing here has to be told when scenes change. The last function describes these types to the
 * reflection registry.
 */
#include "engine/rendering.h"

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/ragdoll.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/type_registrations.h"
#include "engine/scene.h"
#include "engine/shapes.h"
#include "engine/sprite_renderer.h"
#include "engine/ui/types.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

namespace {
// Built on first use, so a call made while other statics are still being set up finds a ready map.
// std::less<> lets Find look up a string_view without building a string.
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Shaders() {
  static std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
  return shaders;
}

// An inactive object ends the walk before its children, so its whole subtree adds no lights. An
// object's own lights come before those of its children.
void CollectLights(GameObject* g, std::vector<Light*>& out) {
  if (!g->activeSelf()) return;
  for (auto& c : g->components())
    if (auto* l = dynamic_cast<Light*>(c.get()); l && l->enabled()) out.push_back(l);
  for (auto& child : g->children()) CollectLights(child.get(), out);
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto it = Shaders().find(name);
  return it == Shaders().end() ? nullptr : it->second;
}

// Registering a name twice returns the shader made the first time. operator[] copies the name into
// its key, which is why the name can still be moved into the new shader.
std::shared_ptr<Shader> Shader::Register(std::string name) {
  auto& slot = Shaders()[name];
  if (!slot) slot = std::make_shared<Shader>(Shader{std::move(name)});
  return slot;
}

// Shaders still held elsewhere live on, but registering the same name afterwards makes a different
// object.
void Shader::Clear() { Shaders().clear(); }

std::shared_ptr<Material> Renderer::material() {
  // Returns before the flag is set, so a material placed in an empty or null first slot later is
  // still copied on first use.
  if (materials.empty() || !materials.front()) return nullptr;
  if (!ownsFirst_) {
    materials.front() = std::make_shared<Material>(*materials.front());
    ownsFirst_ = true;
  }
  return materials.front();
}

// Stores the given pointer without copying it. Setting the flag makes material() hand back this
// same object, so changes made through it reach whoever else holds the pointer.
void Renderer::SetMaterial(std::shared_ptr<Material> m) {
  if (materials.empty())
    materials.push_back(std::move(m));
  else
    materials.front() = std::move(m);
  ownsFirst_ = true;
}

const std::vector<std::shared_ptr<Material>>& Renderer::OwnMaterials() {
  if (!ownsAll_) {
    // Slot 0 is skipped when material() or SetMaterial already dealt with it, since a second copy
    // would cut off pointers handed out earlier. With three materials and the first one owned,
    // only slots 1 and 2 are copied; null slots stay null.
    for (std::size_t i = ownsFirst_ ? 1 : 0; i < materials.size(); ++i)
      if (materials[i]) materials[i] = std::make_shared<Material>(*materials[i]);
    ownsFirst_ = ownsAll_ = true;
  }
  return materials;
}

namespace {
// Half the width and height seen at distance z in front of the camera.
Vector2 HalfExtent(const Camera& c, float z) {
  // At least one pixel each way, so a screen size of 0 can't cause a division by zero.
  float w = static_cast<float>(std::max(1, Application::screenWidth()));
  float h = static_cast<float>(std::max(1, Application::screenHeight()));
  // An orthographic view is the same size at any z. In perspective it grows with z: a 60 degree
  // field of view at z = 10 gives 10 * tan(30°), about 5.77 up and down.
  float halfHeight = c.orthographic ? c.orthographicSize : z * std::tan(glm::radians(c.fieldOfView) * 0.5f);
  return {halfHeight * w / h, halfHeight};
}
}  // namespace

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Transform* t = transform();
  // Into camera space by position and rotation only; the transform's scale plays no part.
  Vector3 view = glm::inverse(t->rotation()) * (world - t->position());
  Vector2 half = HalfExtent(*this, view.z);
  float w = static_cast<float>(Application::screenWidth()), h = static_cast<float>(Application::screenHeight());
  // A perspective camera sees no extent at z = 0, and dividing by it would give infinities or NaN,
  // so the screen centre is returned instead.
  if (half.x == 0 || half.y == 0) return {w * 0.5f, h * 0.5f, view.z};
  // Maps -half..half to 0..size. With orthographicSize 5 on a 1920x1080 screen, view y = 2.5 gives
  // (0.5 + 1) * 0.5 * 1080 = 810.
  return {(view.x / half.x + 1) * 0.5f * w, (view.y / half.y + 1) * 0.5f * h, view.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  const Transform* t = transform();
  Vector2 half = HalfExtent(*this, screen.z);
  float w = static_cast<float>(std::max(1, Application::screenWidth()));
  float h = static_cast<float>(std::max(1, Application::screenHeight()));
  // The reverse of WorldToScreenPoint: y = 810 of 1080 gives (1.5 - 1) * 5 = 2.5. In perspective z
  // = 0 makes both half extents zero, so any pixel yields the camera's own position.
  Vector3 view{(screen.x / w * 2 - 1) * half.x, (screen.y / h * 2 - 1) * half.y, screen.z};
  return t->position() + t->rotation() * view;
}

float Camera::aspect() const {
  return static_cast<float>(std::max(1, Application::screenWidth())) /
         static_cast<float>(std::max(1, Application::screenHeight()));
}

Rect Camera::pixelRect() const {
  return {0, 0, static_cast<float>(Application::screenWidth()), static_cast<float>(Application::screenHeight())};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  Vector3 screen = WorldToScreenPoint(world);
  Rect pixels = pixelRect();
  // Pixel 810 of 1080 becomes 0.75. Points outside the view aren't clamped and fall below 0 or
  // above 1.
  return {screen.x / std::max(1.0f, pixels.width), screen.y / std::max(1.0f, pixels.height), screen.z};
}

Camera* Camera::main() {
  // Only the camera GetComponent returns is checked on each tagged object; if it is disabled, the
  // search moves on to the next object. Null when none qualifies.
  for (GameObject* g : GameObject::FindGameObjectsWithTag(kMainCameraTag))
    if (auto* c = g->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

std::vector<Light*> Light::FindAll() {
  std::vector<Light*> out;
  for (Scene* s : Runtime::Get().scenes().LoadedScenes())
    for (GameObject* root : s->GetRootGameObjects()) CollectLights(root, out);
  return out;
}

// Repeats the initial values from the header by hand, so a changed default or a new setting must
// be entered in both places. The refresh count goes back to 0 as well.
void RenderSettings::Reset() {
  skybox.reset();
  ambientMode = 0;
  ambientIntensity = 1;
  ambientLight = {0.212f, 0.227f, 0.259f, 1};
  ambientEquatorColor = {0.114f, 0.125f, 0.133f, 1};
  ambientGroundColor = {0.047f, 0.043f, 0.035f, 1};
  ambientSkyColor = {0.212f, 0.227f, 0.259f, 1};
  defaultReflectionMode = 0;
  defaultReflectionResolution = 128;
  reflectionBounces = 1;
  reflectionIntensity = 1;
  customReflection.reset();
  fog = false;
  fogMode = 3;
  fogColor = {0.5f, 0.5f, 0.5f, 1};
  fogDensity = 0.01f;
  fogStartDistance = 0;
  fogEndDistance = 300;
  flareFadeSpeed = 3;
  flareStrength = 1;
  haloStrength = 0.5f;
  environmentUpdates = 0;
}

void RegisterRenderingTypes(TypeRegistry& r) {
  // The names are listed apart from the enum itself, so a new light type needs an entry here too.
  r.RegisterEnum<LightType>("LightType", {{"Spot", LightType::Spot},
                                          {"Directional", LightType::Directional},
                                          {"Point", LightType::Point},
                                          {"Area", LightType::Area}});
  r.Register<Camera>()
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane);
  r.Register<Light>()
      .Field("type", &Light::type)
      .Field("color", &Light::color)
      .Field("useColorTemperature", &Light::useColorTemperature)
      .Field("colorTemperature", &Light::colorTemperature)
      .Field("intensity", &Light::intensity)
      .Field("bounceIntensity", &Light::bounceIntensity);
  // The material list isn't registered as a field, here or for the renderers below that name
  // Renderer as their base.
  r.Register<Renderer>();
  r.Register<MeshRenderer, Renderer>();
  r.Register<ParticleSystemRenderer, Renderer>();
  r.Register<SkinnedMeshRenderer, Renderer>();
  r.Register<RagdollAnimator>()
      .Field("spring", &RagdollAnimator::spring)
      .Field("headForce", &RagdollAnimator::headForce)
      .Field("spineForce", &RagdollAnimator::spineForce)
      .Field("rightArmForce", &RagdollAnimator::rightArmForce)
      .Field("leftArmForce", &RagdollAnimator::leftArmForce);
  r.Register<CameraFeedback>();
  r.Register<Sphere>().Field("radius", &Sphere::radius).Field("color", &Sphere::color);
  r.Register<Disc>()
      .Field("radius", &Disc::radius)
      .Field("pie", &Disc::pie)
      .Field("angleStart", &Disc::angleStart)
      .Field("angleEnd", &Disc::angleEnd)
      .Field("color", &Disc::color);
  r.Register<Cuboid>().Field("size", &Cuboid::size).Field("color", &Cuboid::color);
  r.Register<MeshFilter>().Field("sharedMesh", &MeshFilter::sharedMesh);
  r.Register<SpriteRenderer, Renderer>()
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder);
  r.Register<Terrain>();
}

}  // namespace engine
