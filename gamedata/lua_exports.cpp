/*
 * Makes the game data reachable from Lua: one entry point registers the enums, the engine types
 * and Global, then calls the registration functions of the other export files. Global's fields
 * become properties that go to Global::State() on each access, so scripts and C++ share one state.
 * Functions with plain arguments are bound directly, while others pass through small lambdas that
 * accept nil for a text or convert JSON with FromScript and ToScript. Points in time cross as Unix
 * seconds with the milliseconds as the fraction, so a count of 1500 reads as 1.5.
 */
#include "gamedata/lua_exports.h"

#include "core/lua/bind.h"
#include "core/profile.h"
#include "engine/texture.h"
#include "engine/ui/graphic.h"
#include "gamedata/global.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

using gamedata::exports::Field;
using gamedata::exports::Str;
using gamedata::exports::Text;

// The strings are the names scripts write, so renaming a C++ enumerator is harmless to them as
// long as its string stays. A new enumerator needs its own Value line, except in GameMode.
void RegisterEnums() {
  lua::Enum<RedDot>("RedDot")
      .Value("None", RedDot::None)
      .Value("StarReward", RedDot::StarReward)
      .Value("ArenaReward", RedDot::ArenaReward)
      .Value("UnreadMail", RedDot::UnreadMail)
      .Value("DailyReward", RedDot::DailyReward)
      .Value("QuestReward", RedDot::QuestReward)
      .Value("AdCollect", RedDot::AdCollect)
      .Value("AlbumWeapon", RedDot::AlbumWeapon)
      .Value("AlbumGear", RedDot::AlbumGear)
      .Value("AlbumFairy", RedDot::AlbumFairy)
      .Value("FreeGift", RedDot::FreeGift)
      .Value("PassStage", RedDot::PassStage)
      .Value("PassLevel", RedDot::PassLevel)
      .Value("QuestDaily", RedDot::QuestDaily)
      .Value("QuestRepeat", RedDot::QuestRepeat)
      .Value("QuestNewbie", RedDot::QuestNewbie)
      .Value("Mission", RedDot::Mission);
  lua::Enum<AlbumType>("AlbumType")
      .Value("None", AlbumType::None)
      .Value("Weapon", AlbumType::Weapon)
      .Value("Gear", AlbumType::Gear)
      .Value("Fairy", AlbumType::Fairy);
  lua::Enum<gameStartType>("gameStartType").Value("PVP", gameStartType::PVP).Value("COOP", gameStartType::COOP);
  lua::Enum<ElementalType>("ElementalType")
      .Value("Fire", ElementalType::Fire)
      .Value("Water", ElementalType::Water)
      .Value("Wind", ElementalType::Wind);
  lua::Enum<BtnState>("BtnState").Value("Enable", BtnState::Enable).Value("Disable", BtnState::Disable);
  // GameMode is filled by a loop that takes each name from Name(). It covers every integer from 0
  // to game001, so the enumerators must have no gaps, and a mode placed after game001 would not be
  // exported.
  lua::Enum<GameMode> modes("GameMode");
  for (int m = 0; m <= static_cast<int>(GameMode::game001); ++m)
    modes.Value(Name(static_cast<GameMode>(m)), static_cast<GameMode>(m));
  using P = moxa::WebAPI::SignInProvider;
  // The dotted name puts the enum under MOXA.WebAPI for scripts; P is only a local shorthand.
  // SaveLoginInfo takes this type as its second argument.
  lua::Enum<P>("MOXA.WebAPI.SignInProvider")
      .Value("None", P::None)
      .Value("Apple", P::Apple)
      .Value("Facebook", P::Facebook)
      .Value("Google", P::Google);
}

// Engine types the game data hands over.
void RegisterEngineTypes() {
  // Registered without members, so a script can hold a Text and hand it on but gets no properties
  // from this registration.
  lua::EngineClass<engine::ui::Text>("Engine.UI.Text");
  // Shared because GetImageFromUrl hands its callback a shared_ptr to the sprite. The size comes
  // from the sprite's rect, which for downloaded images spans the whole texture.
  lua::SharedClass<engine::Sprite>("Engine.Sprite")
      .ReadOnly("width", [](const engine::Sprite& s) { return s.rect().width; })
      .ReadOnly("height", [](const engine::Sprite& s) { return s.rect().height; });
}

