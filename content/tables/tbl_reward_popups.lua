-- What the lobby's reward popups need beyond the shared tables: the pass rewards, the currency
-- overview, the offline rate, the magic buffs' columns and levels, their items and texts.
local config = {
  -- One reward entry per pass mark (JSON text): stage marks 5 and 10, levels by 100 and by 5.
  PassStageReward5 = { value = '{"Currency":"GLD","Amount":500}' },
  PassStageReward10 = { value = '{"Currency":"DIA","Amount":20}' },
  PassLevelReward100 = { value = '{"Currency":"DIA","Amount":100}' },
  PassLevelReward5 = { value = '{"Currency":"GLD","Amount":300}' },
  -- The wallet balances the overview lists, each with its "loca_system" text.
  CurrencyOverview = {
    value = '[{"Currency":"GLD","Desc":"currency_GLD"},{"Currency":"DIA","Desc":"currency_DIA"},'
      .. '{"Currency":"TokenSummonHero","Desc":"currency_TokenSummonHero"}]',
  },
  -- What a minute away pays per account level.
  OfflineReward = { value = '[{"Currency":"GLD","Amount":"0.5"}]' },
  -- The highest level of a magic buff.
  MagicMaxLevel = { value = 5 },
}
for key, row in pairs(config) do
  tbl_config[key] = row
end

-- The magic buffs: the stat each raises, its percent at level 1 and per further level.
for id, row in pairs({
  magic_101 = { attribute = "ATK", value = 5, value_up = 2 },
  magic_102 = { attribute = "HP", value = 5, value_up = 2 },
  magic_103 = { attribute = "CRIT", value = 2, value_up = 1 },
  magic_104 = { attribute = "GLD", value = 10, value_up = 5 },
  magic_105 = { attribute = "Final_ATK", value = 10, value_up = 3 },
}) do
  for k, v in pairs(row) do tbl_magic_base[id][k] = v end
end
-- The count of activations a buff spends to reach each level.
tbl_magic_lvup = {}
for level = 2, 5 do
  tbl_magic_lvup[level] = { Level = level, Token = level * 2 }
end

for _, id in ipairs({ "shopitem_pass_level", "shopitem_remove_ad", "shopitem_offline_reward_double" }) do
  tbl_shopitem_base[id] = { id = id, Stackable = true, rarity = "N" }
end

for key, row in pairs({
  upgrade_succeeded = { TW = "升級成功！", EN = "Upgrade complete!" },
  accumulated_time = { TW = "累積時間", EN = "Time away" },
  currency_GLD = { TW = "金幣", EN = "Gold" },
  currency_DIA = { TW = "鑽石", EN = "Diamonds" },
  currency_TokenSummonHero = { TW = "召喚券", EN = "Summon tickets" },
  ATK = { TW = "攻擊", EN = "Attack" },
  HP = { TW = "生命", EN = "Health" },
  CRIT = { TW = "爆擊", EN = "Critical" },
  GLD = { TW = "金幣", EN = "Gold" },
}) do
  if loca_system[key] == nil then loca_system[key] = row end
end
