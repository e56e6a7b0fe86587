/*
 * Caches the preference file as one JSON object and reaches it through store(), which reads it on
 * first use. Setters and deletions change the cache and then write the whole object through Save.
 * Getters return the fallback when the key is absent or holds another type.
 */
#include "engine/preferences.h"

#include "engine/application.h"
#include "engine/files.h"
#include "engine/json_text.h"
#include "engine/log.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

struct Store {
  bool loaded = false;
  std::filesystem::path path;
  nlohmann::json values = nlohmann::json::object();
};

Store& store() {
  static Store s;
  std::filesystem::path want = Preferences::FilePath();
  // The path is compared on each access, so a changed data folder brings in that folder's file.
  // The loaded flag is set before the read, so a missing or corrupted file is not read again each
  // time.
  if (!s.loaded || s.path != want) {
    s.loaded = true;
    s.path = want;
    s.values = nlohmann::json::object();
    if (auto text = files::Read(want)) {
      auto parsed = engine::ParseJson<nlohmann::json>(*text);
      if (parsed.is_object())
        s.values = std::move(parsed);
      else
        Log::Warningf("<Preferences> {} is corrupted; starting with empty preferences", want.string());
    }
  }
  return s;
}

}  // namespace

std::filesystem::path Preferences::FilePath() { return Application::persistentDataPath() / kFileName; }

bool Preferences::HasKey(std::string_view key) { return store().values.contains(std::string(key)); }

std::string Preferences::GetString(std::string_view key, std::string_view fallback) {
  auto& v = store().values;
  auto it = v.find(std::string(key));
  if (it == v.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

int Preferences::GetInt(std::string_view key, int fallback) {
  auto& v = store().values;
  auto it = v.find(std::string(key));
  // A value stored by SetFloat is not an integer, even 3.0, so this gives the fallback; GetFloat
  // does accept a value stored by SetInt.
  if (it == v.end() || !it->is_number_integer()) return fallback;
  return it->get<int>();
}

float Preferences::GetFloat(std::string_view key, float fallback) {
  auto& v = store().values;
  auto it = v.find(std::string(key));
  if (it == v.end() || !it->is_number()) return fallback;
  return it->get<float>();
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  store().values[std::string(key)] = std::string(value);
  Save();
}
void Preferences::SetInt(std::string_view key, int value) {
  store().values[std::string(key)] = value;
  Save();
}
void Preferences::SetFloat(std::string_view key, float value) {
  store().values[std::string(key)] = value;
  Save();
}
// Deleting an absent key changes nothing but still writes the file.
void Preferences::DeleteKey(std::string_view key) {
  store().values.erase(std::string(key));
  Save();
}
void Preferences::DeleteAll() {
  store().values = nlohmann::json::object();
  Save();
}

bool Preferences::Save() {
  auto& s = store();
  // Text that is not UTF-8 is replaced rather than failing the whole save.
  return files::WriteAtomic(s.path, s.values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Preferences::Reload() { store().loaded = false; }

}  // namespace engine
