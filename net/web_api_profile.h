#pragma once
// The public profile as the web API exchanges it: read by anyone ("accountapi/GetMultiProfile"),
// written by its player ("accountapi/SetProfile"). The payload (an export of the whole account)
// travels under the shared public-profile cipher, so it is readable by every client and
// trusted by none: a read keeps it only when it names the player it was asked for.
#include <cstdint>
#include <optional>
#include <string>

namespace moxa::webapi {

// A value: callers and caches hold copies. Texts that are nullopt are not sent.
struct Profile {
  std::int32_t Platform = 0;
  std::int32_t SubSrvID = 0;
  std::optional<std::string> Name;  // sent as "NickName"
  std::optional<std::string> FBName;
  std::optional<std::string> Icon;   // JSON text; sent as "IconID"
  std::optional<std::string> Brief;  // JSON text
  std::optional<std::string> Country;
  // The deciphered account export (JSON text), or nullopt.
  std::optional<std::string> Payload;
  std::string PID;                     // the id that was asked for
  std::optional<std::string> GuildID;  // nullopt when the server says "0"
  std::int32_t GuildJobRank = 0;
  std::int32_t GuildContribute = 0;
  std::int32_t GuildQuitTime = 0;
  std::int32_t Chat = 0;
  std::string CreateIP;
  std::int32_t PlayTime = 0;
  std::int32_t LastLoginTime = 0;
  std::int32_t LastLogoutTime = 0;
  std::int32_t Money = 0;
  std::int32_t Stage = 0;
  bool EnforceUniqueName = false;

  bool operator==(const Profile&) const = default;
};

namespace profile {
// The "Flags" of a read with and without the payload (flag 10).
inline constexpr const char* kFullFlags = "[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 ]";
inline constexpr const char* kBriefFlags = "[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15 ]";
// The member of the account export that names its player.
inline constexpr const char* kIdentifierMember = "Identifier";
}  // namespace profile

}  // namespace moxa::webapi
