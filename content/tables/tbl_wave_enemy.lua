-- Waves of the merge-defense battle, one table per wave set: "tbl_wave_enemy1" to "10" (drawn
-- per wave once the newbie tutorial is done), "11" (the tutorial's) and "_coop" (co-op
-- stages, one wave each). Entries under 1..n: "wave", "formation" (a wave may have several;
-- one is drawn), the enemy with its level and mana, and "wait", the seconds before the next.
local function waves(spec)
  local t, n = {}, 0
  for wave, formations in ipairs(spec) do
    for formation, enemies in ipairs(formations) do
      for _, e in ipairs(enemies) do
        n = n + 1
        t[n] = { index = n, wave = wave, enemy_id = e[1], wait = e[4] or 1.5, lv = e[2], formation = formation,
                 mana = e[3] }
      end
    end
  end
  return t
end

-- Wave set k: enemies a little stronger with each k; wave 1 has one formation, waves 2 and 3
-- two, and the last wave ends with a boss.
local function set(k)
  local lv = k
  return waves({
    { { { "enemy_slime", lv, 5 }, { "enemy_slime", lv, 5 }, { "enemy_goblin", lv, 8 } } },
    { { { "enemy_goblin", lv + 1, 8 }, { "enemy_wolf", lv + 1, 10, 1.0 } },
      { { "enemy_bat", lv + 1, 6, 0.8 }, { "enemy_bat", lv + 1, 6, 0.8 }, { "enemy_goblin", lv + 1, 8 } } },
    { { { "enemy_golem", lv + 2, 15, 2.5 }, { "enemy_wolf", lv + 2, 10 } },
      { { "enemy_wolf", lv + 2, 10, 1.0 }, { "enemy_wolf", lv + 2, 10, 1.0 } } },
    { { { "enemy_goblin", lv + 3, 8 }, { "enemy_golem", lv + 3, 15 }, { "boss_ogre", lv + 3, 40, 3.0 } } },
    { { { "enemy_wolf", lv + 4, 10 }, { "enemy_golem", lv + 4, 15 }, { "boss_dragon", lv + 4, 60, 3.0 } } },
  })
end

for k = 1, 10 do _G["tbl_wave_enemy" .. k] = set(k) end

-- The tutorial's waves: few and weak.
tbl_wave_enemy11 = waves({
  { { { "enemy_slime", 1, 5, 2.0 }, { "enemy_slime", 1, 5, 2.0 } } },
  { { { "enemy_slime", 1, 5, 2.0 }, { "enemy_goblin", 1, 8, 2.0 } } },
  { { { "enemy_goblin", 2, 8 }, { "boss_ogre", 1, 20, 3.0 } } },
})

-- Co-op stages: stage n is wave n.
tbl_wave_enemy_coop = waves({
  { { { "enemy_slime", 1, 5 }, { "enemy_slime", 1, 5 }, { "enemy_goblin", 1, 8 } } },
  { { { "enemy_goblin", 2, 8 }, { "enemy_wolf", 2, 10 } }, { { "enemy_bat", 2, 6 }, { "enemy_bat", 2, 6 } } },
  { { { "enemy_wolf", 3, 10 }, { "enemy_golem", 3, 15 } } },
  { { { "enemy_golem", 4, 15 }, { "enemy_wolf", 4, 10 }, { "boss_ogre", 4, 40, 3.0 } } },
  { { { "enemy_golem", 5, 15 }, { "enemy_golem", 5, 15 }, { "boss_dragon", 5, 60, 3.0 } } },
})
