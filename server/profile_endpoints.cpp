// Public profiles: written by their player, read by anyone.
#include "server/api.h"

#include <algorithm>
#include <unordered_set>

namespace moxa::server {
namespace {

// Stores the profile of the session's player and reads the profiles of many players in one call.
// SetProfile makes sure that a row exists and then updates it. GetMultiProfile joins players with
// profiles for each requested id and returns the values chosen by numeric flags, as plain arrays
// without names. The client therefore has to match rows to ids and values to flags by position,
// and the code keeps both orders.
constexpr std::size_t kMaxProfilesPerRead = 100;
// Both ends are included, and the switch in GetMultiProfile needs a case for each number between
// them: a flag without one would add no value and shift the rest of the row.
constexpr std::int64_t kFirstFlag = 1, kLastFlag = 15, kPayloadFlag = 10;

Json SetProfile(Call& call) {
  // These three numbers are overwritten on each call, unlike the texts below, which may be left
  // out.
  std::int64_t subSrv = call.Integer("SubSrvID");
  std::int64_t money = call.Integer("Money");
  std::int64_t stage = call.Integer("Stage");
  std::size_t textMax = call.limits.textBytes;
  auto name = call.OptionalText("NickName", textMax);
  auto fbName = call.OptionalText("FBName", textMax);
  auto icon = call.OptionalText("IconID", textMax);
  auto brief = call.OptionalText("Brief", textMax);
  auto country = call.OptionalText("Country", textMax);
  auto payload = call.OptionalText("Payload", call.limits.profilePayloadBytes);
  const Player& me = call.player();
  auto& db = call.db();
  // The UPDATE below needs a row to work on. DO NOTHING leaves an existing profile untouched, so
  // the first call and later ones take the same path.
  db.Prepare("INSERT INTO profiles(pid) VALUES (?1) ON CONFLICT(pid) DO NOTHING").Bind(1, me.pid).Exec();
  // A text left out keeps its stored value; one sent empty is stored empty.
  auto st = db.Prepare(
      "UPDATE profiles SET sub_srv = ?2, money = ?3, stage = ?4, name = IFNULL(?5, name), "
      "fb_name = IFNULL(?6, fb_name), icon = IFNULL(?7, icon), brief = IFNULL(?8, brief), "
      "country = IFNULL(?9, country), payload = IFNULL(?10, payload), updated_at = ?11 WHERE pid = ?1");
  st.Bind(1, me.pid).Bind(2, subSrv).Bind(3, money).Bind(4, stage).Bind(11, call.now);
  int index = 5;
  // The order here must follow the parameters ?5 to ?10 of the UPDATE: name is 5, payload is 10.
  // An absent text is bound as NULL, which makes IFNULL keep the column, and the index moves on
  // either way.
  for (auto* text : {&name, &fbName, &icon, &brief, &country, &payload}) {
    if (*text)
      st.Bind(index, **text);
    else
      st.BindNull(index);
    ++index;
  }
  st.Exec();
  return Json::object();
}

Json GetMultiProfile(Call& call) {
  Json ids = call.JsonField("PID", call.limits.requestBytes);
  Json flags = call.JsonField("Flags", call.limits.textBytes);
  if (!ids.is_array()) throw ApiError(code::kParamError, "PID must be a JSON array");
  if (ids.size() > kMaxProfilesPerRead) throw ApiError(code::kLimitReached, "too many player ids");
  if (!flags.is_array()) throw ApiError(code::kParamError, "Flags must be a JSON array");
  // Flags keep their order and may repeat: [14, 2, 2] gives rows of last_seen, name, name.
  std::vector<std::int64_t> columns;
  for (auto& f : flags) {
    std::int64_t flag = JsonInteger(f, "a flag");
    if (flag < kFirstFlag || flag > kLastFlag) throw ApiError(code::kParamError, "unknown flag");
    columns.push_back(flag);
  }
  // Each id once: the client never asks twice, and a repeat would only make the answer larger.
  std::unordered_set<std::string> texts;
  // Two sets are needed: the texts catch a repeated id that does not parse, the pids catch
  // different texts that parse to the same player.
  std::unordered_set<std::int64_t> pids;
  for (auto& id : ids) {
    const std::string& text = JsonText(id, "a player id");
    auto pid = ParsePid(text);
    if (!texts.insert(text).second || (pid && !pids.insert(*pid).second))
      throw ApiError(code::kParamError, "a player id asked twice");
  }
  // Passed to the query as ?2, so that payloads are read only when flag 10 is asked for; otherwise
  // the column comes back empty and adds nothing to the size total.
  const bool withPayload = std::find(columns.begin(), columns.end(), kPayloadFlag) != columns.end();

  auto& db = call.db();
  Json rows = Json::array();
  // Summed over all rows, not per profile. With a limit of 1000, payloads of 600 and 500 bytes
  // make 1100, and the whole call is refused at the second one.
  std::size_t payloadBytes = 0;
  for (auto& id : ids) {
    // A row per requested id, in order; an id that names nobody gets an empty profile.
    Json platform = 0, name = "", fbName = "", icon = "", brief = "", country = "", payload = "";
    Json playTime = 0, lastLogin = 0, lastSeen = 0, subSrv = 0;
    // The reference to the text relies on the first loop, where each id went through JsonText;
    // get_ref throws on a value that is not a string.
    if (auto pid = ParsePid(id.get_ref<const std::string&>())) {
      // The LEFT JOIN keeps players who have not stored a profile yet, so their platform and times
      // are still returned.
      auto st = db.Prepare(
          "SELECT pl.platform, pl.play_time, pl.last_login, pl.last_seen, pr.name, pr.fb_name, pr.icon, pr.brief, "
          "pr.country, CASE WHEN ?2 THEN pr.payload ELSE '' END, pr.sub_srv FROM players pl "
          "LEFT JOIN profiles pr ON pr.pid = pl.pid WHERE pl.pid = ?1");
      if (st.Bind(1, *pid).Bind(2, withPayload ? 1 : 0).Step()) {
        platform = st.Int(0);
        playTime = st.Int(1);
        lastLogin = st.Int(2);
        lastSeen = st.Int(3);
        name = st.Text(4);
        fbName = st.Text(5);
        icon = st.Text(6);
        brief = st.Text(7);
        country = st.Text(8);
        payload = st.Text(9);
        subSrv = st.Int(10);
        // Only the payload text is counted, not the other fields or what JSON escaping adds.
        payloadBytes += payload.get_ref<const std::string&>().size();
        if (payloadBytes > call.limits.profileAnswerBytes)
          throw ApiError(code::kLimitReached, "the profiles asked for are too large together");
      }
    }
    Json row = Json::array();
    for (std::int64_t flag : columns) {
      switch (flag) {
        case 1: row.push_back(platform); break;
        case 2: row.push_back(name); break;
        case 3: row.push_back(fbName); break;
        case 4: row.push_back(playTime); break;
        case 5: row.push_back(lastLogin); break;
        case 6: row.push_back(""); break;  // creation address: not kept, never shown
        case 7: row.push_back(icon); break;
        case 8: row.push_back(brief); break;
        case 9: row.push_back(country); break;
        case kPayloadFlag: row.push_back(payload); break;
        case 11: row.push_back("0"); break;  // guild id: no guilds
        case 12: row.push_back(0); break;    // guild leave time
        case 13: row.push_back(0); break;    // chat setting
        case 14: row.push_back(lastSeen); break;
        case 15: row.push_back(subSrv); break;
      }
    }
    // Added for unknown ids as well, so that row number n always answers id number n.
    rows.push_back(std::move(row));
  }
  return {{"Data", std::move(rows)}};
}

}  // namespace

std::vector<Endpoint> ProfileEndpoints() {
  // GetMultiProfile is open to callers without a session, so it must not rely on call.player().
  return {
      {webapi::endpoint::SetProfile, true, Access::Write, SetProfile},
      {webapi::endpoint::GetMultiProfile, false, Access::Read, GetMultiProfile},
  };
}

}  // namespace moxa::server
