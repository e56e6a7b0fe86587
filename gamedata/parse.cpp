/*
 * Turns texts into numbers, dates and JSON, with an empty optional for what it refuses. The
 * TryParse functions do the reading; each Parse function for a single value runs its TryParse
 * partner and passes the outcome through Logged, which writes the error line. Both integer widths
 * share WholeNumber, and dates are read by Field and Expect, which move one position through the
 * text. ParseIntList splits at commas and gives each part to ParseInt.
 */
#include "gamedata/parse.h"

#include "engine/json_text.h"
#include "engine/log.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace gamedata {

namespace {

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values, which UTF-8 bytes can be.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view TrimAscii(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strips what std::from_chars does not take, blanks and a leading plus, and checks the rest before
// converting. " +42 " gives 42; "-", "4 2" and "1.0" give nothing.
template <class I>
std::optional<I> WholeNumber(std::string_view text) {
  text = TrimAscii(text);
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  bool minus = text.front() == '-';
  // With the plus already removed, "+-5" would otherwise be read as -5.
  if (plus && minus) return std::nullopt;
  std::string_view digits = minus ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!IsDigit(c)) return std::nullopt;
  I value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "2147483648" passes the digit check but fails here for a 32-bit result.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;  // out of range
  return value;
}

// A number of 1 to maxDigits digits at `at`; advances `at` past it.
std::optional<int> Field(std::string_view s, std::size_t& at, std::size_t maxDigits) {
  // Digits beyond maxDigits stay unread for the caller's next check to refuse: in "2024-123-1" the
  // month reads 12, and Expect then meets 3 instead of the dash.
  std::size_t start = at;
  while (at < s.size() && IsDigit(s[at]) && at - start < maxDigits) ++at;
  if (at == start) return std::nullopt;
  // The callers ask for at most 7 digits, so v cannot overflow.
  int v = 0;
  for (std::size_t i = start; i < at; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Moves `at` only when the character matches.
bool Expect(std::string_view s, std::size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

void LogRefused(const char* what, std::string_view text, const Source& where) {
  engine::Log::Errorf("<GameData.Parse> table {}, key {}: \"{}\" is not {}", where.table, where.key, text, what);
}

template <class T>
std::optional<T> Logged(std::optional<T> v, const char* what, std::string_view text, const Source& where) {
  if (!v) LogRefused(what, text, where);
  return v;
}

}  // namespace

std::optional<std::int32_t> TryParseInt(std::string_view text) { return WholeNumber<std::int32_t>(text); }
std::optional<std::int64_t> TryParseInt64(std::string_view text) { return WholeNumber<std::int64_t>(text); }

// Scans the whole form by hand first, because std::from_chars would also take "inf" and "nan" and
// would stop quietly before trailing characters.
std::optional<double> TryParseDecimal(std::string_view text) {
  text = TrimAscii(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++intDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++fracDigits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // std::from_chars refuses a leading plus. The text cannot be empty here, since a digit was
  // found.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "1e999" has a valid form but no finite double, and ends here.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads from left to right, and every character must be used up. A date without a time means
// midnight.
std::optional<DateTime> TryParseDate(std::string_view text) {
  using namespace std::chrono;
  text = TrimAscii(text);
  std::size_t at = 0;
  if (text.size() < 4) return std::nullopt;
  // Field would accept a shorter year, so four digits are demanded first: "99-1-1" gives nothing.
  for (std::size_t i = 0; i < 4; ++i)
    if (!IsDigit(text[i])) return std::nullopt;
  auto y = Field(text, at, 4);
  if (!y || at != 4 || !Expect(text, at, '-')) return std::nullopt;
  auto mo = Field(text, at, 2);
  if (!mo || !Expect(text, at, '-')) return std::nullopt;
  auto d = Field(text, at, 2);
  if (!d) return std::nullopt;
  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // Refuses days the calendar lacks, such as 2023-02-30 or month 13.
  if (!ymd.ok()) return std::nullopt;
  milliseconds time{0};
  if (at < text.size()) {
    if (!Expect(text, at, ' ')) return std::nullopt;
    auto h = Field(text, at, 2);
    if (!h || !Expect(text, at, ':')) return std::nullopt;
    auto mi = Field(text, at, 2);
    if (!mi || !Expect(text, at, ':')) return std::nullopt;
    auto s = Field(text, at, 2);
    if (!s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    time = hours{*h} + minutes{*mi} + seconds{*s};
    if (at < text.size()) {
      if (!Expect(text, at, '.')) return std::nullopt;
      std::size_t start = at;
      // An eighth digit stays unread and makes the check for the end of the text fail.
      auto frac = Field(text, at, 7);
      if (!frac) return std::nullopt;
      // Only the first three digits count: the clock keeps milliseconds.
      int ms = *frac;
      // Scales the fraction to three digits: ".1234567" is divided four times and gives 123, while
      // ".5" is multiplied twice and gives 500.
      for (std::size_t n = at - start; n > 3; --n) ms /= 10;
      for (std::size_t n = at - start; n < 3; ++n) ms *= 10;
      time += milliseconds{ms};
    }
    if (at != text.size()) return std::nullopt;
  }
  return DateTime(sys_days(ymd)) + time;
}

std::optional<moxa::JSONNode> TryParseJson(std::string_view text) {
  moxa::JSONNode node = engine::ParseJson<moxa::JSONNode>(text);
  // Only a discarded node counts as a failure; a null node is returned as a value.
  if (node.is_discarded()) return std::nullopt;
  return node;
}

std::optional<std::int32_t> ParseInt(std::string_view text, const Source& where) {
  return Logged(TryParseInt(text), "a whole number", text, where);
}
std::optional<std::int64_t> ParseInt64(std::string_view text, const Source& where) {
  return Logged(TryParseInt64(text), "a whole number", text, where);
}
std::optional<double> ParseDecimal(std::string_view text, const Source& where) {
  return Logged(TryParseDecimal(text), "a decimal number", text, where);
}
std::optional<DateTime> ParseDate(std::string_view text, const Source& where) {
  return Logged(TryParseDate(text), "a date", text, where);
}
std::optional<moxa::JSONNode> ParseJson(std::string_view text, const Source& where) {
  return Logged(TryParseJson(text), "JSON", text, where);
}

IntList ParseIntList(std::string_view text, const Source& where) {
  IntList out;
  // Without this, a blank text would count as one bad element, be logged and clear `complete`.
  if (TrimAscii(text).empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (auto v = ParseInt(part, where))
      out.values.push_back(*v);
    else
      out.complete = false;
    // Tested after the part is read, so the last element counts too: "5," yields 5 and then an
    // empty part, which is logged and clears `complete`.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace gamedata
