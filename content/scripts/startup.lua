-- The module the boot scene requires first. Loading it pulls in every module that defines the
-- entry points the client calls by name; Startup runs once, right after.
require("game")
require("codex")
require("battle.stage")
require("battle.merge")
require("rules.payload")
require("rules.stat")
require("tbl_account_basis")
require("tbl_config")
require("loca_system")
require("loca_system_heroes")
require("loca_hero_name")
require("tbl_hero_base")
require("tbl_hero_growth")
require("tbl_hero_screens")
require("tbl_item_base")
require("tbl_talent_base")
require("tbl_gear_lvup")
require("tbl_rank")
require("tbl_enemy_base")
require("tbl_dungeon_base")
require("tbl_wave_enemy")
require("rules.train")
require("tbl_drop")
require("tbl_chest_base")
require("tbl_summon")
require("tbl_daily_reward")
require("tbl_quest")
require("tbl_freegift_base")
require("tbl_reward_track")
require("tbl_stage")
require("tbl_death_reward")
require("tbl_turntable")
require("units")
require("tbl_shop")
require("loca_shop")
require("tbl_reward_popups")
require("tbl_mission")
require("loca_system_quests")
require("tbl_growth")

function Startup()
  -- The chest templates: chests are granted by id. The client publishes GameData before it
  -- calls Startup; tools and tests that run the rules alone have none.
  if GameData then
    GameData.TraitLoad("tbl_chest_base")
  end
  -- The battle's units, where the client's classes are there to make them.
  if CS.MOXA and CS.MOXA.Unit then
    Units.Register()
  end
end
