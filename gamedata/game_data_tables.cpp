// The table family of GameData: rule tables, rows and cells by key, filters over rows, and the
// configuration table.
#include "core/lua/env.h"
#include "core/lua/lua_api.h"
#include "engine/application.h"
#include "engine/log.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "gamedata/text.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using moxa::JSONNode;

namespace {

using Guard = lua::detail::StackGuard;

// Pushes the row under the key of the table on top; false (nothing pushed) when missing.
template <class Key>
bool PushRow(lua_State* L, const Key& key) {
  // Lua treats 5 and "5" as different keys, so the C++ type of the key decides which row is found.
  if constexpr (std::is_integral_v<Key>)
    lua_pushinteger(L, static_cast<lua_Integer>(key));
  else
    lua_pushlstring(L, key.data(), key.size());
  // The raw read replaces the pushed key with the result and runs no metamethods. Popping the nil
  // therefore leaves the table on top, as it was on entry.
  if (lua_rawget(L, -2) == LUA_TNIL) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Steps 4 and 5 of a cell read, for the cell on top of the stack.
std::string CellValue(lua_State* L, std::string_view table, std::string_view column) {
  int type = lua_type(L, -1);
  if (type == LUA_TSTRING) {
    // The common case, read in place.
    std::size_t len = 0;
    // The pointer belongs to the Lua string, so the text is copied into a std::string while the
    // value is still on the stack.
    const char* s = lua_tolstring(L, -1, &len);
    return std::string(gamedata::Trim(std::string_view(s, len)));
  }
  if (type != LUA_TTABLE) return std::string(gamedata::Trim(gamedata::CellText(L, -1).value_or(std::string())));
  JSONNode node = gamedata::ToJSONAt(L, -1, std::string(table) + " column " + std::string(column));
  // A table of fewer than two elements stands for its first one.
  if ((node.is_array() || node.is_object()) && node.size() < 2) {
    if (node.empty()) return std::string();
    // Taken out into its own node first, because the element lives inside the node that is about
    // to be overwritten.
    JSONNode first = node.is_array() ? node.front() : node.begin().value();
    node = std::move(first);
  }
  if (node.is_null()) return std::string();
  return std::string(gamedata::Trim(node.dump(-1, ' ', false, JSONNode::error_handler_t::replace)));
}

// The cell as a script table, with the lines of a missing table or row.
template <class Key>
lua::Table LookUpLut(std::string_view table, const Key& key, std::string_view column) {
  // An empty lua::Table stands for a missing table, row or payload. Only the first two are logged;
  // a cell that holds something other than a table passes silently.
  lua_State* L = gamedata::ScriptState();
  Guard guard(L);
  if (!gamedata::PushTable(L, table)) {
    engine::Log::Errorf("GetTableKeyValueLut 找不到資料： table:{}, key:{}, val:{}", table, key, column);
    return {};
  }
  if (!PushRow(L, key)) {
    engine::Log::Infof("GetTableKeyValueLut table: {} 找不到 Key: {}", table, key);
    return {};
  }
  if (lua_type(L, -1) != LUA_TTABLE) return {};
  lua_pushlstring(L, column.data(), column.size());
  lua_rawget(L, -2);
  // The handle is made while the cell is still on the stack, before the guard goes out of scope.
  return lua_istable(L, -1) ? lua::Table::FromStack(L, -1) : lua::Table();
}

// The rows of a table's JSON form by position, each with its key (a keyed table's row key,
// or an array position as text).
std::vector<std::pair<std::string, const JSONNode*>> Rows(const JSONNode& all) {
  // The pointers refer into all, so the caller must keep that node alive and unchanged while using
  // the rows. Passing a temporary would leave them dangling.
  std::vector<std::pair<std::string, const JSONNode*>> rows;
  if (all.is_object()) {
    for (auto it = all.begin(); it != all.end(); ++it) rows.emplace_back(it.key(), &it.value());
  } else if (all.is_array()) {
    for (std::size_t i = 0; i < all.size(); ++i) rows.emplace_back(std::to_string(i), &all[i]);
  }
  return rows;
}

// A missing column gives nullopt, which equals no text, not even an empty one. The filters below
// rely on this to pass over rows that lack the column.
std::optional<std::string> Cell(const JSONNode& row, std::string_view column) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(column);
  if (it == row.end()) return std::nullopt;
  return gamedata::CellText(*it);
}

// The whole number after the first "_" of a key; 0 when there is none.
std::int64_t KeyNumber(std::string_view key) {
  auto parts = gamedata::Split(key, '_');
  if (parts.size() < 2) return 0;
  return gamedata::TryParseInt64(parts[1]).value_or(0);
}

// A part of a sort key that must be a whole number: 0 and a log line when it is not.
std::int64_t SortNumber(std::string_view part, std::string_view table, std::string_view key) {
  if (auto n = gamedata::TryParseInt64(part)) return *n;
  engine::Log::Errorf("<GameData.GetTableMatchString2> {}: the key \"{}\" has no number to sort by; it sorts as 0",
                      table, key);
  return 0;
}

}  // namespace

