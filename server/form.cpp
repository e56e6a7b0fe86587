#include "server/form.h"

#include <httplib.h>

#include <cctype>

namespace moxa::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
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

bool StartsWith(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Form> Form::ParseUrlEncoded(std::string_view body, std::string& error) {
  Form form;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    auto amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string name, value;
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

std::optional<Form> Form::FromRequest(const httplib::Request& req, std::string& error) {
  std::string type = req.get_header_value("Content-Type");
  if (StartsWith(type, "multipart/form-data")) {
    Form form;
    for (auto& [name, part] : req.files) form.Add(name, part.content);
    return form;
  }
  if (StartsWith(type, "application/x-www-form-urlencoded")) return ParseUrlEncoded(req.body, error);
  if (type.empty() && req.body.empty()) return Form{};
  error = "the body is not a form";
  return std::nullopt;
}

void Form::Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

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
