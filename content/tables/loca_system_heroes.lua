-- The hero screens' system texts, added to loca_system.
local texts = {
  upgrade_succeeded = { TW = "升級成功！", EN = "Upgrade complete!" },
  succeeded = { TW = "成功！", EN = "Done!" },
  insufficient_balance = { TW = "資源不足。", EN = "Not enough resources." },
  hero_N = { TW = "普通", EN = "Common" },
  hero_S = { TW = "稀有", EN = "Rare" },
  hero_SS = { TW = "史詩", EN = "Epic" },
  hero_SSS = { TW = "傳說", EN = "Legendary" },
  -- The hero panel's "target" row: the hero's "target" value -> its text.
  hero_target_json = {
    TW = '{"1":"最近的敵人","2":"最遠的敵人","3":"生命最低的敵人"}',
    EN = '{"1":"Nearest enemy","2":"Farthest enemy","3":"Weakest enemy"}',
  },
  hero_overview_info = {
    TW = "三個出戰位置：劍與斧、槍與矛、弓與杖。一鍵裝備會穿上最稀有的武器、英雄與裝備。",
    EN = "Three battle slots: sword and axe, gun and spear, bow and staff. Auto-equip puts on the rarest weapons, heroes and gear.",
  },
  -- Stats of the hero rows, the training kinds and what Get_Item_Data gives.
  target = { TW = "目標", EN = "Target" },
  ATK = { TW = "攻擊", EN = "Attack" },
  HP = { TW = "生命", EN = "Life" },
  CRIT = { TW = "暴擊", EN = "Critical" },
  ATKSPD = { TW = "攻速", EN = "Attack speed" },
  MORALE = { TW = "士氣", EN = "Morale" },
  RHP = { TW = "生命回復", EN = "Regeneration" },
  CRITACC = { TW = "暴擊率", EN = "Critical chance" },
  CRITFAC = { TW = "暴擊傷害", EN = "Critical damage" },
  Double_CRITACC = { TW = "雙倍暴擊率", EN = "Double critical chance" },
  Double_CRITFAC = { TW = "雙倍暴擊傷害", EN = "Double critical damage" },
  Final_ATK = { TW = "最終攻擊", EN = "Final attack" },
  Normal_ATK = { TW = "普通攻擊", EN = "Normal attack" },
}
for key, row in pairs(texts) do
  loca_system[key] = row
end
