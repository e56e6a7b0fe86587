#pragma once
// The placeholder formatter behind localised texts: indexed placeholders take the arguments
// in order.
//
//   {index[,alignment][:format]}    "{0}", "{1,6}", "{0:0.}", "{0:N0}", "{2:00}"
//   {{ and }}                        a literal brace
//
// Formats of numbers:
//   N<n>  group separators, n decimals (2 when n is left out)     1234.5 "N0" -> "1,235"
//   F<n>  fixed point, n decimals (2 when n is left out)          2.5 "F0" -> "3"
//   D<n>  whole numbers, at least n digits                        7 "D2" -> "07"
//   G, or no format: the plain text of the number                 2.5 -> "2.5", 5.0 -> "5"
//   custom patterns of 0 (digit), # (digit when needed), . (decimal point), , (groups, or
//   /1000 just before the point or at the end), % (x100), 'quoted' and \escaped text:
//   "0." -> whole number, "0.#" -> at most one decimal, "0.00" -> two decimals, "00" -> two
//   digits at least.
// Rounding takes halves away from zero. Texts, booleans and nothing ignore the format.
//
// A placeholder whose index has no argument, a stray brace, or a format that does not apply
// (D of a fraction, an unknown letter) is a FormatError; nothing is partly formatted.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace moxa {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument: nothing, a boolean, a whole number, a number or a text.
class FormatArg {
 public:
  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool b) : v_(b) {}
  FormatArg(int i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(long i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(long long i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
  FormatArg(double d) : v_(d) {}
  FormatArg(float f) : v_(static_cast<double>(f)) {}
  FormatArg(const char* s) : v_(std::string(s ? s : "")) {}
  FormatArg(std::string s) : v_(std::move(s)) {}
  FormatArg(std::string_view s) : v_(std::string(s)) {}

  const auto& variant() const { return v_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string> v_;
};

using FormatArgs = std::vector<FormatArg>;

namespace TextFormat {

// The text with every placeholder replaced; throws FormatError.
std::string Format(std::string_view text, const FormatArgs& args);

// One value with one format (the part after the colon); throws FormatError.
std::string FormatValue(const FormatArg& value, std::string_view format);

}  // namespace TextFormat

}  // namespace moxa
