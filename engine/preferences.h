#pragma once
// Key/value preferences kept as one JSON file in the persistent data folder. Every change is
// written at once (atomically); a corrupted file gives a warning and empty preferences.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Preferences {
 public:
  static constexpr const char* kFileName = "prefs.json";

  static bool HasKey(std::string_view key);
  static std::string GetString(std::string_view key, std::string_view fallback = "");
  static int GetInt(std::string_view key, int fallback = 0);
  static float GetFloat(std::string_view key, float fallback = 0);
  static void SetString(std::string_view key, std::string_view value);
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  static bool Save();
  // Forget what is in memory; the next access reads the file again (restart, tests).
  static void Reload();
  static std::filesystem::path FilePath();
};

}  // namespace engine
