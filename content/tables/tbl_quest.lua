-- Quests. Listed quests sit under their ids (text): "daily" is "yes" (reset every day),
-- "newbie" (once) or "no" (repeatable); "max" is the goal as integer text. Segmented quests sit
-- under whole-number keys: the rows of one "name" are its steps, each paying "value" at its
-- "max". Every id and name starts with "quest_" (counts share the profile with other values);
-- "quest007" is the chest screen's own counter.
local function quest(id, daily, max, payload)
  return { id = id, daily = daily, max = tostring(max), payload = payload }
end
local function gld(n) return { { Currency = "GLD", Amount = n } } end
local function dia(n) return { { Currency = "DIA", Amount = n } } end

tbl_quest = {}
for _, row in ipairs({
  -- daily
  quest("quest_101", "yes", 1, gld(500)),    -- log in
  quest("quest_102", "yes", 100, gld(800)),  -- enemies killed
  quest("quest_103", "yes", 5, gld(600)),    -- training taps
  quest("quest_104", "yes", 3, dia(10)),     -- stages cleared
  quest("quest_105", "yes", 1, dia(10)),     -- a summon
  quest("quest_106", "yes", 1, gld(700)),    -- a chest opened
  quest("quest_107", "yes", 1, dia(20)),     -- diamond dungeon won
  quest("quest_108", "yes", 1, gld(1500)),   -- gold dungeon won
  quest("quest_109", "yes", 1, dia(20)),     -- elemental dungeon won
  quest("quest_110", "yes", 1, dia(20)),     -- skill dungeon won
  quest("quest_111", "yes", 3, gld(900)),    -- guardian appearances
  quest("quest_112", "yes", 2, dia(30)),     -- any dungeon won
  -- repeatable
  quest("quest_501", "no", 1000, dia(20)),   -- enemies killed
  quest("quest_502", "no", 50, dia(20)),     -- guardian appearances
  quest("quest_503", "no", 10, dia(30)),     -- dungeons won
  quest("quest_507", "no", 100, gld(3000)),  -- training taps
  quest("quest007", "no", 10, dia(15)),      -- chests opened
  -- newbie
  quest("quest_1000", "newbie", 1, dia(50)), -- stage 1-6 reached
  quest("quest_1001", "newbie", 5, gld(1000)),
  quest("quest_1002", "newbie", 5, gld(1000)),
  quest("quest_1003", "newbie", 10, gld(2000)),
  quest("quest_1004", "newbie", 10, gld(2000)),
  quest("quest_1005", "newbie", 1, dia(30)),
  quest("quest_1006", "newbie", 3, dia(30)),  -- talent levels
  quest("quest_1007", "newbie", 3, dia(50)),  -- adverts watched
}) do
  tbl_quest[row.id] = row
end

-- Segmented quests: each step's threshold and payload.
local steps = {
  { "quest_2001", 100, gld(1000) }, { "quest_2001", 500, dia(20) }, { "quest_2001", 2000, dia(50) },
  { "quest_2002", 5, gld(1500) }, { "quest_2002", 20, dia(30) }, { "quest_2002", 50, dia(80) },
}
for i, s in ipairs(steps) do
  tbl_quest[i] = { index = i, name = s[1], max = s[2], value = s[3], payload = s[3] }
end

-- Tier rewards for the number of daily (4, 7, 10) and newbie (7) quests collected.
tbl_quest_accumulated = {
  quest_accumulated_101 = { payload = dia(20) },
  quest_accumulated_102 = { payload = dia(40) },
  quest_accumulated_103 = { payload = { { Currency = "DIA", Amount = 60 }, { Currency = "TokenSummonHero", Amount = 1 } } },
  quest_accumulated_newbie_101 = { payload = { { Currency = "DIA", Amount = 100 }, { Item = "hero_102", Amount = 1 } } },
}
