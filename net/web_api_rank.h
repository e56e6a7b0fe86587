#pragma once
// Leaderboards: named boards, optionally split into branches and into cycles (seasons).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moxa::webapi {

struct RankReadDesc {
  enum class Filters : std::int32_t { Rank = 0, GlobalFB = 1, PID = 2, FBID = 3, Random = 4 };
  enum class Ordering : std::int32_t { Score = 0, Time = 1 };

  std::string Name;
  std::int32_t Branch = -1;  // -1: none
  // -1 or more: that cycle index (-1 the running one); below -1 counts back: -2 the one before.
  std::int32_t Cycle = -1;
  Filters Filter = Filters::Rank;
  Ordering Order = Ordering::Score;
  // The bounds of the selection, sent only when both are 0 or more.
  std::int32_t Minima = -1;
  std::int32_t Maxima = -1;
  // Ids to select (player ids with the PID filter); nullopt sends none, an empty list sends [].
  std::optional<std::vector<std::string>> IDs;
  std::optional<std::string> GuildID;
};

struct RankSaveDesc {
  std::string Name;
  std::int32_t Branch = -1;
  std::int32_t Cycle = -1;
  std::int32_t Score = 0;
  std::optional<std::string> Remark;  // JSON text of the caller's choosing
  std::optional<std::string> GuildID;
  std::int32_t LifeTime = 0;
};

// One row of a board as delivered: the rank comes before the score.
struct RankRow {
  std::string Name;
  std::string PID;
  std::int32_t Rank = 0;
  std::int32_t Score = 0;
  std::string Remark;

  bool operator==(const RankRow&) const = default;
};

namespace rank {
inline constexpr const char* kColumns = "[ 0, 2, 5, 6, 7, 9, 10, 11, 14 ]";
}

}  // namespace moxa::webapi
