-- Entry points of the two-sided merge-defense battle. `top` is true for the upper side.

-- A free board slot, or nil when the board is full.
function position_random(top)
  return nil
end

-- The id of a hero to summon, or nil when none can be.
function hero_create_random(top)
  return nil
end

function hero_create(unit)
end

function enemy_create(unit)
end

function hero_lv_change(top, heroId, level)
end

-- True when the two units merged.
function hero_merge_obj(top, unitA, unitB)
  return false
end

function hero_remove(top, unitId)
end

function enemy_remove(top, unitId)
end

function enemylist_clear()
end

function battleStats()
  return {Top = {}, Down = {}}
end
