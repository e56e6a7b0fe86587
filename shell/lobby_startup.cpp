// The lobby's account start-up: a new account's starting state and every account's profile
// defaults and resets.
#include "core/account.h"
#include "core/profile.h"
#include "core/trait.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/reflection.h"
#include "engine/template.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/parse.h"
#include "net/game_log.h"
#include "shell/lobby.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using moxa::JSONNode;
using moxa::TraitValue;

// A missing key, a none value and an empty text count as empty. A stored number 0 does not, so
// DefaultItem leaves a 0 that is already there.
bool Empty(const moxa::Trait& trait, std::string_view key) {
  const auto& props = trait.Properties();
  auto it = props.find(key);
  if (it == props.end() || it->second.IsNone()) return true;
  return it->second.kind() == TraitValue::Kind::String && it->second.AsString().empty();
}

// Asks only whether the key is there, whatever it holds: a stored 0 or empty text is present.
// Without a shared profile every key counts as absent, so Global::State().profile has to be set
// before defaults are applied.
bool Absent(std::string_view key) {
  const auto& profile = Global::State().profile;
  return !profile || profile->Properties().find(key) == profile->Properties().end();
}

// Writes only when the key is missing, which lets ProfileInit run again on an account with
// progress without putting its values back.
void DefaultProfile(std::string_view key, std::int64_t value) {
  if (Absent(key)) GameData::SetProfile(key, value);
}
void DefaultProfile(std::string_view key, std::string_view value) {
  if (Absent(key)) GameData::SetProfile(key, value);
}

// Item default: the item exists, and the property has the value unless it holds one.
template <class V>
void DefaultItem(std::string_view item, const std::string& key, V value) {
  auto trait = GameData::GetTrait(item, true);
  // The test differs from the one for profile keys: an item property holding an empty text is
  // filled in, where a profile key holding one would be left.
  if (trait && Empty(*trait, key)) trait->SetProperty(key, TraitValue(value));
}

// A "tbl_config" row of JSON text that must be an object; nothing (logged) otherwise.
std::optional<JSONNode> ConfigObject(const char* key) {
  auto text = GameData::GetConfig(key);
  if (!text) {
    engine::Log::Errorf("<Lobby.NewbieInit> {} has no row {}", GameData::kConfigTable, key);
    return std::nullopt;
  }
  auto node = gamedata::ParseJson(*text, {GameData::kConfigTable, key});
  if (!node) return std::nullopt;
  if (!node->is_object()) {
    engine::Log::Errorf("<Lobby.NewbieInit> {} {} is no JSON object; skipped", GameData::kConfigTable, key);
    return std::nullopt;
  }
  return node;
}

// The entries "1" .. count of a list row, in order; a missing or non-text entry is skipped.
std::vector<std::string> ListedIds(const char* key) {
  std::vector<std::string> ids;
  auto node = ConfigObject(key);
  if (!node) return ids;
  // The numbers are looked up instead of walking the object, since keys sorted as text would put
  // "10" before "2". The row has to number its entries from 1 without gaps: the bound is the entry
  // count, so keys "1" and "3" make the loop try 1 and 2.
  for (std::size_t k = 1; k <= node->size(); ++k) {
    auto it = node->find(std::to_string(k));
    if (it == node->end() || !it->is_string()) {
      engine::Log::Errorf("<Lobby.NewbieInit> {} entry {} is no item id; skipped", key, k);
      continue;
    }
    ids.push_back(it->get<std::string>());
  }
  return ids;
}

// Takes 500 as well as the text "500". A number stored as floating point, even 5.0, is not an
// integer here and gives nothing.
std::optional<std::int64_t> WholeNumber(const JSONNode& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return gamedata::TryParseInt64(value.get<std::string>());
  return std::nullopt;
}

// The template is looked up first, so an id without one is logged and leaves no item behind; the
// caller goes on with its next id.
void MakeOwned(const std::string& id, JSONNode properties) {
  if (!GameData::FindTemplate(id)) {
    engine::Log::Errorf("<Lobby.NewbieInit> no template for the starting item {}; skipped", id);
    return;
  }
  GameData::UpdateTrait(id, properties);
}

