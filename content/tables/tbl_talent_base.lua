-- The talent tree: rows 1..n in layers; an entry's "link" names the entries it opens once it
-- reaches its "maxlv". Levels live in the account item "talent" (entry id -> level).
tbl_talent_base = {
  { id = "talent_1", index = 1, layer = 1, maxlv = 5, link = { "talent_3" } },
  { id = "talent_2", index = 2, layer = 1, maxlv = 5, link = { "talent_3" } },
  { id = "talent_3", index = 3, layer = 2, maxlv = 10, link = { "talent_4" } },
  { id = "talent_4", index = 4, layer = 3, maxlv = 3 },
}
