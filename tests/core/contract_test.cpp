// The content contract: after start-up on the packed content, every name the client relies on
// resolves. Each issue that adds a requirement adds its names to the tables below.
#include "core/localizer.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "core/trait_extension.h"
#include "engine/animator_controller.h"
#include "engine/application.h"
#include "engine/files.h"
#include "tests/support/lua_fixture.h"
#include "tests/core/package_fixture.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace moxa::test {
namespace {

// Script functions the client calls by name.
const std::vector<const char*> kEntryPoints = {
    "Startup",
    "gamestart_init",
    "gamestart",
    "gamestart_startup",
    "all_stop",
    "ingame_change",
    "ingame_skill_auto_change",
    "Change_Focus_Hero",
    "Skill_Guardian",
    "Skill_Used",
    "load_summon_table",
    "Train_Calculate",
    "Train_Calculate_Gold",
    "Get_Item_Data",
    "Codex.GetMapDefinition",
    "position_random",
    "hero_create_random",
    "hero_create",
    "enemy_create",
    "hero_lv_change",
    "hero_merge_obj",
    "hero_remove",
    "enemy_remove",
    "enemylist_clear",
    "battleStats",
};

// Rule hooks the client itself invokes; the rest of the binding table is optional.
const std::vector<const char*> kInvokedRuleHooks = {
    "Payload.Resolve",     "Payload.Aggregate", "Payload.Merge",         "Payload.PreGrantOp",
    "Payload.PostGrantOp", "Drop.Roll",         "Stat.InstantiateAgent", "Stat.Calculate",
};

// Rule tables the client reads itself.
const std::vector<const char*> kTables = {"tbl_account_basis",
                                          "tbl_config",
                                          "loca_system",
                                          "loca_hero_name",
                                          "tbl_rank",
                                          "tbl_shop_general",
                                          "tbl_shop_general_random",
                                          "tbl_shop_resource",
                                          "tbl_shop_sale",
                                          "tbl_shop_returned",
                                          "tbl_shop_bundle",
                                          "tbl_shop_vip",
                                          "loca_shop",
                                          "tbl_stage",
                                          "tbl_death_reward",
                                          "tbl_quest",
                                          "tbl_quest_accumulated",
                                          "tbl_mission_single",
                                          "tbl_mission_repeat",
                                          "tbl_turntable"};

// Configuration values ("tbl_config", column "value") by their form.
enum class ConfigKind { JsonObject, JsonArray, IntList, Integer, Payload, Stage };
// The kind beside a key selects the branch of CheckConfiguration that tests it, so a new row needs
// no further code unless it has a new form. A JsonObject must have at least two entries and a
// JsonArray at least one; IntList and Stage are text matched against a pattern; Payload is a Lua
// table and not JSON text.
const std::vector<std::pair<const char*, ConfigKind>> kConfig = {
    {"Tutorial", ConfigKind::JsonObject},
    {"TutorialIndex", ConfigKind::IntList},
    {"WinningChest", ConfigKind::JsonObject},
    {"WaveSecond", ConfigKind::JsonObject},
    {"HeroUpgradeRequiredMana", ConfigKind::JsonObject},
    {"CurrentTotalMana", ConfigKind::Integer},
    {"CoopWaitTime", ConfigKind::JsonObject},
    {"HeroStartUpLv", ConfigKind::JsonObject},
    {"NewAccountHero", ConfigKind::JsonObject},
    {"NewAccountToken", ConfigKind::JsonObject},
    {"NewAccountHeroPos", ConfigKind::JsonObject},
    {"NewAccountWeapon", ConfigKind::JsonObject},
    {"NewAccountWeaponExt", ConfigKind::JsonObject},
    {"NewAccountTower", ConfigKind::JsonObject},
    {"PlayerPerServer", ConfigKind::Integer},
    {"train_ATK", ConfigKind::Integer},
    {"train_HP", ConfigKind::Integer},
    {"train_RHP", ConfigKind::Integer},
    {"train_CRITACC", ConfigKind::Integer},
    {"train_CRITFAC", ConfigKind::Integer},
    {"train_Double_CRITACC", ConfigKind::Integer},
    {"train_Double_CRITFAC", ConfigKind::Integer},
    {"train_Final_ATK", ConfigKind::Integer},
    {"train_Normal_ATK", ConfigKind::Integer},
    {"AdCollectBonus", ConfigKind::Payload},
    {"DailyVipChest", ConfigKind::Payload},
    {"AccountShopFirstBuy", ConfigKind::JsonArray},
    {"ShopAdTotalPerDay", ConfigKind::Integer},
    {"ShopAdCooldown", ConfigKind::Integer},
    {"DisableLoseAdvise", ConfigKind::Stage},
    {"PassStageReward5", ConfigKind::JsonObject},
    {"PassStageReward10", ConfigKind::JsonObject},
    {"PassLevelReward100", ConfigKind::JsonObject},
    {"PassLevelReward5", ConfigKind::JsonObject},
    {"CurrencyOverview", ConfigKind::JsonArray},
    {"OfflineReward", ConfigKind::JsonArray},
    {"MagicMaxLevel", ConfigKind::Integer},
    {"DefaultStepMana", ConfigKind::Integer},
    {"CoopTimesPerDay", ConfigKind::Integer},
};

// Text keys of "loca_system", each in both interface languages.
const std::vector<const char*> kSystemTexts = {"days",
                                               "hours",
                                               "minutes",
                                               "seconds",
                                               "network_error",
                                               "friend_gift",
                                               "data_error",
                                               "confirm",
                                               "cancel",
                                               "insufficient_balance",
                                               "failed",
                                               "succeeded",
                                               "isUnlocked",
                                               "isLocked",
                                               "no_video",
                                               "accumulated_count",
                                               "death_reward_1",
                                               "death_reward_3",
                                               "death_reward_more"};
// These names serve both as columns of loca_system and as header cells of terms.csv. The Lua
// contract scripts spell out their own TW and EN lists, so another language has to be added there
// as well.
const std::vector<const char*> kLanguages = {"TW", "EN"};

// Templates and scenes the client opens by name, all in the application package's archives
// (the boot scene reads them before anything is patched).
const std::vector<const char*> kTemplates = {"Msgbox",
                                             "Toast",
                                             "WebPage",
                                             "RewardIcon",
                                             "RedPrefab",
                                             "WhitePrefab",
                                             "BlackPrefab",
                                             "Tutorial_Newbie",
                                             "Tutorial_Newbie_2",
                                             "Tutorial_Newbie_3",
                                             "fx_empty",
                                             "BG_Normal1",
                                             "BG_Normal2",
                                             "BG_Normal3",
                                             "BG_Normal4",
                                             "BG_Normal5",
                                             "BG_dungeon_dia",
                                             "BG_dungeon_gld",
                                             "BG_dungeon_skill",
                                             "BG_dungeon_element_fire",
                                             "BG_dungeon_element_water",
                                             "BG_dungeon_element_wind",
                                             "BG_dungeon_tower",
                                             "PrecisHUD",
                                             "AffixIcon",
                                             "CombatText_Default",
                                             "CombatText_Damage",
                                             "CombatText_Heal",
                                             "TierBadge",
                                             "FakeTalkingBox",
                                             "Turntable",
                                             "Shockwave",
                                             "BossBullet",
                                             "BossRagdoll",
                                             "SkillBtn",
                                             "DeathReward",
                                             "LoseAdvise",
                                             "Tutorial_Train",
                                             "Tutorial_Talent",
                                             "Tutorial_Summon"};
// These are looked for only in scene archives; a scene packed into an archive of ordinary assets
// counts as missing.
const std::vector<const char*> kScenes = {"Launch", "Login", "Lobby", "BehaviourTest", "GameStart", "Blank"};
// The fixed system messages of the package's term sheet (not in the archives).
const std::vector<const char*> kTerms = {"NewVersionAvailable", "MaintenanceInProgress", "Confirm", "Cancel",
                                         "DownloadFailed",      "StartupFailed"};

// The item tables, the hero tables and the other tables of the owned-item and hero queries,
// checked by a script that names every problem it finds.
const char* kItemContract = R"(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  local function rarity(r)
    return type(r) == "string" and (r == "N" or r == "S" or r == "SS" or r == "SSS" or r:match("^[CBAS][1-6]$")
                                    or r:match("^SS[1-6]$")) ~= nil
  end
  local kinds = { "hero", "helmet", "armor", "accessory", "fairy", "guardian", "tower", "weapon", "magic", "album",
                  "shopitem" }
  local ids = {}
  for _, kind in ipairs(kinds) do
    local name = "tbl_" .. kind .. "_base"
    local t, n = _G[name], 0
    if type(t) ~= "table" then bad("%s is missing", name) t = {} end
    for key, row in pairs(t) do
      n = n + 1
      if type(key) ~= "string" or type(row) ~= "table" or row.id ~= key then bad("%s row %s: text key = id", name, key) end
      if row.Stackable ~= true and type(row.SpawnFn) ~= "string" then bad("%s %s is neither stackable nor spawned", name, key) end
      if not rarity(row.rarity) then bad("%s %s: rarity %s", name, key, tostring(row.rarity)) end
      ids[key] = true
    end
    if n < 2 then bad("%s has fewer than two rows", name) end
  end
  for _, id in ipairs({ "magic_101", "magic_102", "magic_103", "magic_104", "magic_105", "shopitem_pass_stage",
                        "shopitem_magic_remove_ad", "shopitem_dungeon_sweep" }) do
    if not ids[id] then bad("template %s is missing", id) end
  end
  for _, row in pairs(tbl_weapon_base or {}) do
    if type(row.weapon_type) ~= "string" then bad("weapon %s has no weapon_type", row.id) end
  end
  -- Every starting item of a new account has its template.
  for _, key in ipairs({ "NewAccountHero", "NewAccountHeroPos", "NewAccountWeapon", "NewAccountWeaponExt",
                         "NewAccountTower" }) do
    local text = ((tbl_config or {})[key] or {}).value or ""
    for id in string.gmatch(text, '"[^"]*":"([^"]*)%"') do
      if not ids[id] then bad("%s names %s, which has no template", key, id) end
    end
  end
  for _, row in pairs(tbl_guardian_base or {}) do
    if row.slottype ~= "guardian" then bad("guardian %s: slottype", row.id) end
  end
  local elements = {}
  for _, row in pairs(tbl_guardian_base or {}) do elements[row.element or ""] = true end
  for _, e in ipairs({ "fire", "water", "wind" }) do if not elements[e] then bad("no %s guardian", e) end end
  for _, row in pairs(tbl_album_base or {}) do
    if row.type ~= "Weapon" and row.type ~= "Gear" and row.type ~= "Fairy" then bad("album %s: type", row.id) end
    if math.type(row.maxlv) ~= "integer" then bad("album %s: maxlv", row.id) end
    for _, member in ipairs(row.group or {}) do if not ids[member] then bad("album %s: %s", row.id, member) end end
    for _, member in ipairs(row.group or {}) do
      local kind = member:match("^([^_]+)_")
      local items = kind and _G["tbl_" .. kind .. "_base"]
      if not (items and items[member]) then bad("album %s: %s is not in the table its prefix names", row.id, member) end
    end
    if #(row.group or {}) == 0 then bad("album %s has no group", row.id) end
  end

