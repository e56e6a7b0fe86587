#pragma once
// The world's classes over a fresh interpreter and runtime: the script exports and component
// types registered, scenes built by hand. A scene root needs the boot scene or ready archives
// to start; tests stand a "Launch" scene beside it (LoadLaunch).
#include "core/lua_exports.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "net/lua_exports.h"
#include "net/lua_exports_game.h"
#include "tests/support/lua_fixture.h"
#include "world/component_types.h"
#include "world/fabrik.h"
#include "world/lua_exports.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {

class WorldTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RegisterCoreLuaExports();
    RegisterNetLuaExports();
    game::RegisterGameLuaExports();
    RegisterWorldLuaExports();
    RegisterWorldComponentTypes();
    rt().scenes().Register(std::string(Fabrik::kLaunchScene), [](engine::Scene&) {});
  }

  // The boot scene, loaded beside what the test loads.
  void LoadLaunch() {
    rt().scenes().LoadScene(std::string(Fabrik::kLaunchScene), engine::LoadSceneMode::Additive);
    Frames(1);
  }

  // A root object with a scene root component of type R and its four parent objects.
  template <class R = Fabrik>
  static R* AddRoot(engine::Scene& scene, const std::string& name) {
    engine::GameObject* root = scene.CreateRoot(name);
    auto* f = root->AddComponent<R>();
    f->Actors = engine::GameObject::Create("Actors", root);
    f->Agents = engine::GameObject::Create("Agents", root);
    f->FX = engine::GameObject::Create("FX", root);
    f->Statics = engine::GameObject::Create("Statics", root);
    return f;
  }

  // Registers a scene of one root named like it and loads it (additively), a frame later.
  Fabrik* LoadRootScene(const std::string& name) {
    rt().scenes().Register(name, [name](engine::Scene& s) { AddRoot(s, name); });
    rt().scenes().LoadScene(name, engine::LoadSceneMode::Additive);
    Frames(1);
    engine::Scene* s = rt().scenes().GetSceneByName(name);
    return s ? s->Find(name)->GetComponent<Fabrik>() : nullptr;
  }
};

}  // namespace moxa::test
