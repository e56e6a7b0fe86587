/*
 * Reads loosely typed JSON answers into plain values and writes the number and JSON texts of
 * requests. Member and At give a pointer into the caller's JSON or nullptr, and the value readers
 * accept nullptr, so a lookup can be passed straight on without a check. Whole numbers pass
 * through one clamping template, which falls back on the numeric text parser. The pointers and
 * references stay good only as long as the JSON they were taken from.
 */
#include "net/web_api_read.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace moxa::webapi::read {
namespace {

// Lives as long as the program, so Array can return a reference even when there is no member to
// refer to.
const nlohmann::json kEmptyArray = nlohmann::json::array();

std::optional<double> NumberOf(const nlohmann::json* v) {
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (!v->is_string()) return std::nullopt;
  const std::string& s = v->get_ref<const std::string&>();
  double d = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars takes a leading minus but no plus, so the plus of "+5" is skipped by hand.
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, d);
  // The number must fill the text: "12x", " 12", "" and a lone "+" are refused, as is a value
  // outside the range of double.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return d;
}

// Integers are clamped as integers, since a double would lose digits above 2^53; only fractions
// and numeric texts take the double path. For int32, 3000000000 gives 2147483647.
template <typename T>
T Whole(const nlohmann::json* v) {
  if (v && v->is_number_integer() && !v->is_number_unsigned()) {
    auto n = v->get<std::int64_t>();
    if (n < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (n > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return static_cast<T>(n);
  }
  if (v && v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                         : static_cast<T>(n);
  }
  auto d = NumberOf(v);
  // A text such as "nan" parses as a double, and NaN would slip past both range checks below into
  // an undefined cast.
  if (!d || std::isnan(*d)) return 0;
  // Halves follow the current rounding mode, by default to the even neighbour: 2.5 gives 2 and 3.5
  // gives 4.
  double r = std::nearbyint(*d);
  // Compared as doubles: the limits of int64 are not exact doubles, so the top is exclusive.
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

}  // namespace

const nlohmann::json* Member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* At(const nlohmann::json& array, std::size_t i) {
  return array.is_array() && i < array.size() ? &array[i] : nullptr;
}

// A string comes back without quotes, while the number 5 gives "5" and an array its compact JSON.
std::string Text(const nlohmann::json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  return v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::int64_t Int64(const nlohmann::json* v) { return Whole<std::int64_t>(v); }
std::int32_t Int32(const nlohmann::json* v) { return Whole<std::int32_t>(v); }

double Double(const nlohmann::json* v) { return NumberOf(v).value_or(0.0); }

const nlohmann::json& Array(const nlohmann::json& object, std::string_view name) {
  const nlohmann::json* v = Member(object, name);
  if (!v || v->is_null()) return kEmptyArray;
  if (!v->is_array()) throw std::runtime_error("member " + std::string(name) + " is not an array");
  return *v;
}

const nlohmann::json& RequireArray(const nlohmann::json& v, const char* what) {
  if (!v.is_array()) throw std::runtime_error(std::string(what) + " is not an array");
  return v;
}

}  // namespace moxa::webapi::read

namespace moxa::webapi {

std::string CompactJSON(const JSONNode& node) { return node.dump(-1, ' ', false, JSONNode::error_handler_t::replace); }

std::string DecimalText(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  // to_chars writes no terminating zero, so the length comes from its end pointer.
  return std::string(buf, end);
}

}  // namespace moxa::webapi
