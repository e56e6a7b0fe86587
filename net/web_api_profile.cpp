// Public profiles: "accountapi/GetMultiProfile" and "accountapi/SetProfile".
#include "net/web_api.h"
#include "engine/json_text.h"
#include "net/web_api_read.h"

#include "engine/log.h"

namespace moxa {
namespace {

using nlohmann::json;
namespace read = webapi::read;

// Where each field sits in a row; the payload column is there only in a full read, and the
// columns after it move up by one without it.
struct ProfileColumns {
  std::size_t platform = 0, name = 1, fbName = 2, playTime = 3, lastLogin = 4, createIp = 5, icon = 6, brief = 7,
              country = 8, payload = 9, guild, guildQuit, chat, lastLogout, subSrv;
  explicit ProfileColumns(bool full) {
    std::size_t next = full ? 10 : 9;
    guild = next++;
    guildQuit = next++;
    chat = next++;
    lastLogout = next++;
    subSrv = next;
  }
};

// A payload is another player's word: it is kept only when it deciphers under the public
// cipher (whose inflation is capped) and is the export of the player it was asked for, or null.
std::optional<std::string> TrustedPayload(const Crypto::Aes& plain, const json* cell, const std::string& pid) {
  std::string sealed = read::Text(cell);
  if (sealed.empty()) return std::nullopt;
  std::optional<std::string> text = plain.Decrypt(sealed, /*decompress=*/true);
  if (!text) return std::nullopt;
  json parsed = engine::ParseJson<json>(*text);
  if (parsed.is_null()) return text;
  if (parsed.is_discarded()) {
    engine::Log::Warning("<WebAPI.GetProfile> a profile payload is not JSON; it is left out");
    return std::nullopt;
  }
  const json* id = read::Member(parsed, webapi::profile::kIdentifierMember);
  if (!id || !id->is_string() || id->get_ref<const std::string&>() != pid) {
    engine::Log::Warning(
        "<WebAPI.GetProfile> a profile payload is not the export of the player asked for; it is left out");
    return std::nullopt;
  }
  return text;
}

WebAPI::Profile ReadProfile(const json& row, const std::string& pid, bool full, const Crypto::Aes& plain) {
  read::RequireArray(row, "a profile row");
  const ProfileColumns c(full);
  auto at = [&](std::size_t i) { return read::At(row, i); };
  WebAPI::Profile p;
  p.Platform = read::Int32(at(c.platform));
  p.Name = read::Text(at(c.name));
  p.FBName = read::Text(at(c.fbName));
  p.PlayTime = read::Int32(at(c.playTime));
  p.LastLoginTime = read::Int32(at(c.lastLogin));
  p.CreateIP = read::Text(at(c.createIp));
  p.Icon = read::Text(at(c.icon));
  p.Brief = read::Text(at(c.brief));
  p.Country = read::Text(at(c.country));
  if (full) p.Payload = TrustedPayload(plain, at(c.payload), pid);
  std::string guild = read::Text(at(c.guild));
  if (guild != "0") p.GuildID = std::move(guild);
  p.GuildQuitTime = read::Int32(at(c.guildQuit));
  p.Chat = read::Int32(at(c.chat));
  p.LastLogoutTime = read::Int32(at(c.lastLogout));
  p.SubSrvID = read::Int32(at(c.subSrv));
  p.PID = pid;
  return p;
}

}  // namespace

void WebAPI::GetProfile(const std::vector<std::string>& pidList, bool getFullProfile, GetProfileCallback callback) {
  // A JSON array of texts with a space after each comma. Each id goes through the JSON writer,
  // which leaves a plain id as it is and keeps a quote inside one from ending the text.
  std::string ids = "[";
  for (std::size_t i = 0; i < pidList.size(); ++i) {
    if (i) ids += ", ";
    ids += json(pidList[i]).dump(-1, ' ', false, json::error_handler_t::replace);
  }
  ids += "]";
  auto reader = [pids = pidList, full = getFullProfile, plain = *cryptoPlain_](const json& answer) {
    const json& rows = read::Array(answer, "Data");
    std::vector<Profile> profiles;
    // Row i belongs to the i-th id; rows past the ids are not ours.
    for (std::size_t i = 0; i < rows.size() && i < pids.size(); ++i)
      profiles.push_back(ReadProfile(rows[i], pids[i], full, plain));
    return std::tuple{List<Profile>(std::move(profiles))};
  };
  CreateRequest(webapi::endpoint::GetMultiProfile, Reply(std::move(callback), std::move(reader)))
      .AddField("PID", std::move(ids))
      .AddField("Flags", getFullProfile ? webapi::profile::kFullFlags : webapi::profile::kBriefFlags)
      .Send();
}

void WebAPI::SetProfile(const Profile& profile, GenericCallback callback) {
  auto req = CreateRequest(webapi::endpoint::SetProfile, Reply(std::move(callback)));
  req.AddField("SubSrvID", std::to_string(profile.SubSrvID));
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"NickName", &profile.Name}, {"FBName", &profile.FBName},   {"IconID", &profile.Icon},
      {"Brief", &profile.Brief},   {"Country", &profile.Country},
  };
  for (const auto& [field, value] : texts)
    if (*value) req.AddField(field, **value);
  if (profile.Payload) req.AddField("Payload", cryptoPlain_->Encrypt(*profile.Payload, /*compress=*/true));
  req.AddField("Money", std::to_string(profile.Money));
  req.AddField("Stage", std::to_string(profile.Stage));
  req.Send();
}

}  // namespace moxa
