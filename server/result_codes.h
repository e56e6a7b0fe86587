#pragma once
// Answer codes. "ResultCode" of every answer is in the server's numbering; the per-item
// statuses inside some answers (the rows of "GetDataEx", the results of "MarkMail") are read
// by the client directly as its own outcome values, so they use the client's numbering.
#include "net/web_api_wire.h"

namespace moxa::server {

namespace code {
inline constexpr int kOk = 0;
inline constexpr int kInvalidSession = 1;
inline constexpr int kParamError = 3;        // a field missing, malformed or out of range
inline constexpr int kAlreadyDone = 8;       // the thing asked for is in place already
inline constexpr int kUnknownError = 9;      // the server failed (storage)
inline constexpr int kNotExist = 10;         // no such player, binding, invitation
inline constexpr int kDataError = 15;        // an envelope that does not decipher
inline constexpr int kWritingRejected = 16;  // not allowed for this player
inline constexpr int kInvalidUid = 20;
inline constexpr int kLimitReached = 21;     // a field or a list larger than the server takes
inline constexpr int kInvalidPassword = 23;  // an identity token that does not prove the account
}  // namespace code

// Per-item statuses, in the client's numbering.
constexpr int Status(webapi::ResultCode c) { return static_cast<int>(c); }

}  // namespace moxa::server
