-- Entry points of the log-in, growth, reward and summon screens.

function gamestart_init()
end

-- page: "main", "album", "awake", "skill", "talent", "train", "guardian", "guarding" or "magic"
function ingame_change(page)
end

-- The summon drop tables as globals of their own names, where the summon screen rolls them.
function load_summon_table()
  for name, t in pairs(tbl_summon_drop) do
    _G[name] = t
  end
end

-- The stat a training of this type gives at this level.
function Train_Calculate(trainType, level)
  return 0
end

-- The gold a training of this type costs at this level.
function Train_Calculate_Gold(trainType, level)
  return 0
end

-- What an item gives: its stat columns while worn, its "Hold_" columns while owned.
local item_stats = { "ATK", "HP", "CRIT" }
function Get_Item_Data(itemType, itemId)
  local tbl = _G["tbl_" .. itemType .. "_base"]
  local row = tbl and tbl[itemId]
  local out = {}
  if not row then return out end
  for _, stat in ipairs(item_stats) do
    out[stat] = row[stat]
    out["Hold_" .. stat] = row["Hold_" .. stat]
  end
  return out
end
