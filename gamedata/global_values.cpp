// Global's value operations: the short number text, stage texts and scores, random
// identifiers and small operations on JSON nodes.
#include "engine/log.h"
#include "engine/random.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "gamedata/parse.h"
#include "gamedata/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using moxa::JSONNode;

namespace {

// The number with `decimals` decimals, halves rounded away from zero on its shortest decimal
// text (1.125 and 1.005 both round up), without a sign when every digit shown is 0.
std::string Fixed(double value, int decimals, bool dropZeroFraction) {
  // NaN and the infinities have no decimal digits, so they must leave before the digit work below.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Large enough for fixed notation without checking the result: the largest double has 309 whole
  // digits, and the shortest text of the tiniest ones takes about 326 characters.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string text(buf, res.ptr);
  std::size_t dot = text.find('.');
  std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  auto keep = static_cast<std::size_t>(decimals);
  // The first dropped digit alone decides. 2.675 to two decimals has the fraction "675", whose
  // third digit is 5, so "267" becomes "268" and the result is 2.68.
  bool up = frac.size() > keep && frac[keep] >= '5';
  // Cuts a long fraction and pads a short one with zeros. It must follow the line above, which
  // still needs the dropped digit.
  frac.resize(keep, '0');
  std::string digits = whole + frac;
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    // Carries through trailing nines. 9.996 to two decimals starts as "999", turns into "000", and
    // the 1 put in front gives "1000", shown as 10.00.
    for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) digits[static_cast<std::size_t>(i)] = '0';
    if (i < 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[static_cast<std::size_t>(i)];
  }
  // Counted from the right, because a carry may have added a digit on the left.
  whole = digits.substr(0, digits.size() - keep);
  frac = digits.substr(digits.size() - keep);
  if (dropZeroFraction)
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  // Tested on the rounded digits: to one decimal, -0.04 loses its sign while -0.05 becomes -0.1.
  bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  std::string out = (value < 0 && !zero ? "-" : "") + whole;
  if (!frac.empty()) out += "." + frac;
  return out;
}

// "c-s" with whole-number parts; nothing otherwise.
std::optional<std::pair<int, int>> Stage(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = gamedata::Trim(*text);
  if (trimmed.empty()) return std::nullopt;
  auto parts = gamedata::Split(trimmed, '-');
  // Exactly two parts are needed, so "3" and "1-2-3" are no stages.
  if (parts.size() != 2) return std::nullopt;
  auto chapter = gamedata::TryParseInt(parts[0]);
  auto stage = gamedata::TryParseInt(parts[1]);
  if (!chapter || !stage) return std::nullopt;
  return std::pair{*chapter, *stage};
}

}  // namespace

// Below 1000 a zero fraction is dropped, while scaled numbers keep two decimals: 12345 becomes
// "12.35" plus the suffix at index 1. The choice is made before rounding, so 999.96 comes out as
// "1000" with no suffix.
std::string Global::ConvertToCustomFormat(double number) {
  if (number < 1000) return Fixed(number, 1, true);
  int divisions = 0;
  double quotient = number;
  // Runs at least once and at most 26 times, so _suffix needs entries up to index 26; at() throws
  // beyond its end.
  do {
    quotient /= 1000;
    ++divisions;
  } while (quotient >= 1000 && divisions < 26);
  return Fixed(quotient, 2, false) + State()._suffix.at(static_cast<std::size_t>(divisions));
}

// Chapters are compared first, then stages, as numbers: "1-10" is above "1-9". False also covers
// equal stages and unreadable text, so it does not prove that stage2 is higher.
bool Global::StageCompare(std::optional<std::string_view> stage1, std::optional<std::string_view> stage2) {
  auto a = Stage(stage1);
  auto b = Stage(stage2);
  if (!a || !b) return false;
  return a->first > b->first || (a->first == b->first && a->second > b->second);
}

int Global::ConvertStageToScore(std::string_view stage) {
  auto s = Stage(stage);
  // Computed in 64 bits so that a huge chapter cannot overflow before the range check. "3-7" gives
  // 307.
  std::int64_t score = s ? std::int64_t{s->first} * 100 + s->second : 0;
  if (!s || score < std::numeric_limits<int>::min() || score > std::numeric_limits<int>::max()) {
    engine::Log::Errorf("<Global.ConvertStageToScore> \"{}\" is no stage; its score is 0", stage);
    return 0;
  }
  return static_cast<int>(score);
}

// Undoes ConvertStageToScore only for stages 0 to 99 of chapters that are not negative: "1-100"
// scores 200, which reads back as "2-0".
std::string Global::ConvertScoreToStage(int score) { return fmt::format("{}-{}", score / 100, score % 100); }

std::optional<std::string> Global::GenerateString(int count) {
  if (count < 1) return std::nullopt;
  std::string_view alphabet = kRandomAlphabet;
  std::string out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    out += alphabet[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(alphabet.size())))];
  return out;
}

double Global::GenerateInt(int length) {
  if (length < 1) {
    engine::Log::Errorf("<Global.GenerateInt> a number of {} digits cannot be made", length);
    return 0;
  }
  // The first digit is drawn from 1 to 9, so the number really has the requested length. Range has
  // to leave out its upper bound here, or '0' + 10 would be no digit.
  std::string digits(1, static_cast<char>('0' + engine::Random::Range(1, 10)));
  for (int i = 1; i < length; ++i) digits += static_cast<char>('0' + engine::Random::Range(0, 10));
  // A double holds up to 15 digits exactly; longer numbers may be rounded. From 310 digits on,
  // from_chars reports overflow and leaves the 0 in place.
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

std::optional<JSONNode> Global::isValidJSON(std::string_view text) { return gamedata::TryParseJson(text); }

JSONNode Global::JSONMultiplier(const JSONNode& node, int n) {
  JSONNode out = JSONNode::array();
  if (!node.is_array() && !node.is_object()) {
    engine::Log::Error(kMultiplierError);
    return out;
  }
  // Elements are repeated side by side, so [a, b] with n = 2 gives [a, a, b, b]. An object is
  // repeated as a whole, and an n below 1 gives an empty array.
  if (node.is_array()) {
    for (const auto& element : node)
      for (int i = 0; i < n; ++i) out.push_back(element);
  } else {
    for (int i = 0; i < n; ++i) out.push_back(node);
  }
  return out;
}

JSONNode Global::DictionaryToJson(const std::map<int, JSONNode>& map) {
  JSONNode out = JSONNode::object();
  for (const auto& [key, value] : map) out[std::to_string(key)] = value;
  return out;
}

// Keys are compared as text, so "10" comes before "2". Anything but an object gives a null node.
JSONNode Global::SortJsonByKey(const JSONNode& node) {
  if (!node.is_object()) return nullptr;
  std::vector<std::pair<std::string, const JSONNode*>> members;
  // Holds pointers into the node to avoid copying values while sorting; they are copied only when
  // the result is built.
  for (auto it = node.begin(); it != node.end(); ++it) members.emplace_back(it.key(), &it.value());
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  JSONNode out = JSONNode::object();
  for (const auto& [key, value] : members) out[key] = *value;
  return out;
}

// Looks at the values of an object, not its keys, and compares them as cell text. An element
// without cell text matches nothing, not even an empty text.
bool Global::JsonNodeHasValue(const JSONNode& node, std::string_view text) {
  if (!node.is_array() && !node.is_object()) return false;
  for (const auto& element : node)
    if (gamedata::CellText(element) == text) return true;
  return false;
}
