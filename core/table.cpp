/*
 * Reads a sheet as rows of JSON cells, the first row being the header, and assembles the result on
 * the Lua stack. Load picks the shape by mode, PushCell puts a cell's value on the stack, and the
 * value is then stored under a row number, a string from CellText or a typed key from PushKey.
 * Text in brackets or braces goes through CellJson, which pushes nested tables. Stack use must
 * balance: a helper that returns false has pushed nothing, and StoreUnderKey consumes the value
 * either way.
 */
#include "core/table.h"

#include "core/asset_source.h"
#include "core/lua/host.h"
#include "core/lua/lua_api.h"
#include "engine/json_text.h"
#include "engine/log.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>

namespace moxa {

namespace {

// Cell texts of the sheets hold JSON as people type it: besides the standard forms, a bare
// word ([x], {a: 1}) is read as text. Builds the Lua value on the stack directly.
class CellJson {
 public:
  CellJson(lua_State* L, std::string_view text) : L_(L), s_(text) {}
  // Pushes the value; throws on text it can't read.
  void Parse() {
    Value(0);
    Space();
    if (i_ != s_.size()) Fail("unexpected text after the value");
  }

 private:
  // Bounds both the C++ recursion and the Lua stack, where every open array or object keeps its
  // table. The outermost value has depth 0, so an element inside 201 nested arrays is refused.
  static constexpr int kMaxDepth = 200;
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error(fmt::format("invalid JSON in cell at position {}: {}", i_, why));
  }
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // These characters end a bare word, whitespace included: {name: New York} reads "New" and then
  // fails in More, which wants a ',' or '}'.
  static bool Delimiter(char c) {
    return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' || c == '\'' ||
           std::isspace(static_cast<unsigned char>(c));
  }
  // Pushes one value; a null pushes nil.
  void Value(int depth) {
    if (depth > kMaxDepth) Fail("nested too deeply");
    Space();
    if (i_ >= s_.size()) Fail("a value is missing");
    char c = s_[i_];
    if (c == '[') return Array(depth);
    if (c == '{') return Object(depth);
    if (c == '"' || c == '\'') {
      std::string str = String();
      lua_pushlstring(L_, str.data(), str.size());
      return;
    }
    std::size_t start = i_;
    while (i_ < s_.size() && !Delimiter(s_[i_])) ++i_;
    std::string word(s_.substr(start, i_ - start));
    // A delimiter stands where a value should, as in [,1] or after the trailing comma of [1,].
    if (word.empty()) Fail(std::string("unexpected '") + c + "'");
    if (word == "null") return lua_pushnil(L_);
    if (word == "true" || word == "false") return lua_pushboolean(L_, word == "true");
    char* end = nullptr;
    double d = std::strtod(word.c_str(), &end);
    // The whole word must be consumed, so 12a stays text, while 0x10 becomes 16. The
    // first-character test keeps words such as inf and nan as text, which strtod would otherwise
    // accept.
    bool numeric = end == word.c_str() + word.size() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                                                         word[0] == '-' || word[0] == '+' || word[0] == '.');
    if (numeric) return lua_pushnumber(L_, d);
    lua_pushlstring(L_, word.data(), word.size());
  }
  // Starts on the opening quote and ends only at the same kind, so 'say "hi"' needs no escapes.
  std::string String() {
    char quote = s_[i_++];
    std::string out;
    while (i_ < s_.size() && s_[i_] != quote) {
      char c = s_[i_++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= s_.size()) break;
      char e = s_[i_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          if (i_ + 4 > s_.size()) Fail("short \\u escape");
          unsigned cp = static_cast<unsigned>(std::strtoul(std::string(s_.substr(i_, 4)).c_str(), nullptr, 16));
          i_ += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF && i_ + 6 <= s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
            unsigned lo = static_cast<unsigned>(std::strtoul(std::string(s_.substr(i_ + 2, 4)).c_str(), nullptr, 16));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600. The index moves past the second escape only when it really is a low half.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              i_ += 6;
            }
          }
          Utf8(cp, out);
          break;
        }
        default: out.push_back(e);
      }
    }
    if (i_ >= s_.size()) Fail("unterminated string");
    ++i_;
    return out;
  }
  // Picks one to four bytes by the size of the code point; 0x20AC, for example, becomes E2 82 AC.
  static void Utf8(unsigned cp, std::string& out) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  void Array(int depth) {
    ++i_;
    // Each nesting level reserves its own slots, since Lua guarantees a C caller only a small
    // number and deep cells would overrun it.
    luaL_checkstack(L_, 4, "cell JSON");
    lua_newtable(L_);
    lua_Integer n = 0;
    Space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return;
    }
    for (;;) {
      Value(depth + 1);
      // Counts nulls too, so later elements keep their positions: [1,null,3] fills indices 1 and
      // 3.
      ++n;
      if (lua_isnil(L_, -1))
        lua_pop(L_, 1);  // a hole
      else
        lua_rawseti(L_, -2, n);
      if (!More(']', "array")) return;
    }
  }
  void Object(int depth) {
    ++i_;
    luaL_checkstack(L_, 4, "cell JSON");
    lua_newtable(L_);
    Space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return;
    }
    for (;;) {
      Space();
      if (i_ >= s_.size()) Fail("unterminated object");
      std::string key;
      if (s_[i_] == '"' || s_[i_] == '\'') {
        key = String();
      } else {
        std::size_t start = i_;
        while (i_ < s_.size() && !Delimiter(s_[i_])) ++i_;
        // Member names are strings even when they look numeric: {1: a} is stored under "1", not
        // under the number 1.
        key = std::string(s_.substr(start, i_ - start));
        if (key.empty()) Fail("a member name is missing");
      }
      Space();
      if (i_ >= s_.size() || s_[i_] != ':') Fail("expected ':'");
      ++i_;
      Value(depth + 1);
      // A null member is skipped rather than stored, so {a: 1, a: null} keeps 1, whereas a later
      // non-null duplicate replaces the earlier value.
      if (lua_isnil(L_, -1)) {
        lua_pop(L_, 1);
      } else {
        lua_pushlstring(L_, key.data(), key.size());
        // lua_rawset expects the key below the value, but the value was pushed first; this swaps
        // them.
        lua_insert(L_, -2);
        lua_rawset(L_, -3);
      }
      if (!More('}', "object")) return;
    }
  }
  // After a member: true when a ',' says another follows, false at the closing bracket.
  bool More(char close, const char* what) {
    Space();
    if (i_ >= s_.size()) Fail(std::string("unterminated ") + what);
    if (s_[i_] == ',') {
      ++i_;
      return true;
    }
    if (s_[i_] == close) {
      ++i_;
      return false;
    }
    Fail(std::string("expected ',' or '") + close + "'");
  }

  lua_State* L_;
  std::string_view s_;
  std::size_t i_ = 0;
};

