#pragma once
// The UI kit's image components: three images that draw with a material of their own per
// element (MOXA.Imago, MOXA.RawImago, MOXA.ReImage), a textured quad for 3D scenes
// (MOXA.RawImage3D) and an invisible touch area (MOXA.NoOpGraphic).
//
// An image element writes its values into its own material when it starts and in the update
// after a property changed: at most once a frame however many changed, never in every frame.
// The material is a copy of the one the element would otherwise draw with, made on first
// request and never shared, so one element's values never reach another. The stencil values
// follow the nearest mask above at each refresh.
#include "engine/math.h"
#include "engine/material.h"
#include "engine/reflection.h"
#include "engine/rendering.h"
#include "engine/ui/graphic.h"

#include <memory>
#include <string_view>

namespace moxa {

// The element's own material: a copy of an element starts without one, so two elements
// never share it.
struct OwnMaterial {
  OwnMaterial() = default;
  OwnMaterial(const OwnMaterial&) {}
  OwnMaterial& operator=(const OwnMaterial&) { return *this; }
  std::shared_ptr<engine::Material> material;
};

class Imago : public engine::ui::Image {
  ENGINE_COMPONENT(Imago)
 public:
  OwnMaterial _material;
  bool _requireRefresh = true;
  bool _doubleSided = true;
  engine::Color _glowColor = engine::Color::White();
  float _glowIntensity = 0;
  float _greyscaleLuminosity = 0;
  float _greyscaleBlend = 0;
  engine::Color _greyscaleTint = engine::Color::White();

  bool DoubleSided() const { return _doubleSided; }
  void SetDoubleSided(bool v) { Changed(_doubleSided, v); }
  engine::Color GlowColor() const { return _glowColor; }
  void SetGlowColor(engine::Color v) { Changed(_glowColor, v); }
  float GlowIntensity() const { return _glowIntensity; }
  void SetGlowIntensity(float v) { Changed(_glowIntensity, v); }
  float GreyscaleLuminosity() const { return _greyscaleLuminosity; }
  void SetGreyscaleLuminosity(float v) { Changed(_greyscaleLuminosity, v); }
  float GreyscaleBlend() const { return _greyscaleBlend; }
  void SetGreyscaleBlend(float v) { Changed(_greyscaleBlend, v); }
  engine::Color GreyscaleTint() const { return _greyscaleTint; }
  void SetGreyscaleTint(engine::Color v) { Changed(_greyscaleTint, v); }

  bool WantsUpdate() const override { return true; }
  // Writes every value and the stencil into the element's material.
  void Refresh();
  std::shared_ptr<const engine::Material> materialForRendering() override;

 protected:
  void Start() override { Refresh(); }
  void Update() override;

 private:
  template <typename T>
  void Changed(T& field, const T& value) {
    field = value;
    _requireRefresh = true;
  }
};

class RawImago : public engine::ui::RawImage {
  ENGINE_COMPONENT(RawImago)
 public:
  OwnMaterial _material;
  bool _requireRefresh = true;
  bool _doubleSided = true;
  float _greyscaleLuminosity = 0;
  float _greyscaleBlend = 0;
  engine::Color _greyscaleTint = engine::Color::White();

  bool DoubleSided() const { return _doubleSided; }
  void SetDoubleSided(bool v) { Changed(_doubleSided, v); }
  float GreyscaleLuminosity() const { return _greyscaleLuminosity; }
  void SetGreyscaleLuminosity(float v) { Changed(_greyscaleLuminosity, v); }
  float GreyscaleBlend() const { return _greyscaleBlend; }
  void SetGreyscaleBlend(float v) { Changed(_greyscaleBlend, v); }
  engine::Color GreyscaleTint() const { return _greyscaleTint; }
  void SetGreyscaleTint(engine::Color v) { Changed(_greyscaleTint, v); }

  bool WantsUpdate() const override { return true; }
  void Refresh();
  std::shared_ptr<const engine::Material> materialForRendering() override;

 protected:
  void Start() override { Refresh(); }
  void Update() override;

 private:
  template <typename T>
  void Changed(T& field, const T& value) {
    field = value;
    _requireRefresh = true;
  }
};

// The battle HUD shows a progress tier as reached (Saturation 1) or still ahead (0).
class ReImage : public engine::ui::Image {
  ENGINE_COMPONENT(ReImage)
 public:
  OwnMaterial _material;
  bool _requireRefresh = true;
  bool _doubleSided = true;
  float _saturation = 1;

  bool DoubleSided() const { return _doubleSided; }
  void SetDoubleSided(bool v) {
    _doubleSided = v;
    _requireRefresh = true;
  }
  float Saturation() const { return _saturation; }
  void SetSaturation(float v) {
    _saturation = v;
    _requireRefresh = true;
  }

  bool WantsUpdate() const override { return true; }
  void Refresh();
  std::shared_ptr<const engine::Material> materialForRendering() override;

 protected:
  void Start() override { Refresh(); }
  void Update() override;
};

// A quad in a 3D scene showing a texture through a mask, on an object with a mesh renderer.
class RawImage3D : public engine::Component {
  ENGINE_COMPONENT(RawImage3D)
 public:
  static constexpr std::string_view kNoRenderer = "<MOXA.RawImage3D> No mesh renderer found.";
  static constexpr std::string_view kUnknownMaterial = "<MOXA.RawImage3D> Unknown material ";

  engine::Ref<engine::MeshRenderer> _renderer;
  engine::AssetRef _serializedMaterial;    // type "material"
  engine::AssetRef _serializedDiffuseMap;  // type "texture"
  engine::AssetRef _serializedMask;        // type "texture"
  engine::Rect _uvRect{0, 0, 1, 1};

  const engine::AssetRef& Material() const { return _serializedMaterial; }
  // Stores it and initialises again: a fresh copy, without the textures set before.
  void SetMaterial(const engine::AssetRef& material);
  const engine::AssetRef& DiffuseMap() const { return _serializedDiffuseMap; }
  void SetDiffuseMap(const engine::AssetRef& texture);
  const engine::AssetRef& Mask() const { return _serializedMask; }
  void SetMask(const engine::AssetRef& texture);
  engine::Rect UVRect() const { return _uvRect; }
  // "_UVRect" as (x, y, x + width, y + height).
  void SetUVRect(engine::Rect rect);

  // Finds the mesh renderer and, with a material set, gives the renderer a new copy of it.
  void Initialize();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;

 private:
  void WriteTexture(std::string_view property, const engine::AssetRef& texture);
};

// Draws nothing and still takes touches over its rectangle.
class NoOpGraphic : public engine::ui::Graphic {
  ENGINE_COMPONENT(NoOpGraphic)
 public:
  void SetVerticesDirty() override {}
  void SetMaterialDirty() override {}

 protected:
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override { vh.Clear(); }
};

}  // namespace moxa
