/*
 * Moves lighting between the engine's global state and a trait serialized as JSON. Two tables pair
 * each key with the place of its value, and Capture and Apply walk the same tables, so a new entry
 * is both saved and restored. The skybox, the reflection texture and the light's rotation don't
 * fit the tables and are handled by hand on both sides. Apply checks the data before it writes
 * anything and refreshes the environment at the end.
 */
#include "core/lighting_context.h"

#include "core/asset_source.h"
#include "core/json.h"
#include "core/trait.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/transform.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

namespace moxa {

namespace {
using engine::Color;
using engine::RenderSettings;

// With several directional lights the order of FindAll decides which one counts. Null makes
// Capture leave out the light's keys and Apply skip them.
engine::Light* MainLight() {
  for (auto* l : engine::Light::FindAll())
    if (l->type == engine::LightType::Directional) return l;
  return nullptr;
}

// Brings an angle into the range from 0 up to but not including 360: -90 gives 270 and 725 gives
// 5. A tiny negative angle plus 360 can round to exactly 360 as a float, which the last line turns
// into 0.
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
// Alpha is fixed at 1 because PutColor doesn't store it.
Color ColorOf(const Trait& t, const std::string& key) {
  return {F(t, key + "_R"), F(t, key + "_G"), F(t, key + "_B"), 1};
}

// The values kept, each under its key: Capture writes every one, Apply reads every one back.
// A colour is kept as three keys, <key>_R, _G and _B.
struct Setting {
  const char* key;
  std::variant<int*, float*, bool*, Color*> place;  // the render settings are static
};
// The keys are part of the stored form. After renaming one, data captured earlier reads as that
// setting's default.
const Setting kSettings[] = {
    {"AmbientMode", &RenderSettings::ambientMode},
    {"AmbientIntensity", &RenderSettings::ambientIntensity},
    {"AmbientLight", &RenderSettings::ambientLight},
    {"AmbientEquatorColor", &RenderSettings::ambientEquatorColor},
    {"AmbientGroundColor", &RenderSettings::ambientGroundColor},
    {"AmbientSkyColor", &RenderSettings::ambientSkyColor},
    {"ReflectionMode", &RenderSettings::defaultReflectionMode},
    {"ReflectionResolution", &RenderSettings::defaultReflectionResolution},
    {"ReflectionBounces", &RenderSettings::reflectionBounces},
    {"ReflectionIntensity", &RenderSettings::reflectionIntensity},
    {"Fog", &RenderSettings::fog},
    {"FogMode", &RenderSettings::fogMode},
    {"FogColor", &RenderSettings::fogColor},
    {"FogDensity", &RenderSettings::fogDensity},
    {"FogEndDistance", &RenderSettings::fogEndDistance},
    {"FogStartDistance", &RenderSettings::fogStartDistance},
    {"FlareFadeSpeed", &RenderSettings::flareFadeSpeed},
    {"FlareStrength", &RenderSettings::flareStrength},
    {"HaloStrength", &RenderSettings::haloStrength},
};

// Holds pointers to members, not addresses, because the light is looked up anew on each Capture or
// Apply.
struct LightValue {
  const char* key;
  std::variant<float engine::Light::*, bool engine::Light::*, Color engine::Light::*> place;
};
// The key "MainLight" holds the light's colour, so it is stored as MainLight_R, MainLight_G and
// MainLight_B.
const LightValue kLightValues[] = {
    {"MainLight", &engine::Light::color},
    {"MainLightUseColorTemperature", &engine::Light::useColorTemperature},
    {"MainLightColorTemperature", &engine::Light::colorTemperature},
    {"MainLightIntensity", &engine::Light::intensity},
    {"MainLightBounceIntensity", &engine::Light::bounceIntensity},
};

template <class T>
void Put(Trait& t, const std::string& key, const T& value) {
  if constexpr (std::is_same_v<T, Color>)
    PutColor(t, key, value);
  else
    t.SetProperty(key, value);
}

// The type of the destination picks the way the value is read, so a stored 2.7 becomes 2 in an int
// setting and stays 2.7 in a float one.
template <class T>
void Take(const Trait& t, const std::string& key, T& value) {
  if constexpr (std::is_same_v<T, Color>)
    value = ColorOf(t, key);
  else if constexpr (std::is_same_v<T, bool>)
    value = t.GetProperty<bool>(key);
  else if constexpr (std::is_same_v<T, int>)
    value = I(t, key);
  else
    value = F(t, key);
}
}  // namespace

void LightingContext::Capture() {
  Trait t;
  // Just the asset's name is kept, not its content. With no skybox set the key is left out, and
  // Apply then keeps whatever skybox is current.
  if (RenderSettings::skybox) t.SetProperty("Skybox", RenderSettings::skybox->name);
  if (RenderSettings::customReflection) t.SetProperty("ReflectionTexture", RenderSettings::customReflection->name);
  for (const Setting& s : kSettings) std::visit([&](auto* place) { Put(t, s.key, *place); }, s.place);
  if (engine::Light* light = MainLight()) {
    for (const LightValue& v : kLightValues) std::visit([&](auto place) { Put(t, v.key, light->*place); }, v.place);
    engine::Vector3 e = light->transform()->eulerAngles();
    t.SetProperty("MainLightRot_X", Positive(e.x));
    t.SetProperty("MainLightRot_Y", Positive(e.y));
    t.SetProperty("MainLightRot_Z", Positive(e.z));
  }
  data = t.Serialize().dump();
}

bool LightingContext::Apply() const {
  JSONNode form = engine::ParseJson<JSONNode>(data);
  // Rejects the JSON literal null as well as text that can't be parsed.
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
      // The shader is the one thing read from the asset. Without a usable "shader" text the new
      // material still becomes the skybox, with just its name set.
      if (m.is_object() && m.contains("shader") && m["shader"].is_string())
        material->shader = engine::Shader::Register(m["shader"].get<std::string>());
      RenderSettings::skybox = material;
    }
  }
  for (const Setting& s : kSettings) std::visit([&](auto* place) { Take(t, s.key, *place); }, s.place);
  if (auto tex = t.GetProperty<std::optional<std::string>>("ReflectionTexture"); tex && !tex->empty() && source) {
    // The bytes serve as a test that the asset exists; the texture itself is made from the name
    // alone.
    if (source->LoadBytes(*tex, asset_type::kTexture))
      RenderSettings::customReflection = std::make_shared<engine::Texture>(engine::Texture{*tex});
  }
  if (engine::Light* light = MainLight()) {
    for (const LightValue& v : kLightValues) std::visit([&](auto place) { Take(t, v.key, light->*place); }, v.place);
    light->transform()->SetEulerAngles({F(t, "MainLightRot_X"), F(t, "MainLightRot_Y"), F(t, "MainLightRot_Z")});
  }
  // Comes last so that it runs with the new skybox, ambient and reflection values in place.
  RenderSettings::UpdateEnvironment();
  return true;
}

}  // namespace moxa
