#pragma once
// Reading the texts of tables, configuration values and profile values as numbers, dates and
// JSON without throwing: a bad cell must never end a frame or a timer. Each reader gives
// nothing for text it does not accept; the Parse forms also write an error line naming the
// table, the key and the text, the TryParse forms are quiet (for texts that may be other
// things).
//
//   auto wave = gamedata::ParseInt(cell, {"tbl_config", "WaveSecond"});
//
// Numbers: an optional sign and decimal digits, with white space around allowed; decimals
// also take a fraction and an exponent in the invariant form ("1.5", "-2e3"), never "NaN",
// "Infinity" or group separators. Dates: "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", single digits
// allowed ("2000-1-1 0:0:0"), seconds optionally with a fraction (".fff"); UTC.
#include "core/json.h"
#include "gamedata/date.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gamedata {

// Where a text came from, for the error line.
struct Source {
  std::string_view table;
  std::string_view key;
};

std::optional<std::int32_t> TryParseInt(std::string_view text);
std::optional<std::int64_t> TryParseInt64(std::string_view text);
std::optional<double> TryParseDecimal(std::string_view text);
std::optional<DateTime> TryParseDate(std::string_view text);
std::optional<moxa::JSONNode> TryParseJson(std::string_view text);

std::optional<std::int32_t> ParseInt(std::string_view text, const Source& where);
std::optional<std::int64_t> ParseInt64(std::string_view text, const Source& where);
std::optional<double> ParseDecimal(std::string_view text, const Source& where);
std::optional<DateTime> ParseDate(std::string_view text, const Source& where);
std::optional<moxa::JSONNode> ParseJson(std::string_view text, const Source& where);

// A comma-joined list of whole numbers as the profile keeps them ("0,5,10"): every element
// that is none is logged and left out, and `complete` says whether any was. "" gives no
// elements.
struct IntList {
  std::vector<std::int32_t> values;
  bool complete = true;
};
IntList ParseIntList(std::string_view text, const Source& where);

}  // namespace gamedata
