-- Payload rules: resolving drops, folding entries together, and what happens around a grant.
require("rules.drop")

Payload = Payload or {}

local function isArrayEntry(k, v)
  return math.type(k) == "integer" and type(v) == "table"
end

local function entries(payload)
  local list = {}
  if type(payload) ~= "table" then return list end
  for i = 1, #payload do
    local e = payload[i]
    if type(e) == "table" then list[#list + 1] = e end
  end
  return list
end

-- Currencies and trackers added without an "Op" or "Range" fold into one entry per key;
-- everything else stays as it is, in order.
local function foldable(e)
  return e.Item == nil and e.Drop == nil and e.StratumTag == nil and e.Op == nil and e.Range == nil
      and (e.Currency ~= nil or e.Tracker ~= nil)
end

-- Replaces every "Drop" entry, in place, by what its drop table rolls.
function Payload.Resolve(payload, oddsModifiers, dropAll)
  if type(payload) ~= "table" then return end
  local out = {}
  for _, e in ipairs(entries(payload)) do
    if e.Drop ~= nil then
      for _, x in ipairs(Drop.Roll(e.Drop, oddsModifiers, dropAll)) do out[#out + 1] = x end
    else
      out[#out + 1] = e
    end
  end
  for k, v in pairs(payload) do
    if isArrayEntry(k, v) then payload[k] = nil end
  end
  for i, e in ipairs(out) do payload[i] = e end
end

-- A new payload with the amounts of the same currency or tracker summed.
function Payload.Aggregate(payload)
  local out, at = {}, {}
  for _, e in ipairs(entries(payload)) do
    if foldable(e) then
      local key = (e.Tracker and ("T:" .. e.Tracker)) or ("C:" .. e.Currency)
      local i = at[key]
      if i then
        out[i].Amount = (tonumber(out[i].Amount) or 0) + (tonumber(e.Amount) or 0)
      else
        local copy = {}
        for k, v in pairs(e) do copy[k] = v end
        out[#out + 1] = copy
        at[key] = #out
      end
    else
      out[#out + 1] = e
    end
  end
  return out
end

-- dstPayload with srcPayload's entries folded in.
function Payload.Merge(dstPayload, srcPayload)
  local all = {}
  for _, e in ipairs(entries(dstPayload)) do all[#all + 1] = e end
  for _, e in ipairs(entries(srcPayload)) do all[#all + 1] = e end
  return Payload.Aggregate(all)
end

-- Drops still in a payload when it is granted are rolled then.
function Payload.PreGrantOp(payload)
  for _, e in ipairs(entries(payload)) do
    if e.Drop ~= nil then
      local copy = {}
      for i, x in ipairs(entries(payload)) do copy[i] = x end
      Payload.Resolve(copy, nil, false)
      return copy
    end
  end
  return payload
end

-- Days of a pass item: its grant moves the pass end ("BattlePass") that far past the later of
-- now and the current end.
local passDays = { shopitem_pass7 = 7, shopitem_pass30 = 30 }

-- Unix seconds of a UTC date text "yyyy-MM-dd HH:mm:ss" (nil for anything else).
local function unixSeconds(text)
  local y, mo, d, h, mi, s = tostring(text or ""):match("^(%d+)-(%d+)-(%d+) (%d+):(%d+):(%d+)$")
  if not y then return nil end
  y, mo, d = tonumber(y), tonumber(mo), tonumber(d)
  if mo <= 2 then y = y - 1 end
  local era = y // 400
  local yoe = y - era * 400
  local doy = (153 * (mo + (mo > 2 and -3 or 9)) + 2) // 5 + d - 1
  local doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
  local days = era * 146097 + doe - 719468
  return days * 86400 + tonumber(h) * 3600 + tonumber(mi) * 60 + tonumber(s)
end

local function extendPass(days)
  if not (GameData and Global) then return end
  local now = math.floor(Global.GetTodayDate())
  local current = unixSeconds(GameData.GetProfile("BattlePass")) or 0
  local from = math.max(now, current)
  GameData.SetProfile("BattlePass", os.date("!%Y-%m-%d %H:%M:%S", from + days * 86400))
end

-- The reward page lists each currency and tracker once; pass items extend the pass.
function Payload.PostGrantOp(grantedPayload)
  for _, e in ipairs(entries(grantedPayload)) do
    local days = passDays[e.Item]
    if days then
      for _ = 1, math.max(1, math.floor(tonumber(e.Amount) or 1)) do extendPass(days) end
    end
  end
  return Payload.Aggregate(grantedPayload)
end

function Payload.Create(srcPayload)
  local out = {}
  for i, e in ipairs(entries(srcPayload)) do
    local copy = {}
    for k, v in pairs(e) do copy[k] = v end
    out[i] = copy
  end
  return out
end

function Payload.AppendItem(payload, identifier, quantity)
  payload = payload or {}
  payload[#payload + 1] = { Item = identifier, Amount = quantity }
  return payload
end

function Payload.AppendTracker(payload, tracker, quantity, visible)
  payload = payload or {}
  payload[#payload + 1] = { Tracker = tracker, Amount = quantity, Hidden = not visible or nil }
  return payload
end

function Payload.IsVisible(payload)
  return Payload.VisibleCount(payload) > 0
end

function Payload.VisibleCount(payload)
  local n = 0
  for _, e in ipairs(entries(payload)) do
    if not e.Hidden and e.Tracker == nil then n = n + 1 end
  end
  return n
end

-- The first visible entry's amount.
function Payload.Quantity(payload)
  for _, e in ipairs(entries(payload)) do
    if not e.Hidden and e.Tracker == nil then return tonumber(e.Amount) or 0 end
  end
  return 0
end

-- The first visible entry's icon name: the currency code, the item id or the drop name.
function Payload.Icon(payload)
  for _, e in ipairs(entries(payload)) do
    if not e.Hidden and e.Tracker == nil then return e.Currency or e.Item or e.Drop or "" end
  end
  return ""
end

-- Drops rank above items, items above currencies.
function Payload.Rarity(payload)
  local r = 0
  for _, e in ipairs(entries(payload)) do
    local v = (e.Drop and 3) or (e.Item and 2) or (e.Currency and 1) or 0
    if v > r then r = v end
  end
  return r
end
