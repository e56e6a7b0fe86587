-- Drop tables by name: what a "Drop" entry of a payload, a chest or a summon rolls.
--   Rolls    how many picks (default 1); Entries are picked by Weight, with repeats
--   All      every entry once instead of the picks
--   Entries  payload entries with a Weight; "Drop" names another table, rolled in turn
-- Each table is also a global of its own name: a chest's drop table sits at the path of the
-- chest's id ("tbl_chest1" to "tbl_chest4", tbl_chest_base.lua).
tbl_drop = {
  tbl_chest1 = {
    Rolls = 2,
    Entries = {
      { Weight = 60, Currency = "GLD", Range = { 200, 501 } },
      { Weight = 25, Currency = "DIA", Range = { 5, 16 } },
      { Weight = 10, Currency = "TokenTalent", Amount = 3 },
      { Weight = 5, Currency = "TokenSummonHero", Amount = 1 },
    },
  },
  tbl_chest2 = {
    Rolls = 3,
    Entries = {
      { Weight = 40, Currency = "GLD", Range = { 1000, 2001 } },
      { Weight = 30, Currency = "DIA", Range = { 20, 41 } },
      { Weight = 20, Currency = "TokenSkill", Amount = 5 },
      { Weight = 10, Drop = "tbl_chest1" },
    },
  },
  tbl_chest3 = {
    Rolls = 3,
    Entries = {
      { Weight = 35, Currency = "DIA", Range = { 50, 101 } },
      { Weight = 25, Currency = "TokenAwake", Amount = 2 },
      { Weight = 25, Currency = "TokenSummonHero", Amount = 2 },
      { Weight = 15, Drop = "tbl_chest2" },
    },
  },
  tbl_chest4 = {
    Rolls = 4,
    Entries = {
      { Weight = 30, Currency = "DIA", Range = { 150, 301 } },
      { Weight = 25, Item = "weapon_bow_2", Amount = 1 },
      { Weight = 25, Item = "hero_112", Amount = 1 },
      { Weight = 20, Drop = "tbl_chest3" },
    },
  },
  -- The offline and idle bonus: one of each, always.
  idle_bonus = {
    All = true,
    Entries = {
      { Weight = 1, Currency = "GLD", Range = { 100, 201 } },
      { Weight = 1, Currency = "EXP", Range = { 10, 21 } },
    },
  },
}

for name, t in pairs(tbl_drop) do
  _G[name] = t
end
