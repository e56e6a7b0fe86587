#include "world/startup.h"

#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "net/team.h"
#include "world/agent.h"
#include "world/layers.h"
#include "world/lua_exports.h"

namespace moxa {

void DisposeScriptAgent(const lua::Value& agent) {
  if (!agent.IsObject()) return;
  lua_State* L = lua::detail::StateFor(agent);
  lua::detail::StackGuard guard(L);
  agent.Push(L);
  if (lua::Stack<Agent*>::Check(L, -1) < 0) return;
  if (Agent* a = lua::Stack<Agent*>::Get(L, -1); a && a->gameObject()) engine::Destroy(a->gameObject());
}

void InstallWorld() {
  RegisterWorldLuaExports();
  InstallLayers(engine::Runtime::Get().physics());
  game::Team::SetAgentDisposer(DisposeScriptAgent);
}

}  // namespace moxa
