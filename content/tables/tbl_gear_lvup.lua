-- Copies ("QTY") a weapon or a piece of gear spends to reach each level.
tbl_gear_lvup = {}
for level = 2, 10 do
  tbl_gear_lvup[level] = { Level = level, Token = level }
end