  -- Heroes: two or more per weapon class, three or more rarities, names in both languages, and
  -- the growth tables of every rarity in use for every stat that grows.
  local classes, rarities, stats = {}, {}, {}
  for id, row in pairs(tbl_hero_base or {}) do
    classes[row.weapon_type or ""] = (classes[row.weapon_type or ""] or 0) + 1
    rarities[row.rarity] = true
    for _, list in ipairs({ "ingame_levelup", "ingame_merge" }) do
      if type(row[list]) ~= "table" then bad("hero %s has no %s", id, list) end
      for _, stat in ipairs(row[list] or {}) do
        stats[stat] = true
        if type(row[stat]) ~= "number" then bad("hero %s has no number %s", id, stat) end
      end
    end
    local name = loca_hero_name and loca_hero_name[id]
    if not (name and type(name.TW) == "string" and type(name.EN) == "string") then bad("hero %s has no name", id) end
  end
  for _, class in ipairs({ "Sword", "Axe", "Gun", "Spear", "Bow", "Staff" }) do
    if (classes[class] or 0) < 2 then bad("fewer than two %s heroes", class) end
  end
  local n = 0
  for r in pairs(rarities) do
    n = n + 1
    for _, cost in ipairs({ "tbl_hero_rarity_part", "tbl_hero_rarity_coin" }) do
      if math.type(((_G[cost] or {}).lv1 or {})[r]) ~= "integer" then bad("%s lv1 has no %s", cost, r) end
    end
    for _, prefix in ipairs({ "tbl_hero_levelup_", "tbl_hero_ingame_levelup_", "tbl_hero_ingame_merge_" }) do
      local lv1 = (_G[prefix .. r] or {}).lv1
      if type(lv1) ~= "table" then bad("%s%s has no lv1", prefix, r) lv1 = {} end
      for stat in pairs(stats) do if type(lv1[stat]) ~= "number" then bad("%s%s lv1 has no %s", prefix, r, stat) end end
    end
  end
  if n < 3 then bad("heroes over fewer than three rarities") end

