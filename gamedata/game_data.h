#pragma once
// GameData: the game-data service every screen calls. It reads the rule data (the scripts'
// "tbl_" tables, the "loca_" text tables and the configuration "tbl_config") and reads and
// changes the player's account. Its operations are static and fall into families, each in a
// file of its own (game_data_<family>.cpp); its state lives in GameData::State() and in the
// families' GameContext::Family<T>() (gamedata/context.h).
//
// Failures are results, never exceptions: a missing table, row or value gives null, nothing,
// "" or 0 with a log line (the error log for faults of the downloaded data or of the
// caller's arguments, the info log for traces). Rows come out as new JSON nodes that the
// caller owns; nothing is cached. Every static member is visible to the scripts under its own
// name (gamedata/lua_exports.cpp), and the component publishes itself as the script global
// "GameData" when it starts. Main thread only.
#include "core/json.h"
#include "core/lua/value.h"
#include "core/platform_utils.h"
#include "engine/component.h"
#include "engine/log.h"
#include "gamedata/parse.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine::ui {
class Text;
}

class GameData : public engine::Component {
  ENGINE_COMPONENT(GameData)
 public:
  static constexpr const char* kScriptGlobal = "GameData";
  static constexpr const char* kConfigTable = "tbl_config";
  static constexpr const char* kConfigColumn = "value";
  static constexpr const char* kHeroTable = "tbl_hero_base";
  static constexpr const char* kEnemyTable = "tbl_enemy_base";
  static constexpr const char* kSystemTexts = "loca_system";
  static constexpr const char* kHeroNames = "loca_hero_name";

  struct Statics {
    engine::Ref<GameData> Instance;
  };
  static Statics& State();

  // Makes the account's fatal save message the "data_error" text of "loca_system" in the
  // current language. The application calls it once at start-up.
  static void Install();

  bool WantsUpdate() const override { return false; }

  // ---- tables and configuration (game_data_tables.cpp) ----
  // A table is named by a dotted path from the script globals ("tbl_config", "a.b").
  // The whole table as JSON (keyed tables as objects in bytewise key order, array tables as
  // arrays); null, logged, when missing.
  static moxa::JSONNode GetTableAll(std::string_view table);
  // One row under a text key; null, traced, when the table or row is missing.
  static moxa::JSONNode GetTableByKey(std::string_view table, std::string_view key);
  static moxa::JSONNode GetHeroDataJson(std::string_view id);
  static moxa::JSONNode GetEnemyDataJson(std::string_view id);
  // The cell's text, trimmed; a nested table as its compact JSON text (its only element when
  // it has fewer than two). "" for an empty argument, a missing table or column; nothing
  // for a missing row.
  static std::optional<std::string> GetTableKeyValue(std::string_view table, std::string_view key,
                                                     std::string_view column);
  // The same for a row under a whole-number key, "" (without a log line) for a missing row or
  // table.
  static std::string GetTableKeyValue(std::string_view table, std::int64_t key, std::string_view column);
  // The cell as a script table; empty when the table, the row or a table cell is missing.
  static lua::Table GetTableKeyValueLut(std::string_view table, std::string_view key, std::string_view column);
  static lua::Table GetTableKeyValueLut(std::string_view table, std::int64_t key, std::string_view column);
  // The first row, in the order of GetTableAll, whose `where` cell has exactly the text key;
  // null when none.
  static moxa::JSONNode SelectRowWhereColIsKey(std::string_view table, std::string_view where, std::string_view key);
  // The text of `target` in that row: "" when no row matches, nothing when the row lacks it.
  static std::optional<std::string> SelectValWhereColIsKey(std::string_view table, std::string_view target,
                                                           std::string_view where, std::string_view key);
  // The rows whose `column` has exactly the text, as an object named "0", "1", ...: a keyed
  // table's rows ordered by the number after the first "_" of their keys, an array table's
  // under their positions.
  static moxa::JSONNode GetTableMatchString(std::string_view table, std::string_view column, std::string_view text);
  // The same rows as an array: keys with "_" by the number after it, then stage-like keys
  // ("c-s") by chapter and stage. An array table's rows are keyed by their "id".
  static moxa::JSONNode GetTableMatchString2(std::string_view table, std::string_view column, std::string_view text);
  // Column "value" of "tbl_config".
  static std::optional<std::string> GetConfig(std::string_view key);
  static std::string GetConfig(std::int64_t key);
  // That text as a T (a whole number, a decimal or text); T's default and an error line when
  // the value is missing or does not convert.
  template <class T>
  static T GetConfig(std::string_view key);
  template <class T>
  static T GetConfig(std::int64_t key);
  // Profile value "Graphics" "high": 60 frames a second and quality level 0; else 30 and 1.
  static void QualitySetting();

  // ---- texts (game_data_texts.cpp) ----
  // The text of the key in the current language (Global::State().Lang); "" with a warning
  // when there is none. Curly apostrophes become straight ones.
  static std::string GetTrans(std::string_view key, std::string_view table);
  static std::string GetHeroName(std::string_view id);
  // Every "[[[key]]]" replaced by the key's "loca_system" text.
  static std::optional<std::string> ReplaceLang(std::optional<std::string> text);
  // "[[[value1]]]" .. "[[[value3]]]" filled with floor(valueN + valueN_up x (lv - 1)) of row
  // id; a value that is 0 or less (or missing) leaves its marker.
  static std::string GetMultipleDesc(std::string_view table, std::string text, std::string_view id, int lv);
  // "01:02:03" (days, hours when there are any, minutes, and seconds when asked for or when
  // the minutes are 0); with words each part is followed by its "loca_system" unit word.
  // A negative span counts as 0.
  static std::string GetCountDownString(moxa::TimeSpan t, bool ShowSeconds, bool ShowWord);
  // The grade's gradient of Global::State().Instance on the text ("SS3" counts as "SS").
  static void SetTextRairtyGradient(engine::ui::Text* text, std::string_view rarity);

 protected:
  void Awake() override;
  void Start() override;

 private:
  template <class T>
  static T ConvertConfig(const std::optional<std::string>& text, std::string_view key);
};

template <class T>
T GameData::ConvertConfig(const std::optional<std::string>& text, std::string_view key) {
  if (!text) {
    engine::Log::Errorf("<GameData.GetConfig> {} has no row {}", kConfigTable, key);
    return T{};
  }
  gamedata::Source where{kConfigTable, key};
  if constexpr (std::is_same_v<T, std::string>) {
    return *text;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4) {
    return static_cast<T>(gamedata::ParseInt(*text, where).value_or(0));
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return static_cast<T>(gamedata::ParseInt64(*text, where).value_or(0));
  } else {
    static_assert(std::is_floating_point_v<T>, "GameData::GetConfig: a whole number, a decimal or text");
    return static_cast<T>(gamedata::ParseDecimal(*text, where).value_or(0));
  }
}

template <class T>
T GameData::GetConfig(std::string_view key) {
  return ConvertConfig<T>(GetConfig(key), key);
}

template <class T>
T GameData::GetConfig(std::int64_t key) {
  return ConvertConfig<T>(GetConfig(key), std::to_string(key));
}
