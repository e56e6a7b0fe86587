-- Waves of the merge-defense battle, one table per wave set: "tbl_wave_enemy1" to "10" (drawn
-- per wave once the newbie tutorial is done), "11" (the tutorial's) and "_coop" (co-op
-- stages, one wave each). Entries under 1..n: "wave", "formation" (a wave may have several),
-- the enemy with its level and mana, and "wait", the seconds before the next. The battle
-- sends every entry of a wave: in the arena entries 1..n-1 come round until the wave's time
-- is up and the last entry is the wave's boss; a co-op stage sends each entry once.
--
-- An arena battle goes on from wave to wave while both bosses fall, so every arena set has
-- all ARENA_WAVES waves, each stronger than the one before; the last one sends enemies no
-- line-up stops, so a base falls in it at the latest.
local ARENA_WAVES = 10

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

local ORDINARY = { "enemy_slime", "enemy_goblin", "enemy_bat", "enemy_wolf", "enemy_golem" }
local MANA = { enemy_slime = 5, enemy_goblin = 8, enemy_bat = 6, enemy_wolf = 10, enemy_golem = 15 }

-- Wave set k: wave w sends three ordinary enemies (a second formation of two more on waves
-- 2, 5 and 8), then its boss; levels rise with the wave and a little with k.
local function set(k, strength)
  local spec = {}
  for w = 1, ARENA_WAVES do
    local lv = math.max(1, math.floor((w - 1) * strength) + 1 + (k - 1) // 4)
    local first = {}
    for i = 1, 3 do
      local id = ORDINARY[((w + i + k) % #ORDINARY) + 1]
      first[i] = { id, lv, MANA[id] }
    end
    local formations = { first }
    if w == 2 or w == 5 or w == 8 then
      formations[2] = { { "enemy_wolf", lv, 10, 1.0 }, { "enemy_bat", lv, 6, 0.8 } }
    end
    if w == ARENA_WAVES then
      -- The wall: golems too strong to stop before they reach the bases.
      formations[1] = { { "enemy_golem", 60, 15, 1.0 }, { "enemy_golem", 60, 15, 1.0 }, { "enemy_golem", 60, 15, 1.0 } }
    end
    local last = formations[#formations]
    last[#last + 1] = { w % 2 == 1 and "boss_ogre" or "boss_dragon", lv, 40 + 10 * w, 3.0 }
    spec[w] = formations
  end
  return waves(spec)
end

for k = 1, 10 do _G["tbl_wave_enemy" .. k] = set(k, 1.5) end

-- The tutorial's waves: weaker, but as many.
tbl_wave_enemy11 = set(1, 0.5)

-- Co-op stages: stage n is wave n.
tbl_wave_enemy_coop = waves({
  { { { "enemy_slime", 1, 5 }, { "enemy_slime", 1, 5 }, { "enemy_goblin", 1, 8 } } },
  { { { "enemy_goblin", 2, 8 }, { "enemy_wolf", 2, 10 } }, { { "enemy_bat", 2, 6 }, { "enemy_bat", 2, 6 } } },
  { { { "enemy_wolf", 3, 10 }, { "enemy_golem", 3, 15 }, { "boss_ogre", 3, 40, 3.0 } } },
})
