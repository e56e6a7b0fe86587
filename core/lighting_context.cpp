#include "core/lighting_context.h"

#include "core/asset_source.h"
#include "core/json.h"
#include "core/trait.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/transform.h"

#include <cmath>

namespace moxa {

namespace {
using engine::Color;
using engine::RenderSettings;

engine::Light* MainLight() {
  for (auto* l : engine::Light::FindAll())
    if (l->type == engine::LightType::Directional) return l;
  return nullptr;
}

float Positive(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360;
  return d >= 360 ? 0 : d;
}

void PutColor(Trait& t, const std::string& key, const Color& c) {
  t.SetProperty(key + "_R", c.r);
  t.SetProperty(key + "_G", c.g);
  t.SetProperty(key + "_B", c.b);
}

// Missing keys read as the trait's defaults: 0, false, no text.
float F(const Trait& t, std::string_view key) { return static_cast<float>(t.GetProperty<double>(key)); }
// Enumerations and counts are truncated, not rounded as the trait's integer reads do.
int I(const Trait& t, std::string_view key) { return static_cast<int>(std::trunc(t.GetProperty<double>(key))); }
Color ColorOf(const Trait& t, const std::string& key) {
  return {F(t, key + "_R"), F(t, key + "_G"), F(t, key + "_B"), 1};
}
}  // namespace

void LightingContext::Capture() {
  Trait t;
  if (RenderSettings::skybox) t.SetProperty("Skybox", RenderSettings::skybox->name);
  t.SetProperty("AmbientMode", RenderSettings::ambientMode);
  t.SetProperty("AmbientIntensity", RenderSettings::ambientIntensity);
  PutColor(t, "AmbientLight", RenderSettings::ambientLight);
  PutColor(t, "AmbientEquatorColor", RenderSettings::ambientEquatorColor);
  PutColor(t, "AmbientGroundColor", RenderSettings::ambientGroundColor);
  PutColor(t, "AmbientSkyColor", RenderSettings::ambientSkyColor);
  t.SetProperty("ReflectionMode", RenderSettings::defaultReflectionMode);
  t.SetProperty("ReflectionResolution", RenderSettings::defaultReflectionResolution);
  t.SetProperty("ReflectionBounces", RenderSettings::reflectionBounces);
  t.SetProperty("ReflectionIntensity", RenderSettings::reflectionIntensity);
  if (RenderSettings::customReflection) t.SetProperty("ReflectionTexture", RenderSettings::customReflection->name);
  t.SetProperty("Fog", RenderSettings::fog);
  t.SetProperty("FogMode", RenderSettings::fogMode);
  PutColor(t, "FogColor", RenderSettings::fogColor);
  t.SetProperty("FogDensity", RenderSettings::fogDensity);
  t.SetProperty("FogEndDistance", RenderSettings::fogEndDistance);
  t.SetProperty("FogStartDistance", RenderSettings::fogStartDistance);
  t.SetProperty("FlareFadeSpeed", RenderSettings::flareFadeSpeed);
  t.SetProperty("FlareStrength", RenderSettings::flareStrength);
  t.SetProperty("HaloStrength", RenderSettings::haloStrength);
  if (engine::Light* light = MainLight()) {
    PutColor(t, "MainLight", light->color);
    t.SetProperty("MainLightUseColorTemperature", light->useColorTemperature);
    t.SetProperty("MainLightColorTemperature", light->colorTemperature);
    t.SetProperty("MainLightIntensity", light->intensity);
    t.SetProperty("MainLightBounceIntensity", light->bounceIntensity);
    engine::Vector3 e = light->transform()->eulerAngles();
    t.SetProperty("MainLightRot_X", Positive(e.x));
    t.SetProperty("MainLightRot_Y", Positive(e.y));
    t.SetProperty("MainLightRot_Z", Positive(e.z));
  }
  data = t.Serialize().dump();
}

bool LightingContext::Apply() const {
  JSONNode form = engine::ParseJson<JSONNode>(data);
  if (form.is_discarded() || form.is_null()) {
    engine::Log::Error(std::string(kInvalidData));
    return false;
  }
  auto trait = std::dynamic_pointer_cast<Trait>(Kernel::Create(form));
  if (!trait) {
    engine::Log::Error(std::string(kInvalidTrait));
    return false;
  }
  const Trait& t = *trait;

  AssetSource* source = AssetSource::Current();
  if (auto sky = t.GetProperty<std::optional<std::string>>("Skybox"); sky && !sky->empty() && source) {
    if (auto bytes = source->LoadBytes(*sky, asset_type::kMaterial)) {
      auto material = std::make_shared<engine::Material>();
      material->name = *sky;
      JSONNode m = engine::ParseJson<JSONNode>(*bytes);
      if (m.is_object() && m.contains("shader") && m["shader"].is_string())
        material->shader = engine::Shader::Register(m["shader"].get<std::string>());
      RenderSettings::skybox = material;
    }
  }
  RenderSettings::ambientMode = I(t, "AmbientMode");
  RenderSettings::ambientIntensity = F(t, "AmbientIntensity");
  RenderSettings::ambientLight = ColorOf(t, "AmbientLight");
  RenderSettings::ambientEquatorColor = ColorOf(t, "AmbientEquatorColor");
  RenderSettings::ambientGroundColor = ColorOf(t, "AmbientGroundColor");
  RenderSettings::ambientSkyColor = ColorOf(t, "AmbientSkyColor");
  RenderSettings::defaultReflectionMode = I(t, "ReflectionMode");
  RenderSettings::defaultReflectionResolution = I(t, "ReflectionResolution");
  RenderSettings::reflectionBounces = I(t, "ReflectionBounces");
  RenderSettings::reflectionIntensity = F(t, "ReflectionIntensity");
  if (auto tex = t.GetProperty<std::optional<std::string>>("ReflectionTexture"); tex && !tex->empty() && source) {
    if (source->LoadBytes(*tex, asset_type::kTexture))
      RenderSettings::customReflection = std::make_shared<engine::Texture>(engine::Texture{*tex});
  }
  RenderSettings::fog = t.GetProperty<bool>("Fog");
  RenderSettings::fogMode = I(t, "FogMode");
  RenderSettings::fogColor = ColorOf(t, "FogColor");
  RenderSettings::fogDensity = F(t, "FogDensity");
  RenderSettings::fogEndDistance = F(t, "FogEndDistance");
  RenderSettings::fogStartDistance = F(t, "FogStartDistance");
  RenderSettings::flareFadeSpeed = F(t, "FlareFadeSpeed");
  RenderSettings::flareStrength = F(t, "FlareStrength");
  RenderSettings::haloStrength = F(t, "HaloStrength");
  if (engine::Light* light = MainLight()) {
    light->color = ColorOf(t, "MainLight");
    light->useColorTemperature = t.GetProperty<bool>("MainLightUseColorTemperature");
    light->colorTemperature = F(t, "MainLightColorTemperature");
    light->intensity = F(t, "MainLightIntensity");
    light->bounceIntensity = F(t, "MainLightBounceIntensity");
    light->transform()->SetEulerAngles({F(t, "MainLightRot_X"), F(t, "MainLightRot_Y"), F(t, "MainLightRot_Z")});
  }
  RenderSettings::UpdateEnvironment();
  return true;
}

}  // namespace moxa
