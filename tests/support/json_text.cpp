/*
 * Instantiates nlohmann's parser for both JSON types, passing no callback, so no value is filtered
 * out.
 */
#include "tests/support/json_text.h"

namespace moxa::test {

nlohmann::json ParseJson(std::string_view text, bool exceptions) {
  return nlohmann::json::parse(text, nullptr, exceptions);
}

nlohmann::ordered_json ParseOrderedJson(std::string_view text) { return nlohmann::ordered_json::parse(text); }

}  // namespace moxa::test