// One numeric wallet entry other than 0 is enough. Integer and floating-point amounts are separate
// kinds, so both are tested. An account without a wallet holds nothing.
bool HoldsBalance(moxa::Account& account) {
  auto wallet = account.Wallet();
  if (!wallet) return false;
  for (const auto& [key, value] : wallet->Properties()) {
    if (value.kind() == TraitValue::Kind::Integer && value.AsInteger() != 0) return true;
    if (value.kind() == TraitValue::Kind::Number && value.AsNumber() != 0) return true;
  }
  return false;
}

// Rounding down to whole days drops the time of day. Floor also puts a time before 1970 into its
// own day, where a plain duration cast would move it to the following one.
std::chrono::year_month_day Day(gamedata::DateTime t) {
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(t));
}

}  // namespace

// Servers are numbered from 1 and fill in order: with 1000 players per server, 999 players give
// 999 / 1000 + 1 = 1, 1000 give 2 and 2500 give 3.
int Lobby::ServerNumber(double activatedPlayers, int playerPerServer) {
  double count = activatedPlayers == 0 ? 1 : activatedPlayers;
  // Converting NaN or an infinity to an integer is undefined, so such a count is taken as 0
  // players, which ends at server 1.
  std::int64_t players = std::isfinite(count) ? static_cast<std::int64_t>(std::trunc(count)) : 0;
  std::int64_t server = (playerPerServer == 0 ? 0 : players / playerPerServer) + 1;
  // A negative count can bring the sum to 0 or less: -5000 players at 1000 per server give -5 + 1
  // = -4, which becomes 1.
  return server <= 0 ? 1 : static_cast<int>(server);
}

void Lobby::CheckNewbie() {
  auto held = GameData::PlayerAccount();
  if (!held) {
    engine::Log::Error("<Lobby.CheckNewbie> no account is signed in");
    return;
  }
  // The stored language doubles as the mark of an account that was set up: NewbieInit writes it,
  // so later calls return here and grant nothing.
  if (!GameData::GetProfile<std::string>("LANG").empty()) return;
  // A profile that lost its language must not grant the starting state a second time.
  if (HoldsBalance(*held) || !GameData::GetTraitKeywordMatchVal("TYPE", "hero").empty()) {
    engine::Log::Error(
        "<Lobby.CheckNewbie> the profile has no language but the account holds a balance or a hero; "
        "it is not made new again");
    return;
  }
  NewbieInit();
}

