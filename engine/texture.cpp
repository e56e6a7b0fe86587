/*
 * Decodes PNG bytes into RGBA pixels and encodes them back through libpng, and keeps a
 * process-wide table of sprites by name. Both directions share one shape: the public method makes
 * the libpng structs and an error string, a helper holding the setjmp makes the calls that may
 * jump, and the structs are destroyed afterwards whichever way the helper ended. LoadImage decodes
 * into a separate Decoded and moves the result into the texture after success. Sprite::Find asks
 * the table first, then the loader, and stores what the loader returns.
 */
#include "engine/texture.h"

#include "engine/log.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>

namespace engine {

namespace {

constexpr std::size_t kSignatureBytes = 8;

// Clamping before scaling keeps an out-of-range channel from wrapping in the cast; 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// A cursor over the caller's bytes. It holds a view, so those bytes must outlive the decode.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // `at` never passes the size, so subtracting can't wrap, while adding `count` to it could.
  // png_error does not return: it jumps to the setjmp in ReadPng.
  if (r->bytes.size() - r->at < count) png_error(png, "the image ends early");
  std::memcpy(out, r->bytes.data() + r->at, count);
  r->at += count;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}
void FlushNothing(png_structp) {}

// libpng reports through these; the message is kept for the log line of the caller.
void OnError(png_structp png, png_const_charp message) {
  // The slot holds the `why` string handed over when the struct was created. libpng requires that
  // an error handler not return, hence the jump.
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = message ? message : "unknown error";
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

// Negative sides become 0. The pixel count uses the clamped members, which works because they are
// declared before pixels_. New pixels are transparent black.
Texture2D::Texture2D(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {}

Color Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  // Four bytes a pixel, row 0 at the bottom: in a texture 10 wide, pixel (3, 2) starts at byte (2
  // * 10 + 3) * 4 = 92.
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

void Texture2D::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

namespace {

// What a decode found; written through a pointer so that a jump back to setjmp clobbers nothing.
struct Decoded {
  png_uint_32 width = 0, height = 0;
  // Tells LoadImage a size refusal from a libpng failure, as ReadPng returns false for both.
  bool tooLarge = false;
  std::vector<std::uint8_t> rgba;
  // Kept here and not as a local of ReadPng, because a jump would skip a local vector's
  // destructor.
  std::vector<png_bytep> rows;
};

// Reads the whole image into `out`; false when libpng gave up (the reason is in its error slot).
bool ReadPng(png_structp png, png_infop info, Reader* reader, Decoded* out) {
  // Has to come before the first libpng call that can fail. It returns 0 now and nonzero when
  // OnError jumps back.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, reader, ReadBytes);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  // Checked before the buffers are sized, so they take at most 4096 * 4096 * 4 bytes, 64 MiB, plus
  // the row pointers.
  if (out->width > static_cast<png_uint_32>(Texture2D::kMaxSide) ||
      out->height > static_cast<png_uint_32>(Texture2D::kMaxSide)) {
    out->tooLarge = true;
    return false;
  }
  // Every colour type and depth becomes 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Fills in opaque alpha for images that have none; transparency the file does carry was turned
  // into alpha by the expand step.
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the transforms above, so that the row size asked for next is that of the converted
  // rows.
  png_read_update_info(png, info);
  std::size_t stride = static_cast<std::size_t>(out->width) * 4;
  // The row pointers are spaced width * 4 apart, so a longer row would run into its neighbour.
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");
  // Sized before the row pointers are taken, since they point into it. With 3 rows, file row 0
  // lands at stride * 2 and the last one at 0.
  out->rgba.resize(stride * out->height);
  out->rows.resize(out->height);
  // PNG rows run top down; the texture's bottom up.
  for (png_uint_32 y = 0; y < out->height; ++y) out->rows[y] = out->rgba.data() + stride * (out->height - 1 - y);
  png_read_image(png, out->rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<std::pair<int, int>> Texture2D::ReadImageSize(std::string_view bytes) {
  // Signature, then the IHDR chunk: length, "IHDR", width and height big-endian.
  constexpr std::size_t kHeaderBytes = 24;
  // The length test comes first: it keeps the signature read in bounds and substr from throwing.
  if (bytes.size() < kHeaderBytes ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, kSignatureBytes) != 0 ||
      bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    // The cast stops a negative char from spreading its sign bits over the word. Bytes 00 00 02 80
    // give 640.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  std::uint32_t w = word(16), h = word(20);
  // Such values are not valid PNG sizes, and the larger ones would not fit an int. kMaxSide is not
  // applied, so LoadImage may still refuse a size returned here.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
  return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

bool Texture2D::LoadImage(std::string_view bytes) {
  if (bytes.size() < kSignatureBytes ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, kSignatureBytes) != 0) {
    Log::Error("<Texture2D.LoadImage> the image is not a PNG; only PNG images are decoded");
    return false;
  }
  // libpng keeps a pointer to this string, so it has to outlive the struct.
  std::string why;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  Reader reader{bytes, 0};
  Decoded decoded;
  bool ok = info && ReadPng(png, info, &reader, &decoded);
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  // Tested before `ok`, which is false here too but with no message in `why`.
  if (decoded.tooLarge) {
    Log::Errorf("<Texture2D.LoadImage> the image is {} by {} pixels; at most {} a side are decoded", decoded.width,
                decoded.height, kMaxSide);
    return false;
  }
  if (!ok) {
    Log::Errorf("<Texture2D.LoadImage> the PNG could not be decoded: {}", why.empty() ? "no reader" : why);
    return false;
  }
  // The first change to the texture, so each failure above leaves it untouched.
  width_ = static_cast<int>(decoded.width);
  height_ = static_cast<int>(decoded.height);
  pixels_ = std::move(decoded.rgba);
  return true;
}

namespace {

bool WritePng(png_structp png, png_infop info, const Texture2D& tex, std::string* out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, WriteBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(tex.width()), static_cast<png_uint_32>(tex.height()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::size_t stride = static_cast<std::size_t>(tex.width()) * 4;
  // PNG wants the top row first, and that is the last one in memory.
  for (int y = tex.height() - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(tex.pixels().data() + stride * static_cast<std::size_t>(y)));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::string Texture2D::EncodeToPNG() const {
  std::string out;
  // PNG can't express a zero side, so an empty texture gives an empty string without a log line.
  if (width_ == 0 || height_ == 0) return out;
  std::string why;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && WritePng(png, info, *this, &out);
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) {
    Log::Errorf("<Texture2D.EncodeToPNG> {}", why.empty() ? "the PNG writer could not be made" : why);
    // Drops the bytes written before the failure; the caller gets a whole file or nothing.
    out.clear();
  }
  return out;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit) {
  auto s = std::make_shared<Sprite>();
  s->texture_ = std::move(texture);
  s->rect_ = rect;
  s->pivot_ = pivot;
  // worldSize divides by this, so zero or less falls back to the default: a rectangle 200 pixels
  // wide is then 2 units wide.
  s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : kDefaultPixelsPerUnit;
  return s;
}

namespace {
struct SpriteLibrary {
  // std::less<> lets Find look up a string_view without building a string.
  std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> byName;
  Sprite::Loader loader;
};
// Made on first use, so registration works even from another file's static initialiser.
SpriteLibrary& Sprites() {
  static SpriteLibrary library;
  return library;
}
}  // namespace

void Sprite::SetLoader(Loader loader) { Sprites().loader = std::move(loader); }

// Replaces a sprite already under that name; a null one removes the name.
void Sprite::Register(const std::string& name, std::shared_ptr<const Sprite> sprite) {
  if (sprite)
    Sprites().byName[name] = std::move(sprite);
  else
    Sprites().byName.erase(name);
}

std::shared_ptr<const Sprite> Sprite::Find(std::string_view name) {
  auto& library = Sprites();
  auto it = library.byName.find(name);
  if (it != library.byName.end()) return it->second;
  if (!library.loader || name.empty()) return nullptr;
  auto s = library.loader(name);
  // Misses are not stored, so an unknown name asks the loader again next time.
  if (s) library.byName[std::string(name)] = s;
  return s;
}

// Drops registered and loader-found sprites alike; the loader stays installed.
void Sprite::ClearRegistry() { Sprites().byName.clear(); }

}  // namespace engine
