/*
 * Decides whether a screen point hits a drawn element, builds the element's quad and stencil
 * material, and measures text. Hit tests climb from the element through its parents, asking the
 * canvas groups and masks on the way. Text runs through one chain: tags are cut out, WrapLines
 * breaks the result into lines, and widths are summed over decoded code points, so the preferred
 * sizes and the link lookup agree on where glyphs lie. Link spans are byte offsets into the
 * tag-free text, so the lookup has to locate each wrapped line in that same string.
 */
#include "engine/ui/graphic.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <array>

namespace engine::ui {

// The search starts on the element's own object, and a disabled canvas is passed over in favour of
// one higher up.
Canvas* Graphic::canvas() const {
  for (const GameObject* g = gameObject(); g; g = g->parent())
    for (auto& c : g->components())
      if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->enabled()) return canvas;
  return nullptr;
}

// The tests on the element itself come first. The climb then starts at its own object, so a mask
// or group sitting beside the graphic counts too.
bool Graphic::Raycast(Vector2 screen) const {
  if (!isActiveAndEnabled()) return false;
  RectTransform* rt = rectTransform();
  if (!rt || !rt->ContainsScreenPoint(screen)) return false;
  bool ignoreParentGroups = false;
  for (const GameObject* g = gameObject(); g; g = g->parent()) {
    bool stop = false;
    for (auto& c : g->components()) {
      if (!c->enabled()) continue;
      // Acted on only after the inner loop, so groups and filters on the canvas's own object are
      // still asked, whatever the order of the components.
      if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->overrideSorting) stop = true;
      if (auto* group = dynamic_cast<CanvasGroup*>(c.get())) {
        if (ignoreParentGroups) continue;
        if (!group->blocksRaycasts) return false;
        // Silences the groups met from here on, but not the raycast filters: a mask higher up can
        // still block the ray.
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
  // The alphas multiply, so a zero in one of them hides the element whatever the others are.
  return color.a * canvasAlpha * GroupStateOf(gameObject()).alpha > 0;
}

const VertexHelper& Graphic::mesh() {
  if (verticesDirty_) {
    // Cleared before the rebuild, so a SetVerticesDirty call made inside OnPopulateMesh is kept
    // and leads to another build at the next read.
    verticesDirty_ = false;
    mesh_.Clear();
    OnPopulateMesh(mesh_);
  }
  return mesh_;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  RectTransform* rt = rectTransform();
  Rect r = rt ? rt->rect() : Rect();
  // Corners run bottom left, top left, top right, bottom right; the two triangles below share the
  // diagonal from 0 to 2 and rely on this order.
  vh.AddVert({r.xMin(), r.yMin(), 0}, color, {0, 0});
  vh.AddVert({r.xMin(), r.yMax(), 0}, color, {0, 1});
  vh.AddVert({r.xMax(), r.yMax(), 0}, color, {1, 1});
  vh.AddVert({r.xMax(), r.yMin(), 0}, color, {1, 0});
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
}

std::shared_ptr<const Material> Graphic::baseMaterial() const {
  if (!material.empty())
    if (auto m = Material::Find(material.name)) return m;
  return Material::DefaultUI();
}

namespace {
constexpr int kMaxStencilDepth = 8;

// Enabled masks above the object, up to the canvas that sorts it.
int MaskDepth(const GameObject* obj) {
  // Counting starts at the parent, so an outermost mask has depth 0. A mask on the sorting
  // canvas's own object still counts, because the canvas test comes after the mask test.
  int depth = 0;
  for (const GameObject* g = obj->parent(); g; g = g->parent()) {
    if (auto* m = g->GetComponent<Mask>(); m && m->isActiveAndEnabled()) ++depth;
    if (auto* c = g->GetComponent<Canvas>(); c && c->enabled() && c->sortingCanvas() == c) break;
  }
  return depth;
}
}  // namespace

std::shared_ptr<const Material> Graphic::materialForRendering() {
  auto base = baseMaterial();
  Mask* mask = gameObject() ? gameObject()->GetComponent<Mask>() : nullptr;
  if (!mask || !mask->isActiveAndEnabled()) return base;
  // One bit per depth in an eight-bit stencil leaves depths 0 to 7; masks nested deeper share the
  // last bit.
  int depth = std::min(MaskDepth(gameObject()), kMaxStencilDepth - 1);
  int bit = 1 << depth;
  // The base material is shared, so the stencil values go into a copy.
  auto stencil = std::make_shared<Material>(*base);
  // At depth 2 the bit is 4, the reference and write mask are 7 and the read mask is 3: a pixel
  // passes where both outer masks set their bits, and then gains the third. At depth 0 the value 1
  // is written under the full mask 255, which also clears the higher bits.
  stencil->SetFloat("_Stencil", static_cast<float>(depth == 0 ? 1 : (bit | (bit - 1))));
  stencil->SetFloat("_StencilOp", 2);
  stencil->SetFloat("_StencilComp", depth == 0 ? 8 : 3);
  stencil->SetFloat("_StencilReadMask", static_cast<float>(depth == 0 ? 255 : bit - 1));
  stencil->SetFloat("_StencilWriteMask", static_cast<float>(depth == 0 ? 255 : (bit | (bit - 1))));
  // With 0 no colour channel is written, yet the stencil still is, so a hidden mask graphic goes
  // on clipping.
  stencil->SetFloat("_ColorMask", mask->showMaskGraphic ? 15 : 0);
  return stencil;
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
  // Needs i to be below s.size().
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  // ASCII, a stray continuation byte and a sequence cut off by the end of the string each read as
  // one byte, so nothing past the end is touched.
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 further bytes. The
  // bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) {
      // Steps over the lead byte alone, so decoding resumes at the next byte and a valid character
      // there is not swallowed.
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

constexpr std::array<std::string_view, 7> kTags = {"b", "i", "size", "color", "material", "quad", "link"};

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
    // The name has to end here: "<b>" gives 3 and "<size=20>" gives 9, while "<bold>" matches "b"
    // but goes on with "old" and stays ordinary text.
    if (rest.empty() || rest[0] == '=' || rest[0] == ' ') return close - at + 1;
  }
  return 0;
}

}  // namespace

