#pragma once
// Shaders by name, textures by name, and materials: a shader with a bag of named properties
// (floats, colours, vectors, textures) that the shader reads. Nothing is drawn headless; the
// properties are what code and tests read back. A copy of a material is a new material with
// the same values: changing one never changes the other.
//
//   auto own = std::make_shared<engine::Material>(*engine::Material::DefaultUI());
//   own->SetFloat("_Saturation", 0);
#include "engine/math.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct Shader {
  std::string name;
  // Shaders known by name; a material re-bound to a name nobody registered keeps its own.
  static std::shared_ptr<Shader> Find(std::string_view name);
  static std::shared_ptr<Shader> Register(std::string name);
  static void Clear();
};

struct Texture {
  std::string name;
};

class Material {
 public:
  static constexpr std::string_view kDefaultUIName = "Default UI Material";
  static constexpr std::string_view kDefaultUIShader = "UI/Default";

  Material(std::string name = {}, std::shared_ptr<Shader> shader = nullptr)
      : name(std::move(name)), shader(std::move(shader)) {}
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  std::string name;
  std::shared_ptr<Shader> shader;

  bool HasProperty(std::string_view property) const;
  // A missing property, or one of another kind, reads as 0, black-transparent, zero or null.
  void SetFloat(std::string_view property, float value);
  float GetFloat(std::string_view property) const;
  void SetColor(std::string_view property, Color value);
  Color GetColor(std::string_view property) const;
  void SetVector(std::string_view property, Vector4 value);
  Vector4 GetVector(std::string_view property) const;
  // Null clears the slot (the property stays, holding no texture).
  void SetTexture(std::string_view property, std::shared_ptr<const Texture> value);
  std::shared_ptr<const Texture> GetTexture(std::string_view property) const;
  // Names of the properties set, in name order.
  std::vector<std::string> PropertyNames() const;
  // Bumped by every Set, so a reader can tell whether anything was written since.
  std::uint64_t version() const { return version_; }

  // The material UI graphics draw with when they name none (shader "UI/Default", the
  // stencil left open: "_Stencil" 0, "_StencilComp" 8, "_StencilOp" 0, "_StencilReadMask" and
  // "_StencilWriteMask" 255, "_ColorMask" 15). Shared: copy it before changing anything.
  static std::shared_ptr<const Material> DefaultUI();

  // Materials by asset name: registered ones first, then the loader (the archives), each
  // loaded once and shared. Null when neither knows the name.
  using Loader = std::function<std::shared_ptr<const Material>(std::string_view name)>;
  static void SetLoader(Loader loader);
  static void Register(const std::string& assetName, std::shared_ptr<const Material> material);
  static std::shared_ptr<const Material> Find(std::string_view assetName);
  static void ClearCache();

 private:
  using Value = std::variant<float, Color, Vector4, std::shared_ptr<const Texture>>;
  template <typename T>
  T Read(std::string_view property, T fallback) const;
  void Write(std::string_view property, Value value);
  std::map<std::string, Value, std::less<>> properties_;
  std::uint64_t version_ = 0;
};

}  // namespace engine
