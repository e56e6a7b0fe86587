#pragma once
// News files, game-log batches and the server-wide counters.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace moxa::webapi {

// One news file: its key, its file name and its bytes (nullopt when they do not decipher).
struct NewsFile {
  std::string Key;
  std::string Name;
  std::optional<std::string> Data;

  bool operator==(const NewsFile&) const = default;
};

// A game-log value: a text goes as a JSON string, everything else as a JSON number (true 1,
// false 0, none 0).
using LogValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct LogEntry {
  std::string LogID;
  std::vector<LogValue> Values;
};

}  // namespace moxa::webapi
