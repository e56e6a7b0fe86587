#pragma once
// JSON helpers shared by the object model, the tables and the server link.
#include <nlohmann/json.hpp>

#include <string_view>

namespace moxa {

using JSONNode = nlohmann::ordered_json;

class JSON {
 public:
  // A workbook's JSON form: one member per sheet (workbook order) holding its rows, top to
  // bottom, without rows whose cells are all empty; each row has one cell per column: a number,
  // a string, a boolean, null (empty) or "wtf" (any other kind: dates, errors). Throws
  // xlsx::ReadError when the bytes are not a readable workbook.
  static JSONNode FromXLSX(std::string_view bytes);
};

}  // namespace moxa