const JSONNode* CellAt(const JSONNode& row, std::size_t column) {
  if (!row.is_array() || column >= row.size()) return nullptr;
  return &row[column];
}

// Pushes the stored value of a cell; false (nothing pushed) when nothing is stored.
bool PushCell(lua_State* L, const JSONNode* cell, const std::string& table) {
  // A JSON null is skipped silently. A null pointer, meaning the row is shorter than the column
  // asked for, falls through to the log line at the end, as does a cell that is itself an array or
  // object.
  if (cell && cell->is_null()) return false;
  if (cell && cell->is_string()) {
    const std::string& s = cell->get_ref<const std::string&>();
    // The text is not trimmed, so "[1]" with a leading space stays plain text. The size test comes
    // first because front() and back() need a non-empty string.
    bool bracketed = s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '{' && s.back() == '}'));
    if (bracketed) {
      CellJson(L, s).Parse();
      if (!lua_isnil(L, -1)) return true;
      lua_pop(L, 1);
    }
    lua_pushlstring(L, s.data(), s.size());
    return true;
  }
  if (cell && cell->is_boolean()) {
    lua_pushboolean(L, cell->get<bool>());
    return true;
  }
  if (cell && cell->is_number()) {
    lua_pushnumber(L, cell->get<double>());
    return true;
  }
  engine::Log::Info(std::string(Table::kCellValueMessage) + table);
  return false;
}

// Pushes the typed key of a cell; false when it gives none.
bool PushKey(lua_State* L, const JSONNode* cell) {
  if (!cell) return false;
  if (cell->is_boolean()) {
    lua_pushboolean(L, cell->get<bool>());
    return true;
  }
  if (cell->is_number()) {
    double d = cell->get<double>();
    if (d != d) return false;  // NaN is no key
    lua_pushnumber(L, d);      // Lua makes a whole number the integer key
    return true;
  }
  if (cell->is_string()) {
    const std::string& s = cell->get_ref<const std::string&>();
    // Text is not converted: "5" and the number 5 are different keys.
    lua_pushlstring(L, s.data(), s.size());
    return true;
  }
  return false;
}

// Stores the value on top of the stack in the table below it under the cell's key; a cell
// that gives no key drops the value with a log line.
void StoreUnderKey(lua_State* L, const JSONNode* keyCell, const std::string& table) {
  if (!PushKey(L, keyCell)) {
    engine::Log::Info(std::string(Table::kCellKeyMessage) + table);
    lua_pop(L, 1);
    return;
  }
  lua_insert(L, -2);
  lua_rawset(L, -3);
}

