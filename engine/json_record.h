#pragma once
// Records read from JSON by exact field name: a field that is missing, or of another shape,
// leaves the record's default. Vectors are objects with "x", "y" and "z".
#include "engine/math.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace engine::json_record {

inline void Read(const nlohmann::json& j, std::string_view name, std::string& out) {
  auto it = j.find(name);
  if (it != j.end() && it->is_string()) out = it->get<std::string>();
}

inline void Read(const nlohmann::json& j, std::string_view name, float& out) {
  auto it = j.find(name);
  if (it != j.end() && it->is_number()) out = it->get<float>();
}

inline void Read(const nlohmann::json& j, std::string_view name, Vector3& out) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_object()) return;
  Vector3 v = out;
  for (auto [key, slot] : {std::pair{"x", &v.x}, std::pair{"y", &v.y}, std::pair{"z", &v.z}}) {
    auto c = it->find(key);
    if (c == it->end() || !c->is_number()) return;  // the wrong shape keeps the default whole
    *slot = c->get<float>();
  }
  out = v;
}

// The document as an object, or null when it does not parse or is no object.
inline nlohmann::json ParseObject(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() ? j : nlohmann::json();
}

}  // namespace engine::json_record
