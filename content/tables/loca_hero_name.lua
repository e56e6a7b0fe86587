-- Hero names by hero id, one column per interface language.
loca_hero_name = {
  hero_101 = { TW = "見習劍士", EN = "Squire" },
  hero_102 = { TW = "烈焰劍聖", EN = "Blade of Embers" },
  hero_103 = { TW = "伐木斧手", EN = "Woodcutter" },
  hero_104 = { TW = "裂地戰斧", EN = "Earthsplitter" },
  hero_105 = { TW = "火槍手", EN = "Musketeer" },
  hero_106 = { TW = "雷鳴神射", EN = "Thunder Gunner" },
  hero_107 = { TW = "長槍衛兵", EN = "Pike Guard" },
  hero_108 = { TW = "龍騎槍兵", EN = "Dragon Lancer" },
  hero_109 = { TW = "林間獵人", EN = "Forest Hunter" },
  hero_110 = { TW = "風之弓手", EN = "Wind Archer" },
  hero_111 = { TW = "學徒法師", EN = "Apprentice Mage" },
  hero_112 = { TW = "星辰賢者", EN = "Star Sage" },
}
