-- Map definitions by map id, for the world.
Codex = Codex or {}

local TILE = 10   -- navigation tile, in world units
local BLOCK = 4   -- a block's edge, in tiles

local function Cell(x, y) return CS.Engine.Vector2(x, y) end

local maps = {
  -- Two blocks side by side: the field with its sites, then the plain east of it.
  test = function()
    return {TileSize = TILE, BlockSize = BLOCK, Lighting = "Noon",
            Blocks = {{Asset = "maps.Field", Pos = Cell(0, 0)}, {Asset = "maps.Plain", Pos = Cell(1, 0)}}}
  end,
  -- Four by four blocks, the field in the south-west corner.
  arena = function()
    local blocks = {}
    for y = 0, 3 do
      for x = 0, 3 do
        blocks[#blocks + 1] = {Asset = (x == 0 and y == 0) and "maps.Field" or "maps.Plain", Pos = Cell(x, y)}
      end
    end
    return {TileSize = TILE, BlockSize = BLOCK, Lighting = "Noon", Blocks = blocks}
  end,
}

-- nil: no map of that id.
function Codex.GetMapDefinition(mapId)
  local make = maps[mapId]
  return make and make() or nil
end
