// What the hero screens need of the content pack: their tables, configuration values, texts in
// both languages, templates and a portrait per hero.
#include "app/component_registry.h"
#include "core/asset_source.h"
#include "core/lua/host.h"
#include "engine/template.h"
#include "tests/gamedata/content_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Checks the content pack in two passes: this Lua script walks the tables, then the test loads
// templates and portraits from C++. The script collects its findings in a list and returns them
// joined by semicolons, so an empty string means that nothing is missing and one run can report
// many gaps. Texts must exist under both TW and EN. Level tables are checked from 2 up to the
// configured maximum, so a maximum of 5 needs levels 2, 3, 4 and 5, each with an integer Token.
const char* kHeroContract = R"(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  local function texts(tbl, name, key)
    local row = tbl and tbl[key]
    if not (row and type(row.TW) == "string" and type(row.EN) == "string") then bad("%s has no %s", name, key) end
  end
  local tokens = { TokenElementalFire = true, TokenElementalWater = true, TokenElementalWind = true }
  for id, row in pairs(tbl_hero_base) do
    if not tokens[row.upgrade_token] then bad("hero %s: upgrade_token", id) end
    local skills = 0
    for _, column in ipairs({ "active_skill", "passive_skill" }) do
      local skill = row[column]
      if skill ~= nil and skill ~= "" then
        skills = skills + 1
        if not (tbl_skill_base[skill] and tbl_skill_base[skill].id == skill) then bad("no skill %s", skill) end
        texts(loca_skill_description, "loca_skill_description", skill)
      end
    end
    if skills == 0 then bad("hero %s has no skill", id) end
    if type(row.show) ~= "table" or #row.show == 0 then bad("hero %s: show", id) end
    if math.type(row.target) ~= "integer" then bad("hero %s: target", id) end
    texts(loca_hero_name, "loca_hero_name", "brief_" .. id)
    texts(loca_system, "loca_system", "hero_" .. row.rarity)
  end
  local max = tonumber(tbl_config.HeroMaxLevel.value)
  local skillMax = tonumber(tbl_config.HeroSkillMaxLevel.value)
  if math.type(max) ~= "integer" or math.type(skillMax) ~= "integer" then bad("the hero maxima") end
  for lv = 2, max do
    if math.type((tbl_hero_lvup[lv] or {}).Token) ~= "integer" then bad("tbl_hero_lvup has no %d", lv) end
  end
  local levels = {}
  for _, row in ipairs(tbl_hero_skillup) do
    if math.type(row.Level) == "integer" and math.type(row.Token) == "integer" then levels[row.Level] = true end
  end
  for lv = 2, skillMax do if not levels[lv] then bad("tbl_hero_skillup has no %d", lv) end end
  for _, key in ipairs({ "upgrade_succeeded", "succeeded", "insufficient_balance", "hero_target_json", "target",
                         "ATK", "HP", "CRIT", "RHP", "CRITACC", "CRITFAC", "Double_CRITACC", "Double_CRITFAC",
                         "Final_ATK", "Normal_ATK", "hero_overview_info" }) do
    texts(loca_system, "loca_system", key)
  end
  -- The growth screens: the copy-token levels, the list slots, the album and their texts.
  for _, key in ipairs({ "TowerMaxLevel", "GearMaxLevel", "FairyMaxLevel" }) do
    local max = tonumber(tbl_config[key].value)
    if math.type(max) ~= "integer" or max < 2 then bad("config %s", key) end
    local levels = {}
    local tbl = ({ TowerMaxLevel = tbl_tower_lvup, GearMaxLevel = tbl_gear_lvup, FairyMaxLevel = tbl_fairy_lvup })[key]
    for _, row in pairs(tbl) do
      if math.type(row.Level) == "integer" and math.type(row.Token) == "integer" and row.Token > 0 then
        levels[row.Level] = true
      end
    end
    for lv = 2, max or 0 do if not levels[lv] then bad("%s has no level %d", key, lv) end end
  end
  if type(tbl_config.HeroPartSupportRequired.value) ~= "string" then bad("HeroPartSupportRequired") end
  local names = { tower = loca_tower_name, weapon = loca_gear_name, helmet = loca_gear_name, armor = loca_gear_name,
                  accessory = loca_gear_name }
  for kind, loca in pairs(names) do
    local shown = 0
    for id, row in pairs(_G["tbl_" .. kind .. "_base"]) do
      if row.slottype ~= kind then bad("%s %s: slottype", kind, id) end
      if kind ~= "tower" and kind ~= "weapon" and row.weapon_type ~= kind:sub(1, 1):upper() .. kind:sub(2) then
        bad("%s %s: weapon_type", kind, id)
      end
      texts(loca, "the gear or tower names", id)
      local n = 0
      for k in pairs(Get_Item_Data(kind, id)) do if not k:match("^Hold_") then n = n + 1 end end
      if n < 3 then bad("%s %s gives %d stats", kind, id, n) end
      shown = shown + 1
    end
    if shown < 2 then bad("%s has fewer than two rows", kind) end
  end
  local weapons = 0
  for id, row in pairs(tbl_album_base) do
    if row.type == "Weapon" then weapons = weapons + 1 end
    if type(row.value) ~= "number" or type(row.value_up) ~= "number" then bad("album %s: value", id) end
    texts(loca_album_name, "loca_album_name", id)
    local p = loca_properties_name[row.attribute]
    if not (p and p.TW:find("[[[value]]]", 1, true) and p.EN:find("[[[value]]]", 1, true)) then
      bad("album %s: attribute %s", id, tostring(row.attribute))
    end
  end
  if weapons < 12 then bad("only %d Weapon album entries", weapons) end
  texts(loca_system, "loca_system", "album_required_lv")
  return table.concat(problems, "; ")
)";

