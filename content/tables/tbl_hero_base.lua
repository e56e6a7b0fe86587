-- Heroes by id: two of each weapon class over four rarities. Stats: the base value of each;
-- "ingame_levelup" and "ingame_merge" name the stats that grow with the in-battle level and
-- with merges.
local function hero(id, rarity, weapon, atk, hp, crit)
  return {
    id = id, Stackable = true, rarity = rarity, weapon_type = weapon,
    ATK = atk, HP = hp, CRIT = crit,
    ingame_levelup = { "ATK", "HP" }, ingame_merge = { "ATK" },
  }
end

tbl_hero_base = {
  hero_101 = hero("hero_101", "N", "Sword", 30, 300, 5),
  hero_102 = hero("hero_102", "SS", "Sword", 60, 520, 8),
  hero_103 = hero("hero_103", "N", "Axe", 34, 280, 4),
  hero_104 = hero("hero_104", "S", "Axe", 45, 380, 6),
  hero_105 = hero("hero_105", "S", "Gun", 40, 240, 10),
  hero_106 = hero("hero_106", "SSS", "Gun", 80, 400, 15),
  hero_107 = hero("hero_107", "N", "Spear", 28, 320, 5),
  hero_108 = hero("hero_108", "SS", "Spear", 58, 560, 7),
  hero_109 = hero("hero_109", "S", "Bow", 42, 230, 12),
  hero_110 = hero("hero_110", "SS", "Bow", 62, 330, 14),
  hero_111 = hero("hero_111", "N", "Staff", 36, 220, 9),
  hero_112 = hero("hero_112", "SSS", "Staff", 85, 360, 16),
}
