/*
 * Keeps the drawing values of each image element in a private material, and feeds a mesh
 * renderer's material for the 3D quad. On the image side a setter stores its value and raises a
 * flag; the next update clears the flag and rewrites all values along with the stencil. A mask
 * that changes by itself raises no flag here, so the element keeps the earlier stencil until
 * another refresh. The 3D quad has no update step: its setters write straight to the renderer's
 * material.
 */
#include "shell/widgets/image_widgets.h"

#include "engine/game_object.h"
#include "engine/log.h"

namespace moxa {

namespace {

// The base material must exist at the first request. The copy is then kept, so later changes to
// the base do not reach it.
engine::Material& Own(engine::ui::Graphic& graphic, OwnMaterial& slot) {
  if (!slot.material) slot.material = std::make_shared<engine::Material>(*graphic.baseMaterial());
  return *slot.material;
}

// Draw where the nearest mask drew, or everywhere when there is none to follow.
void WriteStencil(const engine::ui::Graphic& graphic, engine::Material& m) {
  if (graphic.maskable && graphic.gameObject()) {
    for (const engine::GameObject* g = graphic.gameObject(); g; g = g->parent()) {
      auto* mask = g->GetComponent<engine::ui::Mask>();
      // Disabled masks are passed over and the search goes on upwards.
      if (!mask || !mask->isActiveAndEnabled()) continue;
      if (auto* maskGraphic = g->GetComponent<engine::ui::Graphic>()) {
        auto maskMaterial = maskGraphic->materialForRendering();
        // Reference and read mask are taken from the mask's rendering material, so they match what
        // that mask carries at this moment.
        m.SetFloat("_Stencil", maskMaterial->GetFloat("_Stencil"));
        m.SetFloat("_StencilComp", 3);
        m.SetFloat("_StencilOp", 0);
        m.SetFloat("_StencilReadMask", maskMaterial->GetFloat("_StencilReadMask"));
        m.SetFloat("_StencilWriteMask", 0);
        return;
      }
      // An active mask without a graphic ends the search: the element gets the unmasked values
      // below, even if another mask sits higher up.
      break;
    }
  }
  m.SetFloat("_Stencil", 0);
  m.SetFloat("_StencilComp", 8);
  m.SetFloat("_StencilOp", 0);
  m.SetFloat("_StencilReadMask", 255);
  m.SetFloat("_StencilWriteMask", 255);
}

void WriteGreyscale(engine::Material& m, float luminosity, float blend, engine::Color tint) {
  m.SetFloat("_GreyscaleLuminosity", luminosity);
  m.SetFloat("_GreyscaleBlend", blend);
  m.SetColor("_GreyscaleTintColor", tint);
}

std::shared_ptr<const engine::Texture> TextureOf(const engine::AssetRef& ref) {
  return ref.empty() ? nullptr : std::make_shared<engine::Texture>(engine::Texture{ref.name});
}

}  // namespace

// ---- MOXA.Imago ----

void Imago::Refresh() {
  engine::Material& m = Own(*this, _material);
  m.SetFloat("_CullingOption", _doubleSided ? 0.0f : 2.0f);
  m.SetColor("_GlowColor", _glowColor);
  m.SetFloat("_Glow", _glowIntensity);
  WriteGreyscale(m, _greyscaleLuminosity, _greyscaleBlend, _greyscaleTint);
  WriteStencil(*this, m);
}

// Creates the material if needed but writes no values. Refresh later changes the same object, so a
// holder of this pointer sees the new values.
std::shared_ptr<const engine::Material> Imago::materialForRendering() {
  Own(*this, _material);
  return _material.material;
}

void Imago::Update() {
  if (!_requireRefresh) return;
  _requireRefresh = false;
  Refresh();
}

// ---- MOXA.RawImago ----

void RawImago::Refresh() {
  engine::Material& m = Own(*this, _material);
  m.SetFloat("_CullingOption", _doubleSided ? 0.0f : 2.0f);
  WriteGreyscale(m, _greyscaleLuminosity, _greyscaleBlend, _greyscaleTint);
  WriteStencil(*this, m);
}

std::shared_ptr<const engine::Material> RawImago::materialForRendering() {
  Own(*this, _material);
  return _material.material;
}

void RawImago::Update() {
  if (!_requireRefresh) return;
  _requireRefresh = false;
  Refresh();
}

// ---- MOXA.ReImage ----

void ReImage::Refresh() {
  engine::Material& m = Own(*this, _material);
  m.SetFloat("_DoubleSided", _doubleSided ? 1.0f : 0.0f);
  m.SetFloat("_Saturation", _saturation);
  WriteStencil(*this, m);
}

std::shared_ptr<const engine::Material> ReImage::materialForRendering() {
  Own(*this, _material);
  return _material.material;
}

void ReImage::Update() {
  if (!_requireRefresh) return;
  _requireRefresh = false;
  Refresh();
}

// ---- MOXA.RawImage3D ----

void RawImage3D::Awake() {
  // Must come first: it may replace the renderer's material, and textures written before that
  // would be lost with the old one.
  Initialize();
  WriteTexture("_Diffuse", _serializedDiffuseMap);
  WriteTexture("_Mask", _serializedMask);
}

void RawImage3D::Initialize() {
  _renderer = engine::Ref<engine::MeshRenderer>(GetComponent<engine::MeshRenderer>());
  if (!_renderer) {
    engine::Log::Error(std::string(kNoRenderer));
    return;
  }
  // With no material named, the renderer keeps the one it has, and later texture writes go there.
  if (_serializedMaterial.empty()) return;
  auto found = engine::Material::Find(_serializedMaterial.name);
  if (!found) {
    engine::Log::Error(std::string(kUnknownMaterial) + _serializedMaterial.name);
    return;
  }
  _renderer->SetMaterial(std::make_shared<engine::Material>(*found));
}

// Without a renderer or material nothing is written. An empty reference writes a null texture.
void RawImage3D::WriteTexture(std::string_view property, const engine::AssetRef& texture) {
  engine::MeshRenderer* renderer = _renderer.Get();
  if (auto m = renderer ? renderer->material() : nullptr) m->SetTexture(property, TextureOf(texture));
}

// Call the texture and UV setters after this one, since they write to whichever material is
// current. An unknown name is still stored, while the renderer keeps its previous material.
void RawImage3D::SetMaterial(const engine::AssetRef& material) {
  _serializedMaterial = material;
  Initialize();
}

// Before Awake this only stores the reference, which Awake then writes.
void RawImage3D::SetDiffuseMap(const engine::AssetRef& texture) {
  _serializedDiffuseMap = texture;
  WriteTexture("_Diffuse", texture);
}

void RawImage3D::SetMask(const engine::AssetRef& texture) {
  _serializedMask = texture;
  WriteTexture("_Mask", texture);
}

// A rectangle at (0.25, 0) of size 0.5 by 1 is written as (0.25, 0, 0.75, 1).
void RawImage3D::SetUVRect(engine::Rect rect) {
  _uvRect = rect;
  engine::MeshRenderer* renderer = _renderer.Get();
  if (auto m = renderer ? renderer->material() : nullptr)
    m->SetVector("_UVRect", {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
}

}  // namespace moxa
