#pragma once
// Shared by the endpoint operations: lenient reads of server answers (a missing or null member
// reads as empty text, 0 or an empty array, and numbers may come as numeric text; a member of
// the wrong shape where a list is expected throws, which the reply turns into Failed), and the
// texts of JSON request fields.
#include "core/json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moxa::webapi::read {

// The member, or nullptr when it is missing (or `object` is not an object).
const nlohmann::json* Member(const nlohmann::json& object, std::string_view name);
// Element i of an array, or nullptr past its end.
const nlohmann::json* At(const nlohmann::json& array, std::size_t i);

// A text, null or missing as "", any other value as its JSON text.
std::string Text(const nlohmann::json* v);
// A number or numeric text, rounded to the nearest whole number and kept in range; anything
// else is 0.
std::int64_t Int64(const nlohmann::json* v);
std::int32_t Int32(const nlohmann::json* v);
double Double(const nlohmann::json* v);

// An array member; missing or null is an empty array, anything else that is not an array throws.
const nlohmann::json& Array(const nlohmann::json& object, std::string_view name);
// A value that must be an array (a row); throws otherwise, naming `what`.
const nlohmann::json& RequireArray(const nlohmann::json& v, const char* what);

}  // namespace moxa::webapi::read

namespace moxa::webapi {

// The compact JSON text of a request field; a text that is not UTF-8 gets U+FFFD instead of
// failing the call.
std::string CompactJSON(const JSONNode& node);
// A double as the shortest decimal text that reads back the same ("1", "0.5", "-3").
std::string DecimalText(double value);

}  // namespace moxa::webapi
