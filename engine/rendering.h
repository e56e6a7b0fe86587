#pragma once
// What the scenes know of rendering without drawing anything: cameras, lights, materials
// with their shaders, renderers and terrains, and the scene-wide render settings. Headless
// runs read and write them like any other state.
#include "engine/component.h"
#include "engine/material.h"
#include "engine/math.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Rect;

class Renderer : public Component {
  ENGINE_COMPONENT(Renderer)
 public:
  Renderer() = default;
  // A copy shares the materials until it asks for its own.
  Renderer(const Renderer& o) : Component(o), materials(o.materials) {}
  bool WantsUpdate() const override { return false; }
  std::vector<std::shared_ptr<Material>> materials;

  // The first material as it is, possibly shared with other renderers; null without one.
  std::shared_ptr<Material> sharedMaterial() const { return materials.empty() ? nullptr : materials.front(); }
  // The first material as this renderer's own: copied on the first call, so writing to it
  // changes no other renderer; null without one.
  std::shared_ptr<Material> material();
  // Puts the material first (adding a slot when there is none) as the renderer's own.
  void SetMaterial(std::shared_ptr<Material> m);
  // Every material as this renderer's own, each copied on its first call as material() does.
  const std::vector<std::shared_ptr<Material>>& OwnMaterials();

 private:
  bool ownsFirst_ = false;
  bool ownsAll_ = false;
};

// Which mesh an object draws (by asset name; headless there are no vertices).
class MeshFilter : public Component {
  ENGINE_COMPONENT(MeshFilter)
 public:
  bool WantsUpdate() const override { return false; }
  std::string sharedMesh;  // the mesh asset's name
};

class MeshRenderer : public Renderer {
  ENGINE_COMPONENT(MeshRenderer)
};

// A renderer of a skinned model; its material list may grow (an overlay material appended).
class SkinnedMeshRenderer : public Renderer {
  ENGINE_COMPONENT(SkinnedMeshRenderer)
};

// How a particle system's particles are drawn (the system itself is engine/particles.h).
class ParticleSystemRenderer : public Renderer {
  ENGINE_COMPONENT(ParticleSystemRenderer)
};

class Terrain : public Component {
  ENGINE_COMPONENT(Terrain)
 public:
  bool WantsUpdate() const override { return false; }
  std::shared_ptr<Material> materialTemplate;
};

class Camera : public Component {
  ENGINE_COMPONENT(Camera)
 public:
  static constexpr std::string_view kMainCameraTag = "MainCamera";
  bool WantsUpdate() const override { return false; }
  // The first enabled camera on an active object tagged "MainCamera" in the loaded scenes.
  static Camera* main();

  // The camera looks along its object's forward (+z) and sees the whole screen
  // (Application's screen size, in pixels, origin at the lower left).
  bool orthographic = false;
  float orthographicSize = 5;  // half the height seen, in world units
  float fieldOfView = 60;      // vertical, in degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;

  // Screen pixels (x, y) and the distance in front of the camera (z).
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  // The world point at screen pixels (x, y), z world units in front of the camera.
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;

  // The whole screen: width over height, and its pixels from the lower left.
  float aspect() const;
  Rect pixelRect() const;
  // (0, 0) at the lower left of the view and (1, 1) at the upper right, z as in
  // WorldToScreenPoint.
  Vector3 WorldToViewportPoint(const Vector3& world) const;
};

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };

class Light : public Component {
  ENGINE_COMPONENT(Light)
 public:
  bool WantsUpdate() const override { return false; }
  LightType type = LightType::Directional;
  Color color = Color::White();
  bool useColorTemperature = false;
  float colorTemperature = 6570;
  float intensity = 1;
  float bounceIntensity = 1;
  // Enabled lights on active objects of the loaded scenes, scene by scene, depth first.
  static std::vector<Light*> FindAll();
};

// The scene-wide settings; one set per process.
struct RenderSettings {
  static inline std::shared_ptr<Material> skybox;
  static inline int ambientMode = 0;
  static inline float ambientIntensity = 1;
  static inline Color ambientLight{0.212f, 0.227f, 0.259f, 1};
  static inline Color ambientEquatorColor{0.114f, 0.125f, 0.133f, 1};
  static inline Color ambientGroundColor{0.047f, 0.043f, 0.035f, 1};
  static inline Color ambientSkyColor{0.212f, 0.227f, 0.259f, 1};
  static inline int defaultReflectionMode = 0;
  static inline int defaultReflectionResolution = 128;
  static inline int reflectionBounces = 1;
  static inline float reflectionIntensity = 1;
  static inline std::shared_ptr<Texture> customReflection;
  static inline bool fog = false;
  static inline int fogMode = 3;
  static inline Color fogColor{0.5f, 0.5f, 0.5f, 1};
  static inline float fogDensity = 0.01f;
  static inline float fogStartDistance = 0;
  static inline float fogEndDistance = 300;
  static inline float flareFadeSpeed = 3;
  static inline float flareStrength = 1;
  static inline float haloStrength = 0.5f;
  // Times the environment lighting was asked to refresh.
  static inline int environmentUpdates = 0;
  static void UpdateEnvironment() { ++environmentUpdates; }
  // Back to the defaults above.
  static void Reset();
};

}  // namespace engine
