-- Entry points of the log-in, growth, reward and summon screens.

function gamestart_init()
end

-- page: "main", "album", "awake", "skill", "talent", "train", "guardian", "guarding" or "magic"
function ingame_change(page)
end

function load_summon_table()
end

-- The stat a training of this type gives at this level.
function Train_Calculate(trainType, level)
  return 0
end

-- The gold a training of this type costs at this level.
function Train_Calculate_Gold(trainType, level)
  return 0
end

function Get_Item_Data(itemType, itemId)
  return {}
end
