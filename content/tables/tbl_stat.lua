-- Combat stats of units: the growth per level and the weights of combat power (CP).
--   base     stats of a unit whose template names none
--   growth   fraction of the level-1 stat gained per level above 1
--   tier     fraction gained per ascension tier
--   cp       CP = ATK x cp.ATK + HP x cp.HP + DEF x cp.DEF
tbl_stat = {
  base = { ATK = 10, HP = 100, DEF = 5 },
  growth = { ATK = 0.12, HP = 0.10, DEF = 0.08 },
  tier = 0.25,
  cp = { ATK = 3, HP = 0.5, DEF = 2 },
}
