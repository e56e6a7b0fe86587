-- Heroes by id: two of each weapon class over four rarities. Stats: the base value of each;
-- "ingame_levelup" and "ingame_merge" name the stats that grow with the in-battle level and
-- with merges. "upgrade_token" is the elemental currency a level costs in the hero list,
-- "active_skill" and "passive_skill" name rows of tbl_skill_base (some heroes have only a
-- passive one), "show" lists the stats the hero panel shows and "target" keys the
-- "hero_target_json" text of loca_system.
local function hero(id, rarity, weapon, atk, hp, crit, token, active, passive, target)
  return {
    id = id, Stackable = true, rarity = rarity, weapon_type = weapon,
    ATK = atk, HP = hp, CRIT = crit,
    ingame_levelup = { "ATK", "HP" }, ingame_merge = { "ATK" },
    upgrade_token = token, active_skill = active, passive_skill = passive,
    show = { "target", "ATK", "HP", "CRIT" }, target = target,
  }
end

tbl_hero_base = {
  hero_101 = hero("hero_101", "N", "Sword", 30, 300, 5, "TokenElementalFire", "skill_slash", "", 1),
  hero_102 = hero("hero_102", "SS", "Sword", 60, 520, 8, "TokenElementalFire", "skill_blaze", "skill_guard", 1),
  hero_103 = hero("hero_103", "N", "Axe", 34, 280, 4, "TokenElementalFire", "", "skill_guard", 1),
  hero_104 = hero("hero_104", "S", "Axe", 45, 380, 6, "TokenElementalFire", "skill_cleave", "", 1),
  hero_105 = hero("hero_105", "S", "Gun", 40, 240, 10, "TokenElementalWater", "skill_volley", "", 2),
  hero_106 = hero("hero_106", "SSS", "Gun", 80, 400, 15, "TokenElementalWater", "skill_thunder", "skill_focus", 2),
  hero_107 = hero("hero_107", "N", "Spear", 28, 320, 5, "TokenElementalWater", "", "skill_focus", 1),
  hero_108 = hero("hero_108", "SS", "Spear", 58, 560, 7, "TokenElementalWater", "skill_lance", "", 1),
  hero_109 = hero("hero_109", "S", "Bow", 42, 230, 12, "TokenElementalWind", "skill_volley", "", 2),
  hero_110 = hero("hero_110", "SS", "Bow", 62, 330, 14, "TokenElementalWind", "skill_gale", "skill_focus", 2),
  hero_111 = hero("hero_111", "N", "Staff", 36, 220, 9, "TokenElementalWind", "", "skill_mend", 3),
  hero_112 = hero("hero_112", "SSS", "Staff", 85, 360, 16, "TokenElementalWind", "skill_meteor", "skill_mend", 3),
}

-- The element of each hero, as the elemental dungeons match their teams: its upgrade currency's.
do
  local elements = { TokenElementalFire = "fire", TokenElementalWater = "water", TokenElementalWind = "wind" }
  for _, row in pairs(tbl_hero_base) do row.elemental = elements[row.upgrade_token] end
end