  -- The talent tree (rows 1..n) and a level table.
  local talents = {}
  for i, row in ipairs(tbl_talent_base or {}) do talents[row.id] = true end
  if #(tbl_talent_base or {}) < 2 then bad("tbl_talent_base has fewer than two rows") end
  for i, row in ipairs(tbl_talent_base or {}) do
    if row.index ~= i or math.type(row.layer) ~= "integer" or math.type(row.maxlv) ~= "integer" then
      bad("talent row %d: index, layer, maxlv", i)
    end
    for _, linked in ipairs(row.link or {}) do if not talents[linked] then bad("talent %s links %s", row.id, linked) end end
  end
  local levels = 0
  for _, row in pairs(tbl_gear_lvup or {}) do
    levels = levels + 1
    if math.type(row.Level) ~= "integer" or math.type(row.Token) ~= "integer" then bad("tbl_gear_lvup: Level, Token") end
  end
  if levels == 0 then bad("tbl_gear_lvup is empty") end
  return table.concat(problems, "; ")
)";

// The arena tiers: whole-number keys equal to "id", rising thresholds from 0.
const char* kRankContract = R"(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  local last = nil
  for i = 1, #(tbl_rank or {}) do
    local row = tbl_rank[i]
    if math.type(row.id) ~= "integer" or row.id ~= i then bad("tbl_rank row %d: id", i) end
    for _, column in ipairs({ "score", "kkk", "ccc" }) do
      if type(row[column]) ~= "number" then bad("tbl_rank row %d: %s", i, column) end
    end
    if i == 1 and row.score ~= 0 then bad("the first tier starts at %s, not 0", tostring(row.score)) end
    if last and type(row.score) == "number" and row.score <= last then bad("tbl_rank row %d does not rise", i) end
    last = row.score
  end
  if #(tbl_rank or {}) < 2 then bad("tbl_rank has fewer than two tiers") end
  return table.concat(problems, "; ")
)";

// The dungeon levels, the wave tables with their enemies and wave lengths, and the training
// formulas of every kind.
const char* kBattleContract = R"lua(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  local function json_keys(key)
    local text = tbl_config and tbl_config[key] and tbl_config[key].value
    local keys = {}
    if type(text) == "string" then for k in text:gmatch('"(%d+)"%s*:') do keys[tonumber(k)] = true end end
    return keys
  end
  for _, mode in ipairs({ "dia", "gld", "element_fire", "element_water", "element_wind", "skill" }) do
    local name = "tbl_dungeon_" .. mode .. "_base"
    local t = _G[name] or {}
    if #t < 5 then bad("%s has fewer than five levels", name) end
    for k, row in pairs(t) do
      if math.type(k) ~= "integer" or math.type(row.token_reward) ~= "integer" then bad("%s level %s", name, k) end
    end
  end
  local seconds, waits = json_keys("WaveSecond"), json_keys("CoopWaitTime")
  local sets = { "_coop" }
  for k = 1, 11 do sets[#sets + 1] = tostring(k) end
  for _, suffix in ipairs(sets) do
    local name = "tbl_wave_enemy" .. suffix
    local t = _G[name]
    if type(t) ~= "table" or #t == 0 then bad("%s is missing", name) t = {} end
    local formations, several = {}, false
    for k, row in pairs(t) do
      if math.type(k) ~= "integer" then bad("%s key %s is no whole number", name, tostring(k)) end
      for _, column in ipairs({ "index", "wave", "lv", "formation", "mana" }) do
        if math.type(row[column]) ~= "integer" then bad("%s entry %s: %s", name, tostring(k), column) end
      end
      if type(row.wait) ~= "number" then bad("%s entry %s: wait", name, tostring(k)) end
      if not (tbl_enemy_base or {})[row.enemy_id] then bad("%s entry %s: enemy %s", name, tostring(k), tostring(row.enemy_id)) end
      local wave = row.wave or 0
      formations[wave] = formations[wave] or {}
      formations[wave][row.formation or 0] = true
      if suffix == "_coop" then
        if not waits[wave] then bad("CoopWaitTime has no stage %d", wave) end
      elseif not seconds[wave] then bad("WaveSecond has no wave %d", wave) end
    end
    for _, f in pairs(formations) do if next(f, next(f)) then several = true end end
    if suffix ~= "11" and not several then bad("%s has no wave of several formations", name) end
    -- The merge-defense battle: no formation 0; an arena battle may reach every one of its
    -- waves (the key is drawn anew per wave), and each ends with its boss.
    local last = {}
    for k, row in pairs(t) do
      if row.formation == 0 then bad("%s entry %s: formation 0", name, tostring(k)) end
      local w = row.wave or 0
      if math.type(k) == "integer" and (last[w] == nil or k > last[w]) then last[w] = k end
    end
    if suffix ~= "_coop" then
      for w = 1, 10 do
        local row = last[w] and t[last[w]]
        if not row then bad("%s has no wave %d", name, w)
        elseif not ((tbl_enemy_base or {})[row.enemy_id] or {}).boss then bad("%s wave %d ends with no boss", name, w) end
      end
    elseif #t > 0 and next(last) ~= nil then
      for w = 1, 3 do if not last[w] then bad("%s has no stage %d", name, w) end end
    end
  end
  for _, key in ipairs({ "surrender", "stage", "no_opponent", "no_coop_tries", "boss_ogre", "boss_dragon" }) do
    for _, lang in ipairs({ "TW", "EN" }) do
      local text = (loca_system or {})[key] and loca_system[key][lang]
      if type(text) ~= "string" or text == "" then bad("loca_system %s has no %s text", key, lang) end
    end
  end
  for _, kind in ipairs({ "ATK", "HP", "RHP", "CRITACC", "CRITFAC", "Double_CRITACC", "Double_CRITFAC", "Final_ATK",
                          "Normal_ATK" }) do
    if type(Train_Calculate(kind, 1)) ~= "number" then bad("Train_Calculate(%s) gives no number", kind) end
    if math.type(Train_Calculate_Gold(kind, 1)) ~= "integer" then bad("Train_Calculate_Gold(%s) gives no integer", kind) end
  end
  return table.concat(problems, "; ")
)lua";

