-- Entry points of the stage battle and its buttons. Per-battle state belongs in what gamestart
-- builds: the interpreter outlives every battle scene.
--
-- The stage battle: the team (heroes at "POS" 1..3) stands on the left, the stage's monsters
-- walk in along the lanes, everyone hits the nearest living foe, the dead leave and each kill
-- pays. Every tenth stage ends with a boss on a countdown. A cleared stage advances the ladder
-- and restores the lobby's battle; the countdown at 0 or a wiped team loses. Dungeon modes
-- fight three waves and end with Win or Lose.
require("tbl_stage")
require("tbl_enemy_base")

StageBattle = StageBattle or { generation = 0 }

local TICK = 0.25 -- seconds of game time per step of the fight
local HERO_RANGE, MONSTER_RANGE = 6, 1.5
local HERO_COOLDOWN, MONSTER_COOLDOWN = 0.5, 1.0
local MONSTER_ATK_SCALE = 0.25 -- a chapter's enemies hit this hard, times the chapter
local BOSS_HP_SCALE, BOSS_ATK_SCALE = 0.6, 0.5 -- a boss, besides
local ACTOR_MASK = 128 -- layer Actor
local LAST_STAGE = "5-10"
local WAVES = 3
local SKILL_COOLDOWN = 8 -- seconds a used skill waits
local SKILL_FACTOR = 2 -- a skill hits this many times the hero's attack
local GUARDIAN_CHARGE = 1 -- guardian charge per step, up to 100
local GUARDIAN_FACTOR = 3 -- the guardian hits every enemy this many times the best attack
local BURN_EVERY = 4 -- every so many hero hits leave a burn (shown with its icon)

local function log(text)
  print("<stage.lua> " .. text)
end

local function parseStage(stage)
  local c, s = string.match(stage or "", "^(%d+)-(%d+)$")
  if not c then return 1, 1 end
  return tonumber(c), tonumber(s)
end

-- The stage after c-s: the next of ten, then the first of the next chapter; the last stays.
function StageBattle.NextStage(stage)
  local c, s = parseStage(stage)
  local nextStage = s >= 10 and string.format("%d-1", c + 1) or string.format("%d-%d", c, s + 1)
  return tbl_stage[nextStage] and nextStage or LAST_STAGE
end

local function isNormal()
  return CS.Global.CurrentGameMode == CS.GameMode.Normal
end

local function alive(unit)
  return unit.actor ~= nil and unit.hp > 0
end

local function setHp(unit, hp)
  unit.hp = hp
  if unit.actor ~= nil then
    unit.actor:SetValue("HPc", hp)
  end
end

-- The battle HUD of the scene, when it has one.
local function hud()
  local h = CombatHUD
  if h == nil then return nil end
  return h
end

local function showText(unit, text, style)
  local h = hud()
  if h ~= nil and unit.actor ~= nil then
    h:InsertText(unit.actor, "", text, style)
  end
end

-- The burn: a status effect that only shows, with its icon, for two seconds.
local function burnAffix()
  if StageBattle.burn == nil and CS.MOXA and CS.MOXA.Affix then
    local burn = CS.MOXA.Affix()
    burn.Identifier = "stage_burn"
    burn:SetProperty("Icon", "affix_burn")
    burn:SetProperty("TTL", 2)
    CS.MOXA.Sandbox.Instance:Insert(burn)
    StageBattle.burn = burn
  end
  return StageBattle.burn
end

local function makeUnit(g, id, pos, side, stats)
  local actor = g:InstantiateUnit(Units.Id(id), pos, CS.Engine.Quaternion.identity)
  if actor == nil then
    log("no unit " .. id)
    return nil
  end
  local unit = { id = id, actor = actor, side = side, cooldown = 0, lane = nil, waypoint = 1 }
  if stats == nil then
    Stat.Calculate(actor)
  else
    for key, value in pairs(stats) do actor:SetValue(key, value) end
  end
  unit.atk = actor:GetValue("ATK")
  unit.def = actor:GetValue("DEF")
  unit.maxHp = actor:GetValue("HP")
  setHp(unit, unit.maxHp)
  return unit
end