// Writes the profile first, then grants from the config rows. A missing or malformed row or entry
// is passed over and the rest is still granted, since CheckNewbie does not send an account here
// again once its language is stored.
void Lobby::NewbieInit() {
  IsNewbie = true;
  auto held = GameData::PlayerAccount();
  if (!held) return;
  auto profile = held->Profile();
  Global::State().profile = profile;
  GameData::SetProfile("Name", profile->PID().value_or(""));
  GameData::SetProfile("LANG", Global::State().Lang);
  engine::Preferences::SetString("LANG", Global::State().Lang);
  for (const char* key : {"LV"}) GameData::SetProfile(key, std::int64_t{1});
  for (const char* key : {"TotalEnemyKill", "IsAutoAttack", "CurrentMissionKillEnemy"})
    GameData::SetProfile(key, std::int64_t{0});
  // The portrait is kept twice, as the profile's icon and under the key PORTRAIT; ProfileInit can
  // fill in either one alone.
  profile->SetIcon(kDefaultPortrait);
  GameData::SetProfile("PORTRAIT", kDefaultPortrait);

  if (auto tokens = ConfigObject(kNewAccountToken))
    for (auto it = tokens->begin(); it != tokens->end(); ++it) {
      auto amount = WholeNumber(it.value());
      if (!amount) {
        engine::Log::Errorf("<Lobby.NewbieInit> {} {} is no whole number; skipped", kNewAccountToken, it.key());
        continue;
      }
      // A balance of 0 is no change.
      if (*amount != 0) GameData::UpdateWallet(it.key(), static_cast<double>(*amount));
    }

  // This row maps a position to a hero id, the reverse of what the loop needs, so each hero is
  // searched among the values: an entry "3" whose text is the hero's id gives POS 3. The first
  // match wins; a hero that is not named, or whose key is no number, gets 0.
  auto positions = ConfigObject(kNewAccountHeroPos);
  auto heroes = ListedIds(kNewAccountHero);
  auto heroRow = ConfigObject(kNewAccountHero);
  // Counts the row's entries, including those ListedIds skipped: three entries of which one is no
  // text give two ids and a count of 3. ProfileInit derives the count the same way.
  Global::State().NewAccountHerosCount = heroRow ? static_cast<int>(heroRow->size()) : 0;
  for (const auto& id : heroes) {
    std::int64_t pos = 0;
    if (positions)
      for (auto it = positions->begin(); it != positions->end(); ++it)
        if (it.value().is_string() && it.value().get<std::string>() == id) {
          pos = gamedata::ParseInt64(it.key(), {kNewAccountHeroPos, it.key()}).value_or(0);
          break;
        }
    MakeOwned(id, {{"TYPE", "hero"}, {"LV", 1}, {"SKILL_LV", 1}, {"QTY", 1}, {"USE", 1}, {"POS", pos}});
  }
  auto weapons = ListedIds(kNewAccountWeapon);
  // Positions run from 1 over the ids ListedIds kept: if the second of three entries is no text,
  // the third gets POS 2. An id without a template still uses up its number.
  for (std::size_t j = 0; j < weapons.size(); ++j)
    MakeOwned(weapons[j], {{"TYPE", "weapon"}, {"LV", 1}, {"QTY", 1}, {"USE", 1}, {"POS", j + 1}});
  for (const auto& id : ListedIds(kNewAccountWeaponExt))
    MakeOwned(id, {{"TYPE", "weapon"}, {"LV", 1}, {"QTY", 1}, {"USE", 0}, {"POS", 0}});
  for (const auto& id : ListedIds(kNewAccountTower))
    MakeOwned(id, {{"TYPE", "tower"}, {"LV", 1}, {"QTY", 1}, {"USE", 1}, {"POS", 0}});
  for (const char* quest : {"quest_1001", "quest_1002", "quest_1003", "quest_1004"}) GameData::AddQuestAmount(quest, 1);

  // Read before the request and captured by value: the callback needs neither this method's locals
  // nor the Lobby object, so it can run after both are gone.
  int perServer = GameData::GetConfig<int>(kPlayerPerServer);
  game::Log::GetActivatedPlayers(
      [perServer](double count) { GameData::SetProfile("Server", std::int64_t{ServerNumber(count, perServer)}); });
  GameData::Export(nullptr);
}

