#pragma once
// Friend lists, invitations both ways and the search for other players.
#include <cstdint>
#include <optional>
#include <string>

namespace moxa::webapi {

// One row of a friend list: [Name, PID, Icon, Brief, Country, LastLogin, Payload].
struct FriendDesc {
  std::string PID;
  std::string Name;
  std::string Icon;   // JSON text of the public profile
  std::string Brief;  // JSON text of the public profile
  std::string Country;
  // The public payload as the server sends it (still enciphered); only in rows of seven.
  std::optional<std::string> Payload;
  std::int64_t LastLogin = 0;  // Unix seconds

  bool operator==(const FriendDesc&) const = default;
};

namespace friends {
// The column selection "Ret" of both list requests, without and with the payload column.
inline constexpr const char* kColumns = "[0,2,4,10,11,12]";
inline constexpr const char* kColumnsWithPayload = "[0,2,4,10,11,12,14]";
inline constexpr const char* kFindNumber = "10";
// Without a search text, strangers are players seen in this many seconds before now.
inline constexpr std::int64_t kRecentLoginSeconds = 1'000'000;
}  // namespace friends

}  // namespace moxa::webapi
