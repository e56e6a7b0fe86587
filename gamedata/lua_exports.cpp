#include "gamedata/lua_exports.h"

#include "core/lua/bind.h"
#include "core/platform_utils.h"
#include "core/profile.h"
#include "engine/texture.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lua_json_value.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Scripts may pass nil where a text is asked for; it reads as "".
using Text = std::optional<std::string>;
std::string Str(const Text& t) { return t.value_or(std::string()); }

// A static field of a state (Global::State() and the like) as a read-write static property.
template <class C, class S, class M>
void Field(C& cls, const char* name, S& (*state)(), M S::*member) {
  cls.StaticProperty(
      name, [state, member]() -> M { return state().*member; },
      [state, member](M v) { state().*member = std::move(v); });
}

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
  lua::Enum<gameStartType>("gameStartType").Value("PVP", gameStartType::PVP).Value("COOP", gameStartType::COOP);
  lua::Enum<ElementalType>("ElementalType")
      .Value("Fire", ElementalType::Fire)
      .Value("Water", ElementalType::Water)
      .Value("Wind", ElementalType::Wind);
  lua::Enum<BtnState>("BtnState").Value("Enable", BtnState::Enable).Value("Disable", BtnState::Disable);
  lua::Enum<GameMode> modes("GameMode");
  for (int m = 0; m <= static_cast<int>(GameMode::game001); ++m)
    modes.Value(Name(static_cast<GameMode>(m)), static_cast<GameMode>(m));
  using P = moxa::WebAPI::SignInProvider;
  lua::Enum<P>("MOXA.WebAPI.SignInProvider")
      .Value("None", P::None)
      .Value("Apple", P::Apple)
      .Value("Facebook", P::Facebook)
      .Value("Google", P::Google);
}

// Engine types the game data hands over.
void RegisterEngineTypes() {
  lua::EngineClass<engine::ui::Text>("Engine.UI.Text");
  lua::SharedClass<engine::Sprite>("Engine.Sprite")
      .ReadOnly("width", [](const engine::Sprite& s) { return s.rect().width; })
      .ReadOnly("height", [](const engine::Sprite& s) { return s.rect().height; });
}

void RegisterGlobal() {
  lua::EngineClass<Global> c("Global");
  c.StaticsOnInstances();
  c.StaticReadOnly("Instance", []() -> Global* { return Global::State().Instance.Get(); });
  using S = Global::Statics;
  auto state = &Global::State;
  Field(c, "isLandingLoaded", state, &S::isLandingLoaded);
  Field(c, "DomainURL", state, &S::DomainURL);
  Field(c, "GoogleClientId", state, &S::GoogleClientId);
  Field(c, "Lang", state, &S::Lang);
  Field(c, "MyEmail", state, &S::MyEmail);
  Field(c, "CurrentSignInProvider", state, &S::CurrentSignInProvider);
  Field(c, "NewAccountHerosCount", state, &S::NewAccountHerosCount);
  Field(c, "LastOpenScene", state, &S::LastOpenScene);
  Field(c, "LastSelectTeamNumber", state, &S::LastSelectTeamNumber);
  Field(c, "LastOpponentUid", state, &S::LastOpponentUid);
  Field(c, "LastOpponentPid", state, &S::LastOpponentPid);
  Field(c, "LastOpponentName", state, &S::LastOpponentName);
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
                Global::GetImageFromUrl(url, std::move(callback));
              })
      .Static("ConvertToCustomFormat", &Global::ConvertToCustomFormat)
      .Static("StageCompare",
              [](const Text& a, const Text& b) {
                return Global::StageCompare(a ? std::optional<std::string_view>(*a) : std::nullopt,
                                            b ? std::optional<std::string_view>(*b) : std::nullopt);
              })
      .Static("ConvertStageToScore", [](const Text& stage) { return Global::ConvertStageToScore(Str(stage)); })
      .Static("ConvertScoreToStage", &Global::ConvertScoreToStage)
      .Static("GenerateString", &Global::GenerateString)
      .Static("GenerateInt", &Global::GenerateInt)
      .Static("isValidJSON",
              [](const Text& text) {
                auto node = text ? Global::isValidJSON(*text) : std::nullopt;
                return node ? gamedata::ToScript(*node) : lua::Value();
              })
      .Static("JSONMultiplier",
              [](const lua::Value& node, int n) {
                return gamedata::ToScript(Global::JSONMultiplier(gamedata::FromScript(node), n));
              })
      .Static("DictionaryToJson",
              [](const lua::Table& map) {
                std::map<int, moxa::JSONNode> entries;
                if (map)
                  for (const auto& [k, v] : map.Pairs())
                    if (k.IsInteger()) entries.emplace(static_cast<int>(k.AsInteger()), gamedata::FromScript(v));
                return gamedata::ToScript(Global::DictionaryToJson(entries));
              })
      .Static(
          "SortJsonByKey",
          [](const lua::Value& node) { return gamedata::ToScript(Global::SortJsonByKey(gamedata::FromScript(node))); })
      .Static("JsonNodeHasValue", [](const lua::Value& node, const Text& text) {
        return Global::JsonNodeHasValue(gamedata::FromScript(node), Str(text));
      });
}

