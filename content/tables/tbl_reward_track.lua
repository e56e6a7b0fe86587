-- The reward tracks, by threshold as text; "key" is the same number. The arena track pays at
-- arena scores as the battles write them ("value" in the free lane, "BattlePass" in the pass
-- lane, "" for none), the star track at star counts.
local function gld(n) return { { Currency = "GLD", Amount = n } } end
local function dia(n) return { { Currency = "DIA", Amount = n } } end

tbl_arena_score = {}
for _, r in ipairs({
  { 20, gld(1000), dia(20) },
  { 60, dia(20), "" },
  { 100, dia(40), { { Currency = "TokenSummonHero", Amount = 1 } } },
}) do
  tbl_arena_score[tostring(r[1])] = { key = r[1], value = r[2], BattlePass = r[3] }
end

tbl_star = {}
for _, r in ipairs({
  { 10, gld(500) },
  { 20, gld(1500) },
  { 30, dia(30) },
}) do
  tbl_star[tostring(r[1])] = { key = r[1], value = r[2] }
end
