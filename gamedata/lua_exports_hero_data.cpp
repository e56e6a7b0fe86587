// HeroData and HeroInfo as the scripts see them.
#include "core/account.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "core/trait.h"
#include "engine/game_object.h"
#include "gamedata/enums.h"
#include "gamedata/hero_data.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"

#include <map>
#include <stdexcept>

namespace gamedata::exports {

namespace {

using Account = std::shared_ptr<moxa::Account>;

// A map as a table of copies, and back (every key a text, every value a T).
template <class T>
lua::Table ToTable(const std::map<std::string, T>& map) {
  // A new table is filled on each call, so reading a map field costs time in proportion to its
  // size; scripts that look up several heroes should keep the table in a local.
  lua::Table t = moxa::Lua::Instance().env.NewTable();
  for (const auto& [key, value] : map) t.Set(key, value);
  return t;
}
// Reads a script table into a new map and either returns it complete or throws. Table keys are
// unique, so emplace meets no duplicates, and the order in which Pairs yields them does not matter
// because std::map sorts by key.
template <class T>
std::map<std::string, T> FromTable(const lua::Table& t) {
  std::map<std::string, T> out;
  // A null table counts as empty, so through the setter in MapField it clears the C++ map instead
  // of raising an error.
  if (!t) return out;
  for (const auto& [key, value] : t.Pairs()) {
    // One number key is enough to reject the whole table: {a = x, [1] = y} throws even though "a"
    // is valid. Since out is a local, entries read before the throw are simply dropped.
    if (!key.IsString()) throw std::invalid_argument("the keys are texts");
    out.emplace(key.AsString(), value.template As<T>());
  }
  return out;
}

// Exposes one static map as a script property. The getter hands out a copy, so adding a key to
// HeroData.OwnedHero changes only that copy; a script has to read the table, edit it and assign it
// back. The setter replaces the map as a whole and does so only after FromTable has returned, so a
// rejected table leaves the old contents in place.
template <class T>
void MapField(lua::EngineClass<HeroData>& c, const char* name, std::map<std::string, T> HeroData::Statics::*member) {
  // The lambdas keep the member pointer by value and call State() when they run, so they do not
  // depend on this function's locals or on an address taken at registration.
  c.StaticProperty(
      name, [member] { return ToTable(HeroData::State().*member); },
      [member](const lua::Table& t) { HeroData::State().*member = FromTable<T>(t); });
}

// Fills both script enums by counting upwards, which works only while the C++ enums have no gaps
// and All and SS6 remain their last values.
void RegisterEnums() {
  lua::Enum<HeroType> types("HeroType");
  // All is included by the <= and so is visible to scripts as a value of its own.
  for (int v = 0; v <= static_cast<int>(HeroType::All); ++v)
    types.Value(Name(static_cast<HeroType>(v)), static_cast<HeroType>(v));
  lua::Enum<NormalRarity> rarities("NormalRarity");
  // As the names come from Name(), each rarity up to SS6 needs a distinct name there, or two
  // values would claim the same script key.
  for (int v = 0; v <= static_cast<int>(NormalRarity::SS6); ++v)
    rarities.Value(Name(static_cast<NormalRarity>(v)), static_cast<NormalRarity>(v));
}

// HeroInfo is bound as a value with an empty constructor, so scripts can create one and fill in
// its fields themselves. ChestInfo in RegisterRewards has fields but no constructor registered.
void RegisterHeroInfo() {
  lua::ValueClass<HeroInfo>("HeroInfo")
      .Constructor<>()
      .Field("Identifier", &HeroInfo::Identifier)
      .Field("HeroId", &HeroInfo::HeroId)
      .Field("LV", &HeroInfo::LV)
      .Field("SKILL_LV", &HeroInfo::SKILL_LV)
      .Field("QTY", &HeroInfo::QTY)
      .Field("USE", &HeroInfo::USE)
      .Field("POS", &HeroInfo::POS)
      .Field("WEAPON_TYPE", &HeroInfo::WEAPON_TYPE)
      .Field("Owned", &HeroInfo::Owned)
      .Field("Rarity", &HeroInfo::Rarity);
}

// Lets the lambdas below return JSON as an ordinary script value, so scripts do not need to know
// the JSONNode type.
lua::Value Json(const moxa::JSONNode& node) { return gamedata::ToScript(node); }

}  // namespace

// Entry point for the hero bindings. The enums and the HeroInfo type are registered first, ahead
// of the HeroData members that deal in heroes; keep that order when adding types. After that come
// the instance, the three hero maps with their copy-in, copy-out access, and the functions for
// heroes, teams and positions.
void RegisterHeroData() {
  RegisterEnums();
  RegisterHeroInfo();
  lua::EngineClass<HeroData> c("HeroData");
  c.StaticsOnInstances();
  // Looked up at the time of the read, so the binding can be made before a HeroData exists, and
  // scripts cannot assign to it.
  c.StaticReadOnly("Instance", []() -> HeroData* { return HeroData::State().Instance.Get(); });
  // The three maps are separate properties with separate copies. Moving a hero from UnownedHero to
  // OwnedHero by hand takes two assignments, and between them the C++ side sees only the first
  // change.
  MapField(c, "OwnedHero", &HeroData::Statics::OwnedHero);
  MapField(c, "UnownedHero", &HeroData::Statics::UnownedHero);
  MapField(c, "TeamHero", &HeroData::Statics::TeamHero);
  // Functions that take an account receive it as a shared_ptr, so the account stays alive for the
  // length of the call. Ids and names go through Str, and the functions bound by address take
  // their arguments unchanged.
  c.Static("GetOwnedHero", &HeroData::GetOwnedHero)
      .Static("GetUnownedHero", &HeroData::GetUnownedHero)
      .Static("CheckHeroOwned", [](const Text& id) { return HeroData::CheckHeroOwned(Str(id)); })
      .Static("GetHeroInfo", [](const Text& id) { return HeroData::GetHeroInfo(Str(id)); })
      .Static("UpdateHero", [](const Text& id, int qty, int lv, int use,
                               int pos) { HeroData::UpdateHero(Str(id), qty, lv, use, pos); })
      .Static("AddHeroIcon",
              [](const Text& id, engine::GameObject* layer) { return HeroData::AddHeroIcon(Str(id), layer); })
      .Static("LoadHeroProfile", [](const Text& id) { HeroData::LoadHeroProfile(Str(id)); })
      .Static("GetHeroRarityPart", [](const Text& id, int lv) { return HeroData::GetHeroRarityPart(Str(id), lv); })
      .Static("GetHeroRarityCoin", [](const Text& id, int lv) { return HeroData::GetHeroRarityCoin(Str(id), lv); })
      .Static("GetExtraValue",
              [](const Text& id, int out, int in, int merge, const Text& name) {
                // Three ints stand side by side in the order out, in, merge, so a swapped pair
                // from a script is accepted and changes the result without an error.
                return HeroData::GetExtraValue(Str(id), out, in, merge, Str(name));
              })
      .Static("TeamInit", [](const Account& account) { return HeroData::TeamInit(account); })
      .Static("GetHeroTeamJson",
              [](const Account& account, int team) { return Json(HeroData::GetHeroTeamJson(account, team)); })
      .Static("BuildTeamHero", &HeroData::BuildTeamHero)
      .Static("AddHeroToTeam", [](const Text& id, int team, int pos) { HeroData::AddHeroToTeam(Str(id), team, pos); })
      .Static("removeHeroFromTeam", &HeroData::removeHeroFromTeam)
      .Static("getIdFromTeamPos", &HeroData::getIdFromTeamPos)
      .Static("SaveTeamHero", &HeroData::SaveTeamHero)
      .Static("SetTeamSelect", &HeroData::SetTeamSelect)
      .Static("GetLastSelectTeam", [](const Account& account) { return HeroData::GetLastSelectTeam(account); })
      .Static("isHeroInCurrentTeam", [](const Text& id) { return HeroData::isHeroInCurrentTeam(Str(id)); })
      .Static(
          "GetHeroTraitDataJson",
          [](const Account& account, const Text& id) { return Json(HeroData::GetHeroTraitDataJson(account, Str(id))); })
      .Static("GetHeroByWeapon", [](const Text& weapon) { return Json(HeroData::GetHeroByWeapon(Str(weapon))); })
      .Static("GetUsedHeroByWeapon", [](const Text& weapon) { return HeroData::GetUsedHeroByWeapon(Str(weapon)); })
      .Static("GetPosHero", &HeroData::GetPosHero)
      .Static("RebuildHeroPos", &HeroData::RebuildHeroPos)
      .Static("SetHeroPosByWeaponType", [](const lua::Value& weapons, const Text& type, int pos) {
        // The weapons come as a script value and are converted to JSON for this call, so later
        // edits to the script's table have no effect on what was passed.
        HeroData::SetHeroPosByWeaponType(gamedata::FromScript(weapons), Str(type), pos);
      });
}

}  // namespace gamedata::exports