// Chests, summons and the drop tables behind them, and the daily calendar: every chest id a
// row with a drop table of its id, every winning chest a row, every summon level a drop table,
// and every item a drop table or a calendar day grants a typed template.
const char* kRewardContract = R"lua(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  local items = {}
  for _, kind in ipairs({ "hero", "helmet", "armor", "accessory", "fairy", "guardian", "tower", "weapon", "magic",
                          "album", "shopitem" }) do
    for id, row in pairs(_G["tbl_" .. kind .. "_base"] or {}) do
      items[id] = row.Stackable == true or type(row.SpawnFn) == "string"
    end
  end
  local function payload(what, p)
    if type(p) ~= "table" or #p == 0 then bad("%s is no payload", what) return end
    for _, e in ipairs(p) do
      if type(e.Amount) ~= "number" and e.Range == nil then bad("%s: an entry without an amount", what) end
      if e.Item ~= nil and not items[e.Item] then bad("%s grants %s, no typed item", what, tostring(e.Item)) end
    end
  end
  local function drops(name, t)
    if type(t) ~= "table" or type(t.Entries) ~= "table" or #t.Entries == 0 then bad("%s is no drop table", name) return end
    for _, e in ipairs(t.Entries) do
      if e.Drop ~= nil and type(_G[e.Drop]) ~= "table" and type((tbl_drop or {})[e.Drop]) ~= "table" then
        bad("%s drops from %s, which is missing", name, e.Drop)
      end
      if e.Item ~= nil and not items[e.Item] then bad("%s rolls %s, no typed item", name, tostring(e.Item)) end
    end
  end

  local chests = 0
  for id, row in pairs(tbl_chest_base or {}) do
    chests = chests + 1
    if row.id ~= id or row.Stackable ~= false then bad("chest %s: id, Stackable false", id) end
    if math.type(row.WaitTime) ~= "integer" or row.WaitTime < 0 then bad("chest %s: WaitTime", id) end
    if math.type(row.PayUnlock) ~= "integer" then bad("chest %s: PayUnlock", id) end
    if type(row.Icon) ~= "string" or type(row.Content) ~= "string" then bad("chest %s: Icon, Content", id) end
    drops(id, _G[id])
  end
  for i = 1, 4 do if not (tbl_chest_base or {})["tbl_chest" .. i] then bad("chest tbl_chest%d is missing", i) end end
  local ok, winning = pcall(function() return tbl_config.WinningChest.value end)
  local thresholds = 0
  for threshold, chest in string.gmatch(ok and winning or "", '"(%-?%d+)"%s*:%s*"([^"]*)"') do
    thresholds = thresholds + 1
    if not (tbl_chest_base or {})[chest] then bad("WinningChest %s names %s, no chest", threshold, chest) end
  end
  if thresholds < 3 then bad("WinningChest has fewer than three thresholds") end
  for name, t in pairs(tbl_drop or {}) do drops(name, t) end

  load_summon_table()
  for _, kind in ipairs({ "hero", "gear", "tower", "fairy" }) do
    local base, n = _G["tbl_summon_" .. kind .. "_base"], 0
    for id, row in pairs(base or {}) do
      n = n + 1
      if row.id ~= id or type(row.Stackable) ~= "boolean" or math.type(row.LevelUp) ~= "integer" then
        bad("summon %s: id, Stackable, LevelUp", id)
      end
      drops(id, _G[id])
    end
    if n == 0 then bad("tbl_summon_%s_base is missing or empty", kind) end
  end

  local days = 0
  for key, row in pairs(tbl_daily_reward or {}) do
    days = days + 1
    if type(key) ~= "string" or row.key ~= tonumber(key) or math.type(row.key) ~= "integer" then
      bad("daily reward %s: a text day with the same whole-number key", tostring(key))
    end
    payload("daily reward " .. tostring(key), row.value)
  end
  if days < 28 then bad("the daily calendar has fewer than 28 days") end
  return table.concat(problems, "; ")
)lua";

// The main-line mission tables: a row for every index from 1 (key its number as text), a title
// with the goal's placeholder in both languages, a payload; repeat rows with a base.
const char* kMissionContract = R"lua(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  for _, name in ipairs({ "tbl_mission_single", "tbl_mission_repeat" }) do
    local t = _G[name] or {}
    if #t == 0 then bad("%s is empty", name) end
    for i, row in ipairs(t) do
      if row.key ~= tostring(i) then bad("%s row %d: key", name, i) end
      local title = (loca_system or {})[row.keystr or ""] or {}
      for _, lang in ipairs({ "TW", "EN" }) do
        if type(title[lang]) ~= "string" or not title[lang]:find("[[[value1]]]", 1, true) then
          bad("%s row %d: title %s", name, i, lang)
        end
      end
      if type(row.payload) ~= "table" or #row.payload == 0 then bad("%s row %d: payload", name, i) end
      if name == "tbl_mission_repeat" and row.base_value == nil then bad("%s row %d: base_value", name, i) end
    end
  end
  return table.concat(problems, "; ")
)lua";

// Quests, quest tiers, free gifts and the two reward tracks, with their key kinds and columns.
const char* kProgressContract = R"lua(
  local problems = {}
  local function bad(...) problems[#problems + 1] = string.format(...) end
  local function payload(what, p)
    if type(p) ~= "table" or #p == 0 then bad("%s is no payload", what) return end
    for _, e in ipairs(p) do
      if type(e.Amount) ~= "number" or (e.Currency == nil and e.Item == nil) then bad("%s: an entry", what) end
    end
  end
  local function int_text(v) return type(v) == "string" and v:match("^%d+$") ~= nil end

  local kinds, names = { yes = 0, no = 0, newbie = 0 }, {}
  for key, row in pairs(tbl_quest or {}) do
    if type(key) == "string" then
      if row.id ~= key then bad("quest %s: id", key) end
      if key:sub(1, 6) ~= "quest_" and key ~= "quest007" then bad("quest %s does not start with quest_", key) end
      if kinds[row.daily] == nil then bad("quest %s: daily %s", key, tostring(row.daily)) else kinds[row.daily] = kinds[row.daily] + 1 end
      if not int_text(row.max) then bad("quest %s: max is no integer text", key) end
      payload("quest " .. key, row.payload)
    elseif math.type(key) == "integer" then
      if type(row.name) ~= "string" or row.name:sub(1, 6) ~= "quest_" then bad("segment %d: name", key) end
      if math.type(row.index) ~= "integer" or math.type(row.max) ~= "integer" then bad("segment %d: index, max", key) end
      local seen = names[row.name or ""] or {}
      if row.max and seen[row.max] then bad("segment %d repeats threshold %s", key, tostring(row.max)) end
      seen[row.max or 0] = true
      names[row.name or ""] = seen
      payload("segment " .. key, row.value)
      payload("segment " .. key .. " payload", row.payload)
    else
      bad("tbl_quest key %s", tostring(key))
    end
  end
  for _, id in ipairs({ "quest_107", "quest_108", "quest_109", "quest_110", "quest_112", "quest_503", "quest_1007",
                        "quest007" }) do
    if not (tbl_quest or {})[id] then bad("quest %s is missing", id) end
  end
  if kinds.yes < 10 then bad("fewer than ten daily quests") end
  if kinds.newbie < 7 then bad("fewer than seven newbie quests") end
  if kinds.no < 1 then bad("no repeatable quest") end
  if next(names) == nil then bad("no segmented quest") end
  for _, id in ipairs({ "quest_accumulated_101", "quest_accumulated_102", "quest_accumulated_103",
                        "quest_accumulated_newbie_101" }) do
    payload(id, ((tbl_quest_accumulated or {})[id] or {}).payload)
  end

  local free, gifts = 0, 0
  for key, row in pairs(tbl_freegift_base or {}) do
    gifts = gifts + 1
    if row.id ~= key or (row.PlayAd ~= "yes" and row.PlayAd ~= "no") or not int_text(row.Max) then
      bad("free gift %s: id, PlayAd, Max", tostring(key))
    end
    if row.PlayAd == "no" then free = free + 1 end
    if not int_text(row.CD) then bad("free gift %s: CD", tostring(key)) end
    for name, t in pairs(_G) do
      if type(name) == "string" and name:match("^tbl_.+_base$") and name ~= "tbl_freegift_base" and type(t) == "table"
          and t[key] ~= nil then
        bad("free gift %s is also an item template of %s", tostring(key), name)
      end
    end
    payload("free gift " .. tostring(key), row.Payload)
  end
  if free == 0 or free == gifts then bad("free gifts need some with and some without an advert") end

  for _, track in ipairs({ "tbl_arena_score", "tbl_star" }) do
    local n, keys = 0, {}
    for key, row in pairs(_G[track] or {}) do
      n = n + 1
      if type(key) ~= "string" or math.type(row.key) ~= "integer" or tostring(row.key) ~= key then
        bad("%s %s: a text threshold with the same whole-number key", track, tostring(key))
      end
      if keys[row.key or -1] then bad("%s repeats %s", track, tostring(row.key)) end
      keys[row.key or -1] = true
      payload(track .. " " .. tostring(key), row.value)
      if track == "tbl_arena_score" and row.BattlePass ~= "" then payload(track .. " " .. tostring(key) .. " BattlePass", row.BattlePass) end
    end
    if n < 3 then bad("%s has fewer than three thresholds", track) end
  end
  return table.concat(problems, "; ")
)lua";

