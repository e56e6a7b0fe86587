// Other players to meet: the strangers seen lately and the friends, as the opponent search
// reads them.
#include "engine/log.h"
#include "gamedata/game_data.h"
#include "net/web_api.h"

using moxa::JSONNode;
using moxa::WebAPI;

namespace {

// Fetches strangers and friends and hands the callback a JSON array of pid and name rows. Both
// calls work alike: the web answer goes through PlayerRows, which leaves out players without an id
// and the own account, and turns a missing list into an empty array.
JSONNode PlayerRows(const WebAPI::List<WebAPI::FriendDesc>& players) {
  JSONNode rows = JSONNode::array();
  const auto& own = WebAPI::Instance().PID();
  if (players)
    for (const auto& p : *players) {
      if (p.PID.empty() || (own && p.PID == *own)) continue;
      rows.push_back({{"pid", p.PID}, {"name", p.Name}});
    }
  return rows;
}

}  // namespace

void GameData::GetStrangers(JsonCallback callback) {
  WebAPI::Instance().GetStrangers(std::nullopt, false, [callback](WebAPI::ResultCode code, auto strangers) {
    if (code != WebAPI::ResultCode::OK) {
      engine::Log::Warningf("<GameData.GetStrangers> the read failed ({})", moxa::webapi::ResultCodeName(code));
      // A failed read is only logged and the callback does not run, so no caller may wait on it.
      return;
    }
    if (callback) callback(PlayerRows(strangers));
  });
}

void GameData::GetFriends(JsonCallback callback) {
  WebAPI::Instance().GetFriends(false, [callback](WebAPI::ResultCode code, auto friends, auto, auto) {
    if (code != WebAPI::ResultCode::OK) {
      engine::Log::Warningf("<GameData.GetFriends> the read failed ({})", moxa::webapi::ResultCodeName(code));
      return;
    }
    if (callback) callback(PlayerRows(friends));
  });
}