void RegisterGlobal() {
  lua::EngineClass<Global> c("Global");
  // Lets the static members be reached through the published "Global" object as well as through
  // the class.
  c.StaticsOnInstances();
  // Has no setter, so scripts can read which component is current but cannot replace it.
  c.StaticReadOnly("Instance", []() -> Global* { return Global::State().Instance.Get(); });
  using S = Global::Statics;
  // The address of the accessor function, not of the state: Field calls it on every read and
  // write.
  auto state = &Global::State;
  // Field deduces the property's type from the member pointer and makes it readable and writable.
  // A script's write lands straight in the state with no range check, so C++ code reading these
  // fields cannot assume that only C++ set them.
  Field(c, "isLandingLoaded", state, &S::isLandingLoaded);
  Field(c, "DomainURL", state, &S::DomainURL);
  Field(c, "GoogleClientId", state, &S::GoogleClientId);
  Field(c, "Lang", state, &S::Lang);
  Field(c, "MyEmail", state, &S::MyEmail);
  Field(c, "CurrentSignInProvider", state, &S::CurrentSignInProvider);
  Field(c, "NewAccountHerosCount", state, &S::NewAccountHerosCount);
  Field(c, "LastOpenScene", state, &S::LastOpenScene);
  // Writing this changes memory only. HeroData::SetTeamSelect also stores the number in the
  // account, and TeamInit overwrites this field with the stored number when that is 1 to 5.
  Field(c, "LastSelectTeamNumber", state, &S::LastSelectTeamNumber);
  Field(c, "LastOpponentUid", state, &S::LastOpponentUid);
  Field(c, "LastOpponentPid", state, &S::LastOpponentPid);
  Field(c, "LastOpponentName", state, &S::LastOpponentName);
  // Field would pass the JSON node as it is; here it is converted to a script value on reading and
  // back to a node on writing.
  c.StaticProperty(
      "LastOpponentTeamJson", [] { return gamedata::ToScript(Global::State().LastOpponentTeamJson); },
      [](const lua::Value& v) { Global::State().LastOpponentTeamJson = gamedata::FromScript(v); });
  Field(c, "LastOpponentRank", state, &S::LastOpponentRank);
  Field(c, "LastOpponentScore", state, &S::LastOpponentScore);
  Field(c, "LastMyRank", state, &S::LastMyRank);
  Field(c, "LastMyScore", state, &S::LastMyScore);
  Field(c, "LastSelectHeroId", state, &S::LastSelectHeroId);
  Field(c, "CurrentCycle", state, &S::CurrentCycle);
  // Unix seconds.
  c.StaticProperty(
      "nextCycleTime",
      [] { return static_cast<double>(Global::State().nextCycleTime.time_since_epoch().count()) / 1000.0; },
      [](double seconds) { Global::State().nextCycleTime = gamedata::FromUnixSeconds(seconds); });
  Field(c, "gamestart_startup_lua_loaded", state, &S::gamestart_startup_lua_loaded);
  Field(c, "gamestart_startup_lua_ready", state, &S::gamestart_startup_lua_ready);
  Field(c, "RedDotList", state, &S::RedDotList);
  Field(c, "LastLogoutTime", state, &S::LastLogoutTime);
  Field(c, "RewardGLD", state, &S::RewardGLD);
  Field(c, "ChestName", state, &S::ChestName);
  // The string spells the name exactly as the member does, and scripts must use that spelling.
  // Correcting it on one side only would break their access.
  Field(c, "TutorailCompleteStep", state, &S::TutorailCompleteStep);
  Field(c, "TutorailCompleteStepTotal", state, &S::TutorailCompleteStepTotal);
  Field(c, "FinalScore", state, &S::FinalScore);
  Field(c, "StartStage", state, &S::StartStage);
  Field(c, "CoopShowCountdown", state, &S::CoopShowCountdown);
  Field(c, "ShowReturnShop", state, &S::ShowReturnShop);
  Field(c, "GameStartType", state, &S::GameStartType);
  Field(c, "ShowNotice", state, &S::ShowNotice);
  Field(c, "ShowDailyReward", state, &S::ShowDailyReward);
  Field(c, "TotalEnemyKill", state, &S::TotalEnemyKill);
  Field(c, "profile", state, &S::profile);
  Field(c, "CurrentGameMode", state, &S::CurrentGameMode);
  Field(c, "CurrentDungeonSelectLevel", state, &S::CurrentDungeonSelectLevel);
  Field(c, "CurrentDungeonFinishedTier", state, &S::CurrentDungeonFinishedTier);
  Field(c, "CurrentDungeonElementalType", state, &S::CurrentDungeonElementalType);
  Field(c, "IsToturialShowing", state, &S::IsToturialShowing);
  Field(c, "isGameOver", state, &S::isGameOver);
  Field(c, "IsDungeonStart", state, &S::IsDungeonStart);
  Field(c, "LastUnloadUnusedAssetsTime", state, &S::LastUnloadUnusedAssetsTime);
  Field(c, "TimeScale", state, &S::TimeScale);
  Field(c, "isSetResolution", state, &S::isSetResolution);
  Field(c, "isInternet", state, &S::isInternet);
  Field(c, "isDownloadDB", state, &S::isDownloadDB);
  Field(c, "_suffix", state, &S::_suffix);

  // Functions are bound by address where their parameters can come straight from a script. A
  // lambda stands in where a text may be nil, which Str turns into "", or where a value needs
  // converting.
  c.Static("Init", &Global::Init)
      .Static("SetResolution", &Global::SetResolution)
      .Static("InitDeviceLanguage", &Global::InitDeviceLanguage)
      .Static(
          "SaveLoginInfo",
          [](const Text& email, moxa::WebAPI::SignInProvider provider) { Global::SaveLoginInfo(Str(email), provider); })
      .Static("ClearLoginInfo", &Global::ClearLoginInfo)
      // Unix seconds, to the millisecond.
      .Static("GetTodayDate",
              [] { return static_cast<double>(Global::GetTodayDate().time_since_epoch().count()) / 1000.0; })
      .Static("CopyToClipboard", [](const Text& text) { Global::CopyToClipboard(Str(text)); })
      .Static("GetImageFromUrl",
              [](const std::string& url, std::function<void(std::shared_ptr<engine::Sprite>)> callback) {
                // For an image already in the cache the callback runs before this call returns;
                // otherwise it runs once the download is done. If the download fails or the data
                // is no image, it is not called at all, so a script must not depend on it to
                // continue.
                Global::GetImageFromUrl(url, std::move(callback));
              })
      .Static("ConvertToCustomFormat", &Global::ConvertToCustomFormat)
      .Static("StageCompare",
              [](const Text& a, const Text& b) {
                // Nil is passed on as nullopt instead of "", so StageCompare can tell a missing
                // stage from an empty one. The views point into a and b, which outlive the call.
                return Global::StageCompare(a ? std::optional<std::string_view>(*a) : std::nullopt,
                                            b ? std::optional<std::string_view>(*b) : std::nullopt);
              })
      .Static("ConvertStageToScore", [](const Text& stage) { return Global::ConvertStageToScore(Str(stage)); })
      .Static("ConvertScoreToStage", &Global::ConvertScoreToStage)
      .Static("GenerateString", &Global::GenerateString)
      .Static("GenerateInt", &Global::GenerateInt)
      .Static("isValidJSON",
              [](const Text& text) {
                // Despite the name, the script gets the parsed value, not a boolean. Nil text is
                // not parsed and ends in the same empty result as text that is not valid JSON.
                auto node = text ? Global::isValidJSON(*text) : std::nullopt;
                return node ? gamedata::ToScript(*node) : lua::Value();
              })
      .Static("JSONMultiplier",
              [](const lua::Value& node, int n) {
                // Works on a node converted from the script's value, and the product comes back as
                // the return value.
                return gamedata::ToScript(Global::JSONMultiplier(gamedata::FromScript(node), n));
              })
      .Static("DictionaryToJson",
              [](const lua::Table& map) {
                // Collects the entries ordered by key, whatever order the Lua table yields: keys
                // 3, 1 and "x" become 1 and 3. Keys that are not integers are dropped, and emplace
                // keeps the first entry if two keys become equal when narrowed to int.
                std::map<int, moxa::JSONNode> entries;
                // A nil table skips the loop, so DictionaryToJson gets an empty map.
                if (map)
                  for (const auto& [k, v] : map.Pairs())
                    if (k.IsInteger()) entries.emplace(static_cast<int>(k.AsInteger()), gamedata::FromScript(v));
                return gamedata::ToScript(Global::DictionaryToJson(entries));
              })
      .Static(
          "SortJsonByKey",
          [](const lua::Value& node) { return gamedata::ToScript(Global::SortJsonByKey(gamedata::FromScript(node))); })
      .Static("JsonNodeHasValue", [](const lua::Value& node, const Text& text) {
        // A nil text is searched for as "".
        return Global::JsonNodeHasValue(gamedata::FromScript(node), Str(text));
      });
}

}  // namespace

// May be called from several components, each before it publishes itself. call_once makes later
// calls return at once and makes a concurrent caller wait until the registration is complete, so
// nobody publishes against a half-filled set.
void RegisterGameDataLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEnums();
    RegisterEngineTypes();
    RegisterGlobal();
    // These live in the other export files and are declared in lua_export_helpers.h. They expect
    // to run once, which the flag above ensures, so call them only from here. A new export file
    // needs its function declared there and added to this list.
    gamedata::exports::RegisterGameData();
    gamedata::exports::RegisterHeroData();
    gamedata::exports::RegisterSocial();
    gamedata::exports::RegisterBattle();
    gamedata::exports::RegisterGlobalScenes();
    gamedata::exports::RegisterRewards();
    gamedata::exports::RegisterProgress();
  });
}