// Converts the whole table on each call, and the Select and Match functions below all start with
// it. For a single row or cell the keyed reads do less work.
JSONNode GameData::GetTableAll(std::string_view table) {
  lua_State* L = gamedata::ScriptState();
  Guard guard(L);
  if (!gamedata::PushTable(L, table)) {
    engine::Log::Errorf("找不到資料 GetTableAll： table: {}", table);
    return nullptr;
  }
  return gamedata::ToJSONAt(L, -1, table);
}

JSONNode GameData::GetTableByKey(std::string_view table, std::string_view key) {
  lua_State* L = gamedata::ScriptState();
  Guard guard(L);
  // The order matters: PushRow expects the table on top, and || skips it when PushTable failed.
  if (!gamedata::PushTable(L, table) || !PushRow(L, key)) {
    engine::Log::Infof("抓取表格資料錯誤 GetTable : {}, {}", table, key);
    return nullptr;
  }
  return gamedata::ToJSONAt(L, -1, std::string(table) + " row " + std::string(key));
}

JSONNode GameData::GetHeroDataJson(std::string_view id) { return GetTableByKey(kHeroTable, id); }
JSONNode GameData::GetEnemyDataJson(std::string_view id) { return GetTableByKey(kEnemyTable, id); }

// nullopt means just one thing: the table exists but has no such row. An empty argument, a missing
// table, a row that is no table and a blank cell all give empty text.
std::optional<std::string> GameData::GetTableKeyValue(std::string_view table, std::string_view key,
                                                      std::string_view column) {
  if (table.empty() || key.empty() || column.empty()) {
    engine::Log::Infof("GetTableKeyValue 參數不可為 null: table:{}, key:{}, val:{}", table, key, column);
    return std::string();
  }
  lua_State* L = gamedata::ScriptState();
  Guard guard(L);
  if (!gamedata::PushTable(L, table)) {
    engine::Log::Errorf("找不到資料： table:{}, key:{}, val:{}", table, key, column);
    return std::string();
  }
  if (!PushRow(L, key)) {
    engine::Log::Infof("GetKeyValue table: {} 找不到 Key: {}", table, key);
    return std::nullopt;
  }
  if (lua_type(L, -1) != LUA_TTABLE) return std::string();
  lua_pushlstring(L, column.data(), column.size());
  lua_rawget(L, -2);
  return CellValue(L, table, column);
}

// Unlike the text-key form, this one cannot report a missing row: it gives empty text, the same as
// for a blank cell, and logs nothing.
std::string GameData::GetTableKeyValue(std::string_view table, std::int64_t key, std::string_view column) {
  if (table.empty() || column.empty()) {
    engine::Log::Infof("GetTableKeyValue 參數不可為 null: table:{}, key:{}, val:{}", table, key, column);
    return std::string();
  }
  lua_State* L = gamedata::ScriptState();
  Guard guard(L);
  if (!gamedata::PushTable(L, table) || !PushRow(L, key)) return std::string();
  if (lua_type(L, -1) != LUA_TTABLE) return std::string();
  lua_pushlstring(L, column.data(), column.size());
  lua_rawget(L, -2);
  return CellValue(L, table, column);
}

lua::Table GameData::GetTableKeyValueLut(std::string_view table, std::string_view key, std::string_view column) {
  return LookUpLut(table, key, column);
}

lua::Table GameData::GetTableKeyValueLut(std::string_view table, std::int64_t key, std::string_view column) {
  return LookUpLut(table, key, column);
}

