// GameData as the scripts see it: public profiles, the leaderboard, news and mail. Profiles
// reach the scripts as tables of their fields (MOXA.WebAPIProfileService's form), workbooks
// and results as tables by the JSON bridge's rules.
#include "core/account.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"
#include "net/profile_service.h"

#include <functional>
#include <memory>
#include <vector>

namespace gamedata::exports {

namespace {

using moxa::JSONNode;
using ScriptCallback = std::function<void(lua::Value)>;
using BoolCallback = std::function<void(bool)>;

// Goes through the JSON form and then the bridge, so a profile handed to a callback has the same
// fields as its entry in the AccountProfiles table.
lua::Value ProfileTable(const GameData::Profile& p) {
  return gamedata::ToScript(moxa::WebAPIProfileService::ToJSON(p));
}

// A script callback of a JSON result.
GameData::JsonCallback ToScriptCallback(ScriptCallback callback) {
  // The script's callback is moved into the returned closure, which keeps it for as long as the
  // game data holds that closure. Calling an empty std::function would throw
  // std::bad_function_call, so an empty one is skipped and the result is not converted.
  return [callback = std::move(callback)](const JSONNode& result) {
    if (callback) callback(gamedata::ToScript(result));
  };
}

// Gathers the profiles in one JSON object keyed by pid and converts it in one go. The table is
// built anew on each call, so a script that writes to it does not change the game data.
lua::Value Profiles() {
  // Starts as an object rather than a null node: with no profiles the scripts then get an empty
  // table, where ToScript would turn null into nil.
  JSONNode all = JSONNode::object();
  for (const auto& [pid, p] : GameData::AccountProfiles()) all[pid] = moxa::WebAPIProfileService::ToJSON(p);
  return gamedata::ToScript(all);
}

// {Key, Name, Data} per file; Data the workbook's bytes, nil when they did not decipher.
lua::Value News() {
  const auto& list = GameData::NewsList();
  // No list gives an empty Value, while a list without files gives an empty table, so a script can
  // tell the two apart.
  if (!list) return {};
  lua::Env& env = moxa::Lua::Instance().env;
  lua::Table files = env.NewTable();
  // Raised before each use, so the keys start at 1 as Lua sequences do: two files land under 1 and
  // 2, and ipairs and # work.
  std::int64_t n = 0;
  for (const auto& f : *list) {
    lua::Table file = env.NewTable();
    file.Set("Key", f.Key);
    file.Set("Name", f.Name);
    if (f.Data) file.Set("Data", *f.Data);
    files.Set(++n, file);
  }
  return files;
}

// Under their ids as whole numbers.
lua::Value Notices() {
  // Filled by hand instead of through one JSON object as Profiles does, because JSON object keys
  // are texts and the ids would lose their number form. The ids need not run from 1, so scripts
  // should walk the table with pairs.
  lua::Table all = moxa::Lua::Instance().env.NewTable();
  for (const auto& [id, row] : GameData::NoticeDict()) all.Set(static_cast<std::int64_t>(id), gamedata::ToScript(row));
  return all;
}

// Copies the mails out of their shared handles into the plain list SendMailToPid takes. Null
// handles are left out and the order is kept: three handles with a null in the middle give two
// mails.
std::vector<GameData::MailDesc> Mails(const std::vector<std::shared_ptr<GameData::MailDesc>>& list) {
  std::vector<GameData::MailDesc> mails;
  for (const auto& m : list)
    if (m) mails.push_back(*m);
  return mails;
}

}  // namespace

// Binds the social part of GameData to the scripts. Functions whose signature already suits the
// scripts are bound by address; the others get a lambda that turns Text into a string with Str,
// tables into JSON with FromScript, and JSON results into script values with ToScript or
// ToScriptCallback.
void RegisterSocial() {
  lua::EngineClass<GameData> c("GameData");
  c.StaticReadOnly("AccountProfiles", &Profiles)
      .StaticReadOnly("NewsList", &News)
      .StaticReadOnly("NoticeDict", &Notices);
  c.Static("GetAccountProfile",
           [](const Text& pid, ScriptCallback callback, bool force) {
             // The result here is a Profile and not a JSON node, so ToScriptCallback does not fit
             // and the callback gets a wrapper of its own.
             GameData::GetAccountProfile(
                 Str(pid),
                 [callback = std::move(callback)](const GameData::Profile& p) {
                   if (callback) callback(ProfileTable(p));
                 },
                 force);
           })
      .Static("Export", [](BoolCallback callback) { GameData::Export(std::move(callback)); })
      .Static("Import",
              [](const Text& pid, std::function<void(std::shared_ptr<moxa::Account>)> callback) {
                GameData::Import(Str(pid), std::move(callback));
              })
      .Static("UpdateMyMemberBrief",
              [](const lua::Value& brief, BoolCallback callback) {
                // FromScript throws for a value without a JSON form, such as a function; the
                // update is then not started and the callback is not called.
                GameData::UpdateMyMemberBrief(gamedata::FromScript(brief), std::move(callback));
              })
      .Static("CalcBattleResult", [](int a, int b) { return gamedata::ToScript(GameData::CalcBattleResult(a, b)); })
      .Static("SaveRank", [](const Text& board, int score,
                             BoolCallback callback) { GameData::SaveRank(Str(board), score, std::move(callback)); })
      .Static("ReadMyRank",
              [](const Text& board, ScriptCallback callback, int cycle) {
                GameData::ReadMyRank(Str(board), ToScriptCallback(std::move(callback)), cycle);
              })
      .Static("ReadRank",
              [](const Text& board, int minima, int maxima, bool includeMe, ScriptCallback callback, int cycle) {
                GameData::ReadRank(Str(board), minima, maxima, includeMe, ToScriptCallback(std::move(callback)), cycle);
              })
      .Static("GetAccountRank", &GameData::GetAccountRank)
      .Static("GetStrangers",
              [](ScriptCallback callback) { GameData::GetStrangers(ToScriptCallback(std::move(callback))); })
      .Static("GetFriends",
              [](ScriptCallback callback) { GameData::GetFriends(ToScriptCallback(std::move(callback))); })
      .Static("GetNewsList", &GameData::GetNewsList)
      .Static("NewsReadyProcess", &GameData::NewsReadyProcess)
      .Static("ServerMailProcess",
              [](const lua::Value& workbook) { return GameData::ServerMailProcess(gamedata::FromScript(workbook)); })
      .Static("NoticeProcess",
              [](const lua::Value& workbook) { GameData::NoticeProcess(gamedata::FromScript(workbook)); })
      .Static(
          "SendMailToPid",
          [](const std::vector<std::shared_ptr<GameData::MailDesc>>& mails) { GameData::SendMailToPid(Mails(mails)); })
      .Static("SendHeroPartToPid", [](const Text& pid, const Text& heroId, int amount) {
        GameData::SendHeroPartToPid(Str(pid), Str(heroId), amount);
      });
}

}  // namespace gamedata::exports
