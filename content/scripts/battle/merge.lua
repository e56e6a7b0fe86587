-- Entry points of the two-sided merge-defense battle. `top` is true for the upper side (the
-- other player), false for the local player's.
--
-- Both lanes play alike: every enemy the client sends (`enemy_create`) is a unit that walks
-- its side's waypoints on its 0.1 s behaviour; each side's line-up holds its lane, hitting the
-- enemy nearest to its base every tick with the line-up's attack. A tick collects first the
-- enemies that reached the base or fell and reports them after its loop (reports make and
-- remove enemies). Later waves send stronger enemies, so sooner or later a base falls.
-- Per-battle state belongs in what gamestart builds: the interpreter outlives every battle.
require("tbl_enemy_base")
require("tbl_hero_base")

MergeBattle = MergeBattle or { generation = 0 }
-- Lane units an enemy walks per second at Speed 1.
MergeBattle.walk = MergeBattle.walk or 1.6

local TICK = 0.1           -- seconds of game time per step of the lanes
local LEVEL_HP = 0.5       -- each level above 1 adds this share of the table's HP
local LINEUP_ATK = 1.0     -- share of a line-up hero's ATK dealt per second
local REACH = 0.2          -- how close to the last waypoint counts as arrived

local function log(text)
  print("<merge.lua> " .. text)
end

local function newBattle()
  MergeBattle.generation = MergeBattle.generation + 1
  local st = {
    generation = MergeBattle.generation,
    enemies = {},                      -- UID -> enemy, both sides
    heroes = { [true] = {}, [false] = {} }, -- units the hero board made
    kills = { [true] = 0, [false] = 0 },
    arrived = { [true] = 0, [false] = 0 },
    seq = 0,                           -- order of creation, for a steady order of reports
  }
  MergeBattle.current = st
  return st
end

local function current()
  return MergeBattle.current or newBattle()
end

