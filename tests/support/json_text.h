#pragma once
// JSON text read in tests, compiled once in moxa_test_support: nlohmann's parser is the
// largest code a test would otherwise instantiate (seconds of compile time per file under
// the sanitizers).
//
//   auto doc = ParseJson(body);          // throws nlohmann::json::parse_error, as json::parse
//   auto maybe = ParseJson(body, false);  // a discarded value (is_discarded()) instead
#include <nlohmann/json.hpp>

#include <string_view>

namespace moxa::test {

nlohmann::json ParseJson(std::string_view text, bool exceptions = true);
// Members in the order the text has them.
nlohmann::ordered_json ParseOrderedJson(std::string_view text);

}  // namespace moxa::test
