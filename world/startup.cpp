/*
 * Brings the scripts up in a fixed order: exports first, then the profile service and the template
 * and scene sources, then the scripts themselves, which can thus use all of these from their first
 * line.
 */
#include "world/startup.h"

#include "core/documents.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/lua_exports_quest.h"
#include "core/nexus.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "net/lua_exports.h"
#include "net/lua_exports_game.h"
#include "net/profile_service.h"
#include "net/rule_hooks.h"
#include "net/team.h"
#include "net/web_api.h"
#include "world/agent.h"
#include "world/lua_exports.h"

#include <exception>

namespace moxa {

void DisposeScriptAgent(const lua::Value& agent) {
  if (!agent.IsObject()) return;
  lua_State* L = lua::detail::StateFor(agent);
  lua::detail::StackGuard guard(L);
  agent.Push(L);
  // Any other kind of object is left alone, as is an agent that has no scene object.
  if (lua::Stack<Agent*>::Check(L, -1) < 0) return;
  if (Agent* a = lua::Stack<Agent*>::Get(L, -1); a && a->gameObject()) engine::Destroy(a->gameObject());
}

void InstallWorld() {
  RegisterWorldLuaExports();
  game::Team::SetAgentDisposer(DisposeScriptAgent);
  engine::AnimatorController::SetLoader(ArchiveControllers());
}

void StartWorld() {
  RegisterCoreLuaExports();
  RegisterQuestLuaExports();
  RegisterNetLuaExports();
  game::RegisterGameLuaExports();
  InstallWorld();

  // Static because SetCurrent receives a pointer that must outlive this call.
  static WebAPIProfileService profiles(WebAPI::Instance());
  ProfileService::SetCurrent(&profiles);

  Nexus& nexus = Nexus::Instance();
  engine::Templates::SetSource(ArchiveDocuments(nexus));
  engine::Runtime::Get().scenes().SetProvider(engine::Templates::SceneProvider());

  lua::Env& env = Lua::Instance().env;
  try {
    env.DoString("require('startup')", "startup");
  } catch (const std::exception& e) {
    throw StartupError(std::string("require('startup') failed: ") + e.what());
  }
  // Checked after the require, which gives the scripts their chance to define it, so a missing
  // Startup is told apart from a failing one.
  if (!env.GetFunction("Startup")) throw StartupError("the scripts define no Startup");
  try {
    env.CallPath("Startup");
  } catch (const std::exception& e) {
    throw StartupError(std::string("Startup failed: ") + e.what());
  }
  // Reached only when Startup returned without an error.
  game::Bindings::Initialize();
}

}  // namespace moxa
