#pragma once
// The shell over the bundled package, as the client prepares its process: a fresh runtime,
// interpreter and game-data context, every component type the shell's content uses, the
// package's archives as the source of templates and scenes and its term sheet in the terms
// library. Global() gives a Global object carrying the content's message-box and toast
// templates.
#include "app/component_registry.h"
#include "core/component_types.h"
#include "core/localizer.h"
#include "core/msgbox.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/template.h"
#include "engine/ui/driver.h"
#include "gamedata/component_types.h"
#include "gamedata/context.h"
#include "gamedata/global.h"
#include "net/rule_hooks.h"
#include "shell/component_types.h"
#include "shell/process_start.h"
#include "shell/services.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/paths.h"

namespace moxa::test {

// What every shell test sets up and takes down, for fixtures of any base.
struct ShellProcess {
  static void SetUp() {
    Lua::Instance().env.ResetForTests();
    GameContext::Reset();
    Sandbox::Instance()->ClearForTests();
    // The shell's scenes name screens of the layers above it (the lobby's reward page).
    app::RegisterEveryComponentType();
    engine::Application::SetPackagePath(BinaryDir() / "package");
    engine::Application::SetPlatform("LinuxPlayer");
    engine::Application::SetVersion("1.0.0");
    engine::Application::SetSystemLanguage("English");
    LocalizationTerms::Instance().Clear();
    PrepareProcess();
    LocalizationTerms::Instance().SetCurrentLanguage("EN");
  }
  static void TearDown() {
    ShellServices::Use(nullptr, nullptr);
    engine::Templates::SetSource(nullptr);
    Msgbox::Register(nullptr);
    game::Bindings::Reset();
    LocalizationTerms::Instance().Clear();
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    Lua::Instance().env.ResetForTests();
  }
};

class ShellTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ShellProcess::SetUp();
  }
  void TearDown() override {
    ShellProcess::TearDown();
    LuaTest::TearDown();
  }

  // A Global object with the content's templates, as every scene carries one.
  ::Global* MakeGlobal() {
    auto* global = engine::GameObject::Create("Global")->AddComponent<::Global>();
    global->MsgboxPrefab = engine::Templates::Load("Msgbox");
    global->ToastPrefab = engine::Templates::Load("Toast");
    return global;
  }
};

}  // namespace moxa::test