// Templates the game data makes by name (Global's template fields name them in the scenes).
const std::vector<const char*> kRewardTemplates = {"ShowReward", "RewardIcon", "Loading", "ClickAudio", "CloseAudio"};

// The world's templates the battle scripts make by name, and the animator parameters each
// unit model's controller must define.
const std::vector<const char*> kWorldTemplates = {"FX_Hit",   "FX_Aura",     "FX_Burst",  "FX_Shield",  "FX_HandGlow",
                                                  "FX_Smash", "Drone_Arrow", "Drone_Orb", "Drone_Smoke"};
// The controller of each unit is parsed and asked for each of these, so a name added here has to
// be defined in the controllers of all hero and enemy models, not just of those that use it.
const std::vector<const char*> kActorParameters = {"Immobile", "Dead",           "Toss",          "Multiplier",
                                                   "Speed",    "WalkMultiplier", "WalkSpeedBasis"};

// Runs the tests against the packed content: a Nexus opens the package and serves as the current
// asset source while the Lua environment of LuaTest runs the scripts. The helpers below read
// script state only, so a test has to load and start the scripts before it calls them.
class ContractTest : public LuaTest {
 protected:
  // The Nexus is made the current asset source before the package is opened. A failed ASSERT here
  // makes GoogleTest skip the test body but still run TearDown, which therefore has to work for a
  // package that did not open.
  void SetUp() override {
    LuaTest::SetUp();
    nexus_ = std::make_unique<Nexus>();
    AssetSource::SetCurrent(nexus_.get());
    ASSERT_TRUE(OpenPackage(*nexus_));
  }
  void TearDown() override {
    // AssetSource was handed a raw pointer to the Nexus, so it has to be cleared before reset
    // destroys the object; in the other order it would be left dangling. The base class goes last,
    // mirroring SetUp.
    AssetSource::SetCurrent(nullptr);
    nexus_.reset();
    LuaTest::TearDown();
  }
  // Owns the Nexus for one test. GoogleTest builds a new fixture object per test, so no opened
  // package is carried over.
  std::unique_ptr<Nexus> nexus_;

  // Walks kConfig and reads, for example, tbl_config.WaveSecond.value. A failing ASSERT leaves
  // only this function, so the keys after it go unchecked while the calling test carries on; a
  // failing EXPECT lets the loop go on to the next key.
  void CheckConfiguration() {
    for (const auto& [key, kind] : kConfig) {
      lua::Value v = env().Lookup(std::string("tbl_config.") + key + ".value");
      switch (kind) {
        case ConfigKind::JsonObject: {
          ASSERT_TRUE(v.IsString()) << key << " is JSON text";
          // Parsed without exceptions: malformed text gives a discarded value, for which is_object
          // is false, so the failure is reported with the key instead of thrown.
          auto node = nlohmann::json::parse(v.AsString(), nullptr, false);
          EXPECT_TRUE(node.is_object() && node.size() >= 2) << key << " is an object of two or more entries";
          break;
        }
        case ConfigKind::JsonArray: {
          ASSERT_TRUE(v.IsString()) << key << " is JSON text";
          // Malformed text and an empty list both fail the next check, the first because a
          // discarded value is no array.
          auto node = nlohmann::json::parse(v.AsString(), nullptr, false);
          EXPECT_TRUE(node.is_array() && !node.empty()) << key << " is a list of entries";
          break;
        }
        case ConfigKind::IntList: {
          ASSERT_TRUE(v.IsString()) << key;
          // regex_match has to cover the whole text: 1,2,3 passes, while a trailing comma or a
          // space after a comma fails.
          EXPECT_TRUE(std::regex_match(v.AsString(), std::regex("[0-9]+(,[0-9]+)*"))) << key << " is comma-joined ints";
          break;
        }
        case ConfigKind::Integer: EXPECT_TRUE(v.IsInteger()) << key << " is a whole number"; break;
        case ConfigKind::Payload: {
          ASSERT_TRUE(v.IsTable()) << key << " is a payload table";
          // Lua lists start at 1, and only this first entry is examined. A Range in place of
          // Amount, which the reward contract accepts, is not enough here.
          lua::Table entry = v.AsTable().Get<lua::Table>(1);
          ASSERT_TRUE(entry) << key << " has entries";
          EXPECT_TRUE(entry.Has("Amount") && (entry.Has("Currency") || entry.Has("Item"))) << key;
          break;
        }
        case ConfigKind::Stage:
          ASSERT_TRUE(v.IsString()) << key;
          // The form alone is tested: 3-10 passes, 3 and 3-10-1 fail. Whether tbl_stage has such a
          // stage is not looked up.
          EXPECT_TRUE(std::regex_match(v.AsString(), std::regex("[0-9]+-[0-9]+"))) << key << " is a stage c-s";
          break;
      }
    }
  }

  // Checks 19 keys in 2 languages, 38 texts in all, by paths such as loca_system.days.TW. Only
  // EXPECT is used, so one run names every missing text.
  void CheckTexts() {
    for (const char* key : kSystemTexts)
      for (const char* lang : kLanguages) {
        lua::Value v = env().Lookup(std::string("loca_system.") + key + "." + lang);
        EXPECT_TRUE(v.IsString() && !v.AsString().empty()) << "loca_system " << key << " in " << lang;
      }
  }
};

