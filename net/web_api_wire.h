#pragma once
// What the web API client and the game server agree on: the endpoint paths, which of them carry
// "SessionID", and the result codes in the client's numbering with the table that maps the
// server's numbering onto them. No dependencies, so the server can use it as it is.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace moxa::webapi {

// The client-side outcome of a call.
enum class ResultCode : std::int32_t {
  OK = 0,
  Failed = 1,  // no answer, an HTTP status other than 200, or an answer that is not usable
  InvalidPassword = 2,
  InvalidSession = 3,
  BannedUID = 4,
  InvalidUID = 5,
  KeyError = 6,
  LoginFailed = 7,
  ParamError = 8,
  UnknownError = 9,
  NotExist = 10,
  DataError = 11,
  WritingRejected = 12,
  VersionError = 13,
  LimitReached = 14,
  AlreadyDone = 15,
  Unprocessed = 22,
};

// Server code 0..30 to client code; every other server code (negative ones too) is Unprocessed.
inline constexpr std::array<ResultCode, 31> kServerCodeTable = {
    ResultCode::OK,               // 0
    ResultCode::InvalidSession,   // 1
    ResultCode::KeyError,         // 2
    ResultCode::ParamError,       // 3
    ResultCode::Unprocessed,      // 4
    ResultCode::Unprocessed,      // 5
    ResultCode::Unprocessed,      // 6
    ResultCode::Unprocessed,      // 7
    ResultCode::AlreadyDone,      // 8
    ResultCode::UnknownError,     // 9
    ResultCode::NotExist,         // 10
    ResultCode::Unprocessed,      // 11
    ResultCode::Unprocessed,      // 12
    ResultCode::Unprocessed,      // 13
    ResultCode::Unprocessed,      // 14
    ResultCode::DataError,        // 15
    ResultCode::WritingRejected,  // 16
    ResultCode::Unprocessed,      // 17
    ResultCode::Unprocessed,      // 18
    ResultCode::VersionError,     // 19
    ResultCode::InvalidUID,       // 20
    ResultCode::LimitReached,     // 21
    ResultCode::BannedUID,        // 22
    ResultCode::InvalidPassword,  // 23
    ResultCode::InvalidPassword,  // 24
    ResultCode::Unprocessed,      // 25
    ResultCode::Unprocessed,      // 26
    ResultCode::Unprocessed,      // 27
    ResultCode::Unprocessed,      // 28
    ResultCode::UnknownError,     // 29
    ResultCode::Unprocessed,      // 30
};

constexpr ResultCode ParseResult(std::int64_t serverCode) {
  // Compared unsigned, so negative codes fall outside the table too.
  auto index = static_cast<std::uint64_t>(serverCode);
  return index < kServerCodeTable.size() ? kServerCodeTable[index] : ResultCode::Unprocessed;
}

// The enumeration name ("OK", "InvalidSession", ...), or the number for a value without one
// (per-key statuses are taken from the server as they are).
std::string ResultCodeName(ResultCode code);

struct Endpoint {
  std::string_view path;       // after "/tw/"
  std::string_view operation;  // the client operation that posts it
  bool session;                // the request carries "SessionID"
};

