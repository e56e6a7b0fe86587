-- Dungeon levels of each mode, by level number: "token_reward" is what a won (or swept)
-- level pays in each of the mode's reward currencies.
local function levels(first, step, count)
  local t = {}
  for lv = 1, count do t[lv] = { token_reward = first + step * (lv - 1) } end
  return t
end

tbl_dungeon_dia_base = levels(50, 25, 10)
tbl_dungeon_gld_base = levels(5000, 2500, 10)
tbl_dungeon_element_fire_base = levels(20, 10, 10)
tbl_dungeon_element_water_base = levels(20, 10, 10)
tbl_dungeon_element_wind_base = levels(20, 10, 10)
tbl_dungeon_skill_base = levels(10, 5, 10)
-- The tower has no ticket and pays no currency: its levels only count.
tbl_dungeon_tower_base = levels(0, 0, 30)
