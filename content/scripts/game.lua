-- Entry points of the log-in, growth, reward and summon screens.

-- Loads the scripts' own tables once per process; gamestart_init_calls counts the calls.
gamestart_init_calls = 0
function gamestart_init()
  gamestart_init_calls = gamestart_init_calls + 1
end

-- What the running battle has read of the account: how often each kind changed, and the
-- magic buffs' ends ("EXPIRE" by buff id) as of the last "magic" change.
ingame_state = { changes = {}, magic = {} }

-- page: "main", "album", "awake", "skill", "talent", "train", "guardian", "guarding" or "magic"
function ingame_change(page)
  ingame_state.changes[page] = (ingame_state.changes[page] or 0) + 1
  if page == "magic" and GameData then
    for i = 101, 105 do
      local id = "magic_" .. i
      ingame_state.magic[id] = GameData.GetTraitValue(id, "EXPIRE")
    end
  end
end

-- The summon drop tables as globals of their own names, where the summon screen rolls them.
function load_summon_table()
  for name, t in pairs(tbl_summon_drop) do
    _G[name] = t
  end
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