TEST_F(ContractTest, StartupRunsAndEveryEntryPointResolves) {
  // The scripts have to be loaded and Startup run before the checks, since these read the
  // functions and tables the scripts leave in the Lua state.
  env().DoString("require('startup')", "boot");
  env().CallPath("Startup");
  // The functions are looked up and not called. A dotted path such as Codex.GetMapDefinition leads
  // through a table to its field.
  for (const char* path : kEntryPoints) {
    EXPECT_TRUE(static_cast<bool>(env().GetFunction(path))) << "missing script function " << path;
  }
  // The hooks are dotted paths without exception, so Payload, Drop and Stat have to exist as
  // tables first.
  for (const char* path : kInvokedRuleHooks) {
    EXPECT_TRUE(static_cast<bool>(env().GetFunction(path))) << "missing rule hook " << path;
  }
  for (const char* name : kTables) EXPECT_TRUE(env().GetGlobal(name).IsTable()) << "missing table " << name;
  CheckConfiguration();
  CheckTexts();
  // Each contract script returns its problems joined by semicolons, so an empty result is success
  // and a failure names them together. Here item ids are gathered first because starting items and
  // album groups are checked against them. Rarities are N, S, SS, SSS or a grade with a digit, so
  // A3 passes and A7 fails. A rarity used by a hero brings further duties: for A3,
  // tbl_hero_levelup_A3 and the two ingame tables need an lv1 row with a number for every stat
  // that any hero grows, and both cost tables need an A3 column in lv1.
  EXPECT_EQ(Eval(kItemContract), "");
  // Tiers are read in order and the row number must equal id. The first score must be 0 and every
  // later one strictly higher, so 0, 100, 200 passes while 0, 100, 100 is reported at row 3. At
  // least two tiers are needed.
  EXPECT_EQ(Eval(kRankContract), "");
  // Covers the sets tbl_wave_enemy1 to tbl_wave_enemy11 and tbl_wave_enemy_coop. The entry with
  // the highest key of a wave counts as its last, and in waves 1 to 10 of a numbered set it must
  // be a boss: if wave 2 holds keys 5 to 9, entry 9 decides. Wave numbers must also be keys of
  // WaveSecond, or of CoopWaitTime for the co-op set, so a new wave needs its time there as well.
  // Set 11 alone may lack a wave with several formations. The training formulas are really called,
  // once per kind.
  EXPECT_EQ(Eval(kBattleContract), "");
  // Items are first mapped to whether they are stackable or have a SpawnFn, so granting an item
  // with neither is reported just like granting an unknown one. The script calls load_summon_table
  // before it reads the summon tables. A chest or summon row shares its id with the global drop
  // table behind it, so tbl_chest1 is both a key of tbl_chest_base and a table of its own.
  // WinningChest is read under pcall, which turns a missing key into too few thresholds instead of
  // a script error; thresholds may be negative.
  EXPECT_EQ(Eval(kRewardContract), "");
  // tbl_quest mixes two kinds of rows, told apart by key type: text keys are quests, whole-number
  // keys are segments that carry a quest name. Two segments of one name may not share a max, so
  // thresholds 10 and 20 pass and 10 twice is reported. Quest and gift limits are digits held as
  // text, segment limits are integers. The key of a free gift must not occur in any other global
  // table whose name has the form tbl_..._base.
  EXPECT_EQ(Eval(kProgressContract), "");
  // The row number and the key must agree as text: row 1 has key "1". The placeholder is searched
  // with the plain flag of string.find, since its square brackets would otherwise be read as a Lua
  // pattern. Repeat rows need a base_value in addition.
  EXPECT_EQ(Eval(kMissionContract), "");
  // The tutorial overlays: "Tutorial_Newbie" and one per listed mission index, each an overlay
  // (tag "TutorialLayer") with a "Focus" child that the step's area places.
  std::vector<std::string> overlays = {"Tutorial_Newbie"};
  lua::Value indexes = env().Lookup("tbl_config.TutorialIndex.value");
  // CheckConfiguration has tested the form of this text, but a failure there does not stop this
  // test, so the type is asserted again before AsString.
  ASSERT_TRUE(indexes.IsString());
  std::stringstream listed(indexes.AsString());
  // The list is split at commas and each part names one more overlay: an entry 7 asks for the
  // template Tutorial_7.
  for (std::string part; std::getline(listed, part, ',');) overlays.push_back("Tutorial_" + part);
  for (const std::string& name : overlays) {
    auto text = nexus_->LoadAsset(name, asset_type::kPrefab);
    ASSERT_TRUE(text.has_value()) << "missing template " << name;
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    // A reference into doc, which has to stay alive while root is read.
    const auto& root = doc["root"];
    EXPECT_EQ(root.value("tag", ""), "TutorialLayer") << name;
    bool focus = false;
    // Only direct children of the root are searched, and a root without children counts as having
    // an empty list; a Focus placed deeper in the template is not found.
    for (const auto& child : root.value("children", nlohmann::json::array()))
      focus = focus || child.value("name", "") == "Focus";
    EXPECT_TRUE(focus) << name << " has no Focus child";
  }
  for (const char* name : kRewardTemplates)
    EXPECT_TRUE(nexus_->LoadAsset(name, asset_type::kPrefab).has_value()) << "missing template " << name;
  // The built-in music: one folder or more of clips under "Music/" in the package's resources.
  std::size_t clips = 0;
  // The search goes through subfolders and counts files ending in .clip. A Music folder that does
  // not exist makes the iterator throw, which GoogleTest reports as a failure of this test.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(BinaryDir() / "package" / "Resources" / "Music"))
    clips += entry.path().extension() == ".clip" ? 1 : 0;
  EXPECT_GE(clips, 2u) << "music clips under Resources/Music";
  // Account levels: whole-number keys with positive requirements, from level 1.
  EXPECT_TRUE(env().Lookup("tbl_account_basis.XP").IsTable());
  // Looks at level 1 alone; the requirements of higher levels are not read here.
  EXPECT_GT(env().Lookup("tbl_account_basis.XP").AsTable().Get<double>(1), 0);
}

