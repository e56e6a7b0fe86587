-- Consolation offers by death count: the row whose "value" is the new count is shown after that
-- defeat on the stage ladder.
tbl_death_reward = {
  { value = "3", Currency = "GLD", Amount = 300 },
  { value = "10", Currency = "DIA", Amount = 30 },
  { value = "30", Currency = "DIA", Amount = 100 },
}
