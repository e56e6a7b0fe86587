-- Enemies by id: what a wave sends. Stats are the values at level 1; "boss" enemies end a wave.
-- "scale" is the size the merge-defense battle draws the enemy at.
local function enemy(id, hp, atk, speed, boss, scale)
  return { id = id, HP = hp, ATK = atk, Speed = speed, boss = boss or false, scale = scale or 1 }
end

tbl_enemy_base = {
  enemy_slime = enemy("enemy_slime", 60, 6, 1.0),
  enemy_goblin = enemy("enemy_goblin", 90, 9, 1.2),
  enemy_wolf = enemy("enemy_wolf", 70, 12, 1.8),
  enemy_golem = enemy("enemy_golem", 260, 14, 0.6),
  enemy_bat = enemy("enemy_bat", 40, 8, 2.2),
  boss_ogre = enemy("boss_ogre", 900, 30, 0.8, true, 2),
  boss_dragon = enemy("boss_dragon", 1500, 45, 1.0, true, 2),
}
