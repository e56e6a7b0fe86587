#pragma once
// MOXA.Table: one sheet of a workbook's JSON form (core/json.h) becomes a Lua global table of
// the sheet's name, in one of three shapes. Cells whose text is a JSON array or object become
// nested tables. Every load builds its tables afresh.
#include "core/json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace moxa {

// An asset of type "xlsx": the workbook's JSON form as text.
struct XLSX {
  std::string data;
  // The asset of that name from the archives (core/asset_source.h), or nothing.
  static std::optional<XLSX> Find(std::string_view name);
};

class Table {
 public:
  enum class Mode { Dictionary = 0, LUT = 1, Tuple = 2 };

  // Loads the sheet `name` into the global of the same name. False, with no global touched,
  // for a missing sheet or an unknown mode. A cell in brackets or braces that is not JSON
  // throws std::runtime_error and leaves the global as it was.
  static bool Load(const JSONNode& workbook, const std::string& name, Mode mode);
  // Parses the asset's data (throws std::runtime_error when it is not JSON), then as above.
  static bool Load(const XLSX& asset, const std::string& name, Mode mode);
  // Each named sheet of the asset of that name, in order; a sheet that fails is logged and
  // the rest still load. False when there is no such asset, or when every named sheet failed.
  static bool Load(std::string_view assetName, const std::vector<std::string>& names, Mode mode);

  static constexpr std::string_view kCellValueMessage = "Unexpected cell value type in table ";
  static constexpr std::string_view kCellKeyMessage = "Unexpected cell key type in table ";
  static constexpr std::string_view kFailedMessage = "Failed to load table ";
};

}  // namespace moxa
