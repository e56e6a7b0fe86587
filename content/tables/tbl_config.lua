-- Tuning values by key, each in column "value". Values that hold JSON are Lua strings of JSON
-- text (a nested table of one element would read back as that element); payloads are real
-- Lua tables.
tbl_config = {
  -- Tutorial overlay steps: step -> size of the highlighted area.
  Tutorial = {
    value = '{"1":{"width":320,"height":140},"2":{"width":240,"height":240},"3":{"width":600,"height":180}}',
  },
  -- Main-line mission indexes that open a tutorial overlay instead of the reward page.
  TutorialIndex = { value = "3,6" },
  -- Arena score threshold -> chest won.
  WinningChest = { value = '{"0":"tbl_chest1","100":"tbl_chest2","300":"tbl_chest3","600":"tbl_chest4"}' },
  -- Merge-defense wave -> seconds before the next wave.
  WaveSecond = { value = '{"1":30,"2":30,"3":35,"4":35,"5":40,"6":40,"7":45,"8":45,"9":50,"10":60}' },
  -- In-battle hero level -> mana for the next level.
  HeroUpgradeRequiredMana = { value = '{"1":10,"2":20,"3":40,"4":80}' },
  -- Mana a co-op battle starts with.
  CurrentTotalMana = { value = 100 },
  -- Co-op stage -> seconds to wait for the partner.
  CoopWaitTime = { value = '{"1":5,"2":8,"3":10,"4":10,"5":12}' },
  -- Starting level of a hero not owned yet, by rarity; rarities left out start at 1.
  HeroStartUpLv = { value = '{"N":1,"S":1,"SS":2}' },
  -- The wallet of a new account: currency -> amount, with a few tickets of every dungeon.
  NewAccountToken = {
    value = '{"DIA":"1000","GLD":"1500","TokenDungeonTicketDia":"3","TokenDungeonTicketGld":"3",'
      .. '"TokenDungeonTicketElementalFire":"3","TokenDungeonTicketElementalWater":"3",'
      .. '"TokenDungeonTicketElementalWind":"3","TokenDungeonTicketSkill":"3","TokenElementalFire":"0",'
      .. '"TokenElementalWater":"0","TokenElementalWind":"0","TokenGuardianFire":"0","TokenGuardianWater":"0",'
      .. '"TokenGuardianWind":"0","TokenSkill":"0"}',
  },
  NewAccountHero = { value = '{"1":"hero_101","2":"hero_105"}' },
  -- Team position -> starting hero.
  NewAccountHeroPos = { value = '{"1":"hero_101","2":"hero_105"}' },
  -- Equipped starting weapons, by battle slot, and further ones in the bag.
  NewAccountWeapon = { value = '{"1":"weapon_sword_1","2":"weapon_gun_1"}' },
  NewAccountWeaponExt = { value = '{"1":"weapon_bow_1","2":"weapon_axe_1"}' },
  -- Starting towers.
  NewAccountTower = { value = '{"1":"tower_arrow","2":"tower_cannon"}' },
  -- Players per server number.
  PlayerPerServer = { value = 5000 },
  -- Highest training level of each type.
  train_ATK = { value = 100 },
  train_HP = { value = 100 },
  train_RHP = { value = 50 },
  train_CRITACC = { value = 50 },
  train_CRITFAC = { value = 50 },
  train_Double_CRITACC = { value = 30 },
  train_Double_CRITFAC = { value = 30 },
  train_Final_ATK = { value = 20 },
  train_Normal_ATK = { value = 20 },
  -- What 20 watched adverts are worth.
  -- The one-time bonus of an account's first shop purchase.
  AccountShopFirstBuy = { value = '[{"Currency":"DIA","Amount":"200"},{"Item":"hero_101","Amount":"1"}]' },
  -- Refresh adverts of the general shop before the lock-out to midnight, and seconds between two.
  ShopAdTotalPerDay = { value = 2 },
  ShopAdCooldown = { value = 600 },
  AdCollectBonus = { value = { { Currency = "DIA", Amount = 50 }, { Currency = "GLD", Amount = 2000 } } },
  -- The pass holder's daily chest.
  DailyVipChest = { value = { { Currency = "DIA", Amount = 100 }, { Currency = "TokenSummonHero", Amount = 1 } } },
  -- Highest hero level (both level rules) and highest hero skill level.
  HeroMaxLevel = { value = 5 },
  HeroSkillMaxLevel = { value = 3 },
  -- The last stage on which a defeat shows the advice popup.
  DisableLoseAdvise = { value = "1-10" },
  -- Highest copy-token levels of towers, gear and fairies.
  TowerMaxLevel = { value = 5 },
  GearMaxLevel = { value = 5 },
  FairyMaxLevel = { value = 5 },
  -- Stars a player needs, by hero rarity, to ask friends for that hero's parts.
  HeroPartSupportRequired = { value = '{"S":5,"SS":10,"SSS":15}' },
  -- Mana a summon step of the merge-defense battle costs.
  DefaultStepMana = { value = 10 },
  -- Co-op battles a day, without and with a running pass.
  CoopTimesPerDay = { value = 3 },
  CoopTimesPerDayVip = { value = 5 },
}