// Adds the component types to the content fixture, because the templates loaded below are built
// from documents that can name them.
class HeroContentTest : public ContentTest {
 protected:
  void SetUp() override {
    // Comes before the base SetUp, so that the types are already known when the content is set up.
    moxa::app::RegisterEveryComponentType();
    ContentTest::SetUp();
  }
};

// Some of the script's rules are easy to break when editing content. A hero may leave one skill
// column empty but not both, and a skill row must repeat its own key as id. Stats whose names
// start with Hold_ do not count towards the three an item needs. At least 12 Weapon albums are
// required, which is one more than the eleven the album screen fills before it pauses. The
// [[[value]]] marker is searched as plain text, since brackets are special in Lua patterns.
TEST_F(HeroContentTest, TheContentHoldsWhatTheHeroScreensRead) {
  // The second argument names the chunk. The script reads the tables as Lua globals, so they must
  // be loaded by now.
  auto results = Lua::Instance().env.DoString(kHeroContract, "hero contract");
  // Comparing with the empty text, instead of testing for emptiness, makes a failure print the
  // whole list of problems.
  EXPECT_EQ(results.at(0).AsString(), "");
  // EXPECT keeps the loop going, so each template that fails to load is reported by name.
  for (const char* name :
       {"HeroMain",    "HeroOverview", "HeroList",     "HeroListObj",  "HeroProfile", "HeroIcon",    "HeroProfileValue",
        "InfoPrefab",  "TowerList",    "TowerListObj", "GearList",     "GearListObj", "TeamGroup",   "HeroReplace",
        "OwnHeroList", "Album",        "AlbumItem",    "AlbumItemObj", "UiFxUpgrade", "AutoUpgrade", "AutoUpgradeObj"})
    EXPECT_NE(engine::Templates::Load(name), nullptr) << name;
  // The tag is part of the contract too: the root of this screen must carry "Lobby".
  EXPECT_EQ(engine::Templates::Load("HeroMain")->tag, "Lobby");
  // The ids come from the table itself, so a newly added hero is checked without a change here.
  JSONNode heroes = GameData::GetTableAll(GameData::kHeroTable);
  // The portrait's name is the hero's id plus "_art", so hero_101 needs a sprite hero_101_art.
  // Only the presence of its bytes is checked, not that they decode to an image.
  for (auto it = heroes.begin(); it != heroes.end(); ++it)
    EXPECT_TRUE(AssetSource::Current()->LoadBytes(it.key() + "_art", asset_type::kSprite)) << it.key();
}

}  // namespace
}  // namespace moxa::test
