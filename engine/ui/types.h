#pragma once
// Small value types shared by the UI components, and the screen the canvases cover.
#include "engine/math.h"
#include "engine/reflection.h"

namespace engine {

// An axis-aligned rectangle: position of its lower-left corner and its size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  // Edges included.
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// [x, y, width, height]
template <>
struct FieldCodec<Rect> {
  static constexpr FieldKind kKind = FieldKind::Vector;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "Rect"; }
  static bool Read(const Json& j, Rect& r, CodecContext& ctx) {
    float f[4];
    if (!detail::ReadFloats(j, f, 4, ctx)) return false;
    r = Rect(f[0], f[1], f[2], f[3]);
    return true;
  }
  static Json Write(const Rect& r, CodecContext&) { return Json::array({r.x, r.y, r.width, r.height}); }
  static void Remap(Rect&, const CloneMap&) {}
};

namespace ui {

// Where inside a rectangle something sits; also the child alignment of layout groups.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

// Padding of a layout group.
struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

void MarkLayoutDirty();

// A value whose change marks the layout dirty: `name()` reads it, `Setter(v)` writes it.
#define ENGINE_UI_LAYOUT_VALUE(T, name, Setter, ...) \
 public:                                             \
  const T& name() const { return name##_; }          \
  void Setter(const T& v) {                          \
    name##_ = v;                                     \
    ::engine::ui::MarkLayoutDirty();                 \
  }                                                  \
                                                     \
 private:                                            \
  T name##_{__VA_ARGS__};                            \
                                                     \
 public:

// The screen every root canvas covers, in pixels with the origin at the lower left; pointer
// positions are in the same space. 1080 x 1920 until set.
Vector2 ScreenSize();
void SetScreenSize(Vector2 size);

}  // namespace ui

// {"left", "right", "top", "bottom"}, each optional (0).
template <>
struct FieldCodec<ui::RectOffset> {
  static constexpr FieldKind kKind = FieldKind::Other;
  static constexpr bool kHasRefs = false;
  static std::string Name() { return "RectOffset"; }
  static bool Read(const Json& j, ui::RectOffset& r, CodecContext& ctx) {
    if (!j.is_object())
      return ctx.Fail("expected {\"left\", \"right\", \"top\", \"bottom\"}, got " + detail::JsonTypeName(j));
    ui::RectOffset out;
    for (auto& [key, value] : j.items()) {
      int* slot = key == "left"     ? &out.left
                  : key == "right"  ? &out.right
                  : key == "top"    ? &out.top
                  : key == "bottom" ? &out.bottom
                                    : nullptr;
      if (!slot) return ctx.Fail("unknown key '" + key + "' in a padding");
      if (!FieldCodec<int>::Read(value, *slot, ctx)) return ctx.Fail(key + ": " + ctx.error);
    }
    r = out;
    return true;
  }
  static Json Write(const ui::RectOffset& r, CodecContext&) {
    return Json{{"left", r.left}, {"right", r.right}, {"top", r.top}, {"bottom", r.bottom}};
  }
  static void Remap(ui::RectOffset&, const CloneMap&) {}
};

}  // namespace engine
