-- Free gifts of the shop: "PlayAd" "no" for the ones taken without an advert; "Max" is how
-- often a gift may be taken per period (integer text); "Payload" what it pays.
tbl_freegift_base = {
  freegift_101 = { id = "freegift_101", PlayAd = "no", Max = "1", Payload = { { Currency = "GLD", Amount = 1000 } } },
  freegift_102 = { id = "freegift_102", PlayAd = "yes", Max = "3", Payload = { { Currency = "DIA", Amount = 20 } } },
  freegift_103 = { id = "freegift_103", PlayAd = "yes", Max = "2", Payload = { { Currency = "TokenSummonHero", Amount = 1 } } },
  freegift_104 = { id = "freegift_104", PlayAd = "no", Max = "2", Payload = { { Currency = "TokenSkill", Amount = 5 } } },
}
