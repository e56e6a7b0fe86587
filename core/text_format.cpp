/*
 * Replaces the indexed placeholders of a text with formatted arguments. Format scans the text
 * once, left to right, and hands each argument with its raw format part to FormatValue, which
 * passes numbers on to FormatNumberWith; that chooses between the letter formats in Standard and
 * the patterns in Custom. Apart from the plain form, numbers become digit strings without a sign,
 * so grouping, padding and trimming work on text and the minus is added last. Faults in the text
 * or a format leave as a FormatError, and no state is kept between calls.
 */
#include "core/text_format.h"

#include "core/lua/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace moxa {

namespace {

// Wider alignments than this are a fault of the text, not a layout.
constexpr int kMaxAlignment = 1000;
constexpr int kMaxPrecision = 99;

// The decimal digits of |value| rounded to `decimals` places, halves away from zero.
struct Digits {
  std::string whole;     // at least "0"
  std::string fraction;  // exactly `decimals` digits
};

Digits RoundDigits(double magnitude, int decimals) {
  // Printed exactly with spare digits, then rounded by hand: the library rounds halves to
  // even, and "2.5" must show as "3".
  std::string s = fmt::format("{:.{}f}", magnitude, decimals + 20);
  auto dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string frac = s.substr(dot + 1);
  // Index `decimals` is the first dropped digit and decides alone: 2.5 at 0 decimals prints as
  // 2.500..., the digit is 5, so 2 becomes 3.
  bool up = frac[static_cast<std::size_t>(decimals)] >= '5';
  std::string all = whole + frac.substr(0, static_cast<std::size_t>(decimals));
  // Whole part and fraction are joined so that the carry can cross the point. For 9.99 at one
  // decimal the kept digits are 99; both turn to 0, i ends at -1 and the inserted 1 gives 100,
  // split below into 10 and 0.
  if (up) {
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
      if (all[static_cast<std::size_t>(i)] == '9') {
        all[static_cast<std::size_t>(i)] = '0';
      } else {
        ++all[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (i < 0) all.insert(all.begin(), '1');
  }
  Digits d;
  // Splitting from the right allows for a whole part that the carry made one digit longer.
  d.whole = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
  d.fraction = all.substr(all.size() - static_cast<std::size_t>(decimals));
  if (d.whole.empty()) d.whole = "0";
  return d;
}

Digits IntegerDigits(std::int64_t value, int decimals) {
  // Negating after the cast to unsigned keeps the smallest 64-bit value defined: its magnitude,
  // 2^63, does not fit the signed type.
  std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return Digits{std::to_string(mag), std::string(static_cast<std::size_t>(decimals), '0')};
}

bool AllZero(const Digits& d) {
  auto zero = [](char c) { return c == '0'; };
  return std::all_of(d.whole.begin(), d.whole.end(), zero) && std::all_of(d.fraction.begin(), d.fraction.end(), zero);
}

// A comma goes wherever the digits still to come are a multiple of three: 1234567 gets one before
// 2 and one before 5. Expects bare digits, as a sign would be counted as one.
std::string Group(const std::string& whole) {
  std::string out;
  int n = static_cast<int>(whole.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += whole[static_cast<std::size_t>(i)];
  }
  return out;
}

// A number as the formats see it.
struct Number {
  bool isInteger = false;
  std::int64_t i = 0;
  double d = 0;
  bool negative() const { return isInteger ? i < 0 : std::signbit(d); }
  double AsDouble() const { return isInteger ? static_cast<double>(i) : d; }
  Digits Round(int decimals) const {
    return isInteger ? IntegerDigits(i, decimals) : RoundDigits(std::fabs(d), decimals);
  }
};

std::string NonFinite(double d) {
  if (std::isnan(d)) return "NaN";
  return d < 0 ? "-Infinity" : "Infinity";
}

std::string PlainNumber(const Number& n) { return n.isInteger ? std::to_string(n.i) : lua::FormatNumber(n.d); }

// Accepts one letter of either case and at most two digits: "n0" gives N and 0, "F" gives F and -1
// for the missing precision. Anything else is left to be read as a custom pattern.
bool IsStandard(std::string_view format, char& letter, int& precision) {
  if (format.empty() || !std::isalpha(static_cast<unsigned char>(format[0]))) return false;
  if (format.size() > 3) return false;
  for (std::size_t k = 1; k < format.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(format[k]))) return false;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
  precision = format.size() > 1 ? std::atoi(std::string(format.substr(1)).c_str()) : -1;
  return true;
}

// The rounded digits in d decide the sign, not the value: -0.3 as F0 rounds to 0 and shows without
// a minus.
std::string Signed(bool negative, const Digits& d, std::string body) {
  return (negative && !AllZero(d) ? "-" : "") + body;
}

std::string Standard(const Number& n, char letter, int precision) {
  switch (letter) {
    case 'G': return PlainNumber(n);
    case 'N':
    case 'F': {
      int p = precision < 0 ? 2 : std::min(precision, kMaxPrecision);
      Digits d = n.Round(p);
      std::string body = letter == 'N' ? Group(d.whole) : d.whole;
      if (p > 0) body += "." + d.fraction;
      return Signed(n.negative(), d, body);
    }
    case 'D': {
      Number whole = n;
      if (!n.isInteger) {
        // 9.2e18 lies just under 2^63, so a double that passes this check can be cast below
        // without overflow.
        if (n.d != std::floor(n.d) || std::fabs(n.d) >= 9.2e18)
          throw FormatError(fmt::format("format D needs a whole number, not {}", lua::FormatNumber(n.d)));
        whole.isInteger = true;
        whole.i = static_cast<std::int64_t>(n.d);
      }
      Digits d = whole.Round(0);
      int p = std::min(std::max(precision, 0), kMaxPrecision);
      std::string body = d.whole;
      // The width counts digits only: -7 with D3 becomes 007 and then -007.
      if (static_cast<int>(body.size()) < p) body.insert(0, static_cast<std::size_t>(p) - body.size(), '0');
      return Signed(whole.negative(), d, body);
    }
    default: throw FormatError(fmt::format("unknown number format '{}'", letter));
  }
}

enum class Tok { Zero, Hash, Point, Comma, Percent, Literal };
struct Token {
  Tok kind;
  std::string text;
};

std::vector<std::vector<Token>> ParseCustom(std::string_view format) {
  std::vector<std::vector<Token>> sections(1);
  auto literal = [&](std::string s) {
    auto& sec = sections.back();
    // Neighbouring literals merge into one token. The section is looked up on each call because a
    // ';' may have added one and moved the vector's storage.
    if (!sec.empty() && sec.back().kind == Tok::Literal)
      sec.back().text += s;
    else
      sec.push_back({Tok::Literal, std::move(s)});
  };
  for (std::size_t k = 0; k < format.size(); ++k) {
    char c = format[k];
    switch (c) {
      case '0': sections.back().push_back({Tok::Zero, {}}); break;
      case '#': sections.back().push_back({Tok::Hash, {}}); break;
      case '.': sections.back().push_back({Tok::Point, {}}); break;
      case ',': sections.back().push_back({Tok::Comma, {}}); break;
      case '%': sections.back().push_back({Tok::Percent, {}}); break;
      case ';': sections.emplace_back(); break;
      case '\\':
        if (k + 1 < format.size()) literal(std::string(1, format[++k]));
        break;
      case '\'':
      case '"': {
        auto end = format.find(c, k + 1);
        if (end == std::string_view::npos) throw FormatError("unterminated quote in number format");
        literal(std::string(format.substr(k + 1, end - k - 1)));
        k = end;
        break;
      }
      default: literal(std::string(1, c)); break;
    }
  }
  return sections;
}

bool IsDigitTok(Tok t) { return t == Tok::Zero || t == Tok::Hash; }

std::string Custom(const Number& n, std::string_view format) {
  auto sections = ParseCustom(format);
  bool negative = n.negative();
  bool zero = n.isInteger ? n.i == 0 : n.d == 0;
  const std::vector<Token>* sec = &sections[0];
  bool sign = true;
  // The choice uses the value before rounding, so 0.2 does not take the third section even when it
  // shows as 0. An empty section is passed over.
  if (zero && sections.size() >= 3 && !sections[2].empty()) {
    sec = &sections[2];
  } else if (negative && sections.size() >= 2 && !sections[1].empty()) {
    sec = &sections[1];
    // The negative section brings its own marking: -5 with "0;(0)" gives (5).
    sign = false;
  }
  const auto& toks = *sec;

  std::size_t point = toks.size();
  for (std::size_t k = 0; k < toks.size(); ++k)
    if (toks[k].kind == Tok::Point) {
      point = k;
      break;
    }
  int minInt = 0, maxDec = 0, minDec = 0, percents = 0, scale = 0;
  bool seenZero = false, grouping = false;
  std::size_t lastIntDigit = toks.size();
  for (std::size_t k = 0; k < point; ++k) {
    if (IsDigitTok(toks[k].kind)) {
      if (toks[k].kind == Tok::Zero) seenZero = true;
      // After the first 0 each further place before the point counts, so "#00" and "0#" both ask
      // for two digits.
      if (seenZero) ++minInt;
      lastIntDigit = k;
    }
  }
  for (std::size_t k = 0; k < toks.size(); ++k) {
    if (toks[k].kind == Tok::Percent) ++percents;
    if (k > point && IsDigitTok(toks[k].kind)) {
      ++maxDec;
      // Decimals up to the last 0 must be shown: "0.0#" gives maxDec 2 and minDec 1.
      if (toks[k].kind == Tok::Zero) minDec = maxDec;
    }
  }
  // Commas right after the last whole-number digit divide by 1000 each; a comma between
  // digits asks for groups.
  std::vector<bool> scaling(toks.size(), false);
  if (lastIntDigit < toks.size()) {
    // 1234567 with "0,," has two trailing commas, so scale becomes 2 and the value 1.234567, shown
    // as 1.
    std::size_t k = lastIntDigit + 1;
    while (k < toks.size() && toks[k].kind == Tok::Comma) ++k;
    if (k == point || k == toks.size() || !IsDigitTok(toks[k].kind))
      for (std::size_t j = lastIntDigit + 1; j < k; ++j) {
        scaling[j] = true;
        ++scale;
      }
    bool before = false;
    for (std::size_t j = 0; j < lastIntDigit; ++j) {
      if (IsDigitTok(toks[j].kind)) before = true;
      if (toks[j].kind == Tok::Comma && before) grouping = true;
    }
  }

  Number v = n;
  // Only scaled values go through double; an unscaled whole number keeps all its digits. 0.125
  // with "0.0%" becomes 12.5 here.
  if (percents || scale) {
    double d = n.AsDouble() * std::pow(100.0, percents) / std::pow(1000.0, scale);
    v = Number{false, 0, d};
  }
  // Scaling can overflow a large double to infinity, which has no digits to round.
  if (!v.isInteger && !std::isfinite(v.d)) return NonFinite(v.d);
  Digits d = v.Round(maxDec);
  std::string frac = d.fraction;
  while (static_cast<int>(frac.size()) > minDec && frac.back() == '0') frac.pop_back();
  std::string whole = d.whole;
  // Without a 0 place a zero whole part vanishes: 0.5 with "#.##" gives .5.
  if (whole == "0" && minInt == 0) whole.clear();
  // Padding comes before grouping so that added zeros are grouped too: 7 with "0,000" becomes
  // 0007, then 0,007.
  if (static_cast<int>(whole.size()) < minInt) whole.insert(0, static_cast<std::size_t>(minInt) - whole.size(), '0');
  if (grouping) whole = Group(whole);

  std::string out;
  bool wroteWhole = false;
  for (std::size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    switch (t.kind) {
      case Tok::Literal: out += t.text; break;
      case Tok::Percent: out += '%'; break;
      case Tok::Zero:
      case Tok::Hash:
        // The first digit place writes the entire whole part; the others only served the counts
        // above.
        if (k < point && !wroteWhole) {
          out += whole;
          wroteWhole = true;
        }
        break;
      case Tok::Point:
        if (k == point) {
          // A pattern such as ".00" has no place before the point, so the point writes the whole
          // part: 1.5 gives 1.50.
          if (!wroteWhole) {
            out += whole;
            wroteWhole = true;
          }
          if (!frac.empty()) out += "." + frac;
        }
        break;
      case Tok::Comma: break;
    }
  }
  bool nonZero = !AllZero(Digits{d.whole, frac});
  // The minus goes before everything, leading literals included: -5 with "'$'0" gives -$5.
  return (sign && negative && nonZero ? "-" : "") + out;
}

std::string FormatNumberWith(const Number& n, std::string_view format) {
  // Infinity and NaN are answered before the format is read, so even an unknown letter raises
  // nothing for them.
  if (!n.isInteger && !std::isfinite(n.d)) return NonFinite(n.d);
  if (format.empty()) return PlainNumber(n);
  char letter = 0;
  int precision = -1;
  if (IsStandard(format, letter, precision)) return Standard(n, letter, precision);
  return Custom(n, format);
}

}  // namespace

namespace TextFormat {

std::string FormatValue(const FormatArg& value, std::string_view format) {
  const auto& v = value.variant();
  // The cases follow the order of the alternatives in FormatArg's variant and must change with it.
  switch (v.index()) {
    case 0: return {};
    case 1: return std::get<bool>(v) ? "True" : "False";
    case 2: return FormatNumberWith(Number{true, std::get<std::int64_t>(v), 0}, format);
    case 3: return FormatNumberWith(Number{false, 0, std::get<double>(v)}, format);
    default: return std::get<std::string>(v);
  }
}

std::string Format(std::string_view text, const FormatArgs& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0, n = text.size();
  // k is captured by reference, so the message names the position reached. The parser below relies
  // on this call not returning.
  auto fail = [&](std::string_view why) {
    throw FormatError(fmt::format("{} at position {} of \"{}\"", why, k, text));
  };
  while (k < n) {
    char c = text[k];
    if (c == '}') {
      if (k + 1 < n && text[k + 1] == '}') {
        out += '}';
        k += 2;
        continue;
      }
      fail("stray '}'");
    }
    if (c != '{') {
      out += c;
      ++k;
      continue;
    }
    if (k + 1 < n && text[k + 1] == '{') {
      out += '{';
      k += 2;
      continue;
    }
    std::size_t start = k++;
    auto skipSpaces = [&] {
      while (k < n && text[k] == ' ') ++k;
    };
    std::size_t index = 0;
    int digits = 0;
    while (k < n && std::isdigit(static_cast<unsigned char>(text[k]))) {
      if (++digits > 6) fail("placeholder index too large");
      index = index * 10 + static_cast<std::size_t>(text[k++] - '0');
    }
    if (digits == 0) {
      k = start;
      fail("placeholder without an index");
    }
    skipSpaces();
    int alignment = 0;
    if (k < n && text[k] == ',') {
      ++k;
      skipSpaces();
      bool left = false;
      if (k < n && text[k] == '-') {
        left = true;
        ++k;
      }
      int ad = 0;
      while (k < n && std::isdigit(static_cast<unsigned char>(text[k]))) {
        alignment = alignment * 10 + (text[k++] - '0');
        // Checked after each digit, so the number is refused long before it could overflow.
        if (++ad > 4 || alignment > kMaxAlignment) fail("alignment too large");
      }
      if (ad == 0) fail("alignment without a width");
      if (left) alignment = -alignment;
      skipSpaces();
    }
    std::string_view format;
    if (k < n && text[k] == ':') {
      std::size_t fstart = ++k;
      while (k < n && text[k] != '}' && text[k] != '{') ++k;
      // The format ends at the first brace of either kind, even a quoted one; an opening brace
      // then fails the check below.
      format = text.substr(fstart, k - fstart);
    }
    if (k >= n || text[k] != '}') fail("unterminated placeholder");
    ++k;
    if (index >= args.size())
      throw FormatError(
          fmt::format("placeholder {{{}}} has no argument ({} given) in \"{}\"", index, args.size(), text));
    std::string item = FormatValue(args[index], format);
    std::size_t width = static_cast<std::size_t>(std::abs(alignment));
    // 42 with alignment 6 gets four spaces in front, with -6 four behind. Longer items are kept
    // whole.
    if (item.size() < width) {
      if (alignment > 0)
        item.insert(0, width - item.size(), ' ');
      else
        item.append(width - item.size(), ' ');
    }
    out += item;
  }
  return out;
}

}  // namespace TextFormat

}  // namespace moxa
