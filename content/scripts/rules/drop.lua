-- Drop tables: weighted picks of payload entries (tables/tbl_drop.lua).
require("tbl_drop")

Drop = Drop or {}

local MAX_DEPTH = 8

-- A drop table by name: a row of tbl_drop, or the table at that dotted path of the globals.
local function find(name)
  if type(name) ~= "string" then return nil end
  if tbl_drop[name] then return tbl_drop[name] end
  local t = _G
  for part in string.gmatch(name, "[^.]+") do
    if type(t) ~= "table" then return nil end
    t = rawget(t, part)
  end
  return type(t) == "table" and t or nil
end

local function copyEntry(e)
  local out = {}
  for k, v in pairs(e) do
    if k ~= "Weight" then
      if type(v) == "table" then
        local t = {}
        for i, x in pairs(v) do t[i] = x end
        v = t
      end
      out[k] = v
    end
  end
  return out
end

-- The weight of an entry under the odds modifiers: a factor per item, currency, tracker or
-- drop name.
local function weightOf(e, odds)
  local w = tonumber(e.Weight) or 0
  if odds then
    local key = e.Item or e.Currency or e.Tracker or e.Drop
    local f = key and tonumber(odds[key])
    if f then w = w * f end
  end
  return w > 0 and w or 0
end

local function pick(entries, odds)
  local total = 0
  for _, e in ipairs(entries) do total = total + weightOf(e, odds) end
  if total <= 0 then return nil end
  local r = math.random() * total
  for _, e in ipairs(entries) do
    r = r - weightOf(e, odds)
    if r < 0 then return e end
  end
  return entries[#entries]
end

local roll

-- Appends an entry, or what its drop table gives for a "Drop" entry.
local function emit(out, e, odds, dropAll, depth)
  if e.Drop ~= nil then
    local nested = find(e.Drop)
    if nested and depth < MAX_DEPTH then
      for _, x in ipairs(roll(nested, odds, dropAll, depth + 1)) do out[#out + 1] = x end
    end
  else
    out[#out + 1] = copyEntry(e)
  end
end

roll = function(dropTable, odds, dropAll, depth)
  local out = {}
  if type(dropTable) == "string" then dropTable = find(dropTable) end
  if type(dropTable) ~= "table" or type(dropTable.Entries) ~= "table" then return out end
  if dropAll or dropTable.All then
    for _, e in ipairs(dropTable.Entries) do emit(out, e, odds, dropAll, depth) end
    return out
  end
  for _ = 1, tonumber(dropTable.Rolls) or 1 do
    local e = pick(dropTable.Entries, odds)
    if e then emit(out, e, odds, dropAll, depth) end
  end
  return out
end

-- dropTable: a row of tbl_drop (or its name); dropAll: every entry once instead of the
-- weighted rolls. A payload of concrete entries.
function Drop.Roll(dropTable, oddsModifiers, dropAll)
  return roll(dropTable, oddsModifiers, dropAll, 0)
end
