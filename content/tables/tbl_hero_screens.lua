-- What the hero list's upgrades cost, and the hero skills.
--   tbl_hero_lvup: by the level reached (integer keys), the elemental tokens it costs
--   tbl_hero_skillup: by "Level" reached, the spare copies ("QTY") it takes
--   tbl_skill_base: the hero skills; "value1".."value3" and their growth per level "_up" fill
--     the "[[[value1]]]" .. markers of the skill's text in loca_skill_description
tbl_hero_lvup = {
  [2] = { Token = 10 },
  [3] = { Token = 20 },
  [4] = { Token = 40 },
  [5] = { Token = 80 },
}

tbl_hero_skillup = {
  { Level = 2, Token = 2 },
  { Level = 3, Token = 4 },
}

local function skill(id, value1, value1_up, value2, value2_up)
  return { id = id, value1 = value1, value1_up = value1_up, value2 = value2 or 0, value2_up = value2_up or 0 }
end

tbl_skill_base = {
  skill_slash = skill("skill_slash", 120, 20),
  skill_blaze = skill("skill_blaze", 200, 40, 3, 1),
  skill_guard = skill("skill_guard", 10, 2),
  skill_cleave = skill("skill_cleave", 150, 30),
  skill_volley = skill("skill_volley", 5, 1),
  skill_thunder = skill("skill_thunder", 260, 50, 2, 0),
  skill_focus = skill("skill_focus", 8, 2),
  skill_lance = skill("skill_lance", 180, 35),
  skill_gale = skill("skill_gale", 140, 25, 4, 1),
  skill_mend = skill("skill_mend", 6, 1),
  skill_meteor = skill("skill_meteor", 300, 60, 5, 1),
}

loca_skill_description = {
  skill_slash = { TW = "斬擊造成 [[[value1]]]% 傷害。", EN = "A slash for [[[value1]]]% damage." },
  skill_blaze = {
    TW = "烈焰造成 [[[value1]]]% 傷害，持續 [[[value2]]] 秒。",
    EN = "Flames deal [[[value1]]]% damage for [[[value2]]] s.",
  },
  skill_guard = { TW = "防禦提升 [[[value1]]]%。", EN = "Defence rises by [[[value1]]]%." },
  skill_cleave = { TW = "橫劈造成 [[[value1]]]% 傷害。", EN = "A cleave for [[[value1]]]% damage." },
  skill_volley = { TW = "連射 [[[value1]]] 發。", EN = "A volley of [[[value1]]] shots." },
  skill_thunder = {
    TW = "雷擊造成 [[[value1]]]% 傷害，暈眩 [[[value2]]] 秒。",
    EN = "Lightning deals [[[value1]]]% damage and stuns for [[[value2]]] s.",
  },
  skill_focus = { TW = "暴擊率提升 [[[value1]]]%。", EN = "Critical chance rises by [[[value1]]]%." },
  skill_lance = { TW = "突刺造成 [[[value1]]]% 傷害。", EN = "A thrust for [[[value1]]]% damage." },
  skill_gale = {
    TW = "疾風造成 [[[value1]]]% 傷害，擊退 [[[value2]]] 格。",
    EN = "A gale deals [[[value1]]]% damage and pushes back [[[value2]]] steps.",
  },
  skill_mend = { TW = "每秒回復 [[[value1]]]% 生命。", EN = "Heals [[[value1]]]% of life each second." },
  skill_meteor = {
    TW = "隕石造成 [[[value1]]]% 傷害，燃燒 [[[value2]]] 秒。",
    EN = "A meteor deals [[[value1]]]% damage and burns for [[[value2]]] s.",
  },
}
