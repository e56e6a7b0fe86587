/*
 * Keeps typed values under property names in each material, and a process-wide table of materials
 * by asset name. The typed setters and getters go through Write and Read, so the replacement,
 * version and fallback rules live in those two. Find answers from the table first and turns to the
 * loader on a miss, storing what it returns; SetLoader must come before the first lookup that
 * needs loading.
 */
#include "engine/material.h"

namespace engine {

namespace {
struct MaterialLibrary {
  std::map<std::string, std::shared_ptr<const Material>, std::less<>> byName;
  Material::Loader loader;
};
MaterialLibrary& Library() {
  static MaterialLibrary library;
  return library;
}
}  // namespace

bool Material::HasProperty(std::string_view property) const { return properties_.find(property) != properties_.end(); }

// A value of another kind makes get_if return null, so it reads as the fallback just like a
// missing property: GetColor on a stored float gives Color::Clear().
template <typename T>
T Material::Read(std::string_view property, T fallback) const {
  auto it = properties_.find(property);
  if (it == properties_.end()) return fallback;
  const T* v = std::get_if<T>(&it->second);
  return v ? *v : fallback;
}

// An overwrite may change the kind as well as the value. The version rises even when the same
// value is written again.
void Material::Write(std::string_view property, Value value) {
  auto it = properties_.find(property);
  if (it == properties_.end())
    properties_.emplace(std::string(property), std::move(value));
  else
    it->second = std::move(value);
  ++version_;
}

void Material::SetFloat(std::string_view property, float value) { Write(property, value); }
float Material::GetFloat(std::string_view property) const { return Read<float>(property, 0.0f); }
void Material::SetColor(std::string_view property, Color value) { Write(property, value); }
Color Material::GetColor(std::string_view property) const { return Read<Color>(property, Color::Clear()); }
void Material::SetVector(std::string_view property, Vector4 value) { Write(property, value); }
Vector4 Material::GetVector(std::string_view property) const { return Read<Vector4>(property, Vector4(0)); }
void Material::SetTexture(std::string_view property, std::shared_ptr<const Texture> value) {
  Write(property, std::move(value));
}
std::shared_ptr<const Texture> Material::GetTexture(std::string_view property) const {
  return Read<std::shared_ptr<const Texture>>(property, nullptr);
}

std::vector<std::string> Material::PropertyNames() const {
  std::vector<std::string> out;
  out.reserve(properties_.size());
  for (const auto& [name, value] : properties_) out.push_back(name);
  return out;
}

// Built once, on the first call. The six setters leave its version at 6, and a copy carries on
// from that count, not from 0.
std::shared_ptr<const Material> Material::DefaultUI() {
  static const std::shared_ptr<const Material> material = [] {
    auto m = std::make_shared<Material>(std::string(kDefaultUIName), Shader::Register(std::string(kDefaultUIShader)));
    m->SetFloat("_Stencil", 0);
    m->SetFloat("_StencilComp", 8);
    m->SetFloat("_StencilOp", 0);
    m->SetFloat("_StencilReadMask", 255);
    m->SetFloat("_StencilWriteMask", 255);
    m->SetFloat("_ColorMask", 15);
    return m;
  }();
  return material;
}

void Material::SetLoader(Loader loader) { Library().loader = std::move(loader); }

void Material::Register(const std::string& assetName, std::shared_ptr<const Material> material) {
  if (material)
    Library().byName[assetName] = std::move(material);
  else
    Library().byName.erase(assetName);
}

// A null from the loader isn't stored, so the next lookup of that name asks again. An empty name
// never reaches the loader, but is found if registered.
std::shared_ptr<const Material> Material::Find(std::string_view assetName) {
  auto& library = Library();
  auto it = library.byName.find(assetName);
  if (it != library.byName.end()) return it->second;
  if (!library.loader || assetName.empty()) return nullptr;
  auto m = library.loader(assetName);
  if (m) library.byName[std::string(assetName)] = m;
  return m;
}

// Drops registered materials along with loaded ones and keeps the loader. Holders of a shared
// pointer keep their material.
void Material::ClearCache() { Library().byName.clear(); }

}  // namespace engine