void Lobby::ProfileInit() {
  auto held = GameData::PlayerAccount();
  if (!held) {
    engine::Log::Error("<Lobby.ProfileInit> no account is signed in");
    return;
  }
  auto profile = held->Profile();
  auto& state = Global::State();
  state.profile = profile;
  // The profile's language replaces the session's. For a new account NewbieInit has to come first,
  // as it copies the session's language into the profile; in the opposite order the missing entry
  // would blank Lang and NewbieInit would store that blank.
  state.Lang = GameData::GetProfile<std::string>("LANG");
  DefaultProfile(GameData::kStageKey, "1-1");
  auto heroRow = GameData::GetConfig(kNewAccountHero);
  auto heroes = heroRow ? gamedata::TryParseJson(*heroRow) : std::nullopt;
  state.NewAccountHerosCount = heroes && heroes->is_object() ? static_cast<int>(heroes->size()) : 0;
  HeroData::GetOwnedHero();

  for (const char* key :
       {"ATK", "HP", "RHP", "CRITACC", "CRITFAC", "Double_CRITACC", "Double_CRITFAC", "Final_ATK", "Normal_ATK"})
    DefaultItem("train", key, std::int64_t{1});
  for (const char* key : {"talent_101", "talent_102", "talent_103"}) DefaultItem("talent", key, std::int64_t{0});
  DefaultItem("freegift", "FreeGiftCollectedDate", std::string("2000-01-01"));
  DefaultProfile("IsAutoAttack", std::int64_t{0});
  DefaultProfile("DeathCount", std::int64_t{0});
  DefaultItem("skill", "skill_staff_ss", std::int64_t{1});
  DefaultItem("skill", "skill_staff_sss", std::int64_t{1});
  // Builds the names skill_sword_0 to skill_staff_3, six kinds with four numbers, 24 properties in
  // total. The two staff entries above do not fit this pattern and are set by name.
  for (const char* kind : {"sword", "axe", "spear", "gun", "bow", "staff"})
    for (int n = 0; n <= 3; ++n)
      DefaultItem("skill", "skill_" + std::string(kind) + "_" + std::to_string(n), std::int64_t{1});
  // Missing entries go in at 0, which HoldsBalance ignores, so they do not make an account look as
  // if it held something.
  if (auto wallet = held->Wallet())
    for (const char* key : {"TokenSkill", "TokenTalent", "TokenAwake"})
      if (Empty(*wallet, key)) wallet->SetProperty(key, TraitValue(std::int64_t{0}));
  // Tested for empty text and not for absence, so a stored blank is replaced as well.
  if (GameData::GetProfile<std::string>("PORTRAIT").empty()) GameData::SetProfile("PORTRAIT", kDefaultPortrait);
  if (GameData::GetProfile<std::string>("Graphics").empty()) GameData::SetProfile("Graphics", "high");
  if (Empty(*profile, "Icon")) profile->SetIcon(kDefaultPortrait);

  GameData::GetTrait("awake", true);
  // This key marks the first run: awake_101 to awake_109 are filled in only together with it. The
  // bound of 9 belongs to the way the name is built, as 10 would give awake_1010.
  if (Absent("CurrentAwakeLayer")) {
    GameData::SetProfile("CurrentAwakeLayer", std::int64_t{1});
    for (int n = 1; n <= 9; ++n) DefaultItem("awake", "awake_10" + std::to_string(n), std::int64_t{1});
  }
  DefaultProfile("CurrentMissionTable", "tbl_mission_single");
  DefaultProfile("CurrentMissionIndex", std::int64_t{1});
  DefaultProfile("CurrentMissionRepeatCount", std::int64_t{1});
  DefaultProfile("CurrentMissionFinishCount", std::int64_t{0});
  // Read once, so that the month and quest checks below compare against the same moment even if
  // midnight passes meanwhile.
  const gamedata::DateTime now = Global::GetTodayDate();
  // Starting at the present moment leaves no offline minutes for CheckOfflineReward to pay on an
  // account that lacked the key.
  DefaultProfile(kPlayingTime, gamedata::FormatDateTime(now));
  GameData::UpdateCollection();

  JSONNode guardians = GameData::GetTableAll(kGuardianTable);
  if (guardians.is_object() || guardians.is_array())
    for (const auto& row : guardians) {
      if (!row.is_object() || row.value("slottype", JSONNode()) != "guardian") continue;
      auto id = row.find("id");
      // A guardian the account already has is left alone, since writing this record over it would
      // put its level back to 1 and its quantity to 0.
      if (id == row.end() || !id->is_string() || GameData::CheckExistingFromId(id->get<std::string>())) continue;
      GameData::UpdateTrait(
          id->get<std::string>(),
          JSONNode{{"TYPE", "guardian"}, {"LV", 1}, {"QTY", 0}, {"USE", 0}, {"LAYER1", "guardian_sk_101,1,0"}});
    }
  for (const char* magic : GameData::kMagicBuffs)
    if (!GameData::CheckExistingFromId(magic))
      GameData::UpdateTrait(magic, JSONNode{{"TYPE", "magic"}, {"LV", 1}, {"QTY", 0}, {"EXPIRE", "2000-1-1 00:00:00"}});

  DefaultProfile("DailyRewardCollectedTotal", std::int64_t{0});
  DefaultProfile("DailyRewardCollected", "0");
  DefaultProfile("DailyRewardCollectedDate", "2000-01-01");
  auto collected = gamedata::ParseDate(GameData::GetProfile<std::string>("DailyRewardCollectedDate"),
                                       {"Profile", "DailyRewardCollectedDate"});
  // The reset follows the calendar month, not a span of days: 31 January to 1 February resets, 1
  // to 31 January does not. The year is compared too, so the same month a year later counts as
  // new. An unreadable date also resets, while DailyRewardCollectedTotal keeps its value.
  if (!collected || Day(*collected).year() != Day(now).year() || Day(*collected).month() != Day(now).month()) {
    GameData::SetProfile("DailyRewardCollected", "0");
    GameData::SetProfile("DailyRewardCollectedDate", "2000-01-01");
  }
  DefaultProfile("ServerMail", "0");
  DefaultProfile("ShopAlwaysShowReturnShop", std::int64_t{0});
  DefaultProfile("tbl_shop_general_RefreshAt", "2000-01-01");
  DefaultProfile("tbl_shop_general_AdOpenAt", "2000-01-01");
  DefaultProfile("tbl_shop_general_AdOpenCount", std::int64_t{0});
  DefaultProfile("DailyVipChestCollectedDate", "2000-01-01");
  if (Absent("QuestDailyDate")) {
    GameData::QuestReset();
  } else {
    auto daily =
        gamedata::ParseDate(GameData::GetProfile<std::string>("QuestDailyDate"), {"Profile", "QuestDailyDate"});
    // Due one full day after the stored moment: a date of 10 May 00:00 resets from 11 May 00:00
    // on, not at 23:59 on the 10th. A date that cannot be read resets at once, which replaces
    // waiting on a value that would not become due.
    if (!daily || *daily + std::chrono::days(1) <= now) GameData::QuestReset();
  }
  DefaultProfile("PassStageCollected", "1-0");
  DefaultProfile("PassStageCollected_WithPass", "1-0");
  DefaultProfile("PassLevelCollected", "0");
  DefaultProfile("PassLevelCollected_WithPass", "0");
  RequestOwnProfile();
}