namespace endpoint {
inline constexpr std::string_view CreateUID = "Loginapi/CreateUID";
inline constexpr std::string_view ValidateUID = "Loginapi/ValidateUID";
inline constexpr std::string_view Login = "Loginapi/Login";
inline constexpr std::string_view Bind = "Loginapi/Bind";
inline constexpr std::string_view GetBindUID = "Loginapi/GetBindUID";
inline constexpr std::string_view Unbind = "Loginapi/Unbind";
inline constexpr std::string_view GetVersion = "accountapi/GetVersion";
inline constexpr std::string_view GetKeysList = "accountapi/GetKeysList";
inline constexpr std::string_view GetDataEx = "accountapi/GetDataEx";
inline constexpr std::string_view SetDataEx = "accountapi/SetDataEx";
inline constexpr std::string_view GetMultiProfile = "accountapi/GetMultiProfile";
inline constexpr std::string_view SetProfile = "accountapi/SetProfile";
inline constexpr std::string_view GetFriendsList = "accountapi/GetFriendsList";
inline constexpr std::string_view FindStrangerList = "accountapi/FindStrangerList";
inline constexpr std::string_view AcceptFrReq = "accountapi/AcceptFrReq";
inline constexpr std::string_view InviteFriend = "accountapi/InviteFriend";
inline constexpr std::string_view RejectFrReq = "accountapi/RejectFrReq";
inline constexpr std::string_view ReadRanks = "accountapi/ReadRanks";
inline constexpr std::string_view SaveRank = "accountapi/SaveRank";
inline constexpr std::string_view UpdateGlobalKeyValue = "accountapi/UpdateGlobalKeyValue";
inline constexpr std::string_view GetNewsInfo = "toolapi/GetNewsInfo";
inline constexpr std::string_view ActionLog = "logapi/ActionLog";
inline constexpr std::string_view GameLog3 = "logapi/GameLog3";
inline constexpr std::string_view FetchMail = "mailapi/FetchMail";
inline constexpr std::string_view MarkMail = "mailapi/MarkMail";
inline constexpr std::string_view SendMail = "mailapi/SendMail";
}  // namespace endpoint

inline constexpr std::array<Endpoint, 26> kCatalogue = {{
    {endpoint::CreateUID, "CreateUID", false},
    {endpoint::ValidateUID, "ValidateUID", false},
    {endpoint::Login, "Login", false},
    {endpoint::Bind, "BindUID", true},
    {endpoint::GetBindUID, "GetBindUID", false},
    {endpoint::Unbind, "UnbindUID", true},
    {endpoint::GetVersion, "GetVersion", false},
    {endpoint::GetKeysList, "GetKeys", true},
    {endpoint::GetDataEx, "GetData", true},
    {endpoint::SetDataEx, "SetData", true},
    {endpoint::GetMultiProfile, "GetProfile", false},
    {endpoint::SetProfile, "SetProfile", true},
    {endpoint::GetFriendsList, "GetFriends", true},
    {endpoint::FindStrangerList, "GetStrangers", true},
    {endpoint::AcceptFrReq, "AcceptFriend", true},
    {endpoint::InviteFriend, "InviteFriend", true},
    {endpoint::RejectFrReq, "RejectFriend", true},
    {endpoint::ReadRanks, "ReadRank", true},
    {endpoint::SaveRank, "SaveRank", true},
    {endpoint::UpdateGlobalKeyValue, "UpdateGlobalKeyValue", true},
    {endpoint::GetNewsInfo, "GetNews", true},
    {endpoint::ActionLog, "Ping", true},
    {endpoint::GameLog3, "SendLog", true},
    {endpoint::FetchMail, "GetMail", true},
    {endpoint::MarkMail, "MarkMail", true},
    {endpoint::SendMail, "SendMail", true},
}};

// The server-wide counters of "accountapi/UpdateGlobalKeyValue": the ones the client keeps,
// and the only ones the server has.
namespace counter {
inline constexpr std::string_view ActivatedPlayers = "ActivatedPlayers";
inline constexpr std::array<std::string_view, 1> kAll = {ActivatedPlayers};
}  // namespace counter

// The catalogue entry of a path, or nullptr.
constexpr const Endpoint* FindEndpoint(std::string_view path) {
  for (const auto& e : kCatalogue)
    if (e.path == path) return &e;
  return nullptr;
}

// The form field that carries the session, and the path prefix between server address and
// endpoint.
inline constexpr std::string_view kSessionField = "SessionID";
inline constexpr std::string_view kPathPrefix = "/tw/";
// The answer member holding the server's code.
inline constexpr std::string_view kResultCodeMember = "ResultCode";

}  // namespace moxa::webapi
