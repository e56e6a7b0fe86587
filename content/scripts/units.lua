-- The battle's units: one MOXA.Unit in the sandbox per hero and per enemy, under "unit_" and
-- the row's id, with its model template ("Viz"), body radius ("Radius") and model scale
-- ("Scale") from tbl_unit_viz. The world instantiates them by that identifier.
require("tbl_hero_base")
require("tbl_enemy_base")
require("tbl_unit_viz")

Units = {}

function Units.Id(id)
  return "unit_" .. id
end

local function insert(sandbox, id, viz)
  local unit = CS.MOXA.Unit()
  unit.Identifier = Units.Id(id)
  unit:SetString("Viz", viz.Viz)
  unit:SetValue("Radius", viz.Radius)
  unit:SetValue("Scale", viz.Scale)
  sandbox:Insert(unit)
end

-- Every hero and enemy; a row without a model is an error of the tables.
function Units.Register()
  local sandbox = CS.MOXA.Sandbox.Instance
  for id, row in pairs(tbl_hero_base) do
    local viz = tbl_unit_viz.hero[row.weapon_type]
    if not viz then error("no unit model for hero " .. id .. " (" .. tostring(row.weapon_type) .. ")") end
    insert(sandbox, id, viz)
  end
  for id in pairs(tbl_enemy_base) do
    local viz = tbl_unit_viz.enemy[id]
    if not viz then error("no unit model for enemy " .. id) end
    insert(sandbox, id, viz)
  end
end
