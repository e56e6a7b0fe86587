/*
 * Turns an HTTP request body into named text fields and looks them up by name. FromBody picks the
 * parser by content type: a multipart type goes to ParseMultipart with the boundary that Parameter
 * takes out of the header, a URL-encoded one to ParseUrlEncoded. Both parsers fill a local Form
 * through Add and return it when the whole body has parsed, so a caller gets a complete form, or
 * nullopt with `error` set. Order and repeats survive parsing; it is Find that notices a repeat.
 */
#include "server/form.h"

#include <cctype>

namespace moxa::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// After a failure `out` holds the part decoded so far, so callers drop it.
bool Decode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must exist before they are read: in "a%4" the "%" is at 1 and 1 + 2 >= 3, so
      // it fails, while "a%41" gives "aA".
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

// `prefix` must be lower case already: the folding is done on `text` alone, so a capital in
// `prefix` could not match.
bool StartsWith(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view lowerB) {
  return a.size() == lowerB.size() && StartsWith(a, lowerB);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of parameter `lowerName` in a header value such as
// `form-data; name="Data"; filename="x"`: a token or a quoted string with backslash escapes.
std::optional<std::string> Parameter(std::string_view header, std::string_view lowerName) {
  // What stands before the first ";" is the header's main value, not a parameter.
  std::size_t pos = header.find(';');
  while (pos != std::string_view::npos && pos < header.size()) {
    ++pos;
    while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t')) ++pos;
    auto eq = header.find('=', pos);
    if (eq == std::string_view::npos) return std::nullopt;
    // An unwanted parameter is still read to its end, so that a ";" or "=" inside its quotes is
    // not taken for the start of the next one.
    bool wanted = EqualsIgnoringCase(Trim(header.substr(pos, eq - pos)), lowerName);
    pos = eq + 1;
    std::string value;
    if (pos < header.size() && header[pos] == '"') {
      for (++pos; pos < header.size() && header[pos] != '"'; ++pos) {
        if (header[pos] == '\\' && pos + 1 < header.size()) ++pos;
        value += header[pos];
      }
      if (pos >= header.size()) return std::nullopt;  // no closing quote
      ++pos;
      pos = header.find(';', pos);
    } else {
      auto end = header.find(';', pos);
      value = std::string(Trim(header.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
      pos = end;
    }
    if (wanted) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Form> Form::ParseUrlEncoded(std::string_view body, std::string& error) {
  Form form;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    auto amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    // After the last pair this goes past the end: for "a=1" it becomes 4, beyond size 3, and the
    // loop stops. Empty pairs, as in "a=1&&b=2", are skipped.
    pos = amp + 1;
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string name, value;
    // Without "=" `eq` is npos and substr takes the whole pair, so "a" becomes a field "a" with an
    // empty value.
    if (!Decode(pair.substr(0, eq), name) || (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), value))) {
      error = "broken escape in the form";
      return std::nullopt;
    }
    if (name.empty()) {
      error = "a form field without a name";
      return std::nullopt;
    }
    form.Add(std::move(name), std::move(value));
  }
  return form;
}

std::optional<Form> Form::FromBody(std::string_view type, std::string_view body, std::string& error) {
  if (StartsWith(type, "multipart/form-data")) {
    auto boundary = Parameter(type, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) {
      error = "a multipart form without its boundary";
      return std::nullopt;
    }
    return ParseMultipart(body, *boundary, error);
  }
  // Matching a prefix lets parameters such as a charset follow the type.
  if (StartsWith(type, "application/x-www-form-urlencoded")) return ParseUrlEncoded(body, error);
  if (type.empty() && body.empty()) return Form{};
  error = "the body is not a form";
  return std::nullopt;
}

std::optional<Form> Form::ParseMultipart(std::string_view body, std::string_view boundary, std::string& error) {
  auto fail = [&](const char* why) {
    error = why;
    return std::nullopt;
  };
  const std::string delimiter = "--" + std::string(boundary);
  // The line break before a delimiter belongs to the delimiter, so it is cut from the content:
  // "x\r\n--b" holds the content "x" when the boundary is "b".
  const std::string next = "\r\n" + delimiter;
  // Text before the first delimiter is a preamble, to be ignored.
  std::size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find(next);
    if (pos == std::string_view::npos) return fail("a multipart form without its first delimiter");
    pos += next.size();
  }
  Form form;
  for (;;) {
    // At the top of each turn `pos` stands just after a delimiter.
    if (body.substr(pos, 2) == "--") return form;  // the closing delimiter; an epilogue may follow
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return fail("a broken multipart delimiter line");
    pos += 2;
    std::size_t contentStart;
    std::string_view headers;
    // A part without headers starts with its blank line. Searching for "\r\n\r\n" here could run
    // on into the content; `name` stays unset and the part is refused below.
    if (body.substr(pos, 2) == "\r\n") {
      contentStart = pos + 2;
    } else {
      auto end = body.find("\r\n\r\n", pos);
      if (end == std::string_view::npos) return fail("a multipart part without the end of its headers");
      headers = body.substr(pos, end - pos);
      contentStart = end + 4;
    }
    std::optional<std::string> name;
    while (!headers.empty()) {
      auto eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) return fail("a broken multipart part header");
      if (!EqualsIgnoringCase(Trim(line.substr(0, colon)), "content-disposition")) continue;
      std::string_view value = Trim(line.substr(colon + 1));
      if (!StartsWith(value, "form-data")) return fail("a multipart part that is not form data");
      name = Parameter(value, "name");
    }
    if (!name || name->empty()) return fail("a multipart part without a name");
    // The content is taken byte for byte, with no unescaping.
    auto end = body.find(next, contentStart);
    if (end == std::string_view::npos) return fail("a multipart form without its closing delimiter");
    form.Add(std::move(*name), std::string(body.substr(contentStart, end - contentStart)));
    pos = end + next.size();
  }
}

void Form::Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

// For a repeated name this returns the first value. The pointer leads into `fields_`, so a later
// Add may leave it dangling.
const std::string* Form::Find(std::string_view name, bool& duplicated) const {
  const std::string* found = nullptr;
  duplicated = false;
  for (auto& [n, v] : fields_) {
    if (n != name) continue;
    if (found)
      duplicated = true;
    else
      found = &v;
  }
  return found;
}

}  // namespace moxa::server
