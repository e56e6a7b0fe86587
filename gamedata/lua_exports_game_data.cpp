// GameData as the scripts see it: its tables, texts, owned items and queries.
#include "core/account.h"
#include "core/collection.h"
#include "core/lua/bind.h"
#include "core/lua_trait_value.h"
#include "core/platform_utils.h"
#include "core/trait.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_export_helpers.h"
#include "core/lua/host.h"
#include "gamedata/lua_json_value.h"

#include <memory>

namespace gamedata::exports {

namespace {

using Class = lua::EngineClass<GameData>;
using moxa::JSONNode;

// Binds the main body of GameData to Lua: table lookups, texts, traits, wallet, profile and item
// queries. RegisterGameData opens the class, adds the collections and table functions, then passes
// the same class object to RegisterItems and RegisterQueries, which add their own statics to it.
// The lambdas turn script texts into views with Str and script tables into JSON with FromScript,
// call the static, and turn JSON results back into script values through Json. Where one script
// name has several forms, they are registered one after another and differ in their parameter
// types or count.
lua::Value Json(const JSONNode& node) { return gamedata::ToScript(node); }

// Adds the trait, collection, profile and wallet functions to the class that RegisterGameData
// opened. UpdateTrait is registered in four forms: a whole number, a text, a table of properties,
// and quantity with level and type. A new form must differ from these in its parameters, or
// scripts cannot reach it reliably.
void RegisterItems(Class& c) {
  c.Static("TraitLoad", [](const Text& table) { GameData::TraitLoad(Str(table)); })
      .Static("GetTrait", [](const Text& id, bool autoInsert) { return GameData::GetTrait(Str(id), autoInsert); })
      .Static("GetIdentifierFromId", [](const Text& id) { return GameData::GetIdentifierFromId(Str(id)); })
      .Static("CheckExisting", [](const Text& id) { return GameData::CheckExisting(Str(id)); })
      .Static("CheckExistingFromId", [](const Text& id) { return GameData::CheckExistingFromId(Str(id)); })
      .Static("GetTraitValue",
              [](const Text& id, const Text& key) { return GameData::GetTraitValue(Str(id), Str(key)); })
      .Static("GetTraitKeywordMatchVal",
              [](const Text& type, const Text& value) {
                // The short form matches on type and value alone; the two forms below add a
                // keyword with a value to compare.
                return Json(GameData::GetTraitKeywordMatchVal(Str(type), Str(value)));
              })
      .Static("GetTraitKeywordMatchVal",
              [](const Text& type, const Text& value, const Text& keyword, int val) {
                // The int form of the keyword's value. The text form that follows has the same
                // number of arguments, so the type of the last one tells the two apart.
                return Json(GameData::GetTraitKeywordMatchVal(Str(type), Str(value), Str(keyword), val));
              })
      // The keyword and its value are required here: with nil they would outscore the short form.
      .Static("GetTraitKeywordMatchVal",
              [](const Text& type, const Text& value, const std::string& keyword, const std::string& val) {
                // The keyword goes on without Str because it is already a plain std::string, and
                // the explicit string_view marks the value as text, the counterpart of the int
                // passed above.
                return Json(GameData::GetTraitKeywordMatchVal(Str(type), Str(value), keyword, std::string_view(val)));
              })
      .Static("GetCollection", [](const Text& type) { return GameData::GetCollection(Str(type)); })
      .Static("UpdateCollection", &GameData::UpdateCollection)
      .Static("UpdateTrait", [](const Text& id, const Text& key,
                                std::int64_t value) { GameData::UpdateTrait(Str(id), Str(key), value); })
      .Static("UpdateTrait",
              [](const Text& id, const Text& key, const Text& value) {
                // The explicit string_view names the text form of the C++ function, as opposed to
                // the 64-bit integer passed in the form above. A script that sends "5" stores
                // through this path, one that sends 5 through the other.
                GameData::UpdateTrait(Str(id), Str(key), std::string_view(Str(value)));
              })
      .Static("UpdateTrait",
              [](const Text& id, const lua::Table& properties) {
                // The whole property table is turned into one JSON value before the call, so
                // several properties travel in a single update instead of one call per key.
                GameData::UpdateTrait(Str(id), gamedata::FromScript(properties));
              })
      .Static("UpdateTrait", [](const Text& id, int qty, int lv,
                                const Text& type) { GameData::UpdateTrait(Str(id), qty, lv, Str(type)); })
      .Static("UpdateOwnedTrait",
              [](const lua::Table& rows, const Text& key, std::int64_t value) {
                // The rows are converted to JSON first, so the C++ side works on that converted
                // value and not on the script's own table.
                GameData::UpdateOwnedTrait(gamedata::FromScript(rows), Str(key), value);
              })
      .Static("UpdateOwnedTrait",
              [](const lua::Table& rows, const Text& key, const Text& value) {
                // Same conversion as the integer form above, with the value going on as text. Keep
                // the two in step when the arguments change.
                GameData::UpdateOwnedTrait(gamedata::FromScript(rows), Str(key), std::string_view(Str(value)));
              })
      .Static("DeleteTraitProperty",
              [](const Text& id, const Text& key) { GameData::DeleteTraitProperty(Str(id), Str(key)); })
      .Static("DeleteIdentifier",
              [](const Text& id) {
                // A missing id goes on as nullopt instead of through Str, which keeps "no id
                // given" distinct from an actual text. The view points into the argument, so it is
                // valid only for the length of this call.
                return GameData::DeleteIdentifier(id ? std::optional<std::string_view>(*id) : std::nullopt);
              })
      // The stored value, or nil.
      .Static("GetProfile", [](const Text& key) { return GameData::GetProfile<moxa::TraitValue>(Str(key)); })
      .Static("SetProfile", [](const Text& key, std::int64_t value) { GameData::SetProfile(Str(key), value); })
      .Static("SetProfile",
              [](const Text& key, const Text& value) { GameData::SetProfile(Str(key), std::string_view(Str(value))); })
      .Static("GetWallet",
              [](const Text& currency) {
                // A missing currency is passed on as nullopt, so choosing what that means is left
                // to GameData. UpdateWallet below follows the same convention, and the two should
                // agree on it.
                return GameData::GetWallet(currency ? std::optional<std::string_view>(*currency) : std::nullopt);
              })
      .Static("UpdateWallet", [](const Text& currency, double amount) {
        // The amount stays a double all the way, so a fraction is not cut off here, unlike
        // AddQuestAmount in RegisterProgress, which casts to a whole number.
        return GameData::UpdateWallet(currency ? std::optional<std::string_view>(*currency) : std::nullopt, amount);
      });
}

// (wearing, holding) as {Item1 = ..., Item2 = ...}; both nil when the script gave nothing.
lua::Table ValueDicts(const std::pair<GameData::ValueDict, GameData::ValueDict>& dicts) {
  // The environment is fetched once and shared by the outer table and both inner ones, since
  // tables set inside each other have to live in the same Lua state.
  lua::Env& env = moxa::Lua::Instance().env;
  lua::Table out = env.NewTable();
  auto fill = [&](const char* name, const GameData::ValueDict& d) {
    // Returning early leaves the field unset, which Lua reads as nil. A dictionary that is present
    // but has no entries still gets an empty table, so a script can tell "nothing there" from
    // "there but empty".
    if (!d) return;
    lua::Table t = env.NewTable();
    for (const auto& [k, v] : *d) t.Set(k, v);
    out.Set(name, t);
  };
  // The two halves are filled independently. With only the first present, the result is {Item1 =
  // {...}} and reading Item2 gives nil, so scripts must test each field before indexing into it.
  fill("Item1", dicts.first);
  fill("Item2", dicts.second);
  return out;
}

// Adds the lookups that compute an answer from tables and owned items. Many take several texts in
// a row, and the types cannot catch a swapped pair, so the order in each lambda is the contract
// that scripts depend on.
void RegisterQueries(Class& c) {
  // The rows are declared as a plain lua::Value, not as a Table as in UpdateOwnedTrait, so their
  // shape is judged by FromScript and the called function rather than by the parameter type.
  c.Static("TotalLayers", [](const lua::Value& rows) { return GameData::TotalLayers(gamedata::FromScript(rows)); })
      .Static("GetLayerObj", [](const lua::Value& rows,
                                int layer) { return Json(GameData::GetLayerObj(gamedata::FromScript(rows), layer)); })
      .Static("CheckLinkCompleted",
              [](const Text& table, const Text& trait, const Text& id) {
                // The order is table, trait, id, and CheckLinkUnlock below uses the same one.
                // Changing it in one place only would leave scripts with two conventions for
                // sibling calls.
                return GameData::CheckLinkCompleted(Str(table), Str(trait), Str(id));
              })
      .Static("CheckLinkUnlock",
              [](const Text& table, const Text& trait, const Text& id) {
                return GameData::CheckLinkUnlock(Str(table), Str(trait), Str(id));
              })
      .Static("GetIndexFromJson",
              [](const lua::Value& object, const Text& text) {
                // The object to search is converted in full on each call, so the cost grows with
                // its size even when the match comes early.
                return GameData::GetIndexFromJson(gamedata::FromScript(object), Str(text));
              })
      .Static("GetItemTwoValue",
              [](const Text& kind, const Text& id) { return Json(GameData::GetItemTwoValue(Str(kind), Str(id))); })
      .Static("GetItemTwoValueDict",
              [](const Text& kind, const Text& id) {
                // The C++ result is a pair of optional dictionaries, which ToScript is not used
                // for; ValueDicts builds the Item1 and Item2 table instead. GetItemTwoValue above
                // returns its answer as JSON.
                return ValueDicts(GameData::GetItemTwoValueDict(Str(kind), Str(id)));
              })
      .Static("IsQtyUpgradeable",
              [](const Text& table, const Text& key, const Text& id, int maxLv) {
                return GameData::IsQtyUpgradeable(Str(table), Str(key), Str(id), maxLv);
              })
      .Static("GetMaxRarityId",
              [](const Text& kind, const Text& column, const Text& value) {
                return GameData::GetMaxRarityId(Str(kind), Str(column), Str(value));
              })
      .Static("GetMaxLvId", [](const Text& kind, const Text& column,
                               const Text& value) { return GameData::GetMaxLvId(Str(kind), Str(column), Str(value)); })
      .Static("SetAllItemWith",
              [](const Text& kind, const Text& key, int value, const Text& column, const Text& columnValue) {
                // The int in the middle is the value to write under the key, while the last two
                // texts name the column and the column value to go by.
                GameData::SetAllItemWith(Str(kind), Str(key), value, Str(column), Str(columnValue));
              })
      .Static("CheckGuardianExist", &GameData::CheckGuardianExist)
      .Static("UpdateInfo", &GameData::UpdateInfo);
}

}  // namespace

// Entry point for the main GameData bindings. It opens the class, exposes the instance and the
// collections as fields, adds the table, config and text functions, and ends with the two helper
// groups.
void RegisterGameData() {
  using S = GameData::Statics;
  // This is a pointer to the accessor and not the state object itself. Each Field call below
  // combines it with a member pointer to say which static it means.
  auto state = &GameData::State;
  lua::EngineClass<GameData> c("GameData");
  // Called before the first member is added, as RegisterHeroData also does. The other functions
  // that open GameData leave it out, so this setting is made for the class here alone.
  c.StaticsOnInstances();
  // The lambda looks the instance up when it is called, not at registration, so GameData need not
  // exist yet while the bindings are being set up. Scripts get no setter for it.
  c.StaticReadOnly("Instance", []() -> GameData* { return GameData::State().Instance.Get(); });
  // The script name is a separate string that the compiler does not check against the member
  // pointer, so renaming one of these nine collections means editing both by hand.
  Field(c, "guardianCollection", state, &S::guardianCollection);
  Field(c, "magicCollection", state, &S::magicCollection);
  Field(c, "albumCollection", state, &S::albumCollection);
  Field(c, "heroCollection", state, &S::heroCollection);
  Field(c, "towerCollection", state, &S::towerCollection);
  Field(c, "weaponCollection", state, &S::weaponCollection);
  Field(c, "helmetCollection", state, &S::helmetCollection);
  Field(c, "armorCollection", state, &S::armorCollection);
  Field(c, "accessoryCollection", state, &S::accessoryCollection);
  // In the lambdas of this chain the texts go through Str first, except in ReplaceLang, which
  // hands its Text on as it came. Whole tables and rows come back through Json, while single cells
  // are returned directly.
  c.Static("GetTableAll", [](const Text& t) { return Json(GameData::GetTableAll(Str(t))); })
      .Static("GetTableByKey",
              [](const Text& t, const Text& key) { return Json(GameData::GetTableByKey(Str(t), Str(key))); })
      .Static("GetHeroDataJson", [](const Text& id) { return Json(GameData::GetHeroDataJson(Str(id))); })
      .Static("GetEnemyDataJson", [](const Text& id) { return Json(GameData::GetEnemyDataJson(Str(id))); })
      // A whole number (or a whole float) reaches the rows under numbers, a text those under texts.
      .Static("GetTableKeyValue", [](const Text& t, std::int64_t key,
                                     const Text& col) { return GameData::GetTableKeyValue(Str(t), key, Str(col)); })
      .Static("GetTableKeyValue",
              [](const Text& t, const Text& key, const Text& col) {
                // The string_view is spelled out so that the text-key form of the C++ function is
                // chosen, matching the integer form registered just above.
                return GameData::GetTableKeyValue(Str(t), std::string_view(Str(key)), Str(col));
              })
      .Static("GetTableKeyValueLut",
              [](const Text& t, std::int64_t key, const Text& col) {
                // Takes the same arguments as GetTableKeyValue and comes in the same two key
                // types, so a script can switch between the two by changing the name only.
                return GameData::GetTableKeyValueLut(Str(t), key, Str(col));
              })
      .Static("GetTableKeyValueLut",
              [](const Text& t, const Text& key, const Text& col) {
                return GameData::GetTableKeyValueLut(Str(t), std::string_view(Str(key)), Str(col));
              })
      .Static("SelectRowWhereColIsKey",
              [](const Text& t, const Text& where, const Text& key) {
                // Returns JSON for the row, with the arguments in the order table, column to
                // search, key to find.
                return Json(GameData::SelectRowWhereColIsKey(Str(t), Str(where), Str(key)));
              })
      .Static("SelectValWhereColIsKey",
              [](const Text& t, const Text& target, const Text& where, const Text& key) {
                // Returns one value instead of the row, and the extra target column comes before
                // the searched one. A call changed from SelectRowWhereColIsKey must therefore
                // insert it as the second argument, not append it.
                return GameData::SelectValWhereColIsKey(Str(t), Str(target), Str(where), Str(key));
              })
      .Static("GetTableMatchString",
              [](const Text& t, const Text& col, const Text& text) {
                return Json(GameData::GetTableMatchString(Str(t), Str(col), Str(text)));
              })
      .Static("GetTableMatchString2",
              [](const Text& t, const Text& col, const Text& text) {
                return Json(GameData::GetTableMatchString2(Str(t), Str(col), Str(text)));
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
  // Both helpers take the class object by reference, so their statics are added to the class
  // opened above rather than to a second one.
  RegisterItems(c);
  RegisterQueries(c);
}

}  // namespace gamedata::exports
