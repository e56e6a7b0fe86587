-- Unit stats and combat power (tables/tbl_stat.lua).
require("tbl_stat")

Stat = Stat or {}

local function traitValue(trait, key)
  if trait == nil then return 0 end
  local ok, v = pcall(function() return trait:GetValue(key) end)
  return ok and tonumber(v) or 0
end

-- A scene agent over the unit, carrying its computed values outside any battle. Level and
-- tier -1: the unit's own "LV" and "TIER".
function Stat.InstantiateAgent(trait, level, tier)
  if level == nil or level < 0 then level = math.max(1, traitValue(trait, "LV")) end
  if tier == nil or tier < 0 then tier = math.max(0, traitValue(trait, "TIER")) end
  local name = (trait ~= nil and trait.Identifier) or "Agent"
  local agent = CS.Engine.GameObject(name):GetOrAddComponent(CS.MOXA.Agent)
  agent.Trait = trait
  agent.Status.level = level
  agent.Status.tier = tier
  return agent
end

-- Fills ATK, HP, DEF and CP.
function Stat.Calculate(agent)
  local level = agent.Status.level or 1
  local tier = agent.Status.tier or 0
  local cp = 0
  for _, key in ipairs({ "ATK", "HP", "DEF" }) do
    local base = traitValue(agent.Trait, key)
    if base <= 0 then base = tbl_stat.base[key] end
    local value = base * (1 + tbl_stat.growth[key] * (level - 1)) * (1 + tbl_stat.tier * tier)
    agent:SetValue(key, value)
    cp = cp + value * tbl_stat.cp[key]
  end
  agent:SetValue("CP", math.floor(cp + 0.5))
end
