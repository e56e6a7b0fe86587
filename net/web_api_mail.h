#pragma once
// Mail records and their states. Mail from players carries its payload under the recipient's
// player-id cipher; the server fills in the sender from the session, never from the request.
#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace moxa::webapi {

struct MailDesc {
  enum class States : std::int32_t { Unread = 0, Read = 1, Collected = 2, Deleted = 3 };

  std::int64_t ID = 0;         // given by the server
  std::int64_t Timestamp = 0;  // sending time, Unix seconds
  std::int32_t TTL = 0;        // time to live, seconds
  std::optional<std::string> Category;
  std::string RecipientPID;  // set when sending; a fetch leaves it empty
  std::string SenderName;
  std::string SenderPID;
  std::optional<std::string> Title;
  std::optional<std::string> Text;
  // The reward payload (grant records), or nullopt. Held as JSON; the scripts get it as a table.
  std::optional<JSONNode> Payload;
  States State = States::Unread;

  bool operator==(const MailDesc&) const = default;
};

}  // namespace moxa::webapi
