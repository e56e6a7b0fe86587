#include "gamedata/text.h"

#include <array>

namespace gamedata {

namespace {

// The UTF-8 forms of the white space outside ASCII: U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool AsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Bytes of the white space the text starts (or, with `back`, ends) with; 0 for none.
std::size_t SpaceAt(std::string_view text, bool back) {
  if (text.empty()) return 0;
  char edge = back ? text.back() : text.front();
  if (AsciiSpace(edge)) return 1;
  // The wide spaces start with a byte from 0xC2 and end with a continuation byte.
  if (static_cast<unsigned char>(edge) < (back ? 0x80 : 0xC2)) return 0;
  for (std::string_view s : kWideSpaces)
    if (back ? text.ends_with(s) : text.starts_with(s)) return s.size();
  return 0;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (std::size_t n = SpaceAt(text, false)) text.remove_prefix(n);
  while (std::size_t n = SpaceAt(text, true)) text.remove_suffix(n);
  return text;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace gamedata
