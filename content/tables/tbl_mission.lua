-- The lobby's main-line mission. "tbl_mission_single" is walked once, row by row ("key" the
-- row number as text); then "tbl_mission_repeat" cycles forever, each pass asking for
-- "base_value" + pass x "value" (a stage row asks for chapter + (pass - 1) / 2, stage 5 or 10).
-- "keystr" is the kind and the "loca_system" key of the title.
local function dia(n) return { { Currency = "DIA", Amount = n } } end
local function gld(n) return { { Currency = "GLD", Amount = n } } end

tbl_mission_single = {}
for i, row in ipairs({
  { "mission_kill_enemy", 10, dia(20) },
  { "mission_stage_clear", "1-5", gld(1000) },
  { "mission_accumulate_summon_hero", 1, dia(30) },   -- opens "Tutorial_3"
  { "mission_accumulate_talent", 3, gld(1500) },
  { "mission_dungeon_gld", 1, dia(30) },
  { "mission_train_ATK", 5, { { Currency = "GLD", Amount = 2000 }, { Currency = "TokenSkill", Amount = 2 } } },  -- "Tutorial_6"
  { "mission_kill_enemy", 50, dia(40) },
  { "mission_stage_clear", "2-1", { { Item = "hero_103", Amount = 1 } } },
}) do
  tbl_mission_single[i] = { key = tostring(i), keystr = row[1], value = row[2], payload = row[3] }
end

tbl_mission_repeat = {}
for i, row in ipairs({
  { "mission_kill_enemy", 100, 50, dia(20) },
  { "mission_stage_clear", "3-1", 0, dia(50) },
  { "mission_accumulate_summon_hero", 10, 5, gld(3000) },
  { "mission_dungeon_dia", 2, 1, dia(30) },
}) do
  tbl_mission_repeat[i] = { key = tostring(i), keystr = row[1], base_value = row[2], value = row[3], payload = row[4] }
end
