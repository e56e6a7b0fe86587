-- Consolation offers by death count: the row whose "value" is the new count is shown after that
-- defeat on the stage ladder. "payload" is granted when the popup opens, "upgrade_value" adds
-- training levels, "keystr" names the message in loca_system and "show_prefab" the template
-- opened on the lobby's top canvas when the popup is closed (empty: none).
tbl_death_reward = {
  {
    value = "1",
    payload = { { Currency = "GLD", Amount = 300 } },
    upgrade_value = { { TrainType = "ATK", Value = 5 } },
    keystr = "death_reward_1",
    show_prefab = "Tutorial_Train",
  },
  {
    value = "3",
    payload = { { Currency = "GLD", Amount = 500 }, { Currency = "DIA", Amount = 10 } },
    upgrade_value = { { TrainType = "ATK", Value = 5 }, { TrainType = "HP", Value = 5 } },
    keystr = "death_reward_3",
    show_prefab = "",
  },
  { value = "10", payload = { { Currency = "DIA", Amount = 30 } }, keystr = "death_reward_more", show_prefab = "" },
  { value = "30", payload = { { Currency = "DIA", Amount = 100 } }, keystr = "death_reward_more", show_prefab = "" },
}