// The first match in the order of Rows wins. The row is returned as a copy, since the converted
// table ends with this call.
JSONNode GameData::SelectRowWhereColIsKey(std::string_view table, std::string_view where, std::string_view key) {
  JSONNode all = GetTableAll(table);
  for (const auto& [rowKey, row] : Rows(all))
    if (Cell(*row, where) == key) return *row;
  return nullptr;
}

// Empty text means no row matched; nullopt means a row matched but its target cell has no text.
// Later matches are not tried in that case.
std::optional<std::string> GameData::SelectValWhereColIsKey(std::string_view table, std::string_view target,
                                                            std::string_view where, std::string_view key) {
  JSONNode all = GetTableAll(table);
  for (const auto& [rowKey, row] : Rows(all))
    if (Cell(*row, where) == key) return Cell(*row, target);
  return std::string();
}

JSONNode GameData::GetTableMatchString(std::string_view table, std::string_view column, std::string_view text) {
  JSONNode all = GetTableAll(table);
  std::map<int, JSONNode> matches;
  if (all.is_object()) {
    auto rows = Rows(all);
    // Sorts by number, so quest_2 comes before quest_10, which plain text order would reverse.
    // Keys without a number count as 0 and keep their order among themselves.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return KeyNumber(a.first) < KeyNumber(b.first); });
    int counter = 0;
    for (const auto& [rowKey, row] : rows)
      if (Cell(*row, column) == text) matches.emplace(counter++, *row);
  } else if (all.is_array()) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (Cell(all[i], column) == text) matches.emplace(static_cast<int>(i), all[i]);
  }
  return Global::DictionaryToJson(matches);
}

JSONNode GameData::GetTableMatchString2(std::string_view table, std::string_view column, std::string_view text) {
  JSONNode all = GetTableAll(table);
  // row points into all, so the matches are usable only within this call; the output gets copies.
  struct Match {
    std::string key;
    const JSONNode* row;
    std::int64_t first = 0, second = 0;
  };
  std::vector<Match> withUnderscore, stageLike;
  for (const auto& [rowKey, row] : Rows(all)) {
    if (Cell(*row, column) != text) continue;
    // An array position says nothing about the order wanted, so the row's own "id" takes the place
    // of the key.
    std::string key = all.is_array() ? Cell(*row, "id").value_or("") : rowKey;
    if (key.find('_') != std::string::npos) {
      auto parts = gamedata::Split(key, '_');
      withUnderscore.push_back({key, row, SortNumber(parts[1], table, key)});
    } else {
      auto parts = gamedata::Split(key, '-');
      std::int64_t chapter = SortNumber(parts[0], table, key);
      // The key 3-12 sorts as chapter 3, stage 12. A key of 3 alone goes through SortNumber with
      // empty text, so it is logged and sorts as stage 0.
      std::int64_t stage = parts.size() > 1 ? SortNumber(parts[1], table, key) : SortNumber("", table, key);
      stageLike.push_back({key, row, chapter, stage});
    }
  }
  std::stable_sort(withUnderscore.begin(), withUnderscore.end(),
                   [](const Match& a, const Match& b) { return a.first < b.first; });
  // Chapter first, then stage, both as numbers: 2-9 comes before 2-10, and 2-10 before 3-1.
  std::stable_sort(stageLike.begin(), stageLike.end(), [](const Match& a, const Match& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  JSONNode out = JSONNode::array();
  // Rows with an underscore in the key come first as a block; the two groups are never mixed by
  // number.
  for (const auto* group : {&withUnderscore, &stageLike})
    for (const Match& m : *group) out.push_back(*m.row);
  return out;
}

// Keeps the nullopt of a missing key, so a caller can tell an absent setting from a blank one. The
// whole-number form below cannot.
std::optional<std::string> GameData::GetConfig(std::string_view key) {
  return GetTableKeyValue(kConfigTable, key, kConfigColumn);
}

std::string GameData::GetConfig(std::int64_t key) { return GetTableKeyValue(kConfigTable, key, kConfigColumn); }

void GameData::QualitySetting() {
  // Only the exact text high selects 60 frames and level 0. An unset profile or any other text
  // falls to 30 frames and level 1.
  bool high = GetProfile<std::optional<std::string>>("Graphics") == "high";
  engine::Application::SetTargetFrameRate(high ? 60 : 30);
  engine::Application::SetQualityLevel(high ? 0 : 1);
}
