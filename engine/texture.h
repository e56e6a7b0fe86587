#pragma once
// Textures made from image bytes and the sprites cut from them. Decoding reads PNG (through
// libpng); any other format fails with a log line. Pixels are 32-bit RGBA, rows bottom up.
//
//   auto tex = std::make_shared<engine::Texture2D>(2, 2);
//   if (tex->LoadImage(bytes)) sprite = engine::Sprite::Create(tex, {0, 0, w, h}, {0, 0});
#include "engine/math.h"
#include "engine/ui/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

namespace engine {

class Texture2D {
 public:
  // Larger images are refused by LoadImage.
  static constexpr int kMaxSide = 4096;

  Texture2D(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);

  // Replaces size and pixels with the decoded image (the texture takes the image's size).
  // False, leaving the texture as it was, for bytes that are no PNG, a damaged one or one
  // wider or taller than kMaxSide; each logs why.
  bool LoadImage(std::string_view bytes);
  // The width and height a PNG declares, read from its header without decoding; nothing
  // for bytes that are no PNG.
  static std::optional<std::pair<int, int>> ReadImageSize(std::string_view bytes);
  // The pixels as a PNG file.
  std::string EncodeToPNG() const;

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;  // width * height * 4
};

class Sprite {
 public:
  static constexpr float kDefaultPixelsPerUnit = 100;

  // A sprite over the rectangle of the texture (in pixels) with its pivot given as a
  // fraction of the rectangle (0, 0 the lower left); in the world it is pixelsPerUnit
  // pixels to a unit.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                        float pixelsPerUnit = kDefaultPixelsPerUnit);

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  const Vector2& pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // Size in world units at scale 1.
  Vector2 worldSize() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }

  // Sprites by asset name, for what needs more than the name (a sprite renderer's size):
  // registered ones first, then the loader (the archives). Null when neither knows it.
  using Loader = std::function<std::shared_ptr<const Sprite>(std::string_view name)>;
  static void SetLoader(Loader loader);
  static void Register(const std::string& name, std::shared_ptr<const Sprite> sprite);
  static std::shared_ptr<const Sprite> Find(std::string_view name);
  static void ClearRegistry();

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_ = kDefaultPixelsPerUnit;
};

}  // namespace engine