void Lobby::CheckOfflineReward() {
  const gamedata::DateTime now = Global::GetTodayDate();
  auto since = gamedata::ParseDate(GameData::GetProfile<std::string>(kPlayingTime), {"Profile", kPlayingTime});
  if (!since) return;
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *since).count();
  // The cast drops the seconds, so 119 seconds are 1 minute and pay nothing, while 120 are 2 and
  // do. A clock that was set back gives a negative span and stops here too.
  if (minutes <= 1) return;
  if (!OfflineRewardPrefab) {
    // The time stays counted until the screen that pays it is there.
    engine::Log::Warning("<Lobby> no template for the offline reward");
    return;
  }
  // The time moves forward before the screen opens, so a call right after this one finds no
  // minutes and does not pay the same span again.
  GameData::SetProfile(kPlayingTime, gamedata::FormatDateTime(now));
  engine::GameObject* screen = Global::LoadPrefab(OfflineRewardPrefab.Get(), CanvasTop.Get());
  if (!screen) return;
  // The screen's own type lives in a later folder: its field is set by name.
  for (const auto& c : screen->components()) {
    // A component whose type is not registered, or has no such field, is passed over.
    const engine::TypeInfo* type = engine::TypeRegistry::Get().Find(c->TypeName());
    const engine::FieldInfo* field = type ? type->FindField(kTotalMinutes) : nullptr;
    if (field) field->SetJson(*c, engine::Json(minutes));
  }
}
