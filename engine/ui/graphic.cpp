#include "engine/ui/graphic.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <array>

namespace engine::ui {

Canvas* Graphic::canvas() const {
  for (const GameObject* g = gameObject(); g; g = g->parent())
    for (auto& c : g->components())
      if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->enabled()) return canvas;
  return nullptr;
}

bool Graphic::Raycast(Vector2 screen) const {
  if (!isActiveAndEnabled()) return false;
  RectTransform* rt = rectTransform();
  if (!rt || !rt->ContainsScreenPoint(screen)) return false;
  bool ignoreParentGroups = false;
  for (const GameObject* g = gameObject(); g; g = g->parent()) {
    bool stop = false;
    for (auto& c : g->components()) {
      if (!c->enabled()) continue;
      if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->overrideSorting) stop = true;
      if (auto* group = dynamic_cast<CanvasGroup*>(c.get())) {
        if (ignoreParentGroups) continue;
        if (!group->blocksRaycasts) return false;
        if (group->ignoreParentGroups) ignoreParentGroups = true;
        continue;
      }
      if (auto* filter = dynamic_cast<IRaycastFilter*>(c.get()); filter && !filter->IsRaycastLocationValid(screen))
        return false;
    }
    if (stop) break;
  }
  return true;
}

bool Graphic::IsVisible() const {
  if (!isActiveAndEnabled()) return false;
  return color.a * canvasAlpha * GroupStateOf(gameObject()).alpha > 0;
}

void Image::SetFillAmount(float v) { fillAmount_ = std::clamp(v, 0.0f, 1.0f); }

void Image::SetSprite(std::string name) {
  if (name.empty())
    sprite = {};
  else
    sprite = {std::move(name), "sprite"};
}

// ---- text ----

namespace {

// Decodes one UTF-8 sequence at i (advancing it); a broken byte reads as itself.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (cont & 0x3F);
  }
  i += extra + 1;
  return cp;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

constexpr std::array<std::string_view, 6> kTags = {"b", "i", "size", "color", "material", "quad"};

// Length of a rich-text tag at `at`, or 0.
std::size_t TagLength(std::string_view s, std::size_t at) {
  if (s[at] != '<') return 0;
  auto close = s.find('>', at);
  if (close == std::string_view::npos) return 0;
  std::string_view body = s.substr(at + 1, close - at - 1);
  if (!body.empty() && body[0] == '/') body.remove_prefix(1);
  for (std::string_view tag : kTags) {
    if (body.substr(0, tag.size()) != tag) continue;
    std::string_view rest = body.substr(tag.size());
    if (rest.empty() || rest[0] == '=' || rest[0] == ' ') return close - at + 1;
  }
  return 0;
}

}  // namespace

namespace TextMetrics {

float GlyphWidth(char32_t c, int fontSize) { return static_cast<float>(fontSize) * (IsWide(c) ? 1.0f : 0.5f); }

std::string StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = TagLength(text, i)) {
      i += n;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

float LineWidth(std::string_view line, int fontSize) {
  float w = 0;
  for (std::size_t i = 0; i < line.size();) w += GlyphWidth(NextCodePoint(line, i), fontSize);
  return w;
}

std::vector<std::string> WrapLines(std::string_view text, int fontSize, float wrapWidth) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (wrapWidth <= 0) {
      lines.emplace_back(para);
    } else {
      // Tokens: a run of narrow non-space glyphs, one space, or one wide glyph.
      std::string line;
      float width = 0;
      bool wrapped = false;  // spaces right after a break are dropped
      auto flush = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        line.clear();
        width = 0;
        wrapped = true;
      };
      for (std::size_t i = 0; i < para.size();) {
        std::size_t from = i;
        char32_t c = NextCodePoint(para, i);
        if (c == ' ') {
          if (!(wrapped && line.empty())) {
            line.push_back(' ');
            width += GlyphWidth(c, fontSize);
          }
          continue;
        }
        std::size_t to = i;
        if (!IsWide(c)) {
          for (std::size_t j = i; j < para.size();) {
            std::size_t k = j;
            char32_t d = NextCodePoint(para, k);
            if (d == ' ' || IsWide(d)) break;
            j = to = k;
          }
        }
        std::string_view token = para.substr(from, to - from);
        i = to;
        float tw = LineWidth(token, fontSize);
        if (!line.empty() && width + tw > wrapWidth + 1e-3f) flush();
        if (tw <= wrapWidth + 1e-3f) {
          line.append(token);
          width += tw;
          continue;
        }
        // Wider than a whole line: break between glyphs.
        for (std::size_t j = 0; j < token.size();) {
          std::size_t g = j;
          float gw = GlyphWidth(NextCodePoint(token, j), fontSize);
          if (!line.empty() && width + gw > wrapWidth + 1e-3f) flush();
          line.append(token.substr(g, j - g));
          width += gw;
        }
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace TextMetrics

std::string Text::visibleText() const { return richText() ? TextMetrics::StripRichText(text()) : text(); }

float Text::preferredWidth() const {
  float w = 0;
  for (auto& line : TextMetrics::WrapLines(visibleText(), fontSize(), 0))
    w = std::max(w, TextMetrics::LineWidth(line, fontSize()));
  return w;
}

float Text::preferredHeight() const {
  float wrap = 0;
  if (horizontalOverflow() == HorizontalWrapMode::Wrap)
    if (RectTransform* r = rectTransform()) wrap = r->rect().width;
  auto lines = TextMetrics::WrapLines(visibleText(), fontSize(), wrap);
  return static_cast<float>(lines.size()) * static_cast<float>(fontSize()) * lineSpacing();
}

// ---- masks ----

bool Mask::IsRaycastLocationValid(Vector2 screen) const {
  if (!isActiveAndEnabled()) return true;
  RectTransform* r = RectOf(gameObject());
  return !r || r->ContainsScreenPoint(screen);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screen) const {
  if (!isActiveAndEnabled()) return true;
  RectTransform* r = RectOf(gameObject());
  return !r || r->ContainsScreenPoint(screen);
}

}  // namespace engine::ui