TEST_F(ContractTest, ThePackageHoldsTheBootScenesTemplatesAndTerms) {
  // Searches the opened archives one by one instead of asking LoadAsset, so the name must really
  // be in an archive of the wanted sort: scenes true takes scene archives only, false takes the
  // rest. Entries whose Bundle is null are passed over.
  auto inArchives = [&](const char* name, std::string_view type, bool scenes) {
    for (const auto& d : nexus_->Bundles())
      if (d.Bundle && d.Bundle->isStreamedSceneAssetBundle() == scenes && d.Bundle->Contains(name, type)) return true;
    return false;
  };
  for (const char* name : kTemplates) EXPECT_TRUE(inArchives(name, "prefab", false)) << "missing template " << name;
  for (const char* name : kScenes) EXPECT_TRUE(inArchives(name, "scene", true)) << "missing scene " << name;

  // The sheet is a plain file in the package folder, so it is read from disk and not through the
  // Nexus.
  auto sheet = engine::files::Read(BinaryDir() / "package" / "terms.csv");
  ASSERT_TRUE(sheet.has_value()) << "the package has no term sheet";
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(ParseCsv(*sheet, rows));
  // front() below and begin() + 1 further down need at least the header row.
  ASSERT_FALSE(rows.empty());
  const auto& header = rows.front();
  // Gives the position in the header, or the header's length when the name is absent. With a
  // header of term, TW, EN that is 1 for TW and 3 for an unknown language, which the size check
  // below rejects for a row no longer than the header.
  auto column = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
  for (const char* term : kTerms) {
    // The first row is skipped as the header, and the term is matched against the first cell.
    // Empty rows are ruled out before r[0] is read.
    auto row = std::find_if(rows.begin() + 1, rows.end(), [&](const auto& r) { return !r.empty() && r[0] == term; });
    // The row is dereferenced next, so a missing term ends the test here; empty cells only add
    // failures.
    ASSERT_NE(row, rows.end()) << "missing term " << term;
    for (const char* lang : kLanguages) {
      auto at = static_cast<std::size_t>(column(lang));
      EXPECT_TRUE(at < row->size() && !(*row)[at].empty()) << "term " << term << " in " << lang;
    }
  }
}

// The world's maps: "Codex.GetMapDefinition" gives the two-block map and the 4 x 4 one, and every
// block is a packed template whose Tag.NavData names nav data packed beside it.
TEST_F(ContractTest, EveryMapBlockAndItsNavDataArePacked) {
  // Startup is not called: Codex.GetMapDefinition has to work as soon as the startup module is
  // loaded.
  env().DoString("require('startup')", "boot");
  struct Map {
    const char* id;
    std::int64_t blocks;
  };
  for (const Map& map : {Map{"test", 2}, Map{"arena", 16}}) {
    // Adds the map's id to every failure message inside the loop.
    SCOPED_TRACE(map.id);
    auto results = env().CallPath("Codex.GetMapDefinition", map.id);
    // The order matters: the result itself, then a first value, then its type, since each test
    // relies on the one before it.
    ASSERT_TRUE(results && !results->empty() && results->front().IsTable());
    lua::Table def = results->front().AsTable();
    EXPECT_TRUE(def.Get("TileSize").IsNumber() && def.Get("BlockSize").IsNumber());
    // The asset is requested only when Lighting is text, because && stops before AsString on a
    // value of another type.
    EXPECT_TRUE(def.Get("Lighting").IsString() &&
                nexus_->LoadAsset(def.Get("Lighting").AsString(), asset_type::kLighting).has_value());
    lua::Table blocks = def.Get<lua::Table>("Blocks");
    // The count must be exact, 2 or 16, so a definition with a surplus block fails as well.
    ASSERT_EQ(blocks.Length(), map.blocks);
    for (std::int64_t i = 1; i <= blocks.Length(); ++i) {
      lua::Table block = blocks.Get<lua::Table>(i);
      std::string asset = block.Get<std::string>("Asset");
      auto doc = nexus_->LoadAsset(asset, asset_type::kPrefab);
      ASSERT_TRUE(doc.has_value()) << "missing block " << asset;
      std::string nav;
      // Unlike the parses with exceptions turned off, this one throws on malformed JSON, and
      // GoogleTest turns the exception into a failure of the test.
      auto form = nlohmann::json::parse(*doc);
      // Should a block carry several Tag.NavData components, the last one decides; the others are
      // overwritten.
      for (const auto& c : form["root"]["components"])
        if (c.value("type", "") == "Tag.NavData") nav = c["fields"]["navData"].value("asset", "");
      EXPECT_FALSE(nav.empty()) << asset << " names no nav data";
      EXPECT_TRUE(nexus_->LoadAsset(nav, asset_type::kText).has_value()) << "missing nav data " << nav;
    }
  }
  // An unknown id must still return a first value that is not a table, such as an explicit nil:
  // front() is taken directly, so the function has to return at least one value.
  EXPECT_FALSE(env().CallPath("Codex.GetMapDefinition", "nowhere")->front().IsTable());
}

TEST_F(ContractTest, TheStageLadderHasEveryStageItsEnemiesAndABossEveryTenth) {
  // Only the three table modules are loaded, without startup, so they have to load without it. A
  // module that throws ends the test, since all checks below read these tables.
  ASSERT_NO_THROW(env().DoString("require('tbl_stage') require('tbl_enemy_base') require('tbl_death_reward')"));
  // Goes through 50 stages, 1-1 to 5-10; a gap in the ladder ends the test at the first missing
  // stage.
  for (int c = 1; c <= 5; ++c)
    for (int s = 1; s <= 10; ++s) {
      std::string stage = std::to_string(c) + "-" + std::to_string(s);
      // The row is fetched by key from the table itself, with keys such as 3-10 that are text and
      // not numbers.
      lua::Value row = env().Lookup("tbl_stage").AsTable().Get<lua::Value>(stage);
      ASSERT_TRUE(row.IsTable()) << stage;
      const lua::Table& r = row.AsTable();
      for (const char* column : {"monsters", "count", "countdown", "gold", "exp", "bg"})
        EXPECT_TRUE(r.Has(column)) << stage << " " << column;
      // Each listed monster id must be a key of tbl_enemy_base, so renaming an enemy there breaks
      // every stage that still lists the old id.
      for (const auto& [i, id] : r.Get<lua::Table>("monsters").Pairs())
        EXPECT_TRUE(env().Lookup("tbl_enemy_base." + id.AsString()).IsTable()) << stage << " " << id.AsString();
      bool boss = r.Has("boss");
      // Compared both ways: 2-10 without a boss fails, and so does 2-9 with one.
      EXPECT_EQ(boss, s == 10) << stage;
      if (boss) {
        EXPECT_TRUE(env().Lookup("tbl_enemy_base." + r.Get<std::string>("boss")).IsTable()) << stage;
        // Other stages need the countdown column as well but may hold any value in it; a boss
        // stage needs a positive one.
        EXPECT_GT(r.Get<std::int64_t>("countdown"), 0) << stage;
      }
    }
  lua::Value rows = env().Lookup("tbl_death_reward");
  ASSERT_TRUE(rows.IsTable());
  // Only the first row is looked at, and only for the presence of its value column.
  EXPECT_TRUE(rows.AsTable().Get<lua::Table>(1).Has("value"));
}