// Gives a cell as text for string keys, where PushKey would keep its type: in Dictionary mode a
// header cell 5 names the field "5", while a 5 in the first column files the row under the number
// 5. A missing cell gives the empty string.
std::string CellText(const JSONNode* cell) {
  if (!cell) return "";
  if (cell->is_string()) return cell->get<std::string>();
  if (cell->is_boolean()) return cell->get<bool>() ? "True" : "False";
  if (cell->is_number_integer()) return cell->dump();
  if (cell->is_number()) return fmt::format("{}", cell->get<double>());
  if (cell->is_null()) return "null";
  return cell->dump();
}

}  // namespace

std::optional<XLSX> XLSX::Find(std::string_view name) {
  AssetSource* source = AssetSource::Current();
  if (!source || name.empty()) return std::nullopt;
  auto bytes = source->LoadBytes(name, asset_type::kXlsx);
  if (!bytes) return std::nullopt;
  return XLSX{std::move(*bytes)};
}

bool Table::Load(const JSONNode& workbook, const std::string& name, Mode mode) {
  if (!workbook.is_object()) return false;
  auto it = workbook.find(name);
  if (it == workbook.end() || !it->is_array()) return false;
  if (mode != Mode::Dictionary && mode != Mode::LUT && mode != Mode::Tuple) return false;
  const JSONNode& rows = *it;
  // Stands in for the header of a sheet without rows, which then loads as an empty table. It is
  // static because header refers to it.
  static const JSONNode kEmptyRow = JSONNode::array();
  const JSONNode& header = rows.empty() ? kEmptyRow : rows[0];
  std::size_t columns = header.is_array() ? header.size() : 0;

  lua_State* L = Lua::Instance().env.state();
  int top = lua_gettop(L);
  try {
    luaL_checkstack(L, 8, "Table.Load");
    lua_newtable(L);  // T
    switch (mode) {
      case Mode::Dictionary:
        // A header of id, hp and a row of "orc", 30 give T.orc = {id = "orc", hp = 30}: the first
        // column is both the row's key and a field. A later row with the same key replaces the
        // earlier one.
        for (std::size_t r = 1; r < rows.size(); ++r) {
          const JSONNode& row = rows[r];
          lua_newtable(L);
          for (std::size_t c = 0; c < columns; ++c) {
            std::string key = CellText(&header[c]);
            if (!PushCell(L, CellAt(row, c), name)) continue;
            lua_pushlstring(L, key.data(), key.size());
            lua_insert(L, -2);
            lua_rawset(L, -3);
          }
          StoreUnderKey(L, CellAt(row, 0), name);
        }
        break;
      case Mode::LUT:
        // One array per column: a header of level, xp over the rows 1, 100 and 2, 250 gives
        // T.level = {1, 2} and T.xp = {100, 250}.
        for (std::size_t c = 0; c < columns; ++c) {
          lua_newtable(L);
          for (std::size_t r = 1; r < rows.size(); ++r) {
            // Indexed by row number, so a cell without a value leaves a hole and the columns stay
            // aligned.
            if (PushCell(L, CellAt(rows[r], c), name)) lua_rawseti(L, -2, static_cast<lua_Integer>(r));
          }
          StoreUnderKey(L, &header[c], name);
        }
        break;
      case Mode::Tuple:
        // Uses just the first two columns, as key and value: a row of "speed", 3 gives T.speed =
        // 3.
        for (std::size_t r = 1; r < rows.size(); ++r) {
          std::string key = CellText(CellAt(rows[r], 0));
          if (!PushCell(L, CellAt(rows[r], 1), name)) continue;
          lua_pushlstring(L, key.data(), key.size());
          lua_insert(L, -2);
          lua_rawset(L, -3);
        }
        break;
    }
    // Published only once complete, so an exception during the build leaves the earlier global in
    // place.
    lua_setglobal(L, name.c_str());
  } catch (...) {
    // Drops whatever half-built tables and values the exception left on the stack.
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
  return true;
}

bool Table::Load(const XLSX& asset, const std::string& name, Mode mode) {
  JSONNode workbook = engine::ParseJson<JSONNode>(asset.data);
  if (workbook.is_discarded()) throw std::runtime_error("the XLSX asset's data is not JSON");
  return Load(workbook, name, mode);
}

bool Table::Load(std::string_view assetName, const std::vector<std::string>& names, Mode mode) {
  auto asset = XLSX::Find(assetName);
  if (!asset) return false;
  // Counts failures so that partial success still returns true: two failing sheets out of three
  // pass, three out of three do not.
  std::size_t failed = 0;
  for (const auto& name : names) {
    if (!Load(*asset, name, mode)) {
      engine::Log::Error(std::string(kFailedMessage) + name);
      ++failed;
    }
  }
  // Every named sheet failing is a failure, not a load.
  return names.empty() || failed < names.size();
}

}  // namespace moxa
