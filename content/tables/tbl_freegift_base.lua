-- Free gifts of the lobby, by id (ids sort as text: "freegift_10" before "freegift_2"): "PlayAd"
-- "no" for the ones taken without an advert; "Max" how often a gift may be taken per UTC day
-- and "CD" the minutes of cool-down after each taking (integer texts); "Payload" what it pays.
-- No gift id is an item template.
tbl_freegift_base = {
  freegift_1 = { id = "freegift_1", PlayAd = "no", Max = "1", CD = "0", Payload = { { Currency = "GLD", Amount = 1000 } } },
  freegift_10 = { id = "freegift_10", PlayAd = "yes", Max = "3", CD = "30", Payload = { { Currency = "DIA", Amount = 20 } } },
  freegift_2 = { id = "freegift_2", PlayAd = "no", Max = "2", CD = "60", Payload = { { Currency = "TokenSkill", Amount = 5 } } },
  freegift_3 = {
    id = "freegift_3", PlayAd = "yes", Max = "2", CD = "120", Payload = { { Currency = "TokenSummonHero", Amount = 1 } },
  },
}