TEST_F(ContractTest, EveryHeroAndEnemyIsAUnitWhoseVizIsAnAnimatedModel) {
  // Registered ahead of startup so that the scripts can already reach the exports when they run.
  // This is the only test of the class that registers them itself, and the one that looks at the
  // units the scripts leave in the Sandbox.
  RegisterCoreLuaExports();
  // The Sandbox is shared through Instance(), so units left by an earlier test could hide one that
  // startup fails to make. Clearing at the end alone would not do: a failed ASSERT leaves the test
  // before that line.
  Sandbox::Instance()->ClearForTests();
  env().DoString("require('startup')", "boot");
  env().CallPath("Startup");
  std::vector<std::string> ids;
  for (const char* table : {"tbl_hero_base", "tbl_enemy_base"})
    env().GetGlobal(table).AsTable().ForEach(
        [&](const lua::Value& key, const lua::Value&) { ids.push_back(key.AsString()); });
  // Keeps the loop from passing over too few ids. The item contract asks for two heroes in each of
  // six weapon classes, which already makes 12 before any enemy is counted.
  ASSERT_GE(ids.size(), 12u);
  for (const std::string& id : ids) {
    // The unit's name is the id with a prefix: hero_101 becomes unit_hero_101. The cast gives null
    // both when nothing has that name and when the object is no Unit, so either case fails the
    // next check.
    auto unit = std::dynamic_pointer_cast<Unit>(Sandbox::Instance()->Get("unit_" + id));
    ASSERT_NE(unit, nullptr) << "no unit for " << id;
    for (const char* key : {"Radius", "Scale"}) EXPECT_GT(TraitExtension::GetValue(*unit, key), 0) << id << " " << key;
    std::optional<std::string> viz = TraitExtension::GetString(*unit, "Viz");
    // Fatal because viz is dereferenced on the next line; a template that does not load is fatal
    // for the same reason.
    ASSERT_TRUE(viz.has_value()) << id << " has no Viz";
    auto doc = nexus_->LoadAsset(*viz, asset_type::kPrefab);
    ASSERT_TRUE(doc.has_value()) << id << ": Viz " << *viz << " names no template";
    // The model's root carries a VizTrait and an animator whose controller has the actor's parameters.
    auto root = nlohmann::json::parse(*doc)["root"];
    // Both results are collected in one pass over the components, whose order does not matter.
    // With several Animators the last one's controller would be checked.
    std::string controller;
    bool hasViz = false;
    for (const auto& c : root["components"]) {
      hasViz = hasViz || c["type"] == "VizTrait";
      // The path fields, controller, asset has to end in a string; get throws otherwise, and the
      // exception ends the test for the remaining ids too.
      if (c["type"] == "Animator") controller = c["fields"]["controller"]["asset"].get<std::string>();
    }
    EXPECT_TRUE(hasViz) << *viz << " has no VizTrait";
    auto bytes = nexus_->LoadAsset(controller, asset_type::kController);
    ASSERT_TRUE(bytes.has_value()) << *viz << ": no controller '" << controller << "'";
    std::string error;
    // Parsed with the engine's own reader, so a controller that is present but malformed fails
    // here with the reader's message.
    auto parsed = engine::AnimatorController::Parse(*bytes, error);
    ASSERT_TRUE(parsed) << controller << ": " << error;
    // An index of 0 counts as found, so the test is for not negative. EXPECT lets one run list
    // every parameter a controller lacks.
    for (const char* parameter : kActorParameters)
      EXPECT_GE(parsed->FindParameter(parameter), 0) << controller << " lacks " << parameter;
  }
  // World templates belong to no single unit and are checked once, after the loop; a fatal failure
  // for some unit means they are not reached.
  for (const char* name : kWorldTemplates)
    EXPECT_TRUE(nexus_->LoadAsset(name, asset_type::kPrefab).has_value()) << "missing template " << name;
  // Startup filled the shared Sandbox, so it is emptied again for whichever test runs next.
  Sandbox::Instance()->ClearForTests();
}

// The dungeon, team and co-op screens and the opponent search.
TEST_F(ContractTest, TheDungeonTeamAndCoopScreensResolve) {
  env().DoString("require('startup')", "boot");
  env().CallPath("Startup");
  // Twelve keys in two languages give 24 texts. They are kept here and not in kSystemTexts, so
  // CheckTexts does not cover them.
  for (const char* key :
       {"dungeon_dia", "dungeon_gld", "dungeon_skill", "dungeon_tower", "dungeon_element_fire", "dungeon_element_water",
        "dungeon_element_wind", "elemental_caves", "buy_at_shop", "no_opponent", "team_incomplete", "searching"})
    for (const char* lang : kLanguages) {
      lua::Value v = env().Lookup(std::string("loca_system.") + key + "." + lang);
      EXPECT_TRUE(v.IsString() && !v.AsString().empty()) << "loca_system " << key << " in " << lang;
    }
  // The same search as in the boot template test, but taking a std::string, because the sprite
  // names below are put together at run time.
  auto inArchives = [&](const std::string& name, std::string_view type, bool scenes) {
    for (const auto& d : nexus_->Bundles())
      if (d.Bundle && d.Bundle->isStreamedSceneAssetBundle() == scenes && d.Bundle->Contains(name, type)) return true;
    return false;
  };
  for (const char* name : {"DungeonList", "DungeonLevel", "DungeonLevelBar", "ElementalSelection", "TeamSelection",
                           "TeamSelectionObj", "StageSelect", "StageSelectBtn"})
    EXPECT_TRUE(inArchives(name, "prefab", false)) << "missing template " << name;
  EXPECT_TRUE(inArchives("SearchOpponent", "scene", true)) << "missing scene SearchOpponent";
  // Each mode adds _art to its name, so dungeon_dia needs a sprite dungeon_dia_art in an archive
  // that is not a scene archive.
  for (const char* mode : {"dungeon_dia", "dungeon_gld", "dungeon_skill", "dungeon_tower", "dungeon_element_fire",
                           "dungeon_element_water", "dungeon_element_wind"})
    EXPECT_TRUE(inArchives(std::string(mode) + "_art", "sprite", false)) << "missing sprite " << mode << "_art";
  // The battle contract's list of dungeon modes leaves out the tower, so this is the check that
  // its table exists; its rows are not examined.
  EXPECT_TRUE(env().Lookup("tbl_dungeon_tower_base").IsTable());
  // Samples one hero and, below, one guardian. The column here is elemental, while the item
  // contract reads element from the guardian rows, so the guardian table carries both.
  EXPECT_TRUE(env().Lookup("tbl_hero_base.hero_101.elemental").IsString());
  EXPECT_TRUE(env().Lookup("tbl_guardian_base.guardian_fire.elemental").IsString());
}

}  // namespace
}  // namespace moxa::test