namespace TextMetrics {

// At font size 14 a narrow glyph is 7 wide and a wide one 14.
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
  // Empty text has no lines and so no height, whereas "a\n" gives two lines, the second empty.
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
      // Ends the current line without its trailing spaces; they had counted towards the width
      // while the line was growing.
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
          // Looks ahead with k and moves the token's end only past glyphs that belong to it, so
          // the space or wide glyph that stops the run is read again by the outer loop.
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
        // At font size 10 and width 30, "hello " fills 30 and "world" needs 25 more, so "hello" is
        // flushed and "world" starts the next line. The small tolerance keeps rounding from
        // breaking a line that fits exactly.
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
          // The test for an empty line lets a glyph wider than the whole width stand on a line of
          // its own instead of flushing forever.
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

namespace {

struct LinkSpan {
  std::string id;
  std::size_t begin = 0, end = 0;  // byte offsets into the shown text
};

// The shown text and where its links lie in it.
std::string ShownWithLinks(std::string_view text, std::vector<LinkSpan>& links) {
  // For a<link="x">bc</link> the shown text is "abc" and link x covers bytes 1 up to, not
  // including, 3.
  std::string out;
  std::optional<LinkSpan> open;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = TagLength(text, i);
    if (!n) {
      out.push_back(text[i++]);
      continue;
    }
    std::string_view tag = text.substr(i + 1, n - 2);
    if (tag == "/link") {
      if (open) {
        open->end = out.size();
        links.push_back(*open);
        open.reset();
      }
    } else if (tag.substr(0, 5) == "link=") {
      std::string_view id = tag.substr(5);
      if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
        id = id.substr(1, id.size() - 2);
      open = LinkSpan{std::string(id), out.size(), out.size()};
    }
    i += n;
  }
  // A link left unclosed runs to the end of the text.
  if (open) {
    open->end = out.size();
    links.push_back(*open);
  }
  return out;
}

// Horizontal and vertical share of the free space an alignment leaves before the text.
Vector2 AlignmentShare(TextAnchor a) {
  // The enum value is read as row * 3 + column. The vertical share counts from the bottom, so row
  // 0 gives 1, which puts the text at the top.
  int i = static_cast<int>(a);
  return {static_cast<float>(i % 3) * 0.5f, 1.0f - static_cast<float>(i / 3) * 0.5f};
}

}  // namespace

std::optional<Text::Link> Text::FindIntersectingLink(Vector2 screen) const {
  RectTransform* rt = rectTransform();
  Vector2 local;
  if (!richText() || !rt || !rt->ScreenPointToLocalPoint(screen, local)) return std::nullopt;
  std::vector<LinkSpan> links;
  std::string shown = ShownWithLinks(text(), links);
  if (links.empty()) return std::nullopt;
  Rect box = rt->rect();
  float wrap = horizontalOverflow() == HorizontalWrapMode::Wrap ? box.width : 0;
  auto lines = TextMetrics::WrapLines(shown, fontSize(), wrap);
  float lineHeight = static_cast<float>(fontSize()) * lineSpacing();
  Vector2 share = AlignmentShare(alignment);
  // With a box 100 high, two lines of 20 and a share of 0.5, the free 60 is halved and the first
  // line starts 30 below the top edge.
  float top = box.yMax() - (box.height - lineHeight * static_cast<float>(lines.size())) * (1 - share.y);
  std::size_t cursor = 0;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::string& line = lines[li];
    // Wrapping drops spaces and newlines between lines, so line lengths alone don't give the
    // offset. Searching from the end of the previous line keeps a repeated line from matching an
    // earlier copy.
    std::size_t at = shown.find(line, cursor);
    if (at == std::string::npos) break;
    cursor = at + line.size();
    float lineTop = top - lineHeight * static_cast<float>(li);
    if (local.y > lineTop || local.y < lineTop - lineHeight) continue;
    float x = box.xMin() + (box.width - TextMetrics::LineWidth(line, fontSize())) * share.x;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t glyph = i;
      float w = TextMetrics::GlyphWidth(NextCodePoint(line, i), fontSize());
      if (local.x >= x && local.x < x + w) {
        std::size_t offset = at + glyph;
        for (const LinkSpan& l : links)
          if (offset >= l.begin && offset < l.end) return Link{l.id, shown.substr(l.begin, l.end - l.begin)};
        return std::nullopt;
      }
      x += w;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

float Text::preferredWidth() const {
  float w = 0;
  for (auto& line : TextMetrics::WrapLines(visibleText(), fontSize(), 0))
    w = std::max(w, TextMetrics::LineWidth(line, fontSize()));
  return w;
}

// The height depends on the current width, so the width has to be settled first; the layout pass
// does so by finishing the horizontal axis before the vertical one.
float Text::preferredHeight() const {
  float wrap = 0;
  if (horizontalOverflow() == HorizontalWrapMode::Wrap)
    if (RectTransform* r = rectTransform()) wrap = r->rect().width;
  auto lines = TextMetrics::WrapLines(visibleText(), fontSize(), wrap);
  return static_cast<float>(lines.size()) * static_cast<float>(fontSize()) * lineSpacing();
}

// ---- masks ----

bool Mask::IsRaycastLocationValid(Vector2 screen) const {
  // An inactive or disabled mask, or one without a rectangle, lets the ray through.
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
