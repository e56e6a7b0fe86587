#include "engine/rendering.h"

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/type_registrations.h"
#include "engine/scene.h"

#include <map>

namespace engine {

namespace {
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Shaders() {
  static std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
  return shaders;
}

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

std::shared_ptr<Shader> Shader::Register(std::string name) {
  auto& slot = Shaders()[name];
  if (!slot) slot = std::make_shared<Shader>(Shader{std::move(name)});
  return slot;
}

void Shader::Clear() { Shaders().clear(); }

Camera* Camera::main() {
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
  r.RegisterEnum<LightType>("LightType", {{"Spot", LightType::Spot},
                                          {"Directional", LightType::Directional},
                                          {"Point", LightType::Point},
                                          {"Area", LightType::Area}});
  r.Register<Camera>();
  r.Register<Light>()
      .Field("type", &Light::type)
      .Field("color", &Light::color)
      .Field("useColorTemperature", &Light::useColorTemperature)
      .Field("colorTemperature", &Light::colorTemperature)
      .Field("intensity", &Light::intensity)
      .Field("bounceIntensity", &Light::bounceIntensity);
  r.Register<Renderer>();
  r.Register<Terrain>();
}

}  // namespace engine
