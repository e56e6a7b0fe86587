-- Arena tiers by "id": the lowest arena score of the tier ("score"), its K factor ("kkk") and
-- its win bonus ("ccc"). Thresholds rise with the id; the first is 0, so every score has a tier.
tbl_rank = {
  [1] = { id = 1, score = 0, kkk = 40, ccc = 0.5 },
  [2] = { id = 2, score = 1000, kkk = 32, ccc = 0.25 },
  [3] = { id = 3, score = 1500, kkk = 24, ccc = 0.1 },
  [4] = { id = 4, score = 2000, kkk = 16, ccc = 0 },
}
