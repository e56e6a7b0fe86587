-- Map definitions by map id, for the world.
Codex = Codex or {}

-- nil: no map of that id.
function Codex.GetMapDefinition(mapId)
  return nil
end
