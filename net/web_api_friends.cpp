// Friends: "accountapi/GetFriendsList", "FindStrangerList", "AcceptFrReq", "InviteFriend",
// "RejectFrReq".
#include "net/web_api.h"
#include "net/web_api_read.h"

#include "engine/runtime.h"

namespace moxa {
namespace {

using nlohmann::json;
namespace read = webapi::read;

// The payload variant adds one column at the end, so the first six keep their positions and
// ParseFriendDescListFromJSON can read both row shapes with the same indexes.
const char* Columns(bool withPayload) {
  return withPayload ? webapi::friends::kColumnsWithPayload : webapi::friends::kColumns;
}

}  // namespace

// Reads each row by position, so the indexes here must stay in step with the column lists that
// Columns picks. An empty array gives an empty vector. Anything thrown here reaches Reply when
// called from a reader, and the whole answer becomes Failed.
std::vector<WebAPI::FriendDesc> WebAPI::ParseFriendDescListFromJSON(const nlohmann::json& jsonList) {
  std::vector<FriendDesc> out;
  for (const json& row : read::RequireArray(jsonList, "a friend list")) {
    read::RequireArray(row, "a friend row");
    FriendDesc f;
    f.Name = read::Text(read::At(row, 0));
    f.PID = read::Text(read::At(row, 1));
    f.Icon = read::Text(read::At(row, 2));
    f.Brief = read::Text(read::At(row, 3));
    f.Country = read::Text(read::At(row, 4));
    f.LastLogin = read::Int64(read::At(row, 5));
    // A row of six leaves Payload as nullopt; a row of seven fills it from index 6, still
    // enciphered.
    if (row.size() > 6) f.Payload = read::Text(read::At(row, 6));
    out.push_back(std::move(f));
  }
  return out;
}

void WebAPI::GetFriends(bool retrievePayload, GetFriendsCallback callback) {
  auto reader = [](const json& answer) {
    // The tuple order is the callback's parameter order: friends, incoming invites, outgoing
    // invites. If one list cannot be read, none is delivered, because Reply then passes nullopt
    // for all three.
    return std::tuple{List<FriendDesc>(ParseFriendDescListFromJSON(read::Array(answer, "Friends"))),
                      List<FriendDesc>(ParseFriendDescListFromJSON(read::Array(answer, "Invites"))),
                      List<FriendDesc>(ParseFriendDescListFromJSON(read::Array(answer, "HasInvited")))};
  };
  CreateRequest(webapi::endpoint::GetFriendsList, Reply(std::move(callback), reader))
      .AddField("Ret", Columns(retrievePayload))
      .Send();
}

void WebAPI::GetStrangers(const std::optional<std::string>& searchStr, bool retrievePayload,
                          GetStrangersCallback callback) {
  auto reader = [](const json& answer) {
    return std::tuple{List<FriendDesc>(ParseFriendDescListFromJSON(read::Array(answer, "List")))};
  };
  auto req = CreateRequest(webapi::endpoint::FindStrangerList, Reply(std::move(callback), reader));
  // A missing text and an empty one count as the same search; "KeyWord" is sent in both cases,
  // empty when there is no text.
  const bool noText = !searchStr || searchStr->empty();
  req.AddField("KeyWord", searchStr.value_or(""));
  req.AddField("FindNumber", webapi::friends::kFindNumber);
  req.AddField("limit", "1");
  if (noText) {
    const engine::Clock& clock = engine::Runtime::Get().clock();
    // The window ends now: at Unix time 1,700,000,000 the two fields are 1699000000 and
    // 1700000000.
    req.AddField("LastLoginTime1", std::to_string(clock.UnixSeconds() - webapi::friends::kRecentLoginSeconds));
    req.AddField("LastLoginTime2", std::to_string(clock.UnixSeconds()));
  }
  req.AddField("Ret", Columns(retrievePayload));
  req.Send();
}

void WebAPI::AcceptFriend(const std::string& pid, GenericCallback callback) {
  CreateRequest(webapi::endpoint::AcceptFrReq, Reply(std::move(callback))).AddField("PID", pid).Send();
}

void WebAPI::InviteFriend(const std::string& pid, std::int32_t requestTTL, GenericCallback callback) {
  CreateRequest(webapi::endpoint::InviteFriend, Reply(std::move(callback)))
      .AddField("PID", pid)
      .AddField("LifeTime", std::to_string(requestTTL))
      .Send();
}

void WebAPI::RejectFriend(const std::string& pid, GenericCallback callback) {
  CreateRequest(webapi::endpoint::RejectFrReq, Reply(std::move(callback))).AddField("PID", pid).Send();
}

}  // namespace moxa
