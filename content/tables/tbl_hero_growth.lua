-- What heroes need and gain by level, per rarity in use (N, S, SS, SSS). Rows "lv1".."lv10".
--   tbl_hero_rarity_part / _coin: parts and gold to raise a hero from that level
--   tbl_hero_levelup_<R>: the factor of each base stat at an out-of-battle level
--   tbl_hero_ingame_levelup_<R>, tbl_hero_ingame_merge_<R>: the same in battle and by merges
local rarities = { N = 1, S = 2, SS = 3, SSS = 4 }
local maxLevel = 10

tbl_hero_rarity_part = {}
tbl_hero_rarity_coin = {}
for lv = 1, maxLevel do
  local parts, coins = {}, {}
  for rarity, rank in pairs(rarities) do
    parts[rarity] = lv * (5 + 5 * rank)
    coins[rarity] = lv * lv * 100 * rank
  end
  tbl_hero_rarity_part["lv" .. lv] = parts
  tbl_hero_rarity_coin["lv" .. lv] = coins
end

local function growth(step)
  local t = {}
  for lv = 1, maxLevel do
    local f = 1 + step * (lv - 1)
    t["lv" .. lv] = { ATK = f, HP = f, CRIT = 1 + step * (lv - 1) / 2 }
  end
  return t
end

for rarity, rank in pairs(rarities) do
  _G["tbl_hero_levelup_" .. rarity] = growth(0.1 * rank)
  _G["tbl_hero_ingame_levelup_" .. rarity] = growth(0.05 * rank)
  _G["tbl_hero_ingame_merge_" .. rarity] = growth(0.5)
end
