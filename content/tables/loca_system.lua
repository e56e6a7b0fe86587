-- System texts by key, one column per interface language.
loca_system = {
  days = { TW = "天", EN = "d " },
  hours = { TW = "時", EN = "h " },
  minutes = { TW = "分", EN = "m " },
  seconds = { TW = "秒", EN = "s" },
  network_error = { TW = "網路連線失敗，請稍後再試。", EN = "The network is unavailable. Please try again later." },
  friend_gift = { TW = "好友的禮物", EN = "A gift from a friend" },
  confirm = { TW = "確定", EN = "OK" },
  cancel = { TW = "取消", EN = "Cancel" },
  insufficient_balance = { TW = "餘額不足。", EN = "You do not have enough." },
  failed = { TW = "失敗了，請稍後再試。", EN = "That did not work. Please try again." },
  succeeded = { TW = "購買成功！", EN = "Done!" },
  isUnlocked = { TW = "已啟用", EN = "Active" },
  isLocked = { TW = "未啟用", EN = "Not active" },
  no_video = { TW = "目前沒有可觀看的影片。", EN = "No video is available right now." },
  data_error = {
    TW = "資料儲存失敗，遊戲將會關閉。",
    EN = "Your progress could not be saved. The game will close.",
  },
  surrender = { TW = "確定要投降嗎", EN = "Give up this battle" },
  stage = { TW = "關卡", EN = "Stage" },
  no_coop_tries = { TW = "今天的合作次數已用完。", EN = "No co-op tries are left today." },
  boss_ogre = { TW = "食人魔", EN = "Ogre" },
  boss_dragon = { TW = "巨龍", EN = "Dragon" },
  death_reward_1 = {
    TW = "別灰心！送你一些金幣，攻擊訓練也提升了 5 級。",
    EN = "Don't give up! Here is some gold, and your attack training rose by 5 levels.",
  },
  death_reward_3 = {
    TW = "再接再厲！送你金幣與鑽石，攻擊與生命訓練各提升 5 級。",
    EN = "Keep going! Here are gold and diamonds, and attack and health training rose by 5 levels each.",
  },
  death_reward_more = { TW = "送你一些鑽石，變得更強再來挑戰吧！", EN = "Here are some diamonds. Grow stronger and try again!" },
  lose_advise_title = { TW = "變強的方法", EN = "How to grow stronger" },
  lose_advise_train = { TW = "訓練", EN = "Training" },
  lose_advise_talent = { TW = "天賦", EN = "Talents" },
  lose_advise_summon = { TW = "召喚", EN = "Summon" },
}

-- The dungeon, team and co-op screens and the opponent search.
loca_system.Normal = { TW = "關卡", EN = "Stages" }
loca_system.dungeon_dia = { TW = "鑽石地城", EN = "Diamond Dungeon" }
loca_system.dungeon_gld = { TW = "金幣地城", EN = "Gold Dungeon" }
loca_system.dungeon_skill = { TW = "技能地城", EN = "Skill Dungeon" }
loca_system.dungeon_tower = { TW = "試煉之塔", EN = "Tower of Trials" }
loca_system.dungeon_element_fire = { TW = "火之洞窟", EN = "Fire Cave" }
loca_system.dungeon_element_water = { TW = "水之洞窟", EN = "Water Cave" }
loca_system.dungeon_element_wind = { TW = "風之洞窟", EN = "Wind Cave" }
loca_system.elemental_caves = { TW = "元素洞窟", EN = "Elemental Caves" }
loca_system.buy_at_shop = { TW = "請至商店購買掃蕩券", EN = "Get the sweep pass at the shop" }
loca_system.no_opponent = { TW = "目前找不到對手，請稍後再試。", EN = "No opponent was found. Please try again later." }
loca_system.team_incomplete = { TW = "隊伍需要五位英雄。", EN = "Your team needs five heroes." }
loca_system.searching = { TW = "搜尋對手中…", EN = "Searching for an opponent..." }