local function points(objects)
  local list = {}
  if objects ~= nil then
    for _, o in ipairs(objects) do list[#list + 1] = o.transform.position end
  end
  if #list == 0 then list = { CS.Engine.Vector3(-8, 0, 0), CS.Engine.Vector3(8, 0, 0) } end
  return list
end

-- The line-up's attack per second on a side: its five heroes and what the board made.
local function lineupAttack(top)
  local total = 0
  local hc = CS.HeroController.Instance
  local ids = hc ~= nil and (top and hc.TopHeroIdList or hc.DownHeroIdList) or {}
  for _, id in ipairs(ids) do
    local row = tbl_hero_base[id]
    if row ~= nil then total = total + (row.ATK or 0) end
  end
  for _, h in pairs(current().heroes[top]) do total = total + (h.atk or 0) end
  return total * LINEUP_ATK
end

local function destroy(enemy)
  if enemy.actor ~= nil then
    local g = Stage
    if g ~= nil then pcall(function() g:DestroyActor(enemy.actor) end) end
    enemy.actor = nil
  end
end

local function walk(enemy)
  local actor = enemy.actor
  if actor == nil or enemy.done then return end
  local target = enemy.path[enemy.waypoint]
  local from = actor.Position
  local dx, dz = target.x - from.x, target.z - from.z
  local length = math.sqrt(dx * dx + dz * dz)
  local step = enemy.speed * TICK
  if length <= math.max(step, REACH) then
    actor:Teleport(target, CS.Engine.Quaternion.identity)
    if enemy.waypoint >= #enemy.path then
      enemy.done = true
      return
    end
    enemy.waypoint = enemy.waypoint + 1
    return
  end
  actor:Teleport(CS.Engine.Vector3(from.x + dx / length * step, from.y, from.z + dz / length * step),
    CS.Engine.Quaternion.identity)
end

-- How far along its lane an enemy is: waypoints passed, then nearness to the next.
local function progress(enemy)
  if enemy.actor == nil then return 0 end
  local target = enemy.path[enemy.waypoint]
  local p = enemy.actor.Position
  local dx, dz = target.x - p.x, target.z - p.z
  return enemy.waypoint * 1000 - math.sqrt(dx * dx + dz * dz)
end

local function report(name, record)
  local sc = StageController
  if sc == nil then return end
  local ok, err = pcall(function() sc[name](sc, record) end)
  if not ok then log(name .. ": " .. tostring(err)) end
end

local function tick(st)
  if st.generation ~= MergeBattle.generation then return end
  local arrived, killed = {}, {}
  for _, top in ipairs({ true, false }) do
    local foremost, best = nil, -math.huge
    for _, enemy in pairs(st.enemies) do
      if enemy.top == top and not enemy.reported then
        if enemy.done then
          arrived[#arrived + 1] = enemy
        else
          local p = progress(enemy)
          if p > best or (p == best and enemy.seq < foremost.seq) then foremost, best = enemy, p end
        end
      end
    end
    if foremost ~= nil then
      foremost.hp = foremost.hp - lineupAttack(top) * TICK
      if foremost.actor ~= nil then foremost.actor:SetValue("HPc", math.max(0, foremost.hp)) end
      if foremost.hp <= 0 then killed[#killed + 1] = foremost end
    end
  end
  local bySeq = function(a, b) return a.seq < b.seq end
  table.sort(arrived, bySeq)
  table.sort(killed, bySeq)
  for _, enemy in ipairs(arrived) do
    enemy.reported = true
    st.arrived[enemy.top] = st.arrived[enemy.top] + 1
    report("EnemyReachEnd", enemy.record)
  end
  for _, enemy in ipairs(killed) do
    enemy.reported = true
    st.kills[enemy.top] = st.kills[enemy.top] + 1
    report("EnemyKilled", enemy.record)
  end
  local g = Stage
  if g ~= nil and st.generation == MergeBattle.generation then
    g:ScheduleFunction(function() tick(st) end, TICK)
  end
end

-- The merge-defense battle in a process where gamestart_init has not run.
function gamestart_startup()
end

-- Starts the merge-defense battle when its scene runs, else the stage battle.
MergeBattle.stageStart = MergeBattle.stageStart or gamestart
function gamestart()
  if CS.StagePVP.Instance == nil then
    if MergeBattle.stageStart ~= nil then return MergeBattle.stageStart() end
    return
  end
  local st = newBattle()
  log(string.format("battle %d starts", st.generation))
  Stage:ScheduleFunction(function() tick(st) end, TICK)
end

-- A free board slot, or nil when the board is full.
function position_random(top)
  return nil
end

-- The id of a hero to summon, or nil when none can be.
function hero_create_random(top)
  return nil
end

function hero_create(unit)
  if type(unit) ~= "table" then return end
  local top = unit.isTop == true
  local id = unit.UID or unit.id
  if id == nil then return end
  local row = tbl_hero_base[unit.id or ""] or {}
  current().heroes[top][id] = { atk = unit.ATK or row.ATK or 0 }
end

function enemy_create(unit)
  local g = Stage
  if g == nil or type(unit) ~= "table" or unit.UID == nil then return end
  local st = current()
  local top = unit.isTop == true
  local path = points(top and g.WaypointsTop or g.WaypointsDown)
  local actor = g:InstantiateUnit(Units.Id(unit.id or ""), path[1], CS.Engine.Quaternion.identity)
  if actor == nil then
    log("no unit for enemy " .. tostring(unit.id))
    return
  end
  local hp = (unit.HP or 1) * (1 + LEVEL_HP * math.max(0, (unit.LV or 1) - 1))
  actor:SetValue("HP", hp)
  actor:SetValue("HPc", hp)
  local row = tbl_enemy_base[unit.id or ""] or {}
  st.seq = st.seq + 1
  local enemy = { seq = st.seq, uid = unit.UID, top = top, actor = actor, record = unit, hp = hp, path = path, waypoint = 2,
                  speed = (row.Speed or 1) * MergeBattle.walk, done = false, reported = false }
  if #path < 2 then enemy.waypoint = 1 end
  actor.Behavior = function(a, dt) walk(enemy) end
  st.enemies[unit.UID] = enemy
end

function hero_lv_change(top, heroId, level)
end

-- True when the two units merged.
function hero_merge_obj(top, unitA, unitB)
  return false
end

function hero_remove(top, unitId)
  local st = MergeBattle.current
  if st ~= nil then st.heroes[top == true][unitId] = nil end
end

-- Forgets one enemy; the client asks after its report.
function enemy_remove(top, unitId)
  local st = MergeBattle.current
  if st == nil then return end
  local enemy = st.enemies[unitId]
  if enemy == nil or enemy.top ~= (top == true) then return end
  destroy(enemy)
  st.enemies[unitId] = nil
end

-- Forgets every enemy, reporting none (the arena's time-up).
function enemylist_clear()
  local st = MergeBattle.current
  if st == nil then return end
  for uid, enemy in pairs(st.enemies) do
    destroy(enemy)
    st.enemies[uid] = nil
  end
end

-- Both sides' counts: enemies on the lane, kills and arrivals.
function battleStats()
  local st = MergeBattle.current
  local stats = {}
  for _, top in ipairs({ true, false }) do
    local alive = 0
    if st ~= nil then
      for _, enemy in pairs(st.enemies) do if enemy.top == top then alive = alive + 1 end end
    end
    stats[top and "Top" or "Down"] = { enemies = alive, kills = st and st.kills[top] or 0,
                                       arrived = st and st.arrived[top] or 0 }
  end
  return stats
end
