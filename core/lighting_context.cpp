#include "core/lighting_context.h"

#include "core/asset_source.h"
#include "core/json.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/transform.h"

#include <cmath>
#include <set>

namespace moxa {

namespace {
using engine::Color;
using engine::RenderSettings;

// The tags of the trait kinds of the object JSON form.
const std::set<std::string, std::less<>> kTraitTags = {"Trait", "Carta", "Gear", "Item", "Laurel", "Relic", "Unit", "Profile"};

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

void PutColor(JSONNode& p, const std::string& key, const Color& c) {
  p[key + "_R"] = c.r;
  p[key + "_G"] = c.g;
  p[key + "_B"] = c.b;
}

// Missing or not a number reads 0, as a trait's typed reads do.
double Num(const JSONNode& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_number() ? it->get<double>() : 0;
}
float F(const JSONNode& p, const char* key) { return static_cast<float>(Num(p, key)); }
int I(const JSONNode& p, const char* key) { return static_cast<int>(std::trunc(Num(p, key))); }
bool B(const JSONNode& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_boolean() && it->get<bool>();
}
std::string S(const JSONNode& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}
Color ColorOf(const JSONNode& p, const std::string& key) {
  return {F(p, (key + "_R").c_str()), F(p, (key + "_G").c_str()), F(p, (key + "_B").c_str()), 1};
}
}  // namespace

void LightingContext::Capture() {
  JSONNode p = JSONNode::object();
  if (RenderSettings::skybox) p["Skybox"] = RenderSettings::skybox->name;
  p["AmbientMode"] = RenderSettings::ambientMode;
  p["AmbientIntensity"] = RenderSettings::ambientIntensity;
  PutColor(p, "AmbientLight", RenderSettings::ambientLight);
  PutColor(p, "AmbientEquatorColor", RenderSettings::ambientEquatorColor);
  PutColor(p, "AmbientGroundColor", RenderSettings::ambientGroundColor);
  PutColor(p, "AmbientSkyColor", RenderSettings::ambientSkyColor);
  p["ReflectionMode"] = RenderSettings::defaultReflectionMode;
  p["ReflectionResolution"] = RenderSettings::defaultReflectionResolution;
  p["ReflectionBounces"] = RenderSettings::reflectionBounces;
  p["ReflectionIntensity"] = RenderSettings::reflectionIntensity;
  if (RenderSettings::customReflection) p["ReflectionTexture"] = RenderSettings::customReflection->name;
  p["Fog"] = RenderSettings::fog;
  p["FogMode"] = RenderSettings::fogMode;
  PutColor(p, "FogColor", RenderSettings::fogColor);
  p["FogDensity"] = RenderSettings::fogDensity;
  p["FogEndDistance"] = RenderSettings::fogEndDistance;
  p["FogStartDistance"] = RenderSettings::fogStartDistance;
  p["FlareFadeSpeed"] = RenderSettings::flareFadeSpeed;
  p["FlareStrength"] = RenderSettings::flareStrength;
  p["HaloStrength"] = RenderSettings::haloStrength;
  if (engine::Light* light = MainLight()) {
    PutColor(p, "MainLight", light->color);
    p["MainLightUseColorTemperature"] = light->useColorTemperature;
    p["MainLightColorTemperature"] = light->colorTemperature;
    p["MainLightIntensity"] = light->intensity;
    p["MainLightBounceIntensity"] = light->bounceIntensity;
    engine::Vector3 e = light->transform()->eulerAngles();
    p["MainLightRot_X"] = Positive(e.x);
    p["MainLightRot_Y"] = Positive(e.y);
    p["MainLightRot_Z"] = Positive(e.z);
  }
  JSONNode form = JSONNode::object();
  form["Type"] = "Trait";
  form["Identifier"] = nullptr;
  form["Properties"] = std::move(p);
  data = form.dump();
}

bool LightingContext::Apply() const {
  JSONNode form = JSONNode::parse(data, nullptr, false);
  if (form.is_discarded() || form.is_null()) {
    engine::Log::Error(std::string(kInvalidData));
    return false;
  }
  auto type = form.is_object() ? form.find("Type") : form.end();
  if (!form.is_object() || type == form.end() || !type->is_string() || !kTraitTags.count(type->get<std::string>())) {
    engine::Log::Error(std::string(kInvalidTrait));
    return false;
  }
  static const JSONNode kNone = JSONNode::object();
  auto props = form.find("Properties");
  if (props == form.end() || !props->is_object()) engine::Log::Error("Could not deserialize properties.");
  const JSONNode& p = props != form.end() && props->is_object() ? *props : kNone;

  AssetSource* source = AssetSource::Current();
  if (std::string sky = S(p, "Skybox"); !sky.empty() && source) {
    if (auto bytes = source->LoadBytes(sky, asset_type::kMaterial)) {
      auto material = std::make_shared<engine::Material>();
      material->name = sky;
      JSONNode m = JSONNode::parse(*bytes, nullptr, false);
      if (m.is_object() && m.contains("shader") && m["shader"].is_string())
        material->shader = engine::Shader::Register(m["shader"].get<std::string>());
      RenderSettings::skybox = material;
    }
  }
  RenderSettings::ambientMode = I(p, "AmbientMode");
  RenderSettings::ambientIntensity = F(p, "AmbientIntensity");
  RenderSettings::ambientLight = ColorOf(p, "AmbientLight");
  RenderSettings::ambientEquatorColor = ColorOf(p, "AmbientEquatorColor");
  RenderSettings::ambientGroundColor = ColorOf(p, "AmbientGroundColor");
  RenderSettings::ambientSkyColor = ColorOf(p, "AmbientSkyColor");
  RenderSettings::defaultReflectionMode = I(p, "ReflectionMode");
  RenderSettings::defaultReflectionResolution = I(p, "ReflectionResolution");
  RenderSettings::reflectionBounces = I(p, "ReflectionBounces");
  RenderSettings::reflectionIntensity = F(p, "ReflectionIntensity");
  if (std::string tex = S(p, "ReflectionTexture"); !tex.empty() && source) {
    if (source->LoadBytes(tex, asset_type::kTexture))
      RenderSettings::customReflection = std::make_shared<engine::Texture>(engine::Texture{tex});
  }
  RenderSettings::fog = B(p, "Fog");
  RenderSettings::fogMode = I(p, "FogMode");
  RenderSettings::fogColor = ColorOf(p, "FogColor");
  RenderSettings::fogDensity = F(p, "FogDensity");
  RenderSettings::fogEndDistance = F(p, "FogEndDistance");
  RenderSettings::fogStartDistance = F(p, "FogStartDistance");
  RenderSettings::flareFadeSpeed = F(p, "FlareFadeSpeed");
  RenderSettings::flareStrength = F(p, "FlareStrength");
  RenderSettings::haloStrength = F(p, "HaloStrength");
  if (engine::Light* light = MainLight()) {
    light->color = ColorOf(p, "MainLight");
    light->useColorTemperature = B(p, "MainLightUseColorTemperature");
    light->colorTemperature = F(p, "MainLightColorTemperature");
    light->intensity = F(p, "MainLightIntensity");
    light->bounceIntensity = F(p, "MainLightBounceIntensity");
    light->transform()->SetEulerAngles({F(p, "MainLightRot_X"), F(p, "MainLightRot_Y"), F(p, "MainLightRot_Z")});
  }
  RenderSettings::UpdateEnvironment();
  return true;
}

}  // namespace moxa
