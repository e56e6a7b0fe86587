/*
 * Converts web API profile records into JSON nodes and passes profile requests on to the API
 * client, handing the converted list and a success flag to the caller's callback.
 */
#include "net/profile_service.h"

namespace moxa {

namespace {

template <class T>
JSONNode Opt(const std::optional<T>& v) {
  // An empty optional becomes a null value, so ToJSON gives the field its key in either case.
  return v ? JSONNode(*v) : JSONNode(nullptr);
}

}  // namespace

JSONNode WebAPIProfileService::ToJSON(const webapi::Profile& p) {
  return JSONNode{{"Platform", p.Platform},
                  {"SubSrvID", p.SubSrvID},
                  {"Name", Opt(p.Name)},
                  {"FBName", Opt(p.FBName)},
                  {"Icon", Opt(p.Icon)},
                  {"Brief", Opt(p.Brief)},
                  {"Country", Opt(p.Country)},
                  {"Payload", Opt(p.Payload)},
                  {"PID", p.PID},
                  {"GuildID", Opt(p.GuildID)},
                  {"GuildJobRank", p.GuildJobRank},
                  {"GuildContribute", p.GuildContribute},
                  {"GuildQuitTime", p.GuildQuitTime},
                  {"Chat", p.Chat},
                  {"CreateIP", p.CreateIP},
                  {"PlayTime", p.PlayTime},
                  {"LastLoginTime", p.LastLoginTime},
                  {"LastLogoutTime", p.LastLogoutTime},
                  {"Money", p.Money},
                  {"Stage", p.Stage},
                  {"EnforceUniqueName", p.EnforceUniqueName}};
}

void WebAPIProfileService::GetProfiles(const std::vector<std::string>& pids, Fetched done) {
  // The callback does not capture this, as ToJSON is static, so it does not need the service to be
  // alive when the answer comes.
  api_.GetProfile(pids, /*getFullProfile=*/false,
                  [done = std::move(done)](WebAPI::ResultCode code, WebAPI::List<WebAPI::Profile> profiles) {
                    std::vector<JSONNode> records;
                    if (profiles)
                      for (const auto& p : *profiles) records.push_back(ToJSON(p));
                    // Success needs both an OK code and a list; an empty list with OK still
                    // counts. After a failure the callback, if given, still runs.
                    if (done) done(code == WebAPI::ResultCode::OK && profiles.has_value(), std::move(records));
                  });
}

}  // namespace moxa
