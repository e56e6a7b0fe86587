#pragma once
// What a canvas draws: graphics (images, raw images, texts) with a colour and a rectangle,
// and the masks that clip them. Nothing is drawn headless; what matters is what rays hit
// and what the driver reads (sprite names, texts, visibility).
#include "engine/component.h"
#include "engine/material.h"
#include "engine/reflection.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

class Canvas;

// The mesh a graphic hands its canvas: vertices (position in the rectangle's local space,
// colour, texture coordinate) and triangles over them.
class VertexHelper {
 public:
  struct Vertex {
    Vector3 position{0};
    Color color;
    Vector2 uv{0};
  };
  void AddVert(Vector3 position, Color color, Vector2 uv) { vertices_.push_back({position, color, uv}); }
  void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<Vertex> vertices_;
  std::vector<int> indices_;
};

// Lets a ray through at a screen point or not (masks).
class IRaycastFilter {
 public:
  virtual ~IRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screen) const = 0;
};

class Graphic : public Component {
 public:
  Graphic() = default;
  Graphic(const Graphic&) = default;

  Color color = Color::White();
  // Takes part in hit-testing.
  bool raycastTarget = true;
  bool maskable = true;
  AssetRef material;  // type "material"; empty for the default UI material
  // Drawn alpha apart from the colour and canvas groups; toggles fade their check mark so.
  float canvasAlpha = 1;

  bool WantsUpdate() const override { return false; }
  RectTransform* rectTransform() const { return RectOf(gameObject()); }
  // The nearest enabled canvas on this object or above.
  Canvas* canvas() const;

  // Whether a ray at the screen point hits this element: it is active and enabled, the point
  // is inside its rectangle, and every mask and canvas group above lets the ray through (up
  // to a canvas that sorts on its own).
  virtual bool Raycast(Vector2 screen) const;
  // Active, enabled, and with some alpha left after colour, canvasAlpha and canvas groups.
  bool IsVisible() const;

  // Marks the mesh to be built again before it is next read; code that changes what the mesh
  // shows calls it. The material is worked out on each request, so marking it dirty does
  // nothing here; graphics that keep one override it.
  virtual void SetVerticesDirty() { verticesDirty_ = true; }
  virtual void SetMaterialDirty() {}
  void SetAllDirty() {
    SetVerticesDirty();
    SetMaterialDirty();
  }
  // The mesh as last built, built again first when the vertices are dirty.
  const VertexHelper& mesh();

  // The assigned material (Material::Find of `material`), or the default UI material when it
  // names none or one nobody knows; shared, so copy it before changing anything.
  std::shared_ptr<const Material> baseMaterial() const;
  // What the canvas draws the element with: the base material, or on an object with an
  // enabled mask the stencil material that mask writes with (stencil bit of its depth among
  // the masks above it, "_StencilOp" 2 replace, "_StencilComp" 8 always for the outermost
  // and 3 equal inside another).
  virtual std::shared_ptr<const Material> materialForRendering();

 protected:
  // Fills the mesh; by default one quad over the rectangle in the colour.
  virtual void OnPopulateMesh(VertexHelper& vh);

 private:
  VertexHelper mesh_;
  bool verticesDirty_ = true;
};

class Image : public Graphic {
  ENGINE_COMPONENT(Image)
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

  AssetRef sprite;  // type "sprite"
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float v);  // clamped to 0..1
  const std::string& spriteName() const { return sprite.name; }
  void SetSprite(std::string name);  // empty clears

 private:
  float fillAmount_ = 1;
};

class RawImage : public Graphic {
  ENGINE_COMPONENT(RawImage)
 public:
  AssetRef texture;  // type "texture"
  Rect uvRect{0, 0, 1, 1};
};

// A label. Rich-text tags stay in the text; the measure leaves them out when richText is on.
class Text : public Graphic, public ILayoutElement {
  ENGINE_COMPONENT(Text)
 public:
  enum class HorizontalWrapMode { Wrap, Overflow };
  enum class VerticalWrapMode { Truncate, Overflow };

  Text() { color = Color(50.0f / 255, 50.0f / 255, 50.0f / 255, 1); }
  Text(const Text&) = default;

  ENGINE_UI_LAYOUT_VALUE(std::string, text, SetText)
  ENGINE_UI_LAYOUT_VALUE(int, fontSize, SetFontSize, 14)
  ENGINE_UI_LAYOUT_VALUE(bool, richText, SetRichText, true)
  ENGINE_UI_LAYOUT_VALUE(float, lineSpacing, SetLineSpacing, 1)
  ENGINE_UI_LAYOUT_VALUE(HorizontalWrapMode, horizontalOverflow, SetHorizontalOverflow, HorizontalWrapMode::Wrap)
  ENGINE_UI_LAYOUT_VALUE(VerticalWrapMode, verticalOverflow, SetVerticalOverflow, VerticalWrapMode::Truncate)
 public:
  TextAnchor alignment = TextAnchor::UpperLeft;
  AssetRef font;  // type "font"
  // A colour gradient over the glyphs (type "colorgradient"); empty for the plain colour.
  AssetRef colorGradientPreset;

  // The text as shown: without rich-text tags when richText is on.
  std::string visibleText() const;

  // A link of the text: <link="id">shown text</link> (or <link=id>), with rich text on.
  struct Link {
    std::string id;
    std::string text;  // as shown
  };
  // The link under a screen point, laying the lines out by TextMetrics in the rectangle
  // (wrapped to its width unless the text overflows, placed by the alignment); nothing when
  // the point is on no link's glyphs.
  std::optional<Link> FindIntersectingLink(Vector2 screen) const;

  // Unwrapped width of the longest line; height of the lines wrapped to the current width.
  float preferredWidth() const override;
  float preferredHeight() const override;
  float minWidth() const override { return 0; }
  float minHeight() const override { return 0; }
  int layoutPriority() const override { return 0; }
};

// The simple measure texts are laid out by: narrow glyphs are half the font size wide, wide
// (East Asian) glyphs the full size, and a line is font size x line spacing high.
namespace TextMetrics {
float GlyphWidth(char32_t c, int fontSize);
// Removes the tags <b> <i> <size=..> <color=..> <material=..> <quad ..> <link=..> and their
// closers; anything else in angle brackets stays.
std::string StripRichText(std::string_view text);
float LineWidth(std::string_view line, int fontSize);
// Lines after breaking at newlines and, when wrapWidth > 0, greedily at spaces (a word
// wider than the line breaks between glyphs; wide glyphs break anywhere).
std::vector<std::string> WrapLines(std::string_view text, int fontSize, float wrapWidth);
}  // namespace TextMetrics

// Clips rays (and what is drawn) to its rectangle; its own graphic may stay hidden.
class Mask : public Component, public IRaycastFilter {
  ENGINE_COMPONENT(Mask)
 public:
  bool showMaskGraphic = true;
  bool WantsUpdate() const override { return false; }
  bool IsRaycastLocationValid(Vector2 screen) const override;
};

// Clips to its rectangle without needing a graphic.
class RectMask2D : public Component, public IRaycastFilter {
  ENGINE_COMPONENT(RectMask2D)
 public:
  bool WantsUpdate() const override { return false; }
  bool IsRaycastLocationValid(Vector2 screen) const override;
};

}  // namespace engine::ui