local function position(unit)
  return unit.actor.Position
end

local function distance(a, b)
  local p, q = position(a), position(b)
  local dx, dz = p.x - q.x, p.z - q.z
  return math.sqrt(dx * dx + dz * dz)
end

-- The nearest living foe: the actors the world finds round the unit first, else every foe.
local function nearestFoe(g, st, unit, range)
  local foes = unit.side == "hero" and st.monsters or st.heroes
  local byActor = {}
  for _, f in ipairs(foes) do
    if alive(f) then byActor[f.actor] = f end
  end
  local best, bestDistance = nil, math.huge
  local ok, found = pcall(function() return g:EnumerateActors(position(unit), range, ACTOR_MASK) end)
  if ok and found ~= nil then
    for i = 0, found.Count - 1 do
      local f = byActor[found[i]]
      if f ~= nil then
        local d = distance(unit, f)
        if d < bestDistance then best, bestDistance = f, d end
      end
    end
  end
  if best == nil then
    for _, f in pairs(byActor) do
      local d = distance(unit, f)
      if d < bestDistance then best, bestDistance = f, d end
    end
  end
  return best, bestDistance
end

local function remove(g, list, unit)
  for i, u in ipairs(list) do
    if u == unit then
      table.remove(list, i)
      break
    end
  end
  if unit.actor ~= nil then
    g:DestroyActor(unit.actor)
    unit.actor = nil
  end
end

local function call(g, name, ...)
  local ok, fn = pcall(function() return g[name] end)
  if ok and fn ~= nil then
    fn(g, ...)
  end
end

local function killed(g, st, monster)
  local at = monster.actor and position(monster) or CS.Engine.Vector3(0, 0, 0)
  remove(g, st.monsters, monster)
  st.kills = st.kills + 1
  if monster.boss then
    call(g, "SlowMotion")
    call(g, "ShowGameObject", string.format(
      '{"PrefabName": "Turntable", "EnemyDeadPosition": {"x": %.2f, "y": %.2f, "z": %.2f}, ' ..
      '"EndPosition": {"x": 0, "y": 2, "z": 0}, "Reward": "GLD", "RewardPosition": %d, "Tbl": "tbl_turntable", ' ..
      '"ItemName": "icon_gold", "ItemValue": "%d"}', at.x, at.y, at.z, 45 * (st.kills % 8) + 22, st.row.gold))
    call(g, "BossDie")
    call(g, "BossExit")
  end
  g:CurrencyReward("GLD", st.row.gold)
  g:CurrencyReward("EXP", st.row.exp)
  g:EnemyDie()
end

local function hit(g, st, attacker, target, factor)
  local damage = math.max(1, attacker.atk * (factor or 1) - target.def * 0.5)
  StageDungeon.Damage(g, attacker, damage)
  setHp(target, target.hp - damage)
  if hud() ~= nil then
    local style = (factor or 1) > 1 and CS.CombatHUD.TextStyle.Critical or CS.CombatHUD.TextStyle.Damage
    showText(target, tostring(math.floor(damage)), style)
  end
  if attacker.side == "hero" and target.actor ~= nil then
    st.heroHits = (st.heroHits or 0) + 1
    if st.heroHits % BURN_EVERY == 0 and burnAffix() ~= nil and not target.actor:HasAffix("stage_burn") then
      target.actor:CreateAffix("stage_burn", {}, attacker.actor)
    end
  end
  if attacker.boss then call(g, "BossAttackHit", (st.heroHits or 0) % 2 + 1) end
  if target.boss then call(g, "BossHit", 0) end
  if target.boss then g:UpdateHpBar(target.maxHp, math.max(0, target.hp)) end
  if target.hp <= 0 then
    if target.side == "monster" then
      killed(g, st, target)
    else
      remove(g, st.heroes, target)
    end
  end
end

local function monsterStats(st, id)
  local row = tbl_enemy_base[id]
  local scale = st.chapter
  local hp, atk = row.HP * scale, row.ATK * MONSTER_ATK_SCALE * scale
  if row.boss then hp, atk = hp * BOSS_HP_SCALE, atk * BOSS_ATK_SCALE end
  return { HP = hp, ATK = atk, DEF = 0, Speed = row.Speed }
