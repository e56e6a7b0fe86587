-- The quest screens' and the main-line mission's system texts, added to loca_system. Mission
-- titles hold "[[[value1]]]" (the goal) and colour tags that turn white once the goal is met.
local texts = {
  accumulated_count = { TW = "累積次數", EN = "Times reached" },
  -- daily
  quest_101 = { TW = "登入遊戲", EN = "Log in" },
  quest_102 = { TW = "擊敗 100 個敵人", EN = "Defeat 100 enemies" },
  quest_103 = { TW = "訓練 5 次", EN = "Train 5 times" },
  quest_104 = { TW = "通過 3 個關卡", EN = "Clear 3 stages" },
  quest_105 = { TW = "召喚 1 次", EN = "Summon once" },
  quest_106 = { TW = "開啟 1 個寶箱", EN = "Open a chest" },
  quest_107 = { TW = "贏得鑽石副本", EN = "Win the diamond dungeon" },
  quest_108 = { TW = "贏得金幣副本", EN = "Win the gold dungeon" },
  quest_109 = { TW = "贏得元素副本", EN = "Win an elemental dungeon" },
  quest_110 = { TW = "贏得技能副本", EN = "Win the skill dungeon" },
  quest_111 = { TW = "守護者出場 3 次", EN = "Call a guardian 3 times" },
  quest_112 = { TW = "贏得 2 場副本", EN = "Win 2 dungeons" },
  -- repeatable
  quest_501 = { TW = "擊敗 1000 個敵人", EN = "Defeat 1000 enemies" },
  quest_502 = { TW = "守護者出場 50 次", EN = "Call a guardian 50 times" },
  quest_503 = { TW = "贏得 10 場副本", EN = "Win 10 dungeons" },
  quest_507 = { TW = "訓練 100 次", EN = "Train 100 times" },
  quest007 = { TW = "開啟 10 個寶箱", EN = "Open 10 chests" },
  -- newbie
  quest_1000 = { TW = "抵達關卡 1-6", EN = "Reach stage 1-6" },
  quest_1001 = { TW = "召喚 5 位英雄", EN = "Summon 5 heroes" },
  quest_1002 = { TW = "強化裝備 5 次", EN = "Upgrade gear 5 times" },
  quest_1003 = { TW = "訓練 10 次", EN = "Train 10 times" },
  quest_1004 = { TW = "擊敗 10 個首領", EN = "Defeat 10 bosses" },
  quest_1005 = { TW = "加入一位好友", EN = "Add a friend" },
  quest_1006 = { TW = "提升天賦 3 級", EN = "Raise talents 3 levels" },
  quest_1007 = { TW = "觀看 3 部影片", EN = "Watch 3 videos" },
  -- the quest panel's segmented quests
  quest_2001 = { TW = "累積擊敗敵人", EN = "Enemies defeated" },
  quest_2002 = { TW = "累積通過副本", EN = "Dungeons cleared" },
  -- the main-line mission
  mission_stage_clear = {
    TW = "通過指定關卡 <color=red>[[[value1]]]</color>",
    EN = "Clear the required stage <color=red>[[[value1]]]</color>",
  },
  mission_kill_enemy = {
    TW = "擊敗 <color=yellow>[[[value1]]]</color> 個敵人",
    EN = "Defeat <color=yellow>[[[value1]]]</color> enemies",
  },
  mission_accumulate_summon_hero = {
    TW = "累積召喚英雄 <color=yellow>[[[value1]]]</color> 次",
    EN = "Summon heroes <color=yellow>[[[value1]]]</color> times",
  },
  mission_accumulate_summon_gear = {
    TW = "累積召喚裝備 <color=yellow>[[[value1]]]</color> 次",
    EN = "Summon gear <color=yellow>[[[value1]]]</color> times",
  },
  mission_accumulate_summon_fairy = {
    TW = "累積召喚精靈 <color=yellow>[[[value1]]]</color> 次",
    EN = "Summon fairies <color=yellow>[[[value1]]]</color> times",
  },
  mission_accumulate_talent = {
    TW = "累積提升天賦 <color=yellow>[[[value1]]]</color> 次",
    EN = "Raise talents <color=yellow>[[[value1]]]</color> times",
  },
  mission_dungeon_dia = { TW = "鑽石副本達到第 <color=yellow>[[[value1]]]</color> 層", EN = "Reach diamond dungeon tier <color=yellow>[[[value1]]]</color>" },
  mission_dungeon_gld = { TW = "金幣副本達到第 <color=yellow>[[[value1]]]</color> 層", EN = "Reach gold dungeon tier <color=yellow>[[[value1]]]</color>" },
  mission_train_ATK = { TW = "訓練攻擊力至 <color=yellow>[[[value1]]]</color> 級", EN = "Train attack to level <color=yellow>[[[value1]]]</color>" },
}
for key, row in pairs(texts) do
  loca_system[key] = row
end
