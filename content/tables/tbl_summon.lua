-- Summons: four kinds (hero, gear, tower, fairy), each with levels that a kind reaches by its
-- total number of draws.
--   tbl_summon_<kind>_base  one row per level, keyed by the name of the level's drop table;
--                           "LevelUp" is the draw count at which the level is reached
--   tbl_summon_drop         what one draw rolls at each level (tbl_drop.lua's shape);
--                           load_summon_table makes each a global of its own name
local function levels(kind, counts)
  local t = {}
  for lv, count in ipairs(counts) do
    local id = "tbl_summon_" .. kind .. "_lv_" .. lv
    t[id] = { id = id, Stackable = true, LevelUp = count }
  end
  return t
end

tbl_summon_hero_base = levels("hero", { 0, 50, 200 })
tbl_summon_gear_base = levels("gear", { 0, 100, 400 })
tbl_summon_tower_base = levels("tower", { 0, 30 })
tbl_summon_fairy_base = levels("fairy", { 0, 100 })

local function draws(entries)
  return { Rolls = 1, Entries = entries }
end

tbl_summon_drop = {
  tbl_summon_hero_lv_1 = draws({
    { Weight = 40, Item = "hero_101", Amount = 1 }, { Weight = 40, Item = "hero_103", Amount = 1 },
    { Weight = 40, Item = "hero_107", Amount = 1 }, { Weight = 40, Item = "hero_111", Amount = 1 },
    { Weight = 15, Item = "hero_104", Amount = 1 }, { Weight = 15, Item = "hero_105", Amount = 1 },
    { Weight = 15, Item = "hero_109", Amount = 1 }, { Weight = 4, Item = "hero_102", Amount = 1 },
  }),
  tbl_summon_hero_lv_2 = draws({
    { Weight = 30, Item = "hero_101", Amount = 1 }, { Weight = 30, Item = "hero_107", Amount = 1 },
    { Weight = 20, Item = "hero_104", Amount = 1 }, { Weight = 20, Item = "hero_109", Amount = 1 },
    { Weight = 8, Item = "hero_108", Amount = 1 }, { Weight = 8, Item = "hero_110", Amount = 1 },
    { Weight = 2, Item = "hero_106", Amount = 1 },
  }),
  tbl_summon_hero_lv_3 = draws({
    { Weight = 30, Item = "hero_105", Amount = 1 }, { Weight = 30, Item = "hero_109", Amount = 1 },
    { Weight = 15, Item = "hero_102", Amount = 1 }, { Weight = 15, Item = "hero_110", Amount = 1 },
    { Weight = 5, Item = "hero_106", Amount = 1 }, { Weight = 5, Item = "hero_112", Amount = 1 },
  }),
  tbl_summon_gear_lv_1 = draws({
    { Weight = 30, Item = "weapon_sword_1", Amount = 1 }, { Weight = 30, Item = "weapon_bow_1", Amount = 1 },
    { Weight = 25, Item = "helmet_1", Amount = 1 }, { Weight = 25, Item = "armor_1", Amount = 1 },
    { Weight = 25, Item = "accessory_1", Amount = 1 },
  }),
  tbl_summon_gear_lv_2 = draws({
    { Weight = 25, Item = "weapon_axe_1", Amount = 1 }, { Weight = 25, Item = "weapon_gun_1", Amount = 1 },
    { Weight = 25, Item = "weapon_spear_1", Amount = 1 }, { Weight = 25, Item = "weapon_staff_1", Amount = 1 },
    { Weight = 10, Item = "helmet_2", Amount = 1 }, { Weight = 10, Item = "armor_2", Amount = 1 },
  }),
  tbl_summon_gear_lv_3 = draws({
    { Weight = 20, Item = "weapon_sword_2", Amount = 1 }, { Weight = 20, Item = "weapon_bow_2", Amount = 1 },
    { Weight = 20, Item = "accessory_2", Amount = 1 }, { Weight = 20, Item = "helmet_2", Amount = 1 },
  }),
  tbl_summon_tower_lv_1 = draws({
    { Weight = 80, Item = "tower_arrow", Amount = 1 }, { Weight = 20, Item = "tower_cannon", Amount = 1 },
  }),
  tbl_summon_tower_lv_2 = draws({
    { Weight = 50, Item = "tower_arrow", Amount = 1 }, { Weight = 50, Item = "tower_cannon", Amount = 1 },
  }),
  tbl_summon_fairy_lv_1 = draws({
    { Weight = 70, Item = "fairy_light", Amount = 1 }, { Weight = 30, Item = "fairy_dark", Amount = 1 },
  }),
  tbl_summon_fairy_lv_2 = draws({
    { Weight = 50, Item = "fairy_light", Amount = 1 }, { Weight = 50, Item = "fairy_dark", Amount = 1 },
  }),
}