end

local function lanePoints(g, boss)
  local starts = boss and g.BossStartPosDict or g.StartPosDict
  local ends = boss and g.BossEndPosDict or g.EndPosDict
  local lanes = {}
  for n, points in pairs(starts) do
    if #points > 0 then
      lanes[#lanes + 1] = { start = points[1], finish = (ends[n] and ends[n][1]) or points[1] }
    end
  end
  if #lanes == 0 then
    lanes[1] = { start = CS.Engine.Vector3(14, 0, 0), finish = CS.Engine.Vector3(2, 0, 0) }
  end
  return lanes
end

local function spawn(g, st, id, boss)
  local lanes = lanePoints(g, boss)
  local lane = lanes[(st.spawned % #lanes) + 1]
  local unit = makeUnit(g, id, lane.start, "monster", monsterStats(st, id))
  st.spawned = st.spawned + 1
  if unit == nil then return end
  unit.boss = boss
  unit.lane = lane
  unit.speed = tbl_enemy_base[id].Speed
  st.monsters[#st.monsters + 1] = unit
  if boss then
    call(g, "BossEnter")
    g:UpdateHpBar(unit.maxHp, unit.hp)
    -- The boss's ragdoll answers the boss signals from its shoot points.
    call(g, "ShowFxAtPos", unit.actor.gameObject, "BossRagdoll", "ShootPoints")
    local at = position(unit)
    call(g, "ShowGameObject", string.format(
      '{"PrefabName": "FakeTalkingBox", "Content": "None shall pass!", "OneWordDuration": 0.1, "DisplayTime": 2, ' ..
      '"TargetPosition": {"x": %.2f, "y": %.2f, "z": %.2f}, "Direction": "left"}', at.x, at.y + 3, at.z))
  end
end

-- A monster walks its lane until a hero is in reach.
local function walk(unit)
  local from = position(unit)
  local to = unit.lane.finish
  local dx, dz = to.x - from.x, to.z - from.z
  local length = math.sqrt(dx * dx + dz * dz)
  if length < 0.01 then return end
  local step = math.min(length, unit.speed * TICK)
  unit.actor:Teleport(CS.Engine.Vector3(from.x + dx / length * step, from.y, from.z + dz / length * step),
    CS.Engine.Quaternion.identity)
end

local function finish(g, st, won)
  if st.over then return end
  st.over = true
  if not isNormal() then
    if won then g:Win() else g:Lose() end
    return
  end
  if won then
    local nextStage = StageBattle.NextStage(st.stage)
    log(string.format("stage %s won", st.stage))
    g:StageClear(st.stage)
    g:UpdateStage(nextStage, 10)
    g:RestoreNormalGame()
  else
    local left = st.monsters[1]
    log(string.format("stage %s lost: %d heroes, %d enemies (%s at %.0f)", st.stage, #st.heroes, #st.monsters,
      left and left.id or "-", left and left.hp or 0))
    g:Lose()
  end
end

local function step(g, st)
  for _, unit in ipairs(st.heroes) do unit.cooldown = math.max(0, unit.cooldown - TICK) end
  for _, unit in ipairs(st.monsters) do unit.cooldown = math.max(0, unit.cooldown - TICK) end
  -- Heroes first: they hold the line.
  for _, hero in ipairs({ table.unpack(st.heroes) }) do
    if alive(hero) and hero.cooldown <= 0 then
      local foe, d = nearestFoe(g, st, hero, HERO_RANGE * 4)
      if foe ~= nil and d <= HERO_RANGE then
        hero.cooldown = HERO_COOLDOWN
        hit(g, st, hero, foe)
      end
    end
  end
  for _, monster in ipairs({ table.unpack(st.monsters) }) do
    if alive(monster) then
      local foe, d = nearestFoe(g, st, monster, MONSTER_RANGE * 4)
      if foe ~= nil and d <= MONSTER_RANGE then
        if monster.cooldown <= 0 then
          monster.cooldown = MONSTER_COOLDOWN
          hit(g, st, monster, foe)
        end
      else
        walk(monster)
      end
    end
  end
end

local function spawnNext(g, st)
  if st.toSpawn > 0 then
    local monsters = st.row.monsters
    spawn(g, st, monsters[(st.spawned % #monsters) + 1], false)
    st.toSpawn = st.toSpawn - 1
  elseif st.row.boss ~= nil and not st.bossSent then
    st.bossSent = true
    call(g, "BossShow")
    spawn(g, st, st.row.boss, true)
    g:Countdown(1, st.row.countdown)
    st.countdownStarted = true
  end
end

local function waveOver(st)
  return st.toSpawn == 0 and (st.row.boss == nil or st.bossSent) and #st.monsters == 0
end

local function tick(g, st)
  if st.over or st.generation ~= StageBattle.generation then return end
  st.clock = st.clock + TICK
  if st.clock >= st.nextSpawn then
    spawnNext(g, st)
    st.nextSpawn = st.clock + 1.0
  end
  step(g, st)
  g.GuardianAttackPowerTotal = math.min(100, g.GuardianAttackPowerTotal + GUARDIAN_CHARGE)
  if st.auto then StageBattle.AutoSkill(st) end
  if #st.heroes == 0 then return finish(g, st, false) end
  if st.countdownStarted and g.CurrentCountdown <= 0 and #st.monsters > 0 then return finish(g, st, false) end
  if waveOver(st) then
    if isNormal() then return finish(g, st, true) end
    st.wave = st.wave + 1
    StageDungeon.WaveCleared(g)
    if st.wave > WAVES then return finish(g, st, true) end
    g:UpdateStage(tostring(st.wave), WAVES)
    st.toSpawn = st.row.count
    st.spawned = 0
  end
  g:ScheduleFunction(function() tick(g, st) end, TICK)
end

local function readTeam(g, st)
  if StageDungeon.ReadTeam(g, st, makeUnit) then return end
  for pos = 1, 3 do
    local id = CS.HeroData.GetPosHero(pos)
    if id ~= nil then
      local hero = makeUnit(g, id, CS.Engine.Vector3(0, 0, (pos - 2) * 2), "hero", nil)
      if hero ~= nil then st.heroes[#st.heroes + 1] = hero end
    end
  end
end

function gamestart()
  local g = GameStart
  if g == nil then return end
  StageBattle.generation = StageBattle.generation + 1
  local stage = g.GameStartCurrentStage
  if tbl_stage[stage] == nil then stage = "1-1" end
  local chapter, number = parseStage(stage)
  local st = {
    generation = StageBattle.generation,
    stage = stage,
    chapter = chapter,
    row = tbl_stage[stage],
    heroes = {},
    monsters = {},
    toSpawn = tbl_stage[stage].count,
    spawned = 0,
    kills = 0,
    clock = 0,
    nextSpawn = 0,
    wave = 1,
    over = false,
  }
  StageBattle.current = st
  if isNormal() then
    g:ChangeBg(st.row.bg)
    g:UpdateStage(stage, 10)
  else
    if st.toSpawn == 0 then st.toSpawn = 3 end
    st.row = { monsters = st.row.monsters, count = st.toSpawn, gold = st.row.gold, exp = st.row.exp }
    g:UpdateStage("1", WAVES)
  end
  readTeam(g, st)
  if #st.heroes == 0 then
    log("no hero in the team")
    return
  end
  StageBattle.BuildSkills(st)
  log(string.format("stage %s: %d heroes, number %d", stage, #st.heroes, number))
  g:ScheduleFunction(function() tick(g, st) end, TICK)
end

-- The merge-defense battle in a process where gamestart_init has not run.
function gamestart_startup()
end

-- Ends the running battle: its timers find a newer generation and stop.
function all_stop()
  StageBattle.generation = StageBattle.generation + 1
  StageBattle.current = nil
end

-- The skill buttons: three skills per hero position ("<hero>_skill1".."3"), the fourth empty.
function StageBattle.BuildSkills(st)
  local panel = AutoAttackControl
  st.skills = {}
  if panel == nil then return end
  st.auto = panel.IsAutoAttack
  for pos = 1, 3 do
    local ids = panel["HeroSkillId" .. pos]
    local hero = st.heroes[pos]
    for order = 1, 4 do
      local id = ""
      if hero ~= nil and order <= 3 then
        id = hero.id .. "_skill" .. order
        st.skills[id] = { hero = hero, order = order }
      end
      ids[order] = id
    end
  end
  panel:BuildSkillBtn()
end

-- A skill: its hero hits the nearest enemy hard, then the skill cools down.
local function useSkill(st, skillId)
  local skill = st.skills and st.skills[skillId]
  local g = GameStart
  if skill == nil or g == nil or st.over or not alive(skill.hero) then return false end
  local foe = nearestFoe(g, st, skill.hero, HERO_RANGE * 4)
  if foe ~= nil then hit(g, st, skill.hero, foe, SKILL_FACTOR + skill.order - 1) end
  local panel = AutoAttackControl
  if panel ~= nil then panel.SkillCd[skillId] = SKILL_COOLDOWN end
  return true
end

-- Auto attack: one skill that is not cooling down, each step.
function StageBattle.AutoSkill(st)
  local panel = AutoAttackControl
  if panel == nil or st.skills == nil then return end
  for id in pairs(st.skills) do
    if panel.SkillCd[id] == nil then
      useSkill(st, id)
      return
    end
  end
end

function ingame_skill_auto_change(auto)
  local st = StageBattle.current
  if st ~= nil then st.auto = auto end
end

function Change_Focus_Hero()
  local panel = AutoAttackControl
  local st = StageBattle.current
  if panel == nil or st == nil then return end
  local pos = panel.CurrentHeroPos
  for _ = 1, 3 do
    pos = pos % 3 + 1
    if st.heroes[pos] ~= nil then break end
  end
  panel:ChangeHero(pos)
end

-- The guardian hits every enemy; its charge starts again from 0.
function Skill_Guardian()
  local st = StageBattle.current
  local g = GameStart
  if st == nil or g == nil or st.over then return end
  local best = nil
  for _, hero in ipairs(st.heroes) do
    if alive(hero) and (best == nil or hero.atk > best.atk) then best = hero end
  end
  if best == nil then return end
  for _, monster in ipairs({ table.unpack(st.monsters) }) do
    if alive(monster) then hit(g, st, best, monster, GUARDIAN_FACTOR) end
  end
end

function Skill_Used(skillId)
  local st = StageBattle.current
  if st ~= nil then useSkill(st, skillId) end
end

-- The elemental dungeons: the team is the dungeon's own team item (named after the mode), the
-- heroes' damage is summed for the display, and each cleared wave raises the level the win
-- records, up to the dungeon table's last level.
StageDungeon = StageDungeon or {}
pcall(require, "tbl_dungeon_base")

local ELEMENTAL = { "dungeon_element_fire", "dungeon_element_water", "dungeon_element_wind" }

function StageDungeon.ElementalName()
  for _, name in ipairs(ELEMENTAL) do
    if CS.Global.CurrentGameMode == CS.GameMode[name] then return name end
  end
  return nil
end

function StageDungeon.ReadTeam(g, st, makeUnit)
  local name = StageDungeon.ElementalName()
  if name == nil then return false end
  for pos = 1, 3 do
    local id = CS.GameData.GetTraitValue(name, "HeroPos" .. pos)
    if id ~= nil and id ~= "" then
      local hero = makeUnit(g, id, CS.Engine.Vector3(0, 0, (pos - 2) * 2), "hero", nil)
      if hero ~= nil then st.heroes[#st.heroes + 1] = hero end
    end
  end
  g.DungeonAttackTotal = 0
  return true
end

function StageDungeon.Damage(g, attacker, damage)
  if attacker.side ~= "hero" or StageDungeon.ElementalName() == nil then return end
  g.DungeonAttackTotal = g.DungeonAttackTotal + math.floor(damage)
end

function StageDungeon.WaveCleared(g)
  local name = StageDungeon.ElementalName()
  if name == nil then return end
  local levels = _G["tbl_" .. name .. "_base"] or {}
  if levels[g.CurrentDungeonSelectLevel + 1] ~= nil then
    g.CurrentDungeonSelectLevel = g.CurrentDungeonSelectLevel + 1
  end
end