void RegisterGameData() {
  lua::EngineClass<GameData> c("GameData");
  c.StaticsOnInstances();
  c.StaticReadOnly("Instance", []() -> GameData* { return GameData::State().Instance.Get(); });
  auto json = [](moxa::JSONNode node) { return gamedata::ToScript(node); };
  c.Static("GetTableAll", [json](const Text& t) { return json(GameData::GetTableAll(Str(t))); })
      .Static("GetTableByKey",
              [json](const Text& t, const Text& key) { return json(GameData::GetTableByKey(Str(t), Str(key))); })
      .Static("GetHeroDataJson", [json](const Text& id) { return json(GameData::GetHeroDataJson(Str(id))); })
      .Static("GetEnemyDataJson", [json](const Text& id) { return json(GameData::GetEnemyDataJson(Str(id))); })
      // A whole number (or a whole float) reaches the rows under numbers, a text those under texts.
      .Static("GetTableKeyValue", [](const Text& t, std::int64_t key,
                                     const Text& col) { return GameData::GetTableKeyValue(Str(t), key, Str(col)); })
      .Static("GetTableKeyValue",
              [](const Text& t, const Text& key, const Text& col) {
                return GameData::GetTableKeyValue(Str(t), std::string_view(Str(key)), Str(col));
              })
      .Static("GetTableKeyValueLut",
              [](const Text& t, std::int64_t key, const Text& col) {
                return GameData::GetTableKeyValueLut(Str(t), key, Str(col));
              })
      .Static("GetTableKeyValueLut",
              [](const Text& t, const Text& key, const Text& col) {
                return GameData::GetTableKeyValueLut(Str(t), std::string_view(Str(key)), Str(col));
              })
      .Static("SelectRowWhereColIsKey",
              [json](const Text& t, const Text& where, const Text& key) {
                return json(GameData::SelectRowWhereColIsKey(Str(t), Str(where), Str(key)));
              })
      .Static("SelectValWhereColIsKey",
              [](const Text& t, const Text& target, const Text& where, const Text& key) {
                return GameData::SelectValWhereColIsKey(Str(t), Str(target), Str(where), Str(key));
              })
      .Static("GetTableMatchString",
              [json](const Text& t, const Text& col, const Text& text) {
                return json(GameData::GetTableMatchString(Str(t), Str(col), Str(text)));
              })
      .Static("GetTableMatchString2",
              [json](const Text& t, const Text& col, const Text& text) {
                return json(GameData::GetTableMatchString2(Str(t), Str(col), Str(text)));
              })
      .Static("GetConfig", [](std::int64_t key) { return GameData::GetConfig(key); })
      .Static("GetConfig", [](const Text& key) { return GameData::GetConfig(std::string_view(Str(key))); })
      .Static("QualitySetting", &GameData::QualitySetting)
      .Static("GetTrans", [](const Text& key, const Text& table) { return GameData::GetTrans(Str(key), Str(table)); })
      .Static("GetHeroName", [](const Text& id) { return GameData::GetHeroName(Str(id)); })
      .Static("ReplaceLang", [](const Text& text) { return GameData::ReplaceLang(text); })
      .Static("GetMultipleDesc", [](const Text& table, const Text& text, const Text& id,
                                    int lv) { return GameData::GetMultipleDesc(Str(table), Str(text), Str(id), lv); })
      .Static("GetCountDownString", &GameData::GetCountDownString)
      .Static("SetTextRairtyGradient",
              [](engine::ui::Text* text, const Text& rarity) { GameData::SetTextRairtyGradient(text, Str(rarity)); });
}

void RegisterHeroData() {
  lua::EngineClass<HeroData> c("HeroData");
  c.StaticsOnInstances();
  c.StaticReadOnly("Instance", []() -> HeroData* { return HeroData::State().Instance.Get(); });
}

}  // namespace

void RegisterGameDataLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEnums();
    RegisterEngineTypes();
    RegisterGlobal();
    RegisterGameData();
    RegisterHeroData();
  });
}
